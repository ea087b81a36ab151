// INT 21h: one case per DOS function, reading and writing the registers as DOS does; the
// command interpreter's COPY is served here too.
#include <algorithm>
#include <cerrno>

#include "pc/dos/shell.h"
#include "pc/dos/state.h"
#include "pc/pc.h"

namespace pc {

using namespace dosimpl;

int DosState::Dispatch(Regs& r) {
  switch (High(r.ax)) {
    case 0x0E:
      return SelectDrive(r);
    case 0x19:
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
  if (Selectable(d)) {
    current = d;
  } else {
    lastError = kInvalidDrive;
  }
  r.ax = Word(High(r.ax), static_cast<uint8_t>(lastDrive));
  return 0;
}

int DosState::ChangeDir(Regs& r) {
  auto text = ReadText(r.ds, r.dx);
  if (!text || text->empty()) return kPathNotFound;
  ParsedPath p;
  if (int s = Parse(*text, false, p)) return s;
  if (p.lastBad) return kPathNotFound;
  auto dirs = p.dirs;
  if (!p.last.empty()) dirs.push_back(p.last);
  if (int s = Touch(p.drive)) return s;
  std::string hostDir;
  if (int s = Walk(p.drive, dirs, hostDir)) return s;
  if (Join(dirs).size() > kMaxDirText) return kPathNotFound;
  drives[p.drive].cwd = dirs;
  return 0;
}

int DosState::GetCurrentDir(Regs& r) {
  int d = Low(r.dx) == 0 ? current : Low(r.dx) - 1;
  if (!Exists(d)) return kInvalidDrive;
  if (int s = Touch(d)) return s;
  std::string text = Join(drives[d].cwd).substr(0, kMaxDirText);
  text.push_back('\0');
  Store(r.ds, r.si, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return 0;
}

void DosState::FillFindRecord(const Search& search, uint32_t id, size_t index) {
  const Entry& e = search.matches[index];
  std::array<uint8_t, kFindRecord> record{};
  // Bytes 0..20 keep the search: drive, search number and the next entry.
  record[0] = static_cast<uint8_t>(search.drive + 1);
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
  for (size_t i = 0; i < e.dosName.size() && i < 12; ++i) {
    record[30 + i] = static_cast<uint8_t>(e.dosName[i]);
  }
  Store(dtaSegment, dtaOffset, record.data(), record.size());
}

int DosState::FindFirst(Regs& r) {
  auto text = ReadText(r.ds, r.dx);
  if (!text || text->empty()) return kPathNotFound;
  ParsedPath p;
  if (int s = Parse(*text, true, p)) return s;
  if (p.lastBad) return kFileNotFound;
  if (p.last.empty()) return kPathNotFound;
  std::string hostDir;
  if (int s = Touch(p.drive)) return s;
  if (int s = Walk(p.drive, p.dirs, hostDir)) return s;
  std::unique_ptr<drives::Folder> folder;
  Listing* listing = Folder(p.drive, hostDir, folder);
  if (!listing) return kPathNotFound;
  if (searchListener) searchListener(static_cast<char>('A' + p.drive), folder->Descriptor());
  auto mask = static_cast<uint8_t>(r.cx);
  Search search;
  search.drive = p.drive;
  if (!p.dirs.empty()) {
    // A subdirectory lists itself and its parent first; a root has neither.
    Entry dot;
    dot.attribute = kDirectory;
    drives::Status st;
    if (folder->Stat(st)) Stamp(st.modified.tv_sec, dot.time, dot.date);
    for (const char* name : {".", ".."}) {
      dot.dosName = name;
      if (Wanted(dot.attribute, mask) && dosnames::Matches(p.last, name)) {
        search.matches.push_back(dot);
      }
    }
  }
  bool wild = p.last.find_first_of("*?") != std::string::npos;
  if (!wild) {
    // One name: served from the listing without a search through it.
    const Entry* e = Lookup(*listing, p.last);
    if (e && Wanted(e->attribute, mask)) search.matches.push_back(*e);
  } else {
    for (const auto& e : listing->entries) {
      if (Wanted(e.attribute, mask) && dosnames::Matches(p.last, e.dosName)) {
        search.matches.push_back(e);
      }
    }
  }
  if (search.matches.empty()) return kNoMoreFiles;
  uint32_t id = nextSearch++;
  if (nextSearch == 0) nextSearch = 1;
  auto& stored = searches[id] = std::move(search);
  while (searches.size() > kMaxSearches) searches.erase(searches.begin());
  FillFindRecord(stored, id, 0);
  return 0;
}

int DosState::FindNext(Regs&) {
  uint32_t at = Memory::Linear(dtaSegment, dtaOffset);
  uint32_t id = 0;
  for (int i = 0; i < 4; ++i) id |= static_cast<uint32_t>(memory.Read8(at + 13 + i)) << (8 * i);
  size_t index = memory.Read16(at + 17);
  auto it = searches.find(id);
  if (it == searches.end()) return kNoMoreFiles;
  if (int s = Touch(it->second.drive)) return s;
  if (index >= it->second.matches.size()) {
    searches.erase(it);
    return kNoMoreFiles;
  }
  FillFindRecord(it->second, id, index);
  return 0;
}

int DosState::Create(Regs& r) {
  auto text = ReadText(r.ds, r.dx);
  if (!text || text->empty()) return kPathNotFound;
  Located at;
  if (int s = Locate(*text, kPathNotFound, at)) return s;
  if (FreeHandle() < 0) return kTooManyFiles;
  std::unique_ptr<drives::File> file;
  // A file that already answers to the name is the one the program means.
  if (const Entry* e = at.entry) {
    if (e->Directory() || e->extra >= 0) return kAccessDenied;
    file = OpenEntry(*at.folder, *at.listing, *e, drives::Access::ReadWrite);
    if (!file) return OpenErrno(errno);
    drives::Status st;
    if (!file->Stat(st) || !st.Writable()) return kAccessDenied;
    // The file is emptied when the handle is closed, not before: until then it stays whole.
    int h = Install(at.path.drive, 2, std::move(file), std::move(at.folder), e->hostName);
    handles[h].empty = true;
    if (int s = BeginChange(handles[h])) {
      handles[h] = Handle{};
      return s == kShortWrite ? kDiskFull : s;
    }
    r.ax = static_cast<uint16_t>(h);
    return 0;
  }
  if (int s = CreateHost(*at.folder, at.path.last, file)) return s;
  r.ax = static_cast<uint16_t>(
      Install(at.path.drive, 2, std::move(file), std::move(at.folder), at.path.last));
  return 0;
}

int DosState::Open(Regs& r) {
  int access = Low(r.ax) & 7;
  if (access > 2) return kInvalidAccess;
  auto text = ReadText(r.ds, r.dx);
  if (!text) return kPathNotFound;
  if (text->empty()) return kFileNotFound;
  Located at;
  if (int s = Locate(*text, kFileNotFound, at)) return s;
  const Entry* e = at.entry;
  if (!e) return kFileNotFound;
  if (e->Directory()) return kAccessDenied;
  if (FreeHandle() < 0) return kTooManyFiles;
  // A file opened for writing is read too, when its first write copies it.
  auto file = OpenEntry(*at.folder, *at.listing, *e,
                        access == 0 ? drives::Access::Read : drives::Access::ReadWrite);
  if (!file && access == 1) file = OpenEntry(*at.folder, *at.listing, *e, drives::Access::Write);
  if (!file) return OpenErrno(errno);
  drives::Status st;
  if (!file->Stat(st)) return kAccessDenied;
  // A file without any write permission is not written, even by a user who could.
  if (access != 0 && !st.Writable()) return kAccessDenied;
  std::string hostName = e->hostName;
  r.ax = static_cast<uint16_t>(
      Install(at.path.drive, access, std::move(file), std::move(at.folder), hostName));
  return 0;
}

int DosState::Close(Regs& r) {
  Handle* h = Lookup(r.bx);
  if (!h) return kInvalidHandle;
  int s = Finish(*h);
  *h = Handle{};
  return s;
}

int DosState::Read(Regs& r) {
  Handle* h = Lookup(r.bx);
  if (!h) return kInvalidHandle;
  if (h->access == 1) return kAccessDenied;
  if (int s = Touch(h->drive)) return s;
  std::vector<uint8_t> buffer(r.cx);
  long n = h->file->Read(buffer.data(), buffer.size());
  if (n < 0) return kReadFault;
  auto got = static_cast<size_t>(n);
  Store(r.ds, r.dx, buffer.data(), got);
  r.ax = static_cast<uint16_t>(got);
  return 0;
}

int DosState::Write(Regs& r) {
  Handle* h = Lookup(r.bx);
  if (!h) return kInvalidHandle;
  if (h->access == 0) return kAccessDenied;
  if (int s = Touch(h->drive)) return s;
  // A working copy that missed a write is not written on; with no copy yet, there may be
  // room for one now.
  if (h->failure && !h->workName.empty()) return h->failure;
  bool started = !h->workName.empty();
  if (int s = BeginChange(*h)) {
    if (s != kShortWrite) return s;
    // No room for the copy: nothing is written, as on a full disk, and the close says so.
    h->failure = kDiskFull;
    r.ax = 0;
    return 0;
  }
  if (!started) h->failure = 0;
  if (r.cx == 0) {
    // A write of nothing sets the file's end at the current position.
    int64_t at = h->file->Seek(0, drives::Origin::Current);
    if (at < 0 || !h->file->Truncate(static_cast<uint64_t>(at))) {
      h->failure = kWriteFault;
      return kWriteFault;
    }
    r.ax = 0;
    return 0;
  }
  std::vector<uint8_t> buffer(r.cx);
  memory.ReadBlock(Memory::Linear(r.ds, r.dx), buffer);
  size_t done = h->file->Write(buffer.data(), buffer.size());
  if (done < buffer.size()) {
    // The copy is incomplete now: closing drops it and reports the failure.
    bool full = errno == ENOSPC || errno == EFBIG || errno == EDQUOT;
    h->failure = full ? kDiskFull : kWriteFault;
    if (!full) return kWriteFault;
  }
  r.ax = static_cast<uint16_t>(done);
  return 0;
}

int DosState::Seek(Regs& r) {
  Handle* h = Lookup(r.bx);
  if (!h) return kInvalidHandle;
  int origin = Low(r.ax);
  if (origin > 2) return kInvalidFunction;
  uint32_t raw = static_cast<uint32_t>(r.cx) << 16 | r.dx;
  // From the start the offset is a position (up to 4 GiB); from elsewhere it may go back.
  int64_t offset = origin == 0 ? static_cast<int64_t>(raw) : static_cast<int32_t>(raw);
  int64_t base = 0;
  if (origin == 1) base = h->file->Seek(0, drives::Origin::Current);
  if (origin == 2) base = h->file->Seek(0, drives::Origin::End);
  if (base < 0) return kSeekError;
  int64_t target = base + offset;
  if (target < 0 || target > 0xFFFFFFFFLL) return kSeekError;
  if (h->file->Seek(target, drives::Origin::Start) < 0) return kSeekError;
  r.ax = static_cast<uint16_t>(target & 0xFFFF);
  r.dx = static_cast<uint16_t>(target >> 16);
  return 0;
}

int DosState::Delete(Regs& r) {
  auto text = ReadText(r.ds, r.dx);
  if (!text) return kPathNotFound;
  if (text->empty()) return kFileNotFound;
  Located at;
  if (int s = Locate(*text, kFileNotFound, at)) return s;
  const Entry* e = at.entry;
  if (!e) return kFileNotFound;
  if (e->Directory() || e->extra >= 0) return kAccessDenied;
  // A file nobody may write is not deleted either.
  drives::Status st;
  if (!at.folder->Look(e->hostName, true, st) || !st.Writable()) return kAccessDenied;
  Preserve(*at.folder, e->hostName);
  // A link is removed itself, never what it points to.
  if (!at.folder->Remove(e->hostName)) return kAccessDenied;
  Changed(*at.folder);
  if (changeListener) changeListener(at.folder->Descriptor(), e->hostName);
  return 0;
}

int DosState::Exec(Regs& r) {
  if (Low(r.ax) != 0) return kInvalidFunction;
  auto program = ReadText(r.ds, r.dx);
  if (!program) return kFileNotFound;
  auto wanted = Canonical(config.comspec.empty() ? "\\COMMAND.COM" : config.comspec);
  auto asked = Canonical(*program);
  // Only the command interpreter can be run, and only as our own emulation of it.
  if (!wanted || !asked || *wanted != *asked) return kFileNotFound;
  uint32_t block = Memory::Linear(r.es, r.bx);
  uint16_t tailOffset = memory.Read16(block + 2);
  uint16_t tailSegment = memory.Read16(block + 4);
  uint32_t tail = Memory::Linear(tailSegment, tailOffset);
  size_t length = std::min<size_t>(memory.Read8(tail), 126);
  std::string line;
  for (size_t i = 0; i < length; ++i) {
    char c = static_cast<char>(memory.Read8(tail + 1 + static_cast<uint32_t>(i)));
    if (c == '\r') break;
    line.push_back(c);
  }
  auto command = dosshell::ParseCommand(line);
  if (!command) {
    exitCode = 1;
    return 0;
  }
  int s = Copy(command->source, command->destination);
  if (s == kCritical) return s;
  exitCode = s == 0 ? 0 : 1;
  return 0;
}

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

}  // namespace pc
