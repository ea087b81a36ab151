// What every drive shares: host path joining and the full disk tests can inject.
#include "pc/drives/drive.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace pc::drives {

namespace {

std::atomic<long long> diskRoom{-1};  // bytes left before the injected disk-full fault

}  // namespace

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir + '/' + name;
}

std::vector<std::string> SplitHost(std::string_view path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    if (next > pos) parts.emplace_back(path.substr(pos, next - pos));
    pos = next + 1;
  }
  return parts;
}

void InjectDiskFull(long long bytes) {
  diskRoom.store(bytes, std::memory_order_relaxed);
}

size_t Room(size_t want) {
  long long room = diskRoom.load(std::memory_order_relaxed);
  if (room < 0) return want;
  if (room == 0) errno = ENOSPC;
  return std::min<size_t>(want, static_cast<size_t>(room));
}

void Used(size_t bytes) {
  if (diskRoom.load(std::memory_order_relaxed) >= 0) {
    diskRoom.fetch_sub(static_cast<long long>(bytes), std::memory_order_relaxed);
  }
}

bool SyncAllowed() {
  if (diskRoom.load(std::memory_order_relaxed) == 0) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

}  // namespace pc::drives
