// Host folders below a drive's root: every path DOS uses on the host is resolved below the
// root folder's open handle, so nothing a path names (or a link, or a folder swapped for a link
// while we work) can lead outside the drive.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace pc::doshost {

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

// Host paths below a root are host names joined by '/', relative to the root ("" is the root).
std::string JoinHost(std::string_view dir, std::string_view name);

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
  doshost::Fd fd_;
  std::string path_;
  std::string given_;  // the absolute path it was opened by, when that is another
};

// Tests: resolve by the component walk alone, as on a kernel without openat2.
void ForceComponentWalk(bool on);

// Writes of file data. Writes all of size bytes at the file's position, going on after
// interruptions; returns how many went through (fewer with errno set on failure).
size_t WriteFully(int fd, const void* data, size_t size);
// Makes a file or folder durable; false (errno set) when that failed.
bool Sync(int fd);
// Tests: once `bytes` more bytes were written through WriteFully, every further write and sync
// fails as on a full disk (ENOSPC). A negative count ends the fault.
void InjectDiskFull(long long bytes);

}  // namespace pc::doshost
