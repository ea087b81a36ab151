// The lock that keeps a second run out of a folder already in use.
#include "pc/drives/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pc::drives {

namespace {

bool UsableDirectory(const char* path) {
  struct stat st {};
  return path && *path == '/' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(path, W_OK | X_OK) == 0;
}

std::string ReadPid(int fd) {
  char buffer[32] = {};
  ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  std::string text = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "unknown" : text;
}

}  // namespace

std::string FolderLock::Directory() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); UsableDirectory(runtime)) {
    return runtime;
  }
  if (const char* temp = std::getenv("TMPDIR"); UsableDirectory(temp)) return temp;
  return "/tmp";
}

std::string FolderLock::Take(int folderFd, const std::string& shown) {
  Release();
  struct stat folder {};
  if (::fstat(folderFd, &folder) != 0) return "Cannot use the folder " + shown + ".";
  std::string path = Directory() + "/korvan-" + std::to_string(folder.st_dev) + "-" +
                     std::to_string(folder.st_ino);
  // With its birth time where the file system keeps one, so that a folder made later under a
  // number given back by a removed one is not taken for it. (The web page's in-memory file
  // system has none, and only the page's one run ever sees it.)
#ifndef __EMSCRIPTEN__
  struct statx born {};
  if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_BTIME, &born) == 0 &&
      (born.stx_mask & STATX_BTIME)) {
    path +=
        "-" + std::to_string(born.stx_btime.tv_sec) + "." + std::to_string(born.stx_btime.tv_nsec);
  }
#endif
  path += ".lock";
  for (int tries = 0; tries < 10; ++tries) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Another user's lock file can still be locked and read.
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      return "Cannot lock the folder " + shown + " (" + path + ": " + std::strerror(errno) + ").";
    }
    Fd file(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      return "The folder " + shown + " is in use by another run of korvan (process " + ReadPid(fd) +
             "); only one run at a time may work in a folder.";
    }
    // A lock file the run before us removed while we opened it is no lock: open again.
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
      continue;
    }
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
      if (::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // The lock holds without the note of who holds it.
      }
    }
    fd_ = std::move(file);
    path_ = path;
    return {};
  }
  return "Cannot lock the folder " + shown + ".";
}

void FolderLock::Release() {
  if (!fd_.Valid()) return;
  // Removed while still held, so nobody can lock the file we are about to give up.
  ::unlink(path_.c_str());
  fd_.Reset();
  path_.clear();
}

}  // namespace pc::drives
