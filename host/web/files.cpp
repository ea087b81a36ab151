// Snapshots of the drive's folder and the files a run changed.
#include "host/web/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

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

}  // namespace

Snapshot TakeSnapshot(const fs::path& root) {
  Snapshot snapshot;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::string all = ReadWhole(it->path());
    snapshot[it->path().lexically_relative(root).generic_string()] = {all.size(), Digest(all)};
  }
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
  // name: it goes first.
  fs::remove(to);
  fs::rename(from, to);
}

}  // namespace host::web
