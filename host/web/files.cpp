// Snapshots of the drive's folder and the files a run changed.
#include "host/web/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace host::web {

namespace fs = std::filesystem;

uint64_t Digest(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

namespace {

// The whole of a file, read with plain calls: a stream would set up its locale first, which
// takes longer than reading the page's small files.
std::string ReadWhole(const fs::path& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  std::array<char, 16384> buffer;
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
    bytes.append(buffer.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Every regular file below `folder` into `snapshot`, under its path below the root (`below`
// there): walked with plain calls too, as the library's iterators would bring more code for the
// browser to compile before the title screen than the walk itself takes. Like them, it follows
// links to files but not links to folders.
void Walk(const std::string& folder, const std::string& below, Snapshot& snapshot) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    const std::string relative = below.empty() ? name : below + "/" + name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      Walk(path, relative, snapshot);
    } else if ((S_ISREG(info.st_mode) ||
                (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) == 0)) &&
               S_ISREG(info.st_mode)) {
      const std::string all = ReadWhole(path);
      snapshot[relative] = {all.size(), Digest(all)};
    }
  }
  ::closedir(dir);
}

}  // namespace

Snapshot TakeSnapshot(const fs::path& root) {
  Snapshot snapshot;
  Walk(root.string(), "", snapshot);
  return snapshot;
}

std::vector<std::string> ChangedFiles(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> changed;
  for (const auto& [path, mark] : after) {
    const auto was = before.find(path);
    if (was == before.end() || !(was->second == mark)) changed.push_back(path);
  }
  return changed;
}

std::string FolderPath(int fd) {
  std::array<char, 4096> buffer{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

void MoveTree(const fs::path& from, const fs::path& to) {
  // Renamed onto an empty folder, the page's file system would still find that folder by its
  // name: it goes first. Plain calls, as in the walk.
  if (::rmdir(to.c_str()) != 0 && errno != ENOENT) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot take the place of " + to.string());
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot move " + from.string());
  }
}

}  // namespace host::web
