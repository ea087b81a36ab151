// INT 21h over the host file system: drives, paths, directory searches, file handles and the
// command interpreter. Every path is resolved name by name through the directory caches, so a
// DOS path can only ever reach what lies inside its drive's host directory.
#include "pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "pc/dos_names.h"
#include "pc/dos_shell.h"
#include "pc/pc.h"

namespace pc {

namespace {

// DOS error codes (AX after a call that returned with carry set).
constexpr int kInvalidFunction = 1;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kInvalidAccess = 12;
constexpr int kInvalidDrive = 15;
constexpr int kNoMoreFiles = 18;
constexpr int kNotReady = 21;
constexpr int kSeekError = 25;
constexpr int kWriteFault = 29;
constexpr int kReadFault = 30;
// Internal: the call met a drive that is not ready.
constexpr int kCritical = -1;

// Linear address in the program's memory of the byte that tells which letter the single floppy
// drive answers to: 0 for A:, 1 for B:. Start sets it first and Touch rewrites it on each floppy
// access.
constexpr uint32_t kSingleFloppyByte = 0x0504;
// Size of the handle table. With handles 0..4 set aside, 15 files (handles 5..19) can be open at
// once.
constexpr int kHandleCount = 20;
constexpr int kFirstHandle = 5;       // 0..4 are the standard devices
// ReadText looks at this many bytes at most, so the longest path it accepts is 127 characters and
// a NUL.
constexpr size_t kMaxPathText = 128;  // an ASCIIZ path with its NUL
constexpr size_t kMaxDirText = 63;    // what function 47h can give back in its 64 bytes
// DOS has no call that ends a search early, so abandoned ones would pile up. Past this count
// FindFirst drops the stored search with the lowest number.
constexpr size_t kMaxSearches = 64;
// 21 bytes that keep the search, then attribute (1), time (2), date (2), size (4) and the name
// with its NUL (13): 43 in all.
constexpr size_t kFindRecord = 43;

constexpr uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kVolume = 0x08,
                  kDirectory = 0x10;

// Changes ASCII letters only, so the result does not depend on the host's locale.
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Puts no backslash in front: {"GAMES", "SAVE"} gives "GAMES\SAVE", and the root, an empty list,
// gives an empty string. Function 47h wants exactly this form.
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '\\';
    out += p;
  }
  return out;
}

// Resolves links and ".." on the host. It gives nothing when the path does not exist, so callers
// choose between a fallback and an error.
std::optional<std::string> RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// Compares text only, so both paths must already be resolved, and root must not be empty. The
// character after the prefix has to be a slash: with root "/srv/game", "/srv/game/a" is inside but
// "/srv/games" is not. A root of "/" already ends in one.
bool Inside(const std::string& path, const std::string& root) {
  if (path == root) return true;
  if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
  return root.back() == '/' || path[root.size()] == '/';
}

// dir must not be empty. The test keeps a drive mounted on "/" from producing "//name", which
// would no longer match the resolved paths used elsewhere.
std::string Child(const std::string& dir, const std::string& name) {
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Packs local time into the two DOS words. 13:45:30 becomes 13<<11 | 45<<5 | 15 = 0x6DAF, and 17
// May 1994 becomes 14<<9 | 5<<5 | 17 = 0x1CB1. Seconds are halved to fit five bits, so odd seconds
// are lost.
void Stamp(time_t when, uint16_t& time, uint16_t& date) {
  struct tm t {};
  localtime_r(&when, &t);
  if (t.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;  // 1 January 1980, the first day DOS can tell
    return;
  }
  time = static_cast<uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
  date = static_cast<uint16_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
}

// Every host error without a DOS code of its own becomes "access denied". Callers pass errno
// directly after the failed open, before another call can change it.
int OpenErrno(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    default:
      return kAccessDenied;
  }
}

// One directory entry as DOS sees it. hostName is the name in the directory itself and hostPath is
// what it leads to; they differ for a link, which is why opening uses hostPath and deleting uses
// hostName.
struct Entry {
  std::string dosName;
  std::string hostName;
  std::string hostPath;  // where it really lies (a link inside the drive resolved)
  uint8_t attribute = 0;
  uint32_t size = 0;
  uint16_t time = 0, date = 0;
  bool Directory() const { return attribute & kDirectory; }
};

// A floppy keeps no root here, because both floppy letters share the one diskette that DosState
// holds. cwd lists DOS names from the root down and is empty at the root.
struct Drive {
  enum class Kind { None, Fixed, Floppy };
  Kind kind = Kind::None;
  std::string root;  // resolved host directory of a fixed drive
  std::vector<std::string> cwd;
};

// A slot of the handle table, free while fd is -1. The table owns the descriptor: Close or the
// destructor of DosState closes it.
struct Handle {
  int fd = -1;
  int drive = 0;
  int access = 0;  // 0 read, 1 write, 2 both
};

// A snapshot of all matches taken by FindFirst. FindNext only steps through it, so files added or
// removed meanwhile neither shift nor repeat entries.
struct Search {
  int drive = 0;
  std::vector<Entry> matches;
};

struct ParsedPath {
  int drive = 0;
  std::vector<std::string> dirs;  // from the root, DOS names
  std::string last;               // final component, normalized; empty after "\", "." or ".."
  bool lastBad = false;           // a final component DOS refuses
};

// Search attributes: hidden, system and directory entries only when asked for; read-only and
// archive files always; volume labels never (the host has none).
bool Wanted(uint8_t attribute, uint8_t mask) {
  if (attribute & kVolume) return false;
  // Each special bit of the entry must also be set in the mask. A hidden directory (0x12) searched
  // with mask 0x10 leaves 0x02 over and is skipped.
  return (attribute & (kHidden | kSystem | kDirectory) & ~mask) == 0;
}

}  // namespace

// Holds everything a DOS session remembers and carries out the functions. Apart from Copy, the
// function handlers return 0 for success, a positive DOS error code, or kCritical, and
// Dos::Interrupt turns that into registers and the carry flag.
class DosState {
 public:
  DosState(Memory& m, DosConfig c) : memory(m), config(std::move(c)) { Build(); }
  ~DosState() {
    for (auto& h : handles) {
      if (h.fd >= 0) ::close(h.fd);
    }
  }
  // A copy would own the same descriptors, and both destructors would close them.
  DosState(const DosState&) = delete;
  DosState& operator=(const DosState&) = delete;

  Memory& memory;
  DosConfig config;
  // Faults found by Build, which runs in the constructor and has no return value. Start reports
  // the first of them.
  std::vector<std::string> problems;
  std::array<Drive, 26> drives{};
  // Host directory that plays the diskette, shared by A: and B:. No value means an empty drive,
  // and Touch then answers kCritical.
  std::optional<std::string> diskette;
  int current = 2;
  int lastDrive = 5;
  // Where FindFirst and FindNext write their record. Function 1Ah moves it and 2Fh reads it back.
  uint16_t dtaSegment = 0, dtaOffset = 0x80;
  // Kept for function 59h. A call that succeeds leaves it as it was, so it tells the last failure
  // and not the last call.
  uint16_t lastError = 0;
  uint8_t exitCode = 0;
  std::array<Handle, kHandleCount> handles{};
  // Keyed by host directory. Walk descends by resolved paths, so a directory reached through a
  // link and the same one reached directly share one set of names.
  std::map<std::string, dosnames::DirectoryNames> names;
  std::map<uint32_t, Search> searches;
  // Zero is skipped when the counter wraps, so a zeroed DTA never names a live search.
  uint32_t nextSearch = 1;

  void Build();
  std::string Start();
  void UpdateLastDrive();
  int Dispatch(Regs& r);

  // Drives.
  bool Exists(int d) const {
    // The range tests come before the table is indexed, so a drive number taken straight from a
    // register may be passed in.
    return d >= 0 && d < 26 && d < lastDrive && drives[d].kind != Drive::Kind::None;
  }
  std::string Root(int d) const {
    // With no diskette in the drive this is an empty string. Functions that go to the disk call
    // Touch first, which stops them before they use it.
    if (drives[d].kind == Drive::Kind::Floppy) return diskette.value_or("");
    return drives[d].root;
  }
  // A call is about to read or write the disk in drive d.
  int Touch(int d) {
    // Fixed drives are always ready. A floppy access fails before anything is changed, so the
    // whole call can be repeated once a diskette is in.
    if (drives[d].kind != Drive::Kind::Floppy) return 0;
    if (!diskette) return kCritical;
    // One drive answering to two letters: the letter used becomes the one it answers to,
    // without asking for a diskette swap.
    if (config.floppy) memory.Write8(kSingleFloppyByte, static_cast<uint8_t>(d));
    return 0;
  }

  // Host directories.
  bool List(const std::string& hostDir, const std::string& root, std::vector<Entry>& out);
  std::optional<Entry> Find(const std::string& hostDir, const std::string& root,
                            const std::string& dosName);
  int Parse(std::string_view text, bool wildcards, ParsedPath& out) const;
  int Walk(int drive, const std::vector<std::string>& dirs, std::string& hostDir);
  int Resolve(std::string_view text, bool wildcards, ParsedPath& path, std::string& hostDir);
  int CreateHost(const std::string& hostDir, const std::string& dosName, std::string& path,
                 int& fd);
  std::optional<std::string> Canonical(std::string_view text) const;

  // Memory.
  std::optional<std::string> ReadText(uint16_t segment, uint16_t offset) const;
  void Store(uint16_t segment, uint16_t offset, const uint8_t* bytes, size_t count);
  void FillFindRecord(const Search& search, uint32_t id, size_t index);

  // Functions.
  int SelectDrive(Regs& r);
  int ChangeDir(Regs& r);
  int GetCurrentDir(Regs& r);
  int FindFirst(Regs& r);
  int FindNext(Regs& r);
  int Create(Regs& r);
  int Open(Regs& r);
  int Close(Regs& r);
  int Read(Regs& r);
  int Write(Regs& r);
  int Seek(Regs& r);
  int Delete(Regs& r);
  int Exec(Regs& r);
  int ExtendedError(Regs& r);
  int FreeHandle() const;
  Handle* Lookup(uint16_t handle);
  int Copy(const std::string& from, const std::string& to);
};

// Runs in the constructor, after all members have their starting values. The floppy letters are
// taken first, so that a mount on A: or B: can be refused below.
void DosState::Build() {
  if (config.floppy) {
    drives[0].kind = drives[1].kind = Drive::Kind::Floppy;
  }
  for (const auto& [letter, dir] : config.mounts) {
    // Either case is accepted: 'c' and 'C' both give 2.
    int d = Upper(letter) - 'A';
    if (d < 0 || d >= 26) {
      problems.push_back(std::string("Cannot mount ") + letter + ": it is no drive letter.");
      continue;
    }
    if (config.floppy && d < 2) {
      problems.push_back(std::string("Cannot mount ") + Upper(letter) +
                         ": it is the floppy drive (give it a diskette instead).");
      continue;
    }
    drives[d].kind = Drive::Kind::Fixed;
    // A folder that cannot be resolved is kept as written, and Start then names it in its message.
    drives[d].root = RealPath(dir).value_or(dir);
  }
  if (config.floppy && config.disketteDir) diskette = RealPath(*config.disketteDir);
  UpdateLastDrive();
  // Until Start picks the drive of the start folder, the current drive is the lowest fixed drive
  // from C: on, or A: when there is none.
  current = 0;
  for (int d = 2; d < 26; ++d) {
    if (drives[d].kind == Drive::Kind::Fixed) {
      current = d;
      break;
    }
  }
}

// Works from the configured value each time, so the result can fall again after an unmount. With 5
// configured and H: (index 7) in use it becomes 8.
void DosState::UpdateLastDrive() {
  lastDrive = std::clamp(config.lastDrive, 1, 26);
  for (int d = 0; d < 26; ++d) {
    if (drives[d].kind != Drive::Kind::None) lastDrive = std::max(lastDrive, d + 1);
  }
}

// Returns an empty string on success and otherwise a message for the user. The current drive, its
// directory and the floppy byte are set only after every check has passed.
std::string DosState::Start() {
  if (!problems.empty()) return problems.front();
  for (const auto& [letter, dir] : config.mounts) {
    if (!IsDirectory(dir)) {
      return std::string("Cannot mount drive ") + Upper(letter) + ": the folder " + dir +
             " does not exist.";
    }
  }
  if (config.floppy && config.disketteDir && !IsDirectory(*config.disketteDir)) {
    return "Cannot use the folder " + *config.disketteDir + " as a diskette: it does not exist.";
  }
  char letter = Upper(config.floppyLetter);
  if (config.floppy && letter != 'A' && letter != 'B') {
    return std::string("The floppy drive answers as A: or B:, not as ") + letter + ":.";
  }
  std::string start = config.startDir;
  // An empty setting means the host process's own working directory. If that cannot be read, start
  // stays empty and fails to resolve below.
  if (start.empty()) {
    std::array<char, PATH_MAX> buffer{};
    if (::getcwd(buffer.data(), buffer.size())) start = buffer.data();
  }
  auto real = RealPath(start);
  if (!real || !IsDirectory(*real)) return "The start folder " + start + " does not exist.";
  // The deepest drive holding the start folder.
  int best = -1;
  std::string bestRoot;
  for (int d = 0; d < 26; ++d) {
    // Both floppy letters have the same root, so only the configured letter may win.
    if (drives[d].kind == Drive::Kind::Floppy && d != letter - 'A') continue;
    std::string root = Root(d);
    if (root.empty() || !Inside(*real, root)) continue;
    // The longest root wins. With C: on /srv and D: on /srv/games, a start folder /srv/games/save
    // belongs to D:. Equal roots keep the lower letter.
    if (best < 0 || root.size() > bestRoot.size()) {
      best = d;
      bestRoot = root;
    }
  }
  if (best < 0) {
    return "The start folder " + start + " lies outside every drive; mount a folder holding it.";
  }
  std::vector<std::string> cwd;
  std::string dir = bestRoot;
  // The path below the root usually begins with a slash, but not when the root is "/" itself.
  // Skipping empty parts in the loop covers both.
  std::string rest = real->substr(bestRoot.size());
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t next = rest.find('/', pos);
    if (next == std::string::npos) next = rest.size();
    std::string part = rest.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty()) continue;
    std::vector<Entry> entries;
    // The host path is turned into DOS names level by level, as each directory has its own name
    // cache. A failed listing leaves entries empty and so ends in the error below.
    List(dir, bestRoot, entries);
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const Entry& e) { return e.hostName == part && e.Directory(); });
    if (it == entries.end()) return "The start folder " + start + " cannot be reached from DOS.";
    cwd.push_back(it->dosName);
    dir = it->hostPath;
  }
  if (Join(cwd).size() > kMaxDirText) {
    return "The start folder " + start + " lies too deep for DOS (a path of more than 63 letters).";
  }
  if (config.floppy) memory.Write8(kSingleFloppyByte, static_cast<uint8_t>(letter - 'A'));
  current = best;
  drives[best].cwd = cwd;
  return {};
}

// Fills out with the files and directories DOS may see, sorted by DOS name, and brings the
// directory's name cache up to date. It returns false only when the directory cannot be opened; an
// empty directory is a success.
bool DosState::List(const std::string& hostDir, const std::string& root, std::vector<Entry>& out) {
  out.clear();
  DIR* dir = ::opendir(hostDir.c_str());
  if (!dir) return false;
  std::vector<std::pair<std::string, struct stat>> found;
  std::vector<std::string> paths;
  while (dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    // The host's own dot entries are dropped here; FindFirst builds them itself, since a DOS root
    // has none.
    if (name == "." || name == "..") continue;
    std::string path = Child(hostDir, name);
    struct stat st {};
    // A file may vanish between readdir and lstat, so a failure skips that entry and not the whole
    // listing.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      // A link is followed only when it stays inside the drive.
      auto target = RealPath(path);
      // The stat overwrites st with the target's data, so type, size and time below describe the
      // file and not the link. A broken link does not resolve and is left out.
      if (!target || !Inside(*target, root) || ::stat(target->c_str(), &st) != 0) continue;
      path = *target;
    }
    // Devices, pipes and sockets stay invisible to DOS.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    found.emplace_back(name, st);
    paths.push_back(path);
  }
  ::closedir(dir);
  std::vector<std::string> hostNames;
  for (const auto& f : found) hostNames.push_back(f.first);
  auto& cache = names[hostDir];
  // The cache gets the whole directory at once, before any DOS name is asked for below.
  cache.Update(hostNames);
  for (size_t i = 0; i < found.size(); ++i) {
    const auto& [name, st] = found[i];
    Entry e;
    e.hostName = name;
    e.dosName = cache.DosName(name).value_or(name);
    e.hostPath = paths[i];
    if (S_ISDIR(st.st_mode)) {
      e.attribute = kDirectory;
    } else {
      // Both tests are needed: access alone succeeds for the superuser even on a file without
      // write bits, and the bits alone do not tell whether this user may write.
      bool writable = (st.st_mode & 0222) != 0 && ::access(paths[i].c_str(), W_OK) == 0;
      if (!writable) e.attribute |= kReadOnly;
      // The DOS size field has 32 bits. A 5 GiB file shows 0xFFFFFFFF instead of a small wrapped
      // number.
      e.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    }
    if (name[0] == '.') e.attribute |= kHidden;
    Stamp(st.st_mtime, e.time, e.date);
    out.push_back(std::move(e));
  }
  // readdir returns entries in no defined order; sorting makes searches repeatable.
  std::sort(out.begin(), out.end(),
            [](const Entry& a, const Entry& b) { return a.dosName < b.dosName; });
  return true;
}

// Compares exactly, so dosName must already be normalized as Parse does it. It lists the directory
// on every call, so changes made on the host show at once.
std::optional<Entry> DosState::Find(const std::string& hostDir, const std::string& root,
                                    const std::string& dosName) {
  std::vector<Entry> entries;
  if (!List(hostDir, root, entries)) return std::nullopt;
  for (auto& e : entries) {
    if (e.dosName == dosName) return e;
  }
  return std::nullopt;
}

// Splits a DOS path by its text and the stored current directories alone. It never goes to the
// disk, so the result may name things that do not exist, and callers Touch and Walk afterwards.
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
  // A bare "D:" means that drive's current directory, with no final name.
  if (text.empty()) {
    out.dirs = drives[out.drive].cwd;
    return 0;
  }
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (separator(text.front())) {
    text.remove_prefix(1);
  } else {
    // A relative path starts from the current directory of the drive it names, which need not be
    // the current drive: "D:FILE" uses D:'s directory.
    out.dirs = drives[out.drive].cwd;
  }
  std::vector<std::string_view> parts;
  size_t pos = 0;
  // Running while pos equals the size yields a last empty part after a trailing separator. "A\B\"
  // gives "A", "B" and "", and a lone "\" gives just "".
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
    // ".." is taken from the text, before any directory is looked up. "X\..\FILE" therefore works
    // even if X does not exist.
    if (part == "..") {
      if (out.dirs.empty()) return kPathNotFound;  // no way out of the drive's root
      out.dirs.pop_back();
      continue;
    }
    // Wildcards are allowed in the final name only, and only for searches.
    auto name = dosnames::Normalize(part, final && wildcards);
    if (!final) {
      if (!name) return kPathNotFound;
      out.dirs.push_back(*name);
    } else if (name) {
      out.last = *name;
    } else {
      // Kept as a flag and not returned as an error, because callers answer it differently: Open
      // says file not found, Create says path not found.
      out.lastBad = true;
    }
  }
  return 0;
}

// Follows DOS names from the drive's root to a host directory. Each step goes through Find with
// the drive's root, so links leading outside are not seen. hostDir is usable only when 0 is
// returned.
int DosState::Walk(int drive, const std::vector<std::string>& dirs, std::string& hostDir) {
  std::string root = Root(drive);
  hostDir = root;
  // Covers paths without directories too: a root folder removed from the host gives path not
  // found.
  if (!IsDirectory(root)) return kPathNotFound;
  for (const auto& name : dirs) {
    auto e = Find(hostDir, root, name);
    if (!e || !e->Directory()) return kPathNotFound;
    hostDir = e->hostPath;
  }
  return 0;
}

int DosState::Resolve(std::string_view text, bool wildcards, ParsedPath& path,
                      std::string& hostDir) {
  // The path is checked before the drive is, so a malformed path is refused with its own error
  // even while the floppy drive is empty. The final name is not looked up here.
  if (int s = Parse(text, wildcards, path)) return s;
  if (int s = Touch(path.drive)) return s;
  return Walk(path.drive, path.dirs, hostDir);
}

// Brings two spellings of a file to one form without touching the disk, so the file need not
// exist. From C:\GAMES, "..\COMMAND.COM" gives "C:\COMMAND.COM".
std::optional<std::string> DosState::Canonical(std::string_view text) const {
  ParsedPath p;
  if (Parse(text, false, p) || p.lastBad || p.last.empty()) return std::nullopt;
  auto parts = p.dirs;
  parts.push_back(p.last);
  return std::string(1, static_cast<char>('A' + p.drive)) + ":\\" + Join(parts);
}

// Creates a file that Find did not see, using the DOS name as the host name. On success the caller
// owns fd.
int DosState::CreateHost(const std::string& hostDir, const std::string& dosName, std::string& path,
                         int& fd) {
  path = Child(hostDir, dosName);
  struct stat st {};
  // Something the program cannot see (a link leading outside, a device) keeps its name.
  if (::lstat(path.c_str(), &st) == 0) return kAccessDenied;
  // O_EXCL makes the open fail if the name has appeared since the check above, so an existing host
  // file is never overwritten here.
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return OpenErrno(errno);
  // Ties the new host name to the same DOS name without waiting for the next listing.
  names[hostDir].Add(dosName, dosName);
  return 0;
}

// Gives nothing when no NUL turns up within kMaxPathText bytes. That differs from an empty string,
// which several callers answer with another error.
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

// Hands out the lowest free number, as DOS programs expect. Handles below 5 are never given.
int DosState::FreeHandle() const {
  for (int h = kFirstHandle; h < kHandleCount; ++h) {
    if (handles[h].fd < 0) return h;
  }
  return -1;
}

// Handles 0..4 never hold a descriptor, since FreeHandle starts at 5, so they come back as null
// just like closed or out-of-range numbers.
Handle* DosState::Lookup(uint16_t handle) {
  if (handle >= kHandleCount || handles[handle].fd < 0) return nullptr;
  return &handles[handle];
}

// The function number is in AH. Handlers write their results into r themselves, and Interrupt
// overwrites AX only when an error comes back.
int DosState::Dispatch(Regs& r) {
  switch (High(r.ax)) {
    case 0x0E:
      return SelectDrive(r);
    case 0x19:
      // Only AL changes; AH keeps the function number.
      r.ax = Word(High(r.ax), static_cast<uint8_t>(current));
      return 0;
    case 0x1A:
      dtaSegment = r.ds;
      dtaOffset = r.dx;
      return 0;
    case 0x2F:
      r.es = dtaSegment;
      r.bx = dtaOffset;
      return 0;
    case 0x30:
      r.ax = 0x0005;  // version 5.0
      r.bx = 0;
      r.cx = 0;
      return 0;
    case 0x3B:
      return ChangeDir(r);
    case 0x3C:
      return Create(r);
    case 0x3D:
      return Open(r);
    case 0x3E:
      return Close(r);
    case 0x3F:
      return Read(r);
    case 0x40:
      return Write(r);
    case 0x41:
      return Delete(r);
    case 0x42:
      return Seek(r);
    case 0x47:
      return GetCurrentDir(r);
    case 0x4B:
      return Exec(r);
    case 0x4D:
      // AL carries the exit code and AH is 0, which stands for a normal end.
      r.ax = exitCode;
      return 0;
    case 0x4E:
      return FindFirst(r);
    case 0x4F:
      return FindNext(r);
    case 0x59:
      return ExtendedError(r);
    default:
      return kInvalidFunction;
  }
}

int DosState::SelectDrive(Regs& r) {
  int d = Low(r.dx);
  // Selecting only names the drive; nothing is read from it, so an empty floppy is fine.
  if (Exists(d)) {
    current = d;
  } else {
    // Function 0Eh has no way to report an error through carry. The code is stored directly and 0
    // returned, and Interrupt leaves lastError alone on success, so 59h can still tell it.
    lastError = kInvalidDrive;
  }
  r.ax = Word(High(r.ax), static_cast<uint8_t>(lastDrive));
  return 0;
}

// Sets the current directory of the drive named in the path and does not switch to that drive. The
// stored directory changes only after Walk has found the new one.
int DosState::ChangeDir(Regs& r) {
  auto text = ReadText(r.ds, r.dx);
  if (!text || text->empty()) return kPathNotFound;
  ParsedPath p;
  if (int s = Parse(*text, false, p)) return s;
  if (p.lastBad) return kPathNotFound;
  auto dirs = p.dirs;
  // For this call the final name is a directory as well, so it joins the ones before it.
  if (!p.last.empty()) dirs.push_back(p.last);
  if (int s = Touch(p.drive)) return s;
  std::string hostDir;
  if (int s = Walk(p.drive, dirs, hostDir)) return s;
  // Keeps every stored directory short enough for GetCurrentDir to return whole.
  if (Join(dirs).size() > kMaxDirText) return kPathNotFound;
  drives[p.drive].cwd = dirs;
  return 0;
}

int DosState::GetCurrentDir(Regs& r) {
  // Here 0 means the current drive and 1 means A:, unlike function 0Eh, where 0 is A:.
  int d = Low(r.dx) == 0 ? current : Low(r.dx) - 1;
  if (!Exists(d)) return kInvalidDrive;
  if (int s = Touch(d)) return s;
  // The text has neither drive letter nor leading backslash; at the root it is just the NUL. 63
  // characters and the NUL fill the caller's 64 bytes.
  std::string text = Join(drives[d].cwd).substr(0, kMaxDirText);
  text.push_back('\0');
  Store(r.ds, r.si, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return 0;
}

// Writes matches[index] to the DTA. index must be in range.
void DosState::FillFindRecord(const Search& search, uint32_t id, size_t index) {
  const Entry& e = search.matches[index];
  std::array<uint8_t, kFindRecord> record{};
  // Bytes 0..20 keep the search: drive, search number and the next entry.
  record[0] = static_cast<uint8_t>(search.drive + 1);
  // The search number goes into bytes 13..16, low byte first, and the next index into 17..18.
  // FindNext reads both from the same places.
  for (int i = 0; i < 4; ++i) record[13 + i] = static_cast<uint8_t>(id >> (8 * i));
  auto next = static_cast<uint16_t>(index + 1);
  record[17] = Low(next);
  record[18] = High(next);
  record[21] = e.attribute;
  record[22] = Low(e.time);
  record[23] = High(e.time);
  record[24] = Low(e.date);
  record[25] = High(e.date);
  for (int i = 0; i < 4; ++i) record[26 + i] = static_cast<uint8_t>(e.size >> (8 * i));
  // The record starts out zeroed, so a full 12-character name such as "FILENAME.EXT" still ends
  // with a NUL at byte 42.
  for (size_t i = 0; i < e.dosName.size() && i < 12; ++i) {
    record[30 + i] = static_cast<uint8_t>(e.dosName[i]);
  }
  Store(dtaSegment, dtaOffset, record.data(), record.size());
}

// Collects all matches at once, stores them under a new number and writes the first into the DTA.
// The number in the DTA is the only link back to them.
int DosState::FindFirst(Regs& r) {
  auto text = ReadText(r.ds, r.dx);
  if (!text || text->empty()) return kPathNotFound;
  ParsedPath p;
  if (int s = Parse(*text, true, p)) return s;
  if (p.lastBad) return kFileNotFound;
  // A path that ends in a directory, such as "C:\" or "..", gives no pattern to search for.
  if (p.last.empty()) return kPathNotFound;
  std::string hostDir;
  if (int s = Touch(p.drive)) return s;
  if (int s = Walk(p.drive, p.dirs, hostDir)) return s;
  std::vector<Entry> entries;
  if (!List(hostDir, Root(p.drive), entries)) return kPathNotFound;
  auto mask = static_cast<uint8_t>(r.cx);
  Search search;
  search.drive = p.drive;
  if (!p.dirs.empty()) {
    // A subdirectory lists itself and its parent first; a root has neither.
    Entry dot;
    dot.attribute = kDirectory;
    struct stat st {};
    // Both dot entries carry the time of the directory being listed. If it cannot be read, time
    // and date stay 0.
    if (::stat(hostDir.c_str(), &st) == 0) Stamp(st.st_mtime, dot.time, dot.date);
    for (const char* name : {".", ".."}) {
      dot.dosName = name;
      if (Wanted(dot.attribute, mask) && dosnames::Matches(p.last, name)) {
        search.matches.push_back(dot);
      }
    }
  }
  for (auto& e : entries) {
    if (Wanted(e.attribute, mask) && dosnames::Matches(p.last, e.dosName)) {
      search.matches.push_back(std::move(e));
    }
  }
  if (search.matches.empty()) return kNoMoreFiles;
  uint32_t id = nextSearch++;
  if (nextSearch == 0) nextSearch = 1;
  // A map reference stays valid while other elements are erased, so stored can be used after the
  // trimming below.
  auto& stored = searches[id] = std::move(search);
  while (searches.size() > kMaxSearches) searches.erase(searches.begin());
  FillFindRecord(stored, id, 0);
  return 0;
}

// Takes its place from the DTA alone. A program can therefore run several searches side by side by
// switching DTAs or copying the record.
int DosState::FindNext(Regs&) {
  uint32_t at = Memory::Linear(dtaSegment, dtaOffset);
  uint32_t id = 0;
  for (int i = 0; i < 4; ++i) id |= static_cast<uint32_t>(memory.Read8(at + 13 + i)) << (8 * i);
  size_t index = memory.Read16(at + 17);
  auto it = searches.find(id);
  if (it == searches.end()) return kNoMoreFiles;
  if (int s = Touch(it->second.drive)) return s;
  if (index >= it->second.matches.size()) {
    // The finished search is freed at once. Calling again finds no such number and gets the same
    // answer.
    searches.erase(it);
    return kNoMoreFiles;
  }
  FillFindRecord(it->second, id, index);
  return 0;
}

int DosState::Create(Regs& r) {
  auto text = ReadText(r.ds, r.dx);
  if (!text || text->empty()) return kPathNotFound;
  ParsedPath p;
  std::string hostDir;
  if (int s = Resolve(*text, false, p, hostDir)) return s;
  if (p.last.empty() || p.lastBad) return kPathNotFound;
  int h = FreeHandle();
  // The handle is secured before any file is touched, so a full table neither truncates nor
  // creates a file.
  if (h < 0) return kTooManyFiles;
  int fd = -1;
  // A host file that already answers to the name is the one the program means.
  if (auto e = Find(hostDir, Root(p.drive), p.last)) {
    // Tested before the open, as O_TRUNC would already have emptied the file.
    if (e->Directory() || (e->attribute & kReadOnly)) return kAccessDenied;
    fd = ::open(e->hostPath.c_str(), O_RDWR | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return OpenErrno(errno);
  } else {
    std::string path;
    if (int s = CreateHost(hostDir, p.last, path, fd)) return s;
  }
  // A created file can be both read and written, whatever the caller does next.
  handles[h] = Handle{fd, p.drive, 2};
  r.ax = static_cast<uint16_t>(h);
  return 0;
}

int DosState::Open(Regs& r) {
  // Only the low three bits choose the access; the sharing bits above them are ignored. AL = 0x42
  // gives 2, read and write.
  int access = Low(r.ax) & 7;
  if (access > 2) return kInvalidAccess;
  auto text = ReadText(r.ds, r.dx);
  if (!text) return kPathNotFound;
  if (text->empty()) return kFileNotFound;
  ParsedPath p;
  std::string hostDir;
  if (int s = Resolve(*text, false, p, hostDir)) return s;
  if (p.lastBad) return kFileNotFound;
  if (p.last.empty()) return kPathNotFound;
  auto e = Find(hostDir, Root(p.drive), p.last);
  if (!e) return kFileNotFound;
  if (e->Directory()) return kAccessDenied;
  if (access != 0 && (e->attribute & kReadOnly)) return kAccessDenied;
  int h = FreeHandle();
  if (h < 0) return kTooManyFiles;
  int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  // The path was resolved when listed, so O_NOFOLLOW refuses a link put there since. O_NONBLOCK
  // keeps the open from hanging should the name have become a pipe; it is cleared once the
  // descriptor is known to be a regular file.
  int fd = ::open(e->hostPath.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return OpenErrno(errno);
  struct stat st {};
  // Asks the open descriptor and not the path, so the answer holds for the very file that will be
  // used.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handles[h] = Handle{fd, p.drive, access};
  r.ax = static_cast<uint16_t>(h);
  return 0;
}

// Does not Touch the drive, so a file can be closed even after its diskette has been taken out.
int DosState::Close(Regs& r) {
  Handle* h = Lookup(r.bx);
  if (!h) return kInvalidHandle;
  ::close(h->fd);
  *h = Handle{};
  return 0;
}

int DosState::Read(Regs& r) {
  Handle* h = Lookup(r.bx);
  if (!h) return kInvalidHandle;
  if (h->access == 1) return kAccessDenied;
  // The host descriptor outlives an ejected diskette, so this check is what makes the read fail
  // then.
  if (int s = Touch(h->drive)) return s;
  std::vector<uint8_t> buffer(r.cx);
  size_t got = 0;
  // The host may return less than asked for. Reading on until the buffer is full or the file ends
  // lets a count below CX mean end of file, as DOS programs take it.
  while (got < buffer.size()) {
    ssize_t n = ::read(h->fd, buffer.data() + got, buffer.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kReadFault;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // The program's memory is written only after the whole read has succeeded. CX is at most 65535,
  // so the count fits AX.
  Store(r.ds, r.dx, buffer.data(), got);
  r.ax = static_cast<uint16_t>(got);
  return 0;
}

int DosState::Write(Regs& r) {
  Handle* h = Lookup(r.bx);
  if (!h) return kInvalidHandle;
  if (h->access == 0) return kAccessDenied;
  if (int s = Touch(h->drive)) return s;
  if (r.cx == 0) {
    // A write of nothing sets the file's end at the current position.
    off_t at = ::lseek(h->fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(h->fd, at) != 0) return kWriteFault;
    r.ax = 0;
    return 0;
  }
  std::vector<uint8_t> buffer(r.cx);
  uint32_t from = Memory::Linear(r.ds, r.dx);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = memory.Read8(from + i);
  size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::write(h->fd, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A full disk is no error in DOS: the call succeeds with AX below CX, and the program has to
    // compare the two.
    if (n < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) break;  // disk full
    if (n < 0) return kWriteFault;
    done += static_cast<size_t>(n);
  }
  r.ax = static_cast<uint16_t>(done);
  return 0;
}

// Works out the target from a base and an offset and moves there with one absolute seek. The new
// position goes back in DX:AX.
int DosState::Seek(Regs& r) {
  Handle* h = Lookup(r.bx);
  if (!h) return kInvalidHandle;
  int origin = Low(r.ax);
  if (origin > 2) return kInvalidFunction;
  uint32_t raw = static_cast<uint32_t>(r.cx) << 16 | r.dx;
  // From the start the offset is a position (up to 4 GiB); from elsewhere it may go back.
  int64_t offset = origin == 0 ? static_cast<int64_t>(raw) : static_cast<int32_t>(raw);
  off_t base = 0;
  if (origin == 1) base = ::lseek(h->fd, 0, SEEK_CUR);
  if (origin == 2) base = ::lseek(h->fd, 0, SEEK_END);
  if (base < 0) return kSeekError;
  int64_t target = static_cast<int64_t>(base) + offset;
  // The position must fit the 32 bits of DX:AX, so results before the start or past 4 GiB - 1 are
  // refused. 0x12345 comes back as DX = 1, AX = 0x2345.
  if (target < 0 || target > 0xFFFFFFFFLL) return kSeekError;
  if (::lseek(h->fd, static_cast<off_t>(target), SEEK_SET) < 0) return kSeekError;
  r.ax = static_cast<uint16_t>(target & 0xFFFF);
  r.dx = static_cast<uint16_t>(target >> 16);
  return 0;
}

int DosState::Delete(Regs& r) {
  auto text = ReadText(r.ds, r.dx);
  if (!text) return kPathNotFound;
  if (text->empty()) return kFileNotFound;
  ParsedPath p;
  std::string hostDir;
  if (int s = Resolve(*text, false, p, hostDir)) return s;
  if (p.lastBad) return kFileNotFound;
  if (p.last.empty()) return kPathNotFound;
  auto e = Find(hostDir, Root(p.drive), p.last);
  if (!e) return kFileNotFound;
  // DOS deletes no read-only files, while the host would allow it, since there only the
  // directory's permissions count.
  if (e->Directory() || (e->attribute & kReadOnly)) return kAccessDenied;
  // A link is removed itself, never what it points to.
  if (::unlink(Child(hostDir, e->hostName).c_str()) != 0) return kAccessDenied;
  return 0;
}

// Runs the one command line that ParseCommand understands, a copy. Its outcome goes into exitCode
// for function 4Dh; the call itself fails only when the program cannot be started or a drive is
// not ready.
int DosState::Exec(Regs& r) {
  if (Low(r.ax) != 0) return kInvalidFunction;
  auto program = ReadText(r.ds, r.dx);
  if (!program) return kFileNotFound;
  // Without a COMSPEC the interpreter is looked for in the root of the current drive, since the
  // path has no letter. Both paths are made canonical, so relative spellings compare equal.
  auto wanted = Canonical(config.comspec.empty() ? "\\COMMAND.COM" : config.comspec);
  auto asked = Canonical(*program);
  // Only the command interpreter can be run, and only as our own emulation of it.
  if (!wanted || !asked || *wanted != *asked) return kFileNotFound;
  uint32_t block = Memory::Linear(r.es, r.bx);
  // ES:BX points at the parameter block. Its first word is the environment segment, and the far
  // pointer to the command tail follows, offset before segment.
  uint16_t tailOffset = memory.Read16(block + 2);
  uint16_t tailSegment = memory.Read16(block + 4);
  uint32_t tail = Memory::Linear(tailSegment, tailOffset);
  // The tail is a length byte, the text and a carriage return. In its 128 bytes that leaves room
  // for 126 characters, so a larger length is cut.
  size_t length = std::min<size_t>(memory.Read8(tail), 126);
  std::string line;
  for (size_t i = 0; i < length; ++i) {
    char c = static_cast<char>(memory.Read8(tail + 1 + static_cast<uint32_t>(i)));
    if (c == '\r') break;
    line.push_back(c);
  }
  auto command = dosshell::ParseCommand(line);
  if (!command) {
    // A line that is not understood counts as a program that ran and failed, so carry stays clear.
    exitCode = 1;
    return 0;
  }
  int s = Copy(command->source, command->destination);
  // Handed up before exitCode changes, so that a retry of the interrupt repeats the whole copy.
  if (s == kCritical) return s;
  exitCode = s == 0 ? 0 : 1;
  return 0;
}

// Returns 0 for success, 1 for every ordinary failure and kCritical for a drive that is not ready.
// These are not DOS error codes; Exec turns them into an exit code.
int DosState::Copy(const std::string& from, const std::string& to) {
  ParsedPath src, dst;
  std::string srcDir, dstDir;
  if (int s = Resolve(from, false, src, srcDir)) return s == kCritical ? s : 1;
  if (src.last.empty() || src.lastBad) return 1;
  auto source = Find(srcDir, Root(src.drive), src.last);
  if (!source || source->Directory()) return 1;
  // The source is touched first and the destination second, so after a copy from A: to B: the
  // floppy byte names B:.
  if (int s = Resolve(to, false, dst, dstDir)) return s == kCritical ? s : 1;
  if (dst.last.empty() || dst.lastBad) return 1;
  // The source is opened before the destination is truncated, so an unreadable source costs no
  // existing file.
  int in = ::open(source->hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return 1;
  struct stat sourceStat {};
  ::fstat(in, &sourceStat);
  int out = -1;
  std::string outPath;
  if (auto target = Find(dstDir, Root(dst.drive), dst.last)) {
    struct stat targetStat {};
    // Device and inode numbers also recognise one file under two names, such as a link or a hard
    // link.
    bool same = ::stat(target->hostPath.c_str(), &targetStat) == 0 &&
                targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino;
    // A file is never copied onto itself: truncating it would lose it.
    if (!same && !target->Directory() && !(target->attribute & kReadOnly)) {
      outPath = target->hostPath;
      out = ::open(outPath.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    }
  } else if (CreateHost(dstDir, dst.last, outPath, out) != 0) {
    out = -1;
  }
  if (out < 0) {
    ::close(in);
    return 1;
  }
  std::array<uint8_t, 65536> buffer{};
  bool ok = true;
  while (ok) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    // 0 is the end of the file and success; a negative count is a read error.
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ssize_t done = 0;
    while (done < n) {
      ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      // A write that makes no progress counts as failed, as trying again could loop forever.
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
  }
  ::close(in);
  // Some file systems report a failed write only on close, so its result counts too.
  if (::close(out) != 0) ok = false;
  // A copy that went wrong leaves no destination behind, so a check afterwards sees it.
  if (!ok) ::unlink(outPath.c_str());
  return ok ? 0 : 1;
}

// Explains lastError: the code in AX, its class in BH, a suggested action in BL and the place in
// CH. CL is kept. As this call succeeds, lastError survives and can be asked for again.
int DosState::ExtendedError(Regs& r) {
  r.ax = lastError;
  uint8_t errorClass = 13;  // unknown
  uint8_t locus = 1;
  switch (lastError) {
    case kFileNotFound:
    case kPathNotFound:
    case kNoMoreFiles:
    case kInvalidDrive:
      errorClass = 8;  // not found
      locus = 2;       // block device
      break;
    case kAccessDenied:
      errorClass = 3;  // authorization
      locus = 2;
      break;
    case kNotReady:
      errorClass = 11;  // media
      locus = 2;
      break;
    default:
      break;
  }
  r.bx = Word(errorClass, 4);
  r.cx = Word(locus, Low(r.cx));
  return 0;
}

DosConfig DefaultDosConfig(const std::string& startDir, const std::string& homeDir) {
  DosConfig config;
  config.mounts['C'] = startDir;
  config.mounts['D'] = homeDir;
  config.startDir = startDir;
  return config;
}

Dos::Dos(Memory& memory, DosConfig config)
    : state_(std::make_unique<DosState>(memory, std::move(config))) {}

Dos::~Dos() = default;

std::string Dos::Start() {
  return state_->Start();
}

// Turns a handler's result into what the program sees. On an error AX holds the code and carry is
// set; on success only carry is cleared, since the handler has filled the registers.
InterruptResult Dos::Interrupt(Regs& r) {
  Regs before = r;
  int status = state_->Dispatch(r);
  if (status == kCritical) {
    // The call does not come back: the registers stay as they were for a retry.
    r = before;
    state_->lastError = kNotReady;
    return InterruptResult::CriticalError;
  }
  if (status > 0) {
    r.ax = static_cast<uint16_t>(status);
    r.flags |= kCarryFlag;
    state_->lastError = static_cast<uint16_t>(status);
  } else {
    r.flags &= static_cast<uint16_t>(~kCarryFlag);
  }
  return InterruptResult::Done;
}

// Knows COMSPEC only, in any letter case, and only when it is configured. Other names give no
// value.
std::optional<std::string> Dos::Environment(const std::string& name) const {
  std::string upper;
  for (char c : name) upper.push_back(Upper(c));
  if (upper == "COMSPEC" && !state_->config.comspec.empty()) return state_->config.comspec;
  return std::nullopt;
}

void Dos::InsertDiskette(const std::string& hostDir) {
  state_->diskette = RealPath(hostDir).value_or(hostDir);
  state_->config.disketteDir = hostDir;
  // Directories of the previous diskette need not exist on this one, so both letters go back to
  // the root.
  state_->drives[0].cwd.clear();
  state_->drives[1].cwd.clear();
}

void Dos::EjectDiskette() {
  // From here on Touch answers kCritical for both floppy letters until a diskette is inserted.
  state_->diskette.reset();
  state_->config.disketteDir.reset();
  state_->drives[0].cwd.clear();
  state_->drives[1].cwd.clear();
}

// An empty hostDir unmounts the letter. The settings are changed along with the drive, so Config
// always tells the current mounts.
void Dos::Mount(char letter, const std::string& hostDir) {
  int d = Upper(letter) - 'A';
  if (d < 0 || d >= 26) return;
  auto& drive = state_->drives[d];
  drive.cwd.clear();
  if (hostDir.empty()) {
    drive = Drive{};
    state_->config.mounts.erase(static_cast<char>('A' + d));
  } else {
    drive.kind = Drive::Kind::Fixed;
    drive.root = RealPath(hostDir).value_or(hostDir);
    state_->config.mounts[static_cast<char>('A' + d)] = hostDir;
  }
  // Needed after both branches, as a new letter may raise the drive count and a removed one may
  // lower it.
  state_->UpdateLastDrive();
}

const DosConfig& Dos::Config() const {
  return state_->config;
}

}  // namespace pc
