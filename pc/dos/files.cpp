// Files changed whole or not at all: a file's first write copies it into a working file in the
// same folder, closing makes the copy durable and renames it over the file; any failure drops
// the copy and leaves the file as it was. The interpreter's COPY goes the same way.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "pc/dos/state.h"

namespace pc {

using namespace dosimpl;

namespace {

constexpr size_t kPiece = 65536;

// A piece buffer left unfilled: a small file's copy touches only the pages its bytes need.
// (Plain new, since the web build's standard library has no make_unique_for_overwrite.)
std::unique_ptr<uint8_t[]> Piece() {
  return std::unique_ptr<uint8_t[]>(new uint8_t[kPiece]);
}

int WriteError(int error) {
  return (error == ENOSPC || error == EDQUOT || error == EFBIG) ? kDiskFull : kWriteFault;
}

// Copies all of `from` (from its start) to the position of `to`, in pieces.
bool CopyBytes(drives::File& from, drives::File& to, int& error) {
  std::unique_ptr<uint8_t[]> buffer = Piece();
  uint64_t at = 0;
  for (;;) {
    long n = from.ReadAt(buffer.get(), kPiece, at);
    if (n < 0) {
      error = errno;
      return false;
    }
    if (n == 0) return true;
    if (to.Write(buffer.get(), static_cast<size_t>(n)) != static_cast<size_t>(n)) {
      error = errno;
      return false;
    }
    at += static_cast<uint64_t>(n);
  }
}

// The two files hold the same bytes, compared in pieces.
bool SameBytes(drives::File& a, drives::File& b) {
  std::unique_ptr<uint8_t[]> x = Piece(), y = Piece();
  uint64_t at = 0;
  for (;;) {
    long n = a.ReadAt(x.get(), kPiece, at);
    if (n < 0) return false;
    long got = 0;
    while (got < n) {
      long m =
          b.ReadAt(y.get() + got, static_cast<size_t>(n - got), at + static_cast<uint64_t>(got));
      if (m <= 0) return false;
      got += m;
    }
    if (std::memcmp(x.get(), y.get(), static_cast<size_t>(n)) != 0) return false;
    if (n == 0) {
      // Both ended together when b has nothing more either.
      uint8_t extra = 0;
      return b.ReadAt(&extra, 1, at) == 0;
    }
    at += static_cast<uint64_t>(n);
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

std::unique_ptr<drives::File> DosState::MakeWorkFile(drives::Folder& folder, std::string& name) {
  for (int tries = 0; tries < 100; ++tries) {
    name =
        std::string(kWorkPrefix) + std::to_string(::getpid()) + "-" + std::to_string(++workCounter);
    auto file = folder.Create(name, 0600);
    if (file || errno != EEXIST) return file;
  }
  errno = EEXIST;
  return nullptr;
}

int DosState::Replace(drives::Folder& folder, const std::string& workName,
                      const std::string& hostName, drives::File& file) {
  auto drop = [&](int code) {
    folder.Remove(workName);
    return code;
  };
  if (!file.Sync()) return drop(WriteError(errno));
  Preserve(folder, hostName);
  if (!folder.Rename(workName, hostName)) return drop(WriteError(errno));
  Changed(folder);
  // The rename itself is made durable too; when that fails the new file may not survive a
  // power loss, which the program is told.
  if (!folder.Sync()) return WriteError(errno);
  if (changeListener) changeListener(folder.Descriptor(), hostName);
  return 0;
}

int DosState::BeginChange(Handle& h) {
  if (!h.workName.empty()) return 0;
  drives::Status st;
  if (!h.file->Stat(st)) return kWriteFault;
  std::string name;
  auto work = MakeWorkFile(*h.folder, name);
  if (!work) {
    int error = errno;
    if (error == EACCES || error == EPERM || error == EROFS) return kAccessDenied;
    return WriteError(error) == kDiskFull ? kShortWrite : kWriteFault;
  }
  int error = 0;
  if (!h.empty && !CopyBytes(*h.file, *work, error)) {
    h.folder->Remove(name);
    return WriteError(error) == kDiskFull ? kShortWrite : kWriteFault;
  }
  // The new file keeps the old one's owner where we may give it, and its permission bits.
  work->SetOwner(st.owner, st.group);
  work->SetMode(st.mode);
  int64_t at = h.empty ? 0 : h.file->Seek(0, drives::Origin::Current);
  if (at < 0 || work->Seek(at, drives::Origin::Start) < 0) {
    h.folder->Remove(name);
    return kWriteFault;
  }
  h.file = std::move(work);
  h.workName = name;
  return 0;
}

void DosState::Discard(Handle& h) {
  if (!h.workName.empty()) h.folder->Remove(h.workName);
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
  int code = Replace(*h.folder, h.workName, h.hostName, *h.file);
  h.workName.clear();
  return code;
}

void DosState::Made(const drives::Folder& folder, const std::string& hostName) {
  uint64_t device = 0, node = 0;
  if (folder.Identity(device, node)) settled[{device, node}].insert(hostName);
}

void DosState::Preserve(const drives::Folder& folder, const std::string& hostName) {
  uint64_t device = 0, node = 0;
  if (!folder.Identity(device, node) || !settled[{device, node}].insert(hostName).second) return;
  // Only a file's bytes can be lost: a link replaced or deleted leaves what it points to.
  drives::Status target;
  if (!history || !folder.Look(hostName, false, target) ||
      target.type != drives::Status::Type::File) {
    return;
  }
  if (auto old = folder.Open(hostName, drives::Access::Read)) history->Keep(folder, hostName, *old);
}

void DosState::RemoveStaleWork(drives::Folder& folder) {
  // Only one run works in a folder (the start folder's lock), so a working file not of this
  // process was left by a run that was killed.
  std::string mine = std::string(kWorkPrefix) + std::to_string(::getpid()) + "-";
  for (const auto& name : folder.Names()) {
    if (WorkFile(name) && name.compare(0, mine.size(), mine) != 0) folder.Remove(name);
  }
}

int DosState::Copy(const std::string& from, const std::string& to) {
  Located src, dst;
  if (int s = Locate(from, 1, src)) return s == kCritical ? s : 1;
  const Entry* source = src.entry;
  if (!source || source->Directory()) return 1;
  std::string sourceName = source->hostName;
  auto in = OpenEntry(*src.folder, *src.listing, *source, drives::Access::Read);
  drives::Status sourceStat, srcFolderStat, dstFolderStat;
  if (!in || !in->Stat(sourceStat) || sourceStat.type != drives::Status::Type::File) return 1;
  if (int s = Locate(to, 1, dst)) return s == kCritical ? s : 1;
  drives::Folder& dstFolder = *dst.folder;
  mode_t mode = newFileMode;
  std::string hostName = dst.path.last;
  if (const Entry* target = dst.entry) {
    if (target->Directory() || target->extra >= 0) return 1;
    hostName = target->hostName;
    // A file is never copied onto its own name.
    if (!src.folder->Stat(srcFolderStat) || !dstFolder.Stat(dstFolderStat) ||
        (srcFolderStat.SameFile(dstFolderStat) && hostName == sourceName)) {
      return 1;
    }
    // A link or a second name of the source simply becomes a file of its own; a file the
    // user may not write is not replaced.
    drives::Status targetStat;
    if (!dstFolder.Look(hostName, false, targetStat)) return 1;
    if (targetStat.type != drives::Status::Type::Link) {
      if (targetStat.type != drives::Status::Type::File || !targetStat.Writable()) return 1;
      if (!dstFolder.Open(hostName, drives::Access::Write)) return 1;
      mode = targetStat.mode;
    }
  } else {
    drives::Status st;
    // Something the program cannot see (a link leading outside, a device) keeps its name.
    if (dstFolder.Look(hostName, false, st)) return 1;
  }
  std::string workName;
  auto work = MakeWorkFile(dstFolder, workName);
  if (!work) return 1;
  int error = 0;
  // The copy must hold the source's bytes before it takes the destination's place.
  if (!CopyBytes(*in, *work, error) || !SameBytes(*in, *work)) {
    dstFolder.Remove(workName);
    return 1;
  }
  work->SetMode(mode);
  if (Replace(dstFolder, workName, hostName, *work) != 0) return 1;
  // What now answers to the destination's name must be another file with the same bytes.
  drives::Status checkStat;
  if (!dstFolder.Look(hostName, false, checkStat) || checkStat.type != drives::Status::Type::File) {
    return 1;
  }
  auto check = dstFolder.Open(hostName, drives::Access::Read);
  if (!check || !check->Stat(checkStat) || checkStat.SameFile(sourceStat) ||
      !SameBytes(*in, *check)) {
    return 1;
  }
  return 0;
}

}  // namespace pc
