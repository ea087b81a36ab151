// A host folder as a drive: every path DOS uses on the host is resolved below the root folder's
// open handle, so nothing a path names (or a link, or a folder swapped for a link while we work)
// can lead outside the drive.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pc/drives/drive.h"

namespace pc::drives {

// An open file descriptor, closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A drive's root folder, held open for as long as the drive is mounted.
class Root {
 public:
  // Opens the folder; false (errno set) when it cannot be opened as a folder.
  bool Open(const std::string& path);
  void Close();
  bool Valid() const { return fd_.Valid(); }
  int Fd() const { return fd_.Get(); }
  // The folder's resolved host path, as it was when opened.
  const std::string& Path() const { return path_; }

  // Opens `relative` below the root with the open(2) flags and mode given. Links are followed
  // when they stay inside the root (an absolute link counts when it names a place inside the
  // root's resolved path or the path the root was opened by); a link or ".." leading outside fails
  // with EXDEV. With O_NOFOLLOW a final link is refused (ELOOP). -1 and errno on failure.
  int OpenBelow(std::string_view relative, int flags, mode_t mode = 0) const;

 private:
  drives::Fd fd_;
  std::string path_;
  std::string given_;  // the absolute path it was opened by, when that is another
};

class HostFolderDrive : public Drive, public std::enable_shared_from_this<HostFolderDrive> {
 public:
  // The drive of a host folder; nothing (errno set) when it cannot be opened as a folder.
  static std::shared_ptr<HostFolderDrive> Open(const std::string& path);

  std::unique_ptr<Folder> OpenFolder(const std::string& path) const override;
  const std::string& HostPath() const override { return root_.Path(); }

 private:
  HostFolderDrive() = default;
  Root root_;
  // The root open for reading, taken at its first use (see OpenFolder).
  mutable drives::Fd rootReader_;
};

// The resolved host path of a path, when it names anything.
std::optional<std::string> RealPath(const std::string& path);
bool IsDirectory(const std::string& path);

// Tests: resolve by the component walk alone, as on a kernel without openat2.
void ForceComponentWalk(bool on);

}  // namespace pc::drives
