// Resolving host paths below a drive's root handle: openat2 with RESOLVE_BENEATH where the
// kernel has it, else (and for absolute links that name a place inside the root) a walk that
// opens one component at a time relative to the folder before it and follows links itself.
#include "pc/drives/host_folder.h"

#include <dirent.h>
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
#include <cstring>
#include <deque>
#include <limits>
#include <type_traits>
#include <vector>

#include "pc/drives/lock.h"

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

namespace pc::drives {

namespace {

std::atomic<bool> walkOnly{false};
constexpr int kMaxLinks = 40;

void Split(std::string_view path, std::deque<std::string>& out, bool front) {
  std::vector<std::string> parts = SplitHost(path);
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

Status StatusOf(const struct stat& st) {
  Status out;
  switch (st.st_mode & S_IFMT) {
    case S_IFREG:
      out.type = Status::Type::File;
      break;
    case S_IFDIR:
      out.type = Status::Type::Folder;
      break;
    case S_IFLNK:
      out.type = Status::Type::Link;
      break;
    default:
      out.type = Status::Type::Other;
      break;
  }
  out.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  out.mode = st.st_mode & 07777;
  out.owner = st.st_uid;
  out.group = st.st_gid;
  out.device = st.st_dev;
  out.node = st.st_ino;
  out.modified = st.st_mtim;
  out.changed = st.st_ctim;
  return out;
}

bool StatFd(int fd, Status& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  out = StatusOf(st);
  return true;
}

// One component of a folder: a name that cannot walk anywhere else.
bool OneName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  return true;
}

// Reads and writes go to the file's own position, kept here: a seek from the start or from the
// position asks nothing of the system, and a read or write is one call at that position.
class HostFile : public File {
 public:
  explicit HostFile(int fd) : fd_(fd) {}

  long Read(void* into, size_t count) override {
    auto* bytes = static_cast<uint8_t*>(into);
    size_t got = 0;
    while (got < count) {
      ssize_t n = ::pread(fd_.Get(), bytes + got, count - got, static_cast<off_t>(position_ + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        position_ += got;
        return -1;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    position_ += got;
    return static_cast<long>(got);
  }

  long ReadAt(void* into, size_t count, uint64_t at) override {
    for (;;) {
      ssize_t n = ::pread(fd_.Get(), into, count, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      return static_cast<long>(n);
    }
  }

  size_t Write(const void* from, size_t count) override {
    const auto* bytes = static_cast<const uint8_t*>(from);
    size_t done = 0;
    while (done < count) {
      size_t want = Room(count - done);
      if (want == 0) break;
      ssize_t n = ::pwrite(fd_.Get(), bytes + done, want, static_cast<off_t>(position_ + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = ENOSPC;
        break;
      }
      Used(static_cast<size_t>(n));
      done += static_cast<size_t>(n);
    }
    position_ += done;
    return done;
  }

  int64_t Seek(int64_t offset, Origin from) override {
    if (from == Origin::End) {
      // The end is the system's to tell.
      const off_t at = ::lseek(fd_.Get(), static_cast<off_t>(offset), SEEK_END);
      if (at >= 0) position_ = static_cast<uint64_t>(at);
      return at;
    }
    const int64_t base = from == Origin::Start ? 0 : static_cast<int64_t>(position_);
    if (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) {
      errno = EOVERFLOW;
      return -1;
    }
    if (base + offset < 0) {
      errno = EINVAL;
      return -1;
    }
    position_ = static_cast<uint64_t>(base + offset);
    return base + offset;
  }

  bool Truncate(uint64_t length) override {
    return ::ftruncate(fd_.Get(), static_cast<off_t>(length)) == 0;
  }

  bool Stat(Status& out) const override { return StatFd(fd_.Get(), out); }

  bool Sync() override { return SyncFd(fd_.Get()); }

  void SetOwner(uint32_t owner, uint32_t group) override {
    if (::fchown(fd_.Get(), owner, group) != 0) {
      // Not ours to give: the file stays ours, as any file we write anew.
    }
  }

  void SetMode(uint32_t mode) override { ::fchmod(fd_.Get(), mode & 07777); }

  static bool SyncFd(int fd) {
    if (!SyncAllowed()) return false;
    while (::fsync(fd) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

 private:
  drives::Fd fd_;
  uint64_t position_ = 0;
};

class HostFolder : public Folder {
 public:
  // `fd` is the folder's own descriptor when `owned`; else the root's descriptor for reading,
  // which the drive keeps open for as long as the folder can live.
  HostFolder(std::shared_ptr<const HostFolderDrive> drive, const Root& root, std::string path,
             int fd, bool owned)
      : drive_(std::move(drive)), root_(root), path_(std::move(path)), fd_(fd) {
    if (owned) owned_.Reset(fd);
  }

  bool Stat(Status& out) const override {
    if (!StatFd(fd_, out)) return false;
    device_ = out.device;
    node_ = out.node;
    known_ = true;
    return true;
  }

  bool Identity(uint64_t& device, uint64_t& node) const override {
    Status st;
    if (!known_ && !Stat(st)) return false;
    device = device_;
    node = node_;
    return true;
  }

  std::vector<HostEntry> Entries() const override {
    std::vector<HostEntry> out;
    ForEachName([&](std::string name) {
      struct stat st {};
      if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
      if (S_ISLNK(st.st_mode)) {
        // A link is followed only when it stays inside the drive.
        drives::Fd target(root_.OpenBelow(JoinHost(path_, name), O_PATH));
        if (!target.Valid() || ::fstat(target.Get(), &st) != 0) return;
      }
      if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return;
      HostEntry e;
      e.hostName = std::move(name);
      e.directory = S_ISDIR(st.st_mode);
      e.size = e.directory ? 0 : static_cast<uint64_t>(st.st_size);
      e.modified = st.st_mtime;
      out.push_back(std::move(e));
    });
    return out;
  }

  std::vector<std::string> Names() const override {
    std::vector<std::string> out;
    ForEachName([&](std::string name) { out.push_back(std::move(name)); });
    return out;
  }

  std::vector<std::pair<std::string, uint64_t>> NameNodes() const override {
    std::vector<std::pair<std::string, uint64_t>> out;
    ForEachName([&](std::string name, uint64_t node) { out.emplace_back(std::move(name), node); });
    return out;
  }

  bool Look(const std::string& name, bool followLink, Status& out) const override {
    if (!OneName(name)) return false;
    if (followLink) {
      drives::Fd target(root_.OpenBelow(JoinHost(path_, name), O_PATH));
      return target.Valid() && StatFd(target.Get(), out);
    }
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    out = StatusOf(st);
    return true;
  }

  std::unique_ptr<File> Open(const std::string& name, Access access) const override {
    if (!OneName(name)) return nullptr;
    int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    // Without waiting on something that became a pipe since it was listed; refused below.
    drives::Fd fd(root_.OpenBelow(JoinHost(path_, name), flags | O_NONBLOCK));
    if (!fd.Valid()) return nullptr;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return nullptr;
    if (!S_ISREG(st.st_mode)) {
      errno = EACCES;
      return nullptr;
    }
    // Of the status flags only O_NONBLOCK was set: this clears it and changes nothing else.
    ::fcntl(fd.Get(), F_SETFL, flags);
    return std::make_unique<HostFile>(fd.Release());
  }

  std::unique_ptr<File> Create(const std::string& name, uint32_t mode) override {
    if (!OneName(name)) return nullptr;
    int fd = ::openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode));
    if (fd < 0) return nullptr;
    return std::make_unique<HostFile>(fd);
  }

  bool Rename(const std::string& from, const std::string& to) override {
    if (!OneName(from) || !OneName(to)) return false;
    return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
  }

  bool Remove(const std::string& name) override {
    if (!OneName(name)) return false;
    return ::unlinkat(fd_, name.c_str(), 0) == 0;
  }

  bool Sync() override { return HostFile::SyncFd(fd_); }

  int Descriptor() const override { return fd_; }

  // The lock lives as long as the descriptor: nothing to give back by hand. A folder reading
  // through the root's descriptor takes one of its own first, so that its lock ends with it.
  std::string Hold(const std::string& shown) override {
    if (!owned_.Valid()) {
      const int own = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (own < 0) return "Cannot open the folder " + shown + " (" + std::strerror(errno) + ").";
      owned_.Reset(own);
      fd_ = own;
    }
    return LockFolder(fd_, shown);
  }

 private:
  // Calls visit(name) or visit(name, node) for every name but "." and "..".
  template <typename Visit>
  void ForEachName(Visit visit) const {
    auto call = [&](std::string name, uint64_t node) {
      if constexpr (std::is_invocable_v<Visit, std::string, uint64_t>) {
        visit(std::move(name), node);
      } else {
        visit(std::move(name));
      }
    };
#ifndef __EMSCRIPTEN__
    // Read straight from the folder's descriptor, from its start: a directory stream would
    // first ask the system about it three more times, and every DOS call on a path lists its
    // folder. (Only this thread reads the descriptor's entries.)
    if (::lseek(fd_, 0, SEEK_SET) != 0) return;
    alignas(dirent64) char buffer[32768];
    for (ssize_t n; (n = ::getdents64(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* d = reinterpret_cast<const dirent64*>(buffer + at);
        at += d->d_reclen;
        std::string name = d->d_name;
        if (name != "." && name != "..") call(std::move(name), d->d_ino);
      }
    }
#else
    int copy = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
      if (copy >= 0) ::close(copy);
      return;
    }
    while (dirent* d = ::readdir(dir)) {
      std::string name = d->d_name;
      if (name != "." && name != "..") call(std::move(name), d->d_ino);
    }
    ::closedir(dir);
#endif
  }

  std::shared_ptr<const HostFolderDrive> drive_;  // keeps root_ open
  const Root& root_;
  std::string path_;
  int fd_;
  drives::Fd owned_;  // fd_, when it is the folder's own
  mutable bool known_ = false;
  mutable uint64_t device_ = 0, node_ = 0;
};

}  // namespace

void Fd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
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

std::shared_ptr<HostFolderDrive> HostFolderDrive::Open(const std::string& path) {
  auto drive = std::shared_ptr<HostFolderDrive>(new HostFolderDrive());
  if (!drive->root_.Open(path)) return nullptr;
  return drive;
}

std::unique_ptr<Folder> HostFolderDrive::OpenFolder(const std::string& path) const {
  // The root, which most calls name, reads through one descriptor the drive keeps: it names
  // the same folder as the root's own handle, for as long as that is held.
  if (SplitHost(path).empty()) {
    if (!rootReader_.Valid()) {
      rootReader_.Reset(root_.OpenBelow("", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!rootReader_.Valid()) return nullptr;
    }
    return std::make_unique<HostFolder>(shared_from_this(), root_, path, rootReader_.Get(), false);
  }
  // Never handed to another program: a run's lock may be held through this descriptor.
  int fd = root_.OpenBelow(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<HostFolder>(shared_from_this(), root_, path, fd, true);
}

std::optional<std::string> RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ForceComponentWalk(bool on) {
  walkOnly.store(on, std::memory_order_relaxed);
}

}  // namespace pc::drives
