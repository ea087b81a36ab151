// Resolving host paths below a drive's root handle: openat2 with RESOLVE_BENEATH where the
// kernel has it, else (and for absolute links that name a place inside the root) a walk that
// opens one component at a time relative to the folder before it and follows links itself.
#include "pc/dos_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

#ifndef RESOLVE_BENEATH
struct open_how {
  uint64_t flags;
  uint64_t mode;
  uint64_t resolve;
};
#define RESOLVE_NO_MAGICLINKS 0x02
#define RESOLVE_BENEATH 0x08
#endif

#ifndef SYS_openat2
#define SYS_openat2 437
#endif

namespace pc::doshost {

namespace {

std::atomic<bool> walkOnly{false};
std::atomic<long long> diskRoom{-1};  // bytes left before the injected disk-full fault
constexpr int kMaxLinks = 40;

void Split(std::string_view path, std::deque<std::string>& out, bool front) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    if (next > pos) parts.emplace_back(path.substr(pos, next - pos));
    pos = next + 1;
  }
  if (front) {
    out.insert(out.begin(), parts.begin(), parts.end());
  } else {
    out.insert(out.end(), parts.begin(), parts.end());
  }
}

int OpenAt2(int dirfd, std::string_view relative, int flags, mode_t mode) {
#ifdef __EMSCRIPTEN__
  // WebAssembly (the web page) has no system calls of its own: the walk does the work.
  (void)dirfd, (void)relative, (void)flags, (void)mode;
  errno = ENOSYS;
  return -1;
#else
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  std::string path = relative.empty() ? std::string(".") : std::string(relative);
  long fd = ::syscall(SYS_openat2, dirfd, path.c_str(), &how, sizeof how);
  return static_cast<int>(fd);
#endif
}

// The walk: each component opened with O_NOFOLLOW relative to the folder before it; a link is
// read and its target put in front of what is left, an absolute one only when it lies inside
// the root. No step ever resolves a name relative to anything but a handle we hold.
// How much of an absolute link target names the root: the root's length when the target lies
// inside it, else 0.
size_t InsideRoot(std::string_view target, const std::string& root) {
  if (root.empty()) return 0;
  if (target == root) return root.size();
  if (target.size() > root.size() && target.compare(0, root.size(), root) == 0 &&
      (root.back() == '/' || target[root.size()] == '/')) {
    return root.size();
  }
  return 0;
}

int Walk(int rootFd, const std::string& rootPath, const std::string& givenPath,
         std::string_view relative, int flags, mode_t mode) {
  std::deque<std::string> todo;
  Split(relative, todo, false);
  std::vector<Fd> stack;
  int links = 0;
  auto here = [&] { return stack.empty() ? rootFd : stack.back().Get(); };
  // A component that is a link: its target goes in front of the rest; false when refused.
  auto follow = [&](const std::string& part) {
    std::array<char, PATH_MAX> buffer{};
    ssize_t n = ::readlinkat(here(), part.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<size_t>(n) >= buffer.size()) return false;
    if (++links > kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    std::string_view target(buffer.data(), static_cast<size_t>(n));
    if (!target.empty() && target.front() == '/') {
      // The root by its resolved path, or by the path it was mounted as.
      size_t prefix = InsideRoot(target, rootPath);
      if (prefix == 0) prefix = InsideRoot(target, givenPath);
      if (prefix == 0) {
        errno = EXDEV;
        return false;
      }
      target.remove_prefix(prefix);
      stack.clear();
    }
    Split(target, todo, true);
    return true;
  };
  while (!todo.empty()) {
    std::string part = std::move(todo.front());
    todo.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (stack.empty()) {
        errno = EXDEV;
        return -1;
      }
      stack.pop_back();
      continue;
    }
    bool last = todo.empty();
    if (last) {
      int fd = ::openat(here(), part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0) {
        struct stat st {};
        if (!(flags & O_PATH) || ::fstat(fd, &st) != 0 || !S_ISLNK(st.st_mode)) return fd;
        ::close(fd);
        errno = ELOOP;
      }
      int error = errno;
      if ((error != ELOOP && error != ENOTDIR) || (flags & O_NOFOLLOW)) return -1;
      if (!follow(part)) {
        if (errno == EINVAL) errno = error;
        return -1;
      }
      continue;
    }
    int fd = ::openat(here(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        stack.emplace_back(fd);
        continue;
      }
      ::close(fd);
      errno = ENOTDIR;
    }
    int error = errno;
    if (error != ELOOP && error != ENOTDIR) return -1;
    if (!follow(part)) {
      if (errno == EINVAL || errno == ENOENT) errno = error;
      return -1;
    }
  }
  // The path ended on a folder (the root, ".", "..", or a link to a folder).
  if (flags & O_CREAT) {
    errno = EISDIR;
    return -1;
  }
  return ::openat(here(), ".", (flags & ~O_NOFOLLOW) | O_CLOEXEC, mode);
}

}  // namespace

void Fd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string JoinHost(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  out += '/';
  out += name;
  return out;
}

bool Root::Open(const std::string& path) {
  Close();
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return false;
  path_ = resolved;
  std::free(resolved);
  given_ = !path.empty() && path.front() == '/' ? path : std::string();
  while (given_.size() > 1 && given_.back() == '/') given_.pop_back();
  int fd = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    path_.clear();
    return false;
  }
  fd_.Reset(fd);
  return true;
}

void Root::Close() {
  fd_.Reset();
  path_.clear();
  given_.clear();
}

int Root::OpenBelow(std::string_view relative, int flags, mode_t mode) const {
  if (!fd_.Valid()) {
    errno = ENOENT;
    return -1;
  }
  if (!walkOnly.load(std::memory_order_relaxed)) {
    int fd = OpenAt2(fd_.Get(), relative, flags, mode);
    if (fd >= 0) return fd;
    // EXDEV: a link or ".." that leaves, or an absolute link the walk may find inside;
    // EAGAIN: a rename raced the lookup. The walk decides both.
    if (errno != ENOSYS && errno != EPERM && errno != EXDEV && errno != EAGAIN) return -1;
  }
  return Walk(fd_.Get(), path_, given_, relative, flags, mode);
}

void ForceComponentWalk(bool on) {
  walkOnly.store(on, std::memory_order_relaxed);
}

size_t WriteFully(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    size_t want = size - done;
    long long room = diskRoom.load(std::memory_order_relaxed);
    if (room >= 0) {
      if (room == 0) {
        errno = ENOSPC;
        return done;
      }
      want = std::min<size_t>(want, static_cast<size_t>(room));
    }
    ssize_t n = ::write(fd, bytes + done, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return done;
    }
    if (room >= 0) diskRoom.fetch_sub(n, std::memory_order_relaxed);
    done += static_cast<size_t>(n);
  }
  return done;
}

bool Sync(int fd) {
  if (diskRoom.load(std::memory_order_relaxed) == 0) {
    errno = ENOSPC;
    return false;
  }
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void InjectDiskFull(long long bytes) {
  diskRoom.store(bytes, std::memory_order_relaxed);
}

}  // namespace pc::doshost
