// put's private folder: the copy of the user's picture (or the picture made from a photo) that
// the program's file dialog shows alone. It is korvan-put-XXXXXX in TMPDIR (or /tmp), locked while
// its run lives, and it goes on every way out that can still run code: the end of the run, exit(),
// and a signal that ends the process (which then takes its course). One left by a run that could
// not remove it (killed with SIGKILL, a power cut) is removed by the next put.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/commands/regular_file.h"

namespace host {

// The largest picture put copies: a larger one is no picture the program could use, and its
// copy would only fill the temporary folder.
inline constexpr off_t kMostPicture = off_t{256} << 20;

// The user's picture, open for reading.
class PictureFile {
 public:
  // Opens `path` without waiting on a FIFO or a device; Problem() says why it cannot be
  // copied: no regular file, over kMostPicture, or holes in it (a sparse file, whose copy
  // would be far larger on disk than the file).
  explicit PictureFile(const std::string& path);
  const std::string& Problem() const { return problem_; }
  // Its first bytes (up to `most`), for telling the format.
  std::vector<uint8_t> Head(size_t most) const;
  int Fd() const { return file_ ? ::fileno(file_.get()) : -1; }
  off_t Size() const { return size_; }

 private:
  std::string problem_;  // before file_, which is opened saying into it
  FilePtr file_;
  off_t size_ = 0;
};

class PrivateFolder {
 public:
  // Removes the folders of earlier runs that are gone, then makes this run's.
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  // Empty when it could not be made; Problem() says why.
  const std::filesystem::path& Path() const { return path_; }
  const std::string& Problem() const { return problem_; }
  // Copies the picture in as `name`, as far as its length when it was opened. Returns "" or
  // the reason it failed (the partial copy is removed).
  std::string CopyIn(const PictureFile& picture, const std::string& name) const;
  // Makes a folder `name` in it. Returns "" or the reason it failed.
  std::string MakeFolder(const std::string& name) const;
  // Writes a picture made from the user's (or a copy of a file read whole) as `name`, the same
  // way.
  std::string WriteIn(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  // Closes the file written as `name`, removing it when its writing failed with `error`.
  std::string Finish(int out, const std::string& name, int error) const;

  std::filesystem::path path_;
  int fd_ = -1;
  std::string problem_;
};

}  // namespace host
