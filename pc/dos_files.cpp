// Files changed whole or not at all: a file's first write copies it into a working file in the
// same folder, closing makes the copy durable and renames it over the file; any failure drops
// the copy and leaves the file as it was. The interpreter's COPY goes the same way.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "pc/dos_state.h"

namespace pc {

using namespace dosimpl;

namespace {

constexpr size_t kPiece = 65536;

int WriteError(int error) {
  return (error == ENOSPC || error == EDQUOT || error == EFBIG) ? kDiskFull : kWriteFault;
}

// Copies all of `from` (from its start) to the position of `to`, in pieces.
bool CopyBytes(int from, int to, int& error) {
  std::array<uint8_t, kPiece> buffer;  // filled by each read before use
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      return false;
    }
    if (n == 0) return true;
    if (doshost::WriteFully(to, buffer.data(), static_cast<size_t>(n)) != static_cast<size_t>(n)) {
      error = errno;
      return false;
    }
    at += n;
  }
}

// The two files hold the same bytes, compared in pieces.
bool SameBytes(int a, int b) {
  std::array<uint8_t, kPiece> x, y;  // filled by each read before use
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(a, x.data(), x.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    ssize_t got = 0;
    while (got < n) {
      ssize_t m = ::pread(b, y.data() + got, static_cast<size_t>(n - got), at + got);
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) return false;
      got += m;
    }
    if (std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) != 0) return false;
    if (n == 0) {
      // Both ended together when b has nothing more either.
      uint8_t extra = 0;
      return ::pread(b, &extra, 1, at) == 0;
    }
    at += n;
  }
}

}  // namespace

DosState::~DosState() {
  // The program's end closes its files, as DOS does: a finished change is kept, a failed one
  // dropped.
  for (auto& h : handles) {
    if (h.used) Finish(h);
  }
}

int DosState::MakeWorkFile(int folder, std::string& name) {
  for (int tries = 0; tries < 100; ++tries) {
    name =
        std::string(kWorkPrefix) + std::to_string(::getpid()) + "-" + std::to_string(++workCounter);
    int fd =
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int DosState::Replace(int folder, const std::string& workName, const std::string& hostName,
                      int fd) {
  auto drop = [&](int code) {
    ::unlinkat(folder, workName.c_str(), 0);
    return code;
  };
  if (!doshost::Sync(fd)) return drop(WriteError(errno));
  if (::renameat(folder, workName.c_str(), folder, hostName.c_str()) != 0) {
    return drop(WriteError(errno));
  }
  Changed(folder);
  // The rename itself is made durable too; when that fails the new file may not survive a
  // power loss, which the program is told.
  if (!doshost::Sync(folder)) return WriteError(errno);
  if (changeListener) changeListener(folder, hostName);
  return 0;
}

int DosState::BeginChange(Handle& h) {
  if (!h.workName.empty()) return 0;
  struct stat st {};
  if (::fstat(h.file.Get(), &st) != 0) return kWriteFault;
  std::string name;
  doshost::Fd work(MakeWorkFile(h.folder.Get(), name));
  if (!work.Valid()) {
    int error = errno;
    if (error == EACCES || error == EPERM || error == EROFS) return kAccessDenied;
    return WriteError(error) == kDiskFull ? kShortWrite : kWriteFault;
  }
  int error = 0;
  if (!h.empty && !CopyBytes(h.file.Get(), work.Get(), error)) {
    ::unlinkat(h.folder.Get(), name.c_str(), 0);
    return WriteError(error) == kDiskFull ? kShortWrite : kWriteFault;
  }
  // The new file keeps the old one's owner where we may give it, and its permission bits.
  if (::fchown(work.Get(), st.st_uid, st.st_gid) != 0) {
    // Not ours to give: the file becomes ours, as any file we write anew.
  }
  ::fchmod(work.Get(), st.st_mode & 07777);
  off_t at = h.empty ? 0 : ::lseek(h.file.Get(), 0, SEEK_CUR);
  if (at < 0 || ::lseek(work.Get(), at, SEEK_SET) < 0) {
    ::unlinkat(h.folder.Get(), name.c_str(), 0);
    return kWriteFault;
  }
  h.file = std::move(work);
  h.workName = name;
  return 0;
}

void DosState::Discard(Handle& h) {
  if (!h.workName.empty()) ::unlinkat(h.folder.Get(), h.workName.c_str(), 0);
  h.workName.clear();
}

int DosState::Finish(Handle& h) {
  if (h.empty && h.workName.empty()) {
    // 3Ch on an existing file, closed without a write: the file becomes empty all the same.
    if (int s = BeginChange(h)) return s == kShortWrite ? kDiskFull : s;
  }
  if (h.workName.empty()) return h.failure;
  if (h.failure) {
    int code = h.failure;
    Discard(h);
    return code;
  }
  int code = Replace(h.folder.Get(), h.workName, h.hostName, h.file.Get());
  h.workName.clear();
  return code;
}

void DosState::RemoveStaleWork(int folder) {
  // Only one run works in a folder (the start folder's lock), so a working file not of this
  // process was left by a run that was killed.
  std::string mine = std::string(kWorkPrefix) + std::to_string(::getpid()) + "-";
  int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!dir) {
    if (copy >= 0) ::close(copy);
    return;
  }
  std::vector<std::string> stale;
  while (dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    if (WorkFile(name) && name.compare(0, mine.size(), mine) != 0) stale.push_back(name);
  }
  ::closedir(dir);
  for (const auto& name : stale) ::unlinkat(folder, name.c_str(), 0);
}

int DosState::Copy(const std::string& from, const std::string& to) {
  ParsedPath src, dst;
  std::string srcDir, dstDir;
  if (int s = Resolve(from, false, src, srcDir)) return s == kCritical ? s : 1;
  if (src.last.empty() || src.lastBad) return 1;
  doshost::Fd srcFolder;
  Listing* srcListing = Folder(src.drive, srcDir, srcFolder);
  const Entry* source = srcListing ? Lookup(*srcListing, src.last) : nullptr;
  if (!source || source->Directory()) return 1;
  std::string sourceName = source->hostName;
  // Without waiting on something that became a pipe since the listing; refused below.
  doshost::Fd in(
      OpenEntry(src.drive, srcDir, srcFolder.Get(), *srcListing, *source, O_RDONLY | O_NONBLOCK));
  if (!in.Valid()) return 1;
  struct stat sourceStat {
  }, srcFolderStat{}, dstFolderStat{};
  if (::fstat(in.Get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode)) return 1;
  if (int s = Resolve(to, false, dst, dstDir)) return s == kCritical ? s : 1;
  if (dst.last.empty() || dst.lastBad) return 1;
  doshost::Fd dstFolder;
  Listing* dstListing = Folder(dst.drive, dstDir, dstFolder);
  if (!dstListing) return 1;
  mode_t mode = newFileMode;
  std::string hostName = dst.last;
  if (const Entry* target = Lookup(*dstListing, dst.last)) {
    if (target->Directory() || target->extra >= 0) return 1;
    hostName = target->hostName;
    // A file is never copied onto its own name.
    if (::fstat(srcFolder.Get(), &srcFolderStat) != 0 ||
        ::fstat(dstFolder.Get(), &dstFolderStat) != 0 ||
        (srcFolderStat.st_dev == dstFolderStat.st_dev &&
         srcFolderStat.st_ino == dstFolderStat.st_ino && hostName == sourceName)) {
      return 1;
    }
    // A link or a second name of the source simply becomes a file of its own; a file the
    // user may not write is not replaced.
    struct stat targetStat {};
    if (::fstatat(dstFolder.Get(), hostName.c_str(), &targetStat, AT_SYMLINK_NOFOLLOW) != 0) {
      return 1;
    }
    if (!S_ISLNK(targetStat.st_mode)) {
      if (!S_ISREG(targetStat.st_mode) || (targetStat.st_mode & 0222) == 0) return 1;
      doshost::Fd probe(::openat(dstFolder.Get(), hostName.c_str(),
                                 O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (!probe.Valid()) return 1;
      mode = targetStat.st_mode & 07777;
    }
  } else {
    struct stat st {};
    // Something the program cannot see (a link leading outside, a device) keeps its name.
    if (::fstatat(dstFolder.Get(), hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return 1;
  }
  std::string workName;
  doshost::Fd work(MakeWorkFile(dstFolder.Get(), workName));
  if (!work.Valid()) return 1;
  int error = 0;
  // The copy must hold the source's bytes before it takes the destination's place.
  if (!CopyBytes(in.Get(), work.Get(), error) || !SameBytes(in.Get(), work.Get())) {
    ::unlinkat(dstFolder.Get(), workName.c_str(), 0);
    return 1;
  }
  ::fchmod(work.Get(), mode);
  if (Replace(dstFolder.Get(), workName, hostName, work.Get()) != 0) return 1;
  // What now answers to the destination's name must be another file with the same bytes.
  doshost::Fd check(
      ::openat(dstFolder.Get(), hostName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat checkStat {};
  if (!check.Valid() || ::fstat(check.Get(), &checkStat) != 0 ||
      (checkStat.st_dev == sourceStat.st_dev && checkStat.st_ino == sourceStat.st_ino) ||
      !SameBytes(in.Get(), check.Get())) {
    return 1;
  }
  return 0;
}

}  // namespace pc
