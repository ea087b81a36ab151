// One run per folder: a lock file per host folder, kept outside it (under $XDG_RUNTIME_DIR, or
// else the temporary folder), named after the folder's device and inode (and its birth time
// where the file system keeps one) and holding the process
// id of the run that works there. The lock is an flock on that file, so a run that was killed
// leaves nothing that blocks the next one.
#pragma once

#include <string>

#include "pc/drives/host_folder.h"

namespace pc::drives {

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock() { Release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock of the folder open as folderFd (shown to the user as `shown`). Returns an
  // empty text, or the message saying why not (another run holds it: its process id).
  std::string Take(int folderFd, const std::string& shown);
  void Release();
  // Where the lock files are kept.
  static std::string Directory();

 private:
  Fd fd_;
  std::string path_;
};

}  // namespace pc::drives
