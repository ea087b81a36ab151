// Paths: DOS paths are resolved name by name through the folder listings, and every folder and
// file is opened through its drive by host names the listings gave, so a path can only ever
// reach what lies inside its drive.
#include <cerrno>
#include <span>
#include <string_view>

#include "pc/dos/state.h"
#include "pc/pc.h"

namespace pc {

using namespace dosimpl;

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
  if (!Disk(drive)) return kPathNotFound;
  std::unique_ptr<drives::Folder> folder;
  for (const auto& name : dirs) {
    Listing* listing = Folder(drive, hostDir, folder);
    const Entry* e = listing ? Lookup(*listing, name) : nullptr;
    if (!e || !e->Directory()) return kPathNotFound;
    hostDir = drives::JoinHost(hostDir, e->hostName);
  }
  return 0;
}

int DosState::Resolve(std::string_view text, bool wildcards, ParsedPath& path,
                      std::string& hostDir) {
  if (int s = Parse(text, wildcards, path)) return s;
  if (int s = Touch(path.drive)) return s;
  return Walk(path.drive, path.dirs, hostDir);
}

int DosState::Locate(std::string_view text, int badName, Located& out) {
  if (int s = Resolve(text, false, out.path, out.hostDir)) return s;
  if (out.path.lastBad) return badName;
  if (out.path.last.empty()) return kPathNotFound;
  out.listing = Folder(out.path.drive, out.hostDir, out.folder);
  if (!out.listing) return kPathNotFound;
  out.entry = Lookup(*out.listing, out.path.last);
  return 0;
}

std::optional<std::string> DosState::Canonical(std::string_view text) const {
  ParsedPath p;
  if (Parse(text, false, p) || p.lastBad || p.last.empty()) return std::nullopt;
  auto parts = p.dirs;
  parts.push_back(p.last);
  return std::string(1, static_cast<char>('A' + p.drive)) + ":\\" + Join(parts);
}

int DosState::CreateHost(drives::Folder& folder, const std::string& dosName,
                         std::unique_ptr<drives::File>& file) {
  drives::Status st;
  // Something the program cannot see (a link leading outside, a device) keeps its name.
  if (folder.Look(dosName, false, st)) return kAccessDenied;
  file = folder.Create(dosName, 0666);
  if (!file) return OpenErrno(errno);
  Made(folder, dosName);
  Changed(folder);
  return 0;
}

std::optional<std::string> DosState::ReadText(uint16_t segment, uint16_t offset) const {
  std::string out;
  for (uint32_t i = 0; i < kMaxPathText; ++i) {
    auto c = static_cast<char>(memory.Read8(Memory::Linear(segment, offset) + i));
    if (c == '\0') return out;
    out.push_back(c);
  }
  return std::nullopt;
}

void DosState::Store(uint16_t segment, uint16_t offset, const uint8_t* bytes, size_t count) {
  memory.WriteBlock(Memory::Linear(segment, offset), std::span<const uint8_t>(bytes, count));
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

int DosState::Install(int drive, int access, std::unique_ptr<drives::File> file,
                      std::unique_ptr<drives::Folder> folder, const std::string& hostName) {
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
