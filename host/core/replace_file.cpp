// Writing a user's file whole or not at all: working copy, fsync, rename, fsync of the folder.
#include "host/core/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace host {
namespace {

namespace fs = std::filesystem;

// Working copies are named as the DOS names its own, so a drive never lists one.
constexpr std::string_view kWorkPrefix = ".korvan-work-";

std::atomic<unsigned> workCounter{0};

// A descriptor closed at the end of its scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  // Closes now, so that an error the close reports (NFS reports late write errors there) is
  // seen.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool Sync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::string Reason(int error) {
  return std::strerror(error);
}

// A device or a pipe the user named: written as it is, where nothing can be renamed.
std::string WriteStraight(const std::string& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
  if (fd.Get() < 0 || !WriteAll(fd.Get(), bytes) || !fd.Close()) return Reason(errno);
  return "";
}

}  // namespace

bool NamesDescriptor(std::string_view path) {
  return path.starts_with("/dev/") || path.starts_with("/proc/");
}

std::string ReplaceFile(const std::string& path, std::string_view bytes) {
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return Reason(EISDIR);
  if (exists && (!S_ISREG(old.st_mode) || NamesDescriptor(path))) {
    return WriteStraight(path, bytes);
  }

  // Through a link to the file it leads to, so that the link stays a link.
  std::error_code ec;
  fs::path target = fs::absolute(path, ec);
  struct stat entry {};
  if (!ec && ::lstat(target.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
    target = fs::weakly_canonical(target, ec);
  }
  if (ec) return ec.message();
  const std::string name = target.filename().string();
  Fd folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) return Reason(errno);

  std::string work;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    work = std::string(kWorkPrefix) + std::to_string(::getpid()) + "-host-" +
           std::to_string(++workCounter);
    // 0666 lets the umask decide a new file's permissions, as for any file the user makes.
    fd = ::openat(folder.Get(), work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Reason(errno);
  Fd copy(fd);
  auto drop = [&](int error) {
    ::unlinkat(folder.Get(), work.c_str(), 0);
    return Reason(error);
  };
  if (exists) {
    // The replaced file's owner where we may give it, and its permission bits.
    if (::fchown(copy.Get(), old.st_uid, old.st_gid) != 0) {
      // Not ours to give: the file becomes ours, as any file we write anew.
    }
    ::fchmod(copy.Get(), old.st_mode & 07777);
  }
  if (!WriteAll(copy.Get(), bytes) || !Sync(copy.Get()) || !copy.Close()) return drop(errno);
  if (::renameat(folder.Get(), work.c_str(), folder.Get(), name.c_str()) != 0) return drop(errno);
  // The rename made durable too; when that fails the new file may not survive a power loss.
  if (!Sync(folder.Get())) return Reason(errno);
  return "";
}

}  // namespace host
