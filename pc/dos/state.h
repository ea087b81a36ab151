// Inside the emulated DOS: its state, the directory entries it shows, and the helpers its parts
// share (drives and start in dos.cpp, folder listings in listing.cpp, paths in paths.cpp, whole
// file changes in files.cpp, the INT 21h functions in int21.cpp).
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pc/bios_data.h"
#include "pc/dos/dos.h"
#include "pc/dos/listing.h"
#include "pc/dos/names.h"
#include "pc/drives/drive.h"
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
constexpr int kDiskFull = 39;  // "handle disk full"
constexpr int kReadFault = 30;
// Internal: the call met a drive that is not ready.
constexpr int kCritical = -1;
// Internal: a write that stopped short because the disk is full (no carry, fewer bytes).
constexpr int kShortWrite = -2;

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

inline bool Inside(const std::string& path, const std::string& root) {
  if (path == root) return true;
  if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
  return root.back() == '/' || path[root.size()] == '/';
}

// Our own working files in a host folder start so; DOS never lists them.
inline constexpr std::string_view kWorkPrefix = ".korvan-work-";
inline bool WorkFile(std::string_view hostName) {
  return hostName.substr(0, kWorkPrefix.size()) == kWorkPrefix;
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
  uint8_t attribute = 0;
  uint32_t size = 0;
  uint16_t time = 0, date = 0;
  int extra = -1;  // an extra file of a provider: its index in the listing's extras
  bool Directory() const { return attribute & kDirectory; }
};

// What DOS knows of one host folder: read once per change, shared by every call.
struct Listing {
  struct timespec modified {
  }, changed{};
  struct timespec readAt {};
  bool valid = false;
  bool dirty = false;  // we changed the folder ourselves since it was read
  // Every name of the folder with the number of what it names, sorted, as the reading found
  // them: what tells whether a folder changed within its time stamp's step (see ListingOf).
  std::vector<std::pair<std::string, uint64_t>> nameNodes;
  dosnames::DirectoryNames names;
  std::vector<Entry> entries;  // sorted by DOS name
  std::unordered_map<std::string, size_t> byDosName;
  std::vector<ExtraFile> extras;
  std::vector<size_t> extraProvider;  // which provider made each extra
};

struct Drive {
  enum class Kind { None, Fixed, Floppy };
  Kind kind = Kind::None;
  std::shared_ptr<drives::Drive> disk;  // a fixed drive's files (nothing when unreadable)
  std::vector<std::string> cwd;
};

// An open file. The file itself is never written: the first write copies it into a working
// file in the same folder, which reads and writes use from then on, and closing puts the copy
// in its place in one rename (or drops it when anything failed).
struct Handle {
  bool used = false;
  std::unique_ptr<drives::File> file;      // reads and writes go here: the file, or its copy
  std::unique_ptr<drives::Folder> folder;  // the folder holding the file
  std::string hostName;
  std::string workName;  // the working copy's host name; empty before the first write
  bool empty = false;    // the working copy starts empty (3Ch on an existing file)
  int failure = 0;       // a write into the copy failed: the DOS code close reports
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

// A name resolved to its folder: the folder open, its listing, and the entry that answers to
// the name (nullptr when none does).
struct Located {
  ParsedPath path;
  std::string hostDir;
  std::unique_ptr<drives::Folder> folder;
  Listing* listing = nullptr;
  const Entry* entry = nullptr;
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
  ~DosState();
  DosState(const DosState&) = delete;
  DosState& operator=(const DosState&) = delete;

  Memory& memory;
  DosConfig config;
  std::vector<std::string> problems;
  std::array<dosimpl::Drive, 26> drives{};
  bool hasDiskette = false;                 // a diskette is in the floppy drive
  std::shared_ptr<drives::Drive> diskette;  // its files (nothing when they cannot be read)
  int current = 2;
  int lastDrive = 5;
  int highestMounted = 0;  // the letter after the highest one with a drive (A = 1)
  // Until the program sets its own, the transfer area is the find record buffer of its segment.
  uint16_t dtaSegment = kProgramSegment, dtaOffset = dosbuffer::kFindRecord;
  uint16_t lastError = 0;
  uint8_t exitCode = 0;
  std::array<dosimpl::Handle, dosimpl::kHandleCount> handles{};
  std::map<std::pair<uint64_t, uint64_t>, dosimpl::Listing> listings;
  std::vector<std::shared_ptr<ListingProvider>> providers;
  Dos::ChangeListener changeListener;
  Dos::SearchListener searchListener;
  std::shared_ptr<drives::History> history;
  // The names whose version from before this run is dealt with: handed to the history, or made
  // by this run. By folder, then host name.
  std::map<std::pair<uint64_t, uint64_t>, std::set<std::string>> settled;
  std::map<uint32_t, dosimpl::Search> searches;
  uint32_t nextSearch = 1;

  void Build();
  std::string Start();
  // Makes the start folder (hostDir on the drive, shown to the user as `shown`) current and
  // holds it for the run.
  std::string Settle(int drive, const std::string& hostDir, const std::vector<std::string>& cwd,
                     const std::string& shown);
  void UpdateLastDrive();
  int Dispatch(Regs& r);

  // Drives.
  bool Exists(int d) const {
    return d >= 0 && d < 26 && d < lastDrive && drives[d].kind != dosimpl::Drive::Kind::None;
  }
  // A letter 0Eh can make current: a drive, or a letter without one below the highest mounted
  // letter, which answers as a drive without media (47h gives 15, a path on it 3), so that
  // every mounted letter stays within reach of a count that stops at the last failing letter.
  bool Selectable(int d) const { return Exists(d) || (d >= 0 && d < highestMounted); }
  // The files of drive d; nothing when it has none that can be read.
  drives::Drive* Disk(int d) const {
    if (drives[d].kind == dosimpl::Drive::Kind::Floppy) return diskette.get();
    return drives[d].disk.get();
  }
  // A call is about to read or write the disk in drive d.
  int Touch(int d) {
    if (drives[d].kind != dosimpl::Drive::Kind::Floppy) return 0;
    if (!hasDiskette) return dosimpl::kCritical;
    // One drive answering to two letters: the letter used becomes the one it answers to,
    // without asking for a diskette swap.
    if (config.floppy) memory.Write8(dosimpl::kSingleFloppyByte, static_cast<uint8_t>(d));
    return 0;
  }

  // Folders. A folder is named by its drive and its host path below the drive's root.
  // Opens the folder and brings its listing up to date; nullptr when it cannot be read.
  dosimpl::Listing* Folder(int drive, const std::string& hostDir,
                           std::unique_ptr<drives::Folder>& folder);
  // The listing of an open folder, read again when it changed.
  dosimpl::Listing* ListingOf(drives::Folder& folder);
  void ReadListing(drives::Folder& folder, dosimpl::Listing& listing);
  // We changed the folder: its listing is read again before the next use.
  void Changed(const drives::Folder& folder);
  static const dosimpl::Entry* Lookup(const dosimpl::Listing& listing, const std::string& dosName);
  int Parse(std::string_view text, bool wildcards, dosimpl::ParsedPath& out) const;
  int Walk(int drive, const std::vector<std::string>& dirs, std::string& hostDir);
  int Resolve(std::string_view text, bool wildcards, dosimpl::ParsedPath& path,
              std::string& hostDir);
  // Resolves a name of a file to its folder and the entry answering to it, if any: 0, or the
  // DOS code (`badName` for a final name DOS refuses).
  int Locate(std::string_view text, int badName, dosimpl::Located& out);
  int CreateHost(drives::Folder& folder, const std::string& dosName,
                 std::unique_ptr<drives::File>& file);
  std::optional<std::string> Canonical(std::string_view text) const;
  // Opens an entry of a folder: an extra file through its provider, a real one of the drive.
  std::unique_ptr<drives::File> OpenEntry(const drives::Folder& folder,
                                          const dosimpl::Listing& listing,
                                          const dosimpl::Entry& entry, drives::Access access);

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
  int Install(int drive, int access, std::unique_ptr<drives::File> file,
              std::unique_ptr<drives::Folder> folder, const std::string& hostName);
  // Files changed whole or not at all (files.cpp).
  int BeginChange(dosimpl::Handle& h);  // 0, or the DOS code; kShortWrite for a full disk
  int Finish(dosimpl::Handle& h);       // puts the working copy in place; 0 or the DOS code
  void Discard(dosimpl::Handle& h);
  // A new working file in an open folder; nothing and errno on failure.
  std::unique_ptr<drives::File> MakeWorkFile(drives::Folder& folder, std::string& name);
  // Puts a finished working file in place of `hostName`, durably; 0 or the DOS code.
  int Replace(drives::Folder& folder, const std::string& workName, const std::string& hostName,
              drives::File& file);
  void RemoveStaleWork(drives::Folder& folder);
  // The run made `hostName` itself: there is no earlier version of it to keep.
  void Made(const drives::Folder& folder, const std::string& hostName);
  // `hostName` is about to be replaced or deleted: its version from before this run, if it has
  // one and it was not handed over yet, goes to the history.
  void Preserve(const drives::Folder& folder, const std::string& hostName);
  unsigned workCounter = 0;
  std::unique_ptr<drives::Folder> startFolder;  // held for the whole run: one run per folder
  mode_t newFileMode = 0644;                    // what a new file gets (0666 less the umask)
  int Copy(const std::string& from, const std::string& to);
};

}  // namespace pc
