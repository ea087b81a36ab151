// Paths and names: DOS paths are resolved name by name through the folder listings, and every
// host folder and file is opened below its drive's root handle, so a path can only ever reach
// what lies inside its drive's host folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <unordered_set>

#include "pc/dos_state.h"
#include "pc/pc.h"

namespace pc {

using namespace dosimpl;

namespace {

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A folder changed so shortly before it was read that a change just after the reading might
// carry the same time stamp: such a listing is read once more at its next use.
constexpr long kRacyNanoseconds = 20'000'000;

bool Racy(const timespec& stamp, const timespec& readAt) {
  int64_t s = static_cast<int64_t>(readAt.tv_sec) - stamp.tv_sec;
  int64_t ns = s * 1'000'000'000 + (readAt.tv_nsec - stamp.tv_nsec);
  // A stamp well in the future was set by hand, not by a change racing the reading.
  return ns < kRacyNanoseconds && ns > -1'000'000'000;
}

}  // namespace

void DosState::Read(int drive, const std::string& hostDir, int fd, Listing& listing) {
  ::clock_gettime(CLOCK_REALTIME, &listing.readAt);
  listing.entries.clear();
  listing.byDosName.clear();
  listing.extras.clear();
  listing.extraProvider.clear();
  std::vector<HostEntry> real;
  std::vector<struct stat> stats;
  int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr) {
    while (dirent* d = ::readdir(dir)) {
      std::string name = d->d_name;
      if (name == "." || name == ".." || WorkFile(name)) continue;
      struct stat st {};
      if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(st.st_mode)) {
        // A link is followed only when it stays inside the drive.
        doshost::Fd target(Root(drive).OpenBelow(doshost::JoinHost(hostDir, name), O_PATH));
        if (!target.Valid() || ::fstat(target.Get(), &st) != 0) continue;
      }
      if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
      HostEntry e;
      e.hostName = std::move(name);
      e.directory = S_ISDIR(st.st_mode);
      e.size = e.directory ? 0 : static_cast<uint64_t>(st.st_size);
      e.modified = st.st_mtime;
      real.push_back(std::move(e));
    }
    ::closedir(dir);
  } else if (copy >= 0) {
    ::close(copy);
  }
  std::vector<std::string> hostNames;
  hostNames.reserve(real.size());
  // Views of the names in hostNames, which is reserved for every name first so none moves.
  std::vector<std::vector<ExtraFile>> offered;
  size_t total = real.size();
  for (auto& provider : providers) {
    offered.push_back(provider->Extras(fd, real));
    total += offered.back().size();
  }
  hostNames.reserve(total);
  std::unordered_set<std::string_view> taken;
  taken.reserve(total);
  for (const auto& e : real) {
    hostNames.push_back(e.hostName);
    taken.insert(hostNames.back());
  }
  for (size_t p = 0; p < offered.size(); ++p) {
    for (auto& extra : offered[p]) {
      if (extra.hostName.empty() || extra.hostName.find('/') != std::string::npos ||
          WorkFile(extra.hostName) || taken.count(extra.hostName)) {
        continue;
      }
      listing.extras.push_back(std::move(extra));
      listing.extraProvider.push_back(p);
      hostNames.push_back(listing.extras.back().hostName);
      taken.insert(hostNames.back());
    }
  }
  listing.names.Update(hostNames);
  auto add = [&](const std::string& name, bool directory, uint64_t size, time_t modified,
                 int extra) {
    Entry e;
    e.hostName = name;
    e.dosName = listing.names.DosName(name).value_or(name);
    // Only what the user can read matters to the listing: a file we may not write is still
    // listed as an ordinary file, and writing to it is refused when it is tried.
    e.attribute = directory ? kDirectory : 0;
    if (name[0] == '.') e.attribute |= kHidden;
    e.size = size > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
    e.extra = extra;
    Stamp(modified, e.time, e.date);
    listing.entries.push_back(std::move(e));
  };
  for (const auto& e : real) add(e.hostName, e.directory, e.size, e.modified, -1);
  for (size_t i = 0; i < listing.extras.size(); ++i) {
    const auto& x = listing.extras[i];
    add(x.hostName, false, x.size, x.modified, static_cast<int>(i));
  }
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const Entry& a, const Entry& b) { return a.dosName < b.dosName; });
  listing.byDosName.reserve(listing.entries.size());
  for (size_t i = 0; i < listing.entries.size(); ++i) {
    listing.byDosName.emplace(listing.entries[i].dosName, i);
  }
  listing.valid = true;
  listing.dirty = false;
}

Listing* DosState::ListingOf(int drive, const std::string& hostDir, int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  Listing& listing = listings[{st.st_dev, st.st_ino}];
  bool current = listing.valid && !listing.dirty && SameTime(listing.modified, st.st_mtim) &&
                 SameTime(listing.changed, st.st_ctim) && !Racy(st.st_mtim, listing.readAt) &&
                 !Racy(st.st_ctim, listing.readAt);
  if (!current) {
    Read(drive, hostDir, fd, listing);
    listing.modified = st.st_mtim;
    listing.changed = st.st_ctim;
  }
  return &listing;
}

Listing* DosState::Folder(int drive, const std::string& hostDir, doshost::Fd& fd) {
  fd.Reset(Root(drive).OpenBelow(hostDir, O_RDONLY | O_DIRECTORY));
  if (!fd.Valid()) return nullptr;
  return ListingOf(drive, hostDir, fd.Get());
}

void DosState::Changed(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  auto it = listings.find({st.st_dev, st.st_ino});
  if (it != listings.end()) it->second.dirty = true;
}

const Entry* DosState::Lookup(const Listing& listing, const std::string& dosName) {
  auto it = listing.byDosName.find(dosName);
  return it == listing.byDosName.end() ? nullptr : &listing.entries[it->second];
}

int DosState::OpenEntry(int drive, const std::string& hostDir, int folder, const Listing& listing,
                        const Entry& entry, int flags) {
  if (entry.extra < 0) {
    return Root(drive).OpenBelow(doshost::JoinHost(hostDir, entry.hostName), flags);
  }
  const auto& extra = listing.extras[static_cast<size_t>(entry.extra)];
  auto& provider = providers[listing.extraProvider[static_cast<size_t>(entry.extra)]];
  if ((flags & O_ACCMODE) != O_RDONLY) {
    errno = EACCES;
    return -1;
  }
  auto bytes = provider->Produce(folder, extra);
  if (!bytes) {
    errno = EACCES;
    return -1;
  }
#ifdef __EMSCRIPTEN__
  // WebAssembly (the web page) has no memfd: a file of its in-memory file system, unlinked
  // at once.
  char name[] = "/tmp/korvan-extra-XXXXXX";
  int fd = ::mkstemp(name);
  if (fd >= 0) ::unlink(name);
#else
  int fd = ::memfd_create("korvan-extra", MFD_CLOEXEC);
#endif
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < bytes->size()) {
    ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      errno = EIO;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

int DosState::Parse(std::string_view text, bool wildcards, ParsedPath& out) const {
  out = ParsedPath{};
  out.drive = current;
  if (text.size() >= 2 && text[1] == ':') {
    char letter = Upper(text[0]);
    if (letter < 'A' || letter > 'Z') return kPathNotFound;
    out.drive = letter - 'A';
    text.remove_prefix(2);
  }
  if (!Exists(out.drive)) return kPathNotFound;
  if (text.empty()) {
    out.dirs = drives[out.drive].cwd;
    return 0;
  }
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (separator(text.front())) {
    text.remove_prefix(1);
  } else {
    out.dirs = drives[out.drive].cwd;
  }
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t next = pos;
    while (next < text.size() && !separator(text[next])) ++next;
    parts.push_back(text.substr(pos, next - pos));
    pos = next + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    bool final = i + 1 == parts.size();
    if (part.empty()) {
      // A trailing separator names the directory itself; an empty name inside is refused.
      if (final) break;
      return kPathNotFound;
    }
    if (part == ".") continue;
    if (part == "..") {
      if (out.dirs.empty()) return kPathNotFound;  // no way out of the drive's root
      out.dirs.pop_back();
      continue;
    }
    auto name = dosnames::Normalize(part, final && wildcards);
    if (!final) {
      if (!name) return kPathNotFound;
      out.dirs.push_back(*name);
    } else if (name) {
      out.last = *name;
    } else {
      out.lastBad = true;
    }
  }
  return 0;
}

int DosState::Walk(int drive, const std::vector<std::string>& dirs, std::string& hostDir) {
  hostDir.clear();
  if (!Root(drive).Valid()) return kPathNotFound;
  doshost::Fd fd;
  for (const auto& name : dirs) {
    Listing* listing = Folder(drive, hostDir, fd);
    const Entry* e = listing ? Lookup(*listing, name) : nullptr;
    if (!e || !e->Directory()) return kPathNotFound;
    hostDir = doshost::JoinHost(hostDir, e->hostName);
  }
  return 0;
}

int DosState::Resolve(std::string_view text, bool wildcards, ParsedPath& path,
                      std::string& hostDir) {
  if (int s = Parse(text, wildcards, path)) return s;
  if (int s = Touch(path.drive)) return s;
  return Walk(path.drive, path.dirs, hostDir);
}

std::optional<std::string> DosState::Canonical(std::string_view text) const {
  ParsedPath p;
  if (Parse(text, false, p) || p.lastBad || p.last.empty()) return std::nullopt;
  auto parts = p.dirs;
  parts.push_back(p.last);
  return std::string(1, static_cast<char>('A' + p.drive)) + ":\\" + Join(parts);
}

int DosState::CreateHost(int folder, const std::string& dosName, int& fd) {
  struct stat st {};
  // Something the program cannot see (a link leading outside, a device) keeps its name.
  if (::fstatat(folder, dosName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return kAccessDenied;
  fd = ::openat(folder, dosName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return OpenErrno(errno);
  Changed(folder);
  return 0;
}

std::optional<std::string> DosState::ReadText(uint16_t segment, uint16_t offset) const {
  std::string out;
  for (size_t i = 0; i < kMaxPathText; ++i) {
    auto c = static_cast<char>(memory.Read8(Memory::Linear(segment, offset) + i));
    if (c == '\0') return out;
    out.push_back(c);
  }
  return std::nullopt;
}

void DosState::Store(uint16_t segment, uint16_t offset, const uint8_t* bytes, size_t count) {
  uint32_t at = Memory::Linear(segment, offset);
  for (size_t i = 0; i < count; ++i) memory.Write8(at + static_cast<uint32_t>(i), bytes[i]);
}

int DosState::FreeHandle() const {
  for (int h = kFirstHandle; h < kHandleCount; ++h) {
    if (!handles[h].used) return h;
  }
  return -1;
}

Handle* DosState::Lookup(uint16_t handle) {
  if (handle >= kHandleCount || !handles[handle].used) return nullptr;
  return &handles[handle];
}

int DosState::Install(int drive, int access, doshost::Fd file, doshost::Fd folder,
                      const std::string& hostName) {
  int h = FreeHandle();
  if (h < 0) return -1;
  Handle& handle = handles[h];
  handle = Handle{};
  handle.used = true;
  handle.file = std::move(file);
  handle.folder = std::move(folder);
  handle.hostName = hostName;
  handle.drive = drive;
  handle.access = access;
  return h;
}

}  // namespace pc
