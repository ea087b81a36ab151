// Paths and names: DOS paths are resolved name by name through the directory caches, so a
// path can only ever reach what lies inside its drive's host directory.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pc/dos_state.h"
#include "pc/pc.h"

namespace pc {

using namespace dosimpl;

bool DosState::List(const std::string& hostDir, const std::string& root, std::vector<Entry>& out) {
  out.clear();
  DIR* dir = ::opendir(hostDir.c_str());
  if (!dir) return false;
  std::vector<std::pair<std::string, struct stat>> found;
  std::vector<std::string> paths;
  while (dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    std::string path = Child(hostDir, name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      // A link is followed only when it stays inside the drive.
      auto target = RealPath(path);
      if (!target || !Inside(*target, root) || ::stat(target->c_str(), &st) != 0) continue;
      path = *target;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    found.emplace_back(name, st);
    paths.push_back(path);
  }
  ::closedir(dir);
  std::vector<std::string> hostNames;
  for (const auto& f : found) hostNames.push_back(f.first);
  auto& cache = names[hostDir];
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
      bool writable = (st.st_mode & 0222) != 0 && ::access(paths[i].c_str(), W_OK) == 0;
      if (!writable) e.attribute |= kReadOnly;
      e.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    }
    if (name[0] == '.') e.attribute |= kHidden;
    Stamp(st.st_mtime, e.time, e.date);
    out.push_back(std::move(e));
  }
  std::sort(out.begin(), out.end(),
            [](const Entry& a, const Entry& b) { return a.dosName < b.dosName; });
  return true;
}

std::optional<Entry> DosState::Find(const std::string& hostDir, const std::string& root,
                                    const std::string& dosName) {
  std::vector<Entry> entries;
  if (!List(hostDir, root, entries)) return std::nullopt;
  for (auto& e : entries) {
    if (e.dosName == dosName) return e;
  }
  return std::nullopt;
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
  std::string root = Root(drive);
  hostDir = root;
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

int DosState::CreateHost(const std::string& hostDir, const std::string& dosName, std::string& path,
                         int& fd) {
  path = Child(hostDir, dosName);
  struct stat st {};
  // Something the program cannot see (a link leading outside, a device) keeps its name.
  if (::lstat(path.c_str(), &st) == 0) return kAccessDenied;
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return OpenErrno(errno);
  names[hostDir].Add(dosName, dosName);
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
    if (handles[h].fd < 0) return h;
  }
  return -1;
}

Handle* DosState::Lookup(uint16_t handle) {
  if (handle >= kHandleCount || handles[handle].fd < 0) return nullptr;
  return &handles[handle];
}

}  // namespace pc
