// The history store: versions streamed into objects named by their digest, the index rewritten
// whole after each one, every folder below the data home opened without following links.
#include "host/history/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "host/history/sha256.h"
#include "pc/dos/dos.h"
#include "pc/pc.h"

namespace host::history {

namespace {

constexpr std::string_view kHeader = "korvan history 1";
constexpr const char* kIndex = "versions";
constexpr const char* kObjects = "objects";
constexpr const char* kFolderNote = "folder";
constexpr std::string_view kWorkPrefix = ".tmp-";

// A descriptor closed with its owner.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

std::string Reason() {
  return std::strerror(errno);
}

// Names are kept on one line each: blanks, '%' and bytes outside printable ASCII as %XX.
std::string Escape(const std::string& name) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (c <= 0x20 || c == '%' || c >= 0x7F) {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::optional<std::string> Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    unsigned value = 0;
    for (size_t k = 1; k <= 2; ++k) {
      const char c = text[i + k];
      int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

bool HexDigest(const std::string& text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A folder below `parent`, made when missing and `make`; a link there is refused, so nothing
// planted on the way can lead a write elsewhere. One that is missing (and not to be made) leaves
// `error` empty.
// `made` (when given) tells whether it was made just now.
int OpenFolderBelow(int parent, const std::string& name, std::string& error, bool make = true,
                    bool* made = nullptr) {
  const bool madeNow = make && ::mkdirat(parent, name.c_str(), 0700) == 0;
  if (made) *made = madeNow;
  if (make && !madeNow && errno != EEXIST) {
    error = "cannot make " + name + ": " + Reason();
    return -1;
  }
  int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && (make || errno != ENOENT)) {
    error = name +
            (errno == ELOOP || errno == ENOTDIR ? " is not a folder of its own" : ": " + Reason());
  }
  return fd;
}

// All of `count` bytes, as far as the disk takes them (the tests' full disk included).
bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    size_t want = pc::drives::Room(count);
    if (want == 0) return false;
    ssize_t n = ::write(fd, bytes, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    pc::drives::Used(static_cast<size_t>(n));
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool SyncFd(int fd) {
  if (!pc::drives::SyncAllowed()) return false;
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// A new working file in the folder; its name in `name`.
int MakeWorkFile(int dir, std::string& name) {
  static unsigned counter = 0;
  for (int tries = 0; tries < 100; ++tries) {
    name = std::string(kWorkPrefix) + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    int fd =
        ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Puts a finished working file in place of `name`, durably; an empty text or why not.
std::string Finish(int dir, int fd, const std::string& work, const std::string& name) {
  if (!SyncFd(fd) || ::renameat(dir, work.c_str(), dir, name.c_str()) != 0) {
    std::string why = Reason();
    ::unlinkat(dir, work.c_str(), 0);
    return why;
  }
  if (!SyncFd(dir)) return Reason();
  return {};
}

// `bytes` as the file `name` of the folder, whole or not at all.
std::string WriteWhole(int dir, const std::string& name, const std::string& bytes) {
  std::string work;
  Fd file(MakeWorkFile(dir, work));
  if (file.fd < 0) return Reason();
  if (!WriteAll(file.fd, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
    std::string why = Reason();
    ::unlinkat(dir, work.c_str(), 0);
    return why;
  }
  return Finish(dir, file.fd, work, name);
}

// A small regular file of the folder; nothing when it is not there (error empty) or cannot be
// read (error set).
std::optional<std::string> ReadSmall(int dir, const char* name, std::string& error) {
  Fd file(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.fd < 0) {
    if (errno != ENOENT) error = std::string(name) + ": " + Reason();
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = std::string(name) + " is not a file";
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string(name) + ": " + Reason();
      return std::nullopt;
    }
    if (n == 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

// The name of a game folder's history: its device, inode and birth time where there is one.
std::string FolderKey(int folderFd) {
  struct stat st {};
  if (::fstat(folderFd, &st) != 0) return {};
  std::string key = std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
  struct statx born {};
  if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_BTIME, &born) == 0 &&
      (born.stx_mask & STATX_BTIME)) {
    key +=
        "-" + std::to_string(born.stx_btime.tv_sec) + "." + std::to_string(born.stx_btime.tv_nsec);
  }
  return key;
}

std::string FolderPath(int folderFd) {
  char buffer[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(folderFd);
  ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Working files of runs that were killed while they wrote (one run per game folder at a time,
// so any not of this process is stale).
void RemoveStaleWork(int dir) {
  const std::string mine = std::string(kWorkPrefix) + std::to_string(::getpid()) + "-";
  // Read straight from a descriptor of its own (a directory stream would ask about it first).
  Fd list(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (list.fd < 0) return;
  std::vector<std::string> stale;
  alignas(dirent64) char buffer[8192];
  for (ssize_t n; (n = ::getdents64(list.fd, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
      at += e->d_reclen;
      const std::string_view name = e->d_name;
      if (name.starts_with(kWorkPrefix) && !name.starts_with(mine)) stale.emplace_back(name);
    }
  }
  for (const auto& name : stale) ::unlinkat(dir, name.c_str(), 0);
}

// Reads the version from its start, each piece handed to `use` (false from it stops); its
// digest and size, or nothing (errno set).
template <typename Use>
std::optional<std::string> ReadVersion(pc::drives::File& old, uint64_t& size, Use use) {
  Sha256 hash;
  // Left unfilled: a small version touches only the pages its bytes need.
  constexpr size_t kPiece = 65536;
  auto piece = std::make_unique_for_overwrite<uint8_t[]>(kPiece);
  size = 0;
  for (;;) {
    long n = old.ReadAt(piece.get(), kPiece, size);
    if (n < 0) return std::nullopt;
    if (n == 0) return hash.Hex();
    hash.Add(piece.get(), static_cast<size_t>(n));
    if (!use(piece.get(), static_cast<size_t>(n))) return std::nullopt;
    size += static_cast<uint64_t>(n);
  }
}

// Puts the version into objects/ under its digest, once: bytes kept already (as the pilot's
// backup usually is) are not written again, so even a full disk keeps them. The digest, or
// nothing with `error`.
std::optional<std::string> StoreObject(int objects, pc::drives::File& old, uint64_t& size,
                                       std::string& error) {
  auto digest = ReadVersion(old, size, [](const uint8_t*, size_t) { return true; });
  if (!digest) {
    error = Reason();
    return std::nullopt;
  }
  struct stat st {};
  if (::fstatat(objects, digest->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) == size) {
    return digest;
  }
  std::string work;
  Fd file(MakeWorkFile(objects, work));
  if (file.fd < 0) {
    error = Reason();
    return std::nullopt;
  }
  uint64_t written = 0;
  const auto copied = ReadVersion(old, written, [&](const uint8_t* bytes, size_t count) {
    return WriteAll(file.fd, bytes, count);
  });
  if (!copied || *copied != *digest) {
    error = copied ? "it changed while it was kept" : Reason();
    ::unlinkat(objects, work.c_str(), 0);
    return std::nullopt;
  }
  if (std::string why = Finish(objects, file.fd, work, *digest); !why.empty()) {
    error = why;
    return std::nullopt;
  }
  return digest;
}

// What a run's history says on standard error. When that is the terminal a front end may be
// drawing on, it waits for the end of the program, when the terminal is itself again.
void StandardError(const std::string& text) {
  static std::string held;
  const std::string line = "korvan: " + text + "\n";
  if (::isatty(STDERR_FILENO) == 0) {
    std::cerr << line << std::flush;
    return;
  }
  if (held.empty()) std::atexit([] { std::fputs(held.c_str(), stderr); });
  held += line;
}

}  // namespace

std::string FormatIndex(const std::vector<Version>& versions) {
  std::string out = std::string(kHeader) + "\n";
  for (const Version& v : versions) {
    out += std::to_string(v.time) + " " + std::to_string(v.size) + " " + v.digest + " " +
           (v.original ? "original" : "later") + " " + Escape(v.name) + "\n";
  }
  return out;
}

std::optional<std::vector<Version>> ParseIndex(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return std::nullopt;
  std::vector<Version> versions;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Version v;
    std::string kind, name, rest;
    if (!(fields >> v.time >> v.size >> v.digest >> kind >> name) || (fields >> rest) ||
        !HexDigest(v.digest) || (kind != "original" && kind != "later")) {
      return std::nullopt;
    }
    auto unescaped = Unescape(name);
    if (!unescaped || unescaped->empty()) return std::nullopt;
    v.name = *unescaped;
    v.original = kind == "original";
    versions.push_back(std::move(v));
  }
  return versions;
}

std::vector<Version> Prune(std::vector<Version> versions) {
  // Of each name, the oldest later versions beyond the limit.
  std::map<std::string, size_t> later;
  for (const Version& v : versions) later[v.name] += v.original ? 0 : 1;
  std::vector<bool> drop(versions.size(), false);
  for (size_t i = 0; i < versions.size(); ++i) {
    size_t& count = later[versions[i].name];
    if (!versions[i].original && count > kMostPerName) {
      drop[i] = true;
      --count;
    }
  }
  // Then the oldest later versions until the bytes they alone hold fit the budget.
  auto bytes = [&] {
    std::set<std::string> originals;
    for (size_t i = 0; i < versions.size(); ++i) {
      if (!drop[i] && versions[i].original) originals.insert(versions[i].digest);
    }
    std::map<std::string, uint64_t> counted;
    for (size_t i = 0; i < versions.size(); ++i) {
      if (!drop[i] && !versions[i].original && !originals.count(versions[i].digest)) {
        counted[versions[i].digest] = versions[i].size;
      }
    }
    uint64_t total = 0;
    for (const auto& entry : counted) total += entry.second;
    return total;
  };
  for (size_t i = 0; i < versions.size() && bytes() > kBudget; ++i) {
    if (!versions[i].original) drop[i] = true;
  }
  std::vector<Version> kept;
  for (size_t i = 0; i < versions.size(); ++i) {
    if (!drop[i]) kept.push_back(std::move(versions[i]));
  }
  return kept;
}

std::string DataHome() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return data;
  if (const char* home = std::getenv("HOME"); home && *home == '/') {
    return std::string(home) + "/.local/share";
  }
  return {};
}

Store::Store(std::string dataHome, Warn warn)
    : dataHome_(std::move(dataHome)), warn_(std::move(warn)) {
  if (!warn_) warn_ = StandardError;
}

void Store::Keep(const pc::drives::Folder& folder, const std::string& hostName,
                 pc::drives::File& old) {
  std::string why = TryKeep(folder, hostName, old);
  if (why.empty() || warned_) return;
  warned_ = true;
  warn_("the history could not keep the old " + hostName + " (" + why +
        "); the run goes on without it.");
}

int Store::OpenHistory(const pc::drives::Folder& folder, bool make, int& objects,
                       std::string& error, bool* made) const {
  objects = -1;
  if (made) *made = false;
  if (dataHome_.empty()) {
    error = "neither XDG_DATA_HOME nor HOME names a folder for it";
    return -1;
  }
  if (make) {
    std::error_code ec;
    std::filesystem::create_directories(dataHome_, ec);
  }
  Fd home(::open(dataHome_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (home.fd < 0) {
    if (make || errno != ENOENT) error = dataHome_ + ": " + Reason();
    return -1;
  }
  const std::string key = FolderKey(folder.Descriptor());
  if (key.empty()) {
    error = Reason();
    return -1;
  }
  Fd korvan(OpenFolderBelow(home.fd, "korvan", error, make));
  if (korvan.fd < 0) return -1;
  Fd all(OpenFolderBelow(korvan.fd, "history", error, make));
  if (all.fd < 0) return -1;
  Fd mine(OpenFolderBelow(all.fd, key, error, make, made));
  if (mine.fd < 0) return -1;
  objects = OpenFolderBelow(mine.fd, kObjects, error, make);
  if (objects < 0) {
    if (error.empty()) error = std::string(kObjects) + " is missing";
    return -1;
  }
  int fd = mine.fd;
  mine.fd = -1;
  return fd;
}

std::optional<std::vector<Version>> Store::ReadIndex(int mine, std::string& error) {
  if (auto text = ReadSmall(mine, kIndex, error)) {
    auto parsed = ParseIndex(*text);
    if (!parsed) {
      error = std::string(kIndex) + " is not a history index (edited by hand?)";
      return std::nullopt;
    }
    return parsed;
  }
  if (!error.empty()) return std::nullopt;
  return std::vector<Version>{};
}

std::optional<std::vector<Version>> Store::Versions(const pc::drives::Folder& folder,
                                                    std::string& error) const {
  int objectsFd = -1;
  Fd mine(OpenHistory(folder, false, objectsFd, error));
  Fd objects(objectsFd);
  if (mine.fd < 0) {
    if (!error.empty()) return std::nullopt;
    return std::vector<Version>{};
  }
  return ReadIndex(mine.fd, error);
}

std::optional<std::string> Store::Bytes(const pc::drives::Folder& folder, const Version& version,
                                        std::string& error) const {
  int objectsFd = -1;
  Fd mine(OpenHistory(folder, false, objectsFd, error));
  Fd objects(objectsFd);
  if (mine.fd < 0) {
    if (error.empty()) error = "there is no history";
    return std::nullopt;
  }
  const std::string where = std::string(kObjects) + "/" + version.digest;
  auto bytes = ReadSmall(objects.fd, version.digest.c_str(), error);
  if (!bytes) {
    error = error.empty() ? where + " is missing" : std::string(kObjects) + "/" + error;
    return std::nullopt;
  }
  Sha256 hash;
  hash.Add(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  if (bytes->size() != version.size || hash.Hex() != version.digest) {
    error = where + " does not hold the bytes it is named by (damaged, or edited by hand?)";
    return std::nullopt;
  }
  return bytes;
}

std::string Store::TryKeep(const pc::drives::Folder& folder, const std::string& hostName,
                           pc::drives::File& old) {
  // A drive without a host folder (the page's) keeps its history elsewhere.
  if (folder.Descriptor() < 0) return {};
  std::string error;
  int objectsFd = -1;
  bool made = false;
  Fd mine(OpenHistory(folder, true, objectsFd, error, &made));
  Fd objects(objectsFd);
  if (mine.fd < 0 || objects.fd < 0) return error;
  // A folder's history made just now holds nothing of an earlier run.
  if (!made) {
    RemoveStaleWork(mine.fd);
    RemoveStaleWork(objects.fd);
  }

  auto read = ReadIndex(mine.fd, error);
  if (!read) return error;
  std::vector<Version> versions = std::move(*read);
  const std::string path = FolderPath(folder.Descriptor()) + "\n";
  std::string noteError;
  if (ReadSmall(mine.fd, kFolderNote, noteError) != path) {
    if (std::string why = WriteWhole(mine.fd, kFolderNote, path); !why.empty()) return why;
  }

  pc::drives::Status st;
  if (!old.Stat(st)) return Reason();
  uint64_t size = 0;
  auto digest = StoreObject(objects.fd, old, size, error);
  if (!digest) return error;
  const Version* latest = nullptr;
  for (const Version& v : versions) {
    if (v.name == hostName) latest = &v;
  }
  // The same bytes as the newest version of the name kept already: nothing new to list.
  if (latest && latest->digest == *digest) return {};
  Version added{hostName, static_cast<int64_t>(st.modified.tv_sec), size, *digest, !latest};
  versions.push_back(added);
  std::vector<Version> kept = Prune(versions);
  if (std::string why = WriteWhole(mine.fd, kIndex, FormatIndex(kept)); !why.empty()) return why;
  // Objects no version names any more.
  std::set<std::string> named;
  for (const Version& v : kept) named.insert(v.digest);
  for (const Version& v : versions) {
    if (!named.count(v.digest)) ::unlinkat(objects.fd, v.digest.c_str(), 0);
  }
  return {};
}

bool Wanted(bool noHistoryOption) {
  if (noHistoryOption) return false;
  const char* off = std::getenv("KORVAN_NO_HISTORY");
  return off == nullptr || *off == '\0' || std::string_view(off) == "0";
}

Program WithHistory(bool on, Program program) {
  if (!on) return program;
  return [program = std::move(program)](pc::Pc& machine) {
    machine.Disk().KeepHistory(std::make_shared<Store>(DataHome(), Store::Warn{}));
    return program(machine);
  };
}

}  // namespace host::history
