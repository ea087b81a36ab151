// Inside the emulated DOS: its state, the host directory entries it shows, and the helpers its
// parts share (drives and start in dos.cpp, paths and names in dos_paths.cpp, the INT 21h
// functions in dos_int21.cpp).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/bios_data.h"
#include "pc/dos.h"
#include "pc/dos_names.h"
#include "pc/pc.h"
#include "pc/regs.h"

namespace pc {

namespace dosimpl {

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

constexpr uint32_t kSingleFloppyByte = bios::kSingleFloppy;
constexpr int kHandleCount = 20;
constexpr int kFirstHandle = 5;       // 0..4 are the standard devices
constexpr size_t kMaxPathText = 128;  // an ASCIIZ path with its NUL
constexpr size_t kMaxDirText = 63;    // what function 47h can give back in its 64 bytes
constexpr size_t kMaxSearches = 64;
constexpr size_t kFindRecord = 43;

constexpr uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kVolume = 0x08,
                  kDirectory = 0x10;

inline char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '\\';
    out += p;
  }
  return out;
}

inline std::optional<std::string> RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

inline bool Inside(const std::string& path, const std::string& root) {
  if (path == root) return true;
  if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
  return root.back() == '/' || path[root.size()] == '/';
}

inline std::string Child(const std::string& dir, const std::string& name) {
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

inline bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline void Stamp(time_t when, uint16_t& time, uint16_t& date) {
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

inline int OpenErrno(int error) {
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

struct Entry {
  std::string dosName;
  std::string hostName;
  std::string hostPath;  // where it really lies (a link inside the drive resolved)
  uint8_t attribute = 0;
  uint32_t size = 0;
  uint16_t time = 0, date = 0;
  bool Directory() const { return attribute & kDirectory; }
};

struct Drive {
  enum class Kind { None, Fixed, Floppy };
  Kind kind = Kind::None;
  std::string root;  // resolved host directory of a fixed drive
  std::vector<std::string> cwd;
};

struct Handle {
  int fd = -1;
  int drive = 0;
  int access = 0;  // 0 read, 1 write, 2 both
};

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
inline bool Wanted(uint8_t attribute, uint8_t mask) {
  if (attribute & kVolume) return false;
  return (attribute & (kHidden | kSystem | kDirectory) & ~mask) == 0;
}

}  // namespace dosimpl

class DosState {
 public:
  DosState(Memory& m, DosConfig c) : memory(m), config(std::move(c)) { Build(); }
  ~DosState() {
    for (auto& h : handles) {
      if (h.fd >= 0) ::close(h.fd);
    }
  }
  DosState(const DosState&) = delete;
  DosState& operator=(const DosState&) = delete;

  Memory& memory;
  DosConfig config;
  std::vector<std::string> problems;
  std::array<dosimpl::Drive, 26> drives{};
  std::optional<std::string> diskette;
  int current = 2;
  int lastDrive = 5;
  // Until the program sets its own, the transfer area is the find record buffer of its segment.
  uint16_t dtaSegment = kProgramSegment, dtaOffset = dosbuffer::kFindRecord;
  uint16_t lastError = 0;
  uint8_t exitCode = 0;
  std::array<dosimpl::Handle, dosimpl::kHandleCount> handles{};
  std::map<std::string, dosnames::DirectoryNames> names;
  std::map<uint32_t, dosimpl::Search> searches;
  uint32_t nextSearch = 1;

  void Build();
  std::string Start();
  void UpdateLastDrive();
  int Dispatch(Regs& r);

  // Drives.
  bool Exists(int d) const {
    return d >= 0 && d < 26 && d < lastDrive && drives[d].kind != dosimpl::Drive::Kind::None;
  }
  std::string Root(int d) const {
    if (drives[d].kind == dosimpl::Drive::Kind::Floppy) return diskette.value_or("");
    return drives[d].root;
  }
  // A call is about to read or write the disk in drive d.
  int Touch(int d) {
    if (drives[d].kind != dosimpl::Drive::Kind::Floppy) return 0;
    if (!diskette) return dosimpl::kCritical;
    // One drive answering to two letters: the letter used becomes the one it answers to,
    // without asking for a diskette swap.
    if (config.floppy) memory.Write8(dosimpl::kSingleFloppyByte, static_cast<uint8_t>(d));
    return 0;
  }

  // Host directories.
  bool List(const std::string& hostDir, const std::string& root, std::vector<dosimpl::Entry>& out);
  std::optional<dosimpl::Entry> Find(const std::string& hostDir, const std::string& root,
                                     const std::string& dosName);
  int Parse(std::string_view text, bool wildcards, dosimpl::ParsedPath& out) const;
  int Walk(int drive, const std::vector<std::string>& dirs, std::string& hostDir);
  int Resolve(std::string_view text, bool wildcards, dosimpl::ParsedPath& path,
              std::string& hostDir);
  int CreateHost(const std::string& hostDir, const std::string& dosName, std::string& path,
                 int& fd);
  std::optional<std::string> Canonical(std::string_view text) const;

  // Memory.
  std::optional<std::string> ReadText(uint16_t segment, uint16_t offset) const;
  void Store(uint16_t segment, uint16_t offset, const uint8_t* bytes, size_t count);
  void FillFindRecord(const dosimpl::Search& search, uint32_t id, size_t index);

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
  dosimpl::Handle* Lookup(uint16_t handle);
  int Copy(const std::string& from, const std::string& to);
};

}  // namespace pc
