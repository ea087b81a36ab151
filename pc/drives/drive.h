// What the emulated DOS needs of a drive: folders it can list and change, and files it can read
// and write, named by their host names. A drive may be a host folder (pc/drives/host_folder.h)
// or live in memory (pc/drives/memory.h); the DOS rules above it are the same for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pc {

// A real entry of a folder as a listing sees it (links inside the drive resolved).
struct HostEntry {
  std::string hostName;
  bool directory = false;
  uint64_t size = 0;
  time_t modified = 0;
};

}  // namespace pc

namespace pc::drives {

// What a drive tells of one of its files or folders.
struct Status {
  enum class Type : uint8_t { File, Folder, Link, Other };
  Type type = Type::Other;
  uint64_t size = 0;
  uint32_t mode = 0;  // permission bits
  uint32_t owner = 0, group = 0;
  // Which file or folder it is on this machine; the same pair is the same file.
  uint64_t device = 0, node = 0;
  timespec modified{}, changed{};

  bool Writable() const { return (mode & 0222) != 0; }
  bool SameFile(const Status& other) const { return device == other.device && node == other.node; }
};

enum class Access : uint8_t { Read, Write, ReadWrite };
enum class Origin : uint8_t { Start, Current, End };

// An open file. Operations that fail return false, -1 or a short count, with errno set.
class File {
 public:
  virtual ~File() = default;
  // Up to `count` bytes from the position, fewer only at the end.
  virtual long Read(void* into, size_t count) = 0;
  // Up to `count` bytes from `at`, without moving the position (one piece: may be fewer).
  virtual long ReadAt(void* into, size_t count, uint64_t at) = 0;
  // All of `count` bytes at the position; how many went through.
  virtual size_t Write(const void* from, size_t count) = 0;
  // The new position.
  virtual int64_t Seek(int64_t offset, Origin from) = 0;
  virtual bool Truncate(uint64_t length) = 0;
  virtual bool Stat(Status& out) const = 0;
  // The bytes written are durable.
  virtual bool Sync() = 0;
  // The owner where this process may give it; silently kept otherwise.
  virtual void SetOwner(uint32_t owner, uint32_t group) = 0;
  virtual void SetMode(uint32_t mode) = 0;
};

// An open folder of a drive; its names are host names, one component each.
class Folder {
 public:
  virtual ~Folder() = default;
  virtual bool Stat(Status& out) const = 0;
  // Which folder it is (Status::device and node), which stays the same while it is open.
  virtual bool Identity(uint64_t& device, uint64_t& node) const {
    Status st;
    if (!Stat(st)) return false;
    device = st.device;
    node = st.node;
    return true;
  }
  // Its files and folders, links that stay inside the drive followed; anything else (a link
  // leading out, a device, a pipe) is left out.
  virtual std::vector<HostEntry> Entries() const = 0;
  // Every name in it, whatever it names.
  virtual std::vector<std::string> Names() const = 0;
  // Every name with the number of what it names, in no particular order: two readings give the
  // same pairs exactly when no name was added, removed or given to something else between them.
  virtual std::vector<std::pair<std::string, uint64_t>> NameNodes() const = 0;
  // What a name is; a final link is followed inside the drive only when asked to.
  virtual bool Look(const std::string& name, bool followLink, Status& out) const = 0;
  // A regular file by name (links inside the drive followed), never waiting on a pipe or a
  // device: anything but a regular file is refused (EACCES).
  virtual std::unique_ptr<File> Open(const std::string& name, Access access) const = 0;
  // A new file, read and written, by a name nothing answers to yet (not even a link: EEXIST).
  virtual std::unique_ptr<File> Create(const std::string& name, uint32_t mode) = 0;
  // `to` names what `from` named, in one step; whatever `to` named before is gone.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Removes a name (a link itself, never what it points to).
  virtual bool Remove(const std::string& name) = 0;
  // Changes of its names are durable.
  virtual bool Sync() = 0;
  // The host descriptor of the folder, for those who read it directly (the listing's
  // providers, the page's copy back): -1 when the drive has no host folder.
  virtual int Descriptor() const = 0;
  // Keeps every other run out of this folder for as long as this object lives. An empty text,
  // or the message saying why not.
  virtual std::string Hold(const std::string& shown) = 0;
};

class Drive {
 public:
  virtual ~Drive() = default;
  // A folder by its path below the drive's root (host names joined by '/', "" for the root).
  virtual std::unique_ptr<Folder> OpenFolder(const std::string& path) const = 0;
  // The host path of the root, when the drive is a host folder; empty otherwise.
  virtual const std::string& HostPath() const = 0;
};

// Where the versions of files a run replaces or removes can be kept (the host's history), told
// of each one just before it goes.
class History {
 public:
  virtual ~History() = default;
  // `old`, open for reading, is about to be replaced or removed from `folder` under `hostName`.
  // Nothing the keeper does can stop that: a failure is its own to report.
  virtual void Keep(const Folder& folder, const std::string& hostName, File& old) = 0;
};

// Host paths below a root are host names joined by '/', relative to the root ("" is the root).
std::string JoinHost(const std::string& dir, const std::string& name);
// The names of a host path, empty ones (from doubled or outer '/') left out.
std::vector<std::string> SplitHost(std::string_view path);

// Tests: once `bytes` more bytes were written through any drive, every further write and sync
// fails as on a full disk (ENOSPC). A negative count ends the fault.
void InjectDiskFull(long long bytes);

// How much of a write of `want` bytes fits before the injected fault (all when none is set);
// 0 with errno ENOSPC when the disk is full. Drives call Used for what they wrote.
size_t Room(size_t want);
void Used(size_t bytes);
// A sync may go ahead (false with errno ENOSPC when the injected fault has filled the disk).
bool SyncAllowed();

}  // namespace pc::drives
