// The memory drive: a tree of nodes shared with the files and folders opened from it, so a file
// that a rename replaced keeps its bytes for those who still have it open, as on a host drive.
#include "pc/drives/memory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>

namespace pc::drives {

namespace {

// Each memory drive counts as a device of its own, far from the numbers host devices get.
std::atomic<uint64_t> nextDevice{0xFFFF'0000'0000'0000ull};

}  // namespace

// The drive's time: the host's clock, made to go forward with every change so that a change is
// never hidden behind the stamp of the one before.
struct MemoryDrive::Clock {
  uint64_t device = nextDevice.fetch_add(1);
  uint64_t nextNode = 1;
  timespec last{};
  timespec Tick() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec < last.tv_sec || (now.tv_sec == last.tv_sec && now.tv_nsec <= last.tv_nsec)) {
      now = last;
      if (++now.tv_nsec == 1'000'000'000) {
        now.tv_nsec = 0;
        ++now.tv_sec;
      }
    }
    last = now;
    return now;
  }
};

struct MemoryDrive::Node {
  bool folder = false;
  std::vector<uint8_t> bytes;
  std::map<std::string, std::shared_ptr<Node>> children;
  uint32_t mode = 0644;
  uint64_t id = 0;
  timespec modified{}, changed{};

  static std::shared_ptr<Node> Make(Clock& clock, bool folder) {
    auto node = std::make_shared<Node>();
    node->folder = folder;
    node->mode = folder ? 0755 : 0644;
    node->id = clock.nextNode++;
    node->modified = node->changed = clock.Tick();
    return node;
  }
  void Touch(Clock& clock) { modified = changed = clock.Tick(); }
  Status StatusOn(const Clock& clock) const {
    Status out;
    out.type = folder ? Status::Type::Folder : Status::Type::File;
    out.size = folder ? 0 : bytes.size();
    out.mode = mode;
    out.device = clock.device;
    out.node = id;
    out.modified = modified;
    out.changed = changed;
    return out;
  }
};

namespace {

using Node = MemoryDrive::Node;
using Clock = MemoryDrive::Clock;

class MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<Clock> clock, std::shared_ptr<Node> node, Access access)
      : clock_(std::move(clock)), node_(std::move(node)), access_(access) {}

  long Read(void* into, size_t count) override {
    long n = ReadAt(into, count, position_);
    if (n > 0) position_ += static_cast<uint64_t>(n);
    return n;
  }

  long ReadAt(void* into, size_t count, uint64_t at) override {
    if (access_ == Access::Write) {
      errno = EBADF;
      return -1;
    }
    const auto& bytes = node_->bytes;
    if (at >= bytes.size()) return 0;
    size_t n = std::min<size_t>(count, bytes.size() - static_cast<size_t>(at));
    std::memcpy(into, bytes.data() + at, n);
    return static_cast<long>(n);
  }

  size_t Write(const void* from, size_t count) override {
    if (access_ == Access::Read) {
      errno = EBADF;
      return 0;
    }
    size_t n = Room(count);
    auto& bytes = node_->bytes;
    if (n > 0) {
      if (bytes.size() < position_ + n) bytes.resize(static_cast<size_t>(position_) + n);
      std::memcpy(bytes.data() + position_, from, n);
      position_ += n;
      Used(n);
      node_->Touch(*clock_);
    }
    if (n < count) errno = ENOSPC;
    return n;
  }

  int64_t Seek(int64_t offset, Origin from) override {
    int64_t base = from == Origin::Start     ? 0
                   : from == Origin::Current ? static_cast<int64_t>(position_)
                                             : static_cast<int64_t>(node_->bytes.size());
    if (base + offset < 0) {
      errno = EINVAL;
      return -1;
    }
    position_ = static_cast<uint64_t>(base + offset);
    return static_cast<int64_t>(position_);
  }

  bool Truncate(uint64_t length) override {
    if (access_ == Access::Read) {
      errno = EBADF;
      return false;
    }
    node_->bytes.resize(static_cast<size_t>(length));
    node_->Touch(*clock_);
    return true;
  }

  bool Stat(Status& out) const override {
    out = node_->StatusOn(*clock_);
    return true;
  }

  bool Sync() override { return SyncAllowed(); }
  void SetOwner(uint32_t, uint32_t) override {}
  void SetMode(uint32_t mode) override {
    node_->mode = mode & 07777;
    node_->changed = clock_->Tick();
  }

 private:
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<Node> node_;
  Access access_;
  uint64_t position_ = 0;
};

class MemoryFolder : public Folder {
 public:
  MemoryFolder(std::shared_ptr<Clock> clock, std::shared_ptr<Node> node)
      : clock_(std::move(clock)), node_(std::move(node)) {}

  bool Stat(Status& out) const override {
    out = node_->StatusOn(*clock_);
    return true;
  }

  std::vector<HostEntry> Entries() const override {
    std::vector<HostEntry> out;
    for (const auto& [name, child] : node_->children) {
      HostEntry e;
      e.hostName = name;
      e.directory = child->folder;
      e.size = child->folder ? 0 : child->bytes.size();
      e.modified = child->modified.tv_sec;
      out.push_back(std::move(e));
    }
    return out;
  }

  std::vector<std::string> Names() const override {
    std::vector<std::string> out;
    for (const auto& entry : node_->children) out.push_back(entry.first);
    return out;
  }

  std::vector<std::pair<std::string, uint64_t>> NameNodes() const override {
    std::vector<std::pair<std::string, uint64_t>> out;
    for (const auto& [name, child] : node_->children) out.emplace_back(name, child->id);
    return out;
  }

  bool Look(const std::string& name, bool, Status& out) const override {
    auto child = Child(name);
    if (!child) return false;
    out = child->StatusOn(*clock_);
    return true;
  }

  std::unique_ptr<File> Open(const std::string& name, Access access) const override {
    auto child = Child(name);
    if (!child) return nullptr;
    if (child->folder) {
      errno = EACCES;
      return nullptr;
    }
    return std::make_unique<MemoryFile>(clock_, child, access);
  }

  std::unique_ptr<File> Create(const std::string& name, uint32_t mode) override {
    if (!Valid(name)) return nullptr;
    if (node_->children.count(name)) {
      errno = EEXIST;
      return nullptr;
    }
    auto child = Node::Make(*clock_, false);
    child->mode = mode & 07777;
    node_->children[name] = child;
    node_->Touch(*clock_);
    return std::make_unique<MemoryFile>(clock_, child, Access::ReadWrite);
  }

  bool Rename(const std::string& from, const std::string& to) override {
    auto source = Child(from);
    if (!source || !Valid(to)) return false;
    if (from == to) return true;
    auto target = node_->children.find(to);
    if (target != node_->children.end() && (target->second->folder || source->folder)) {
      errno = target->second->folder ? EISDIR : ENOTDIR;
      return false;
    }
    node_->children[to] = source;
    node_->children.erase(from);
    node_->Touch(*clock_);
    return true;
  }

  bool Remove(const std::string& name) override {
    auto child = Child(name);
    if (!child) return false;
    if (child->folder) {
      errno = EISDIR;
      return false;
    }
    node_->children.erase(name);
    node_->Touch(*clock_);
    return true;
  }

  bool Sync() override { return SyncAllowed(); }
  int Descriptor() const override { return -1; }
  std::string Hold(const std::string&) override { return {}; }

 private:
  static bool Valid(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      errno = EINVAL;
      return false;
    }
    return true;
  }
  std::shared_ptr<Node> Child(const std::string& name) const {
    if (!Valid(name)) return nullptr;
    auto it = node_->children.find(name);
    if (it == node_->children.end()) {
      errno = ENOENT;
      return nullptr;
    }
    return it->second;
  }

  std::shared_ptr<Clock> clock_;
  std::shared_ptr<Node> node_;
};

}  // namespace

MemoryDrive::MemoryDrive() : clock_(std::make_shared<Clock>()), root_(Node::Make(*clock_, true)) {}

MemoryDrive::~MemoryDrive() = default;

const std::string& MemoryDrive::HostPath() const {
  static const std::string none;
  return none;
}

std::shared_ptr<Node> MemoryDrive::Find(const std::string& path) const {
  return Walk(root_, *clock_, path, false);
}

std::shared_ptr<Node> MemoryDrive::Walk(std::shared_ptr<Node> node, Clock& clock,
                                        const std::string& path, bool make) {
  for (const std::string& part : SplitHost(path)) {
    if (!node->folder || part == "." || part == "..") {
      errno = ENOTDIR;
      return nullptr;
    }
    auto it = node->children.find(part);
    if (it == node->children.end()) {
      if (!make) {
        errno = ENOENT;
        return nullptr;
      }
      it = node->children.emplace(part, Node::Make(clock, true)).first;
      node->Touch(clock);
    }
    node = it->second;
  }
  return node;
}

std::unique_ptr<Folder> MemoryDrive::OpenFolder(const std::string& path) const {
  auto node = Find(path);
  if (!node) return nullptr;
  if (!node->folder) {
    errno = ENOTDIR;
    return nullptr;
  }
  return std::make_unique<MemoryFolder>(clock_, node);
}

bool MemoryDrive::MakeFolder(const std::string& path) {
  auto node = Walk(root_, *clock_, path, true);
  return node && node->folder;
}

bool MemoryDrive::Put(const std::string& path, const std::string& bytes) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto folder = Walk(root_, *clock_, dir, true);
  if (!folder || !folder->folder || name.empty()) return false;
  auto& child = folder->children[name];
  if (child && child->folder) return false;
  if (!child) {
    child = Node::Make(*clock_, false);
    folder->Touch(*clock_);
  }
  child->bytes.assign(bytes.begin(), bytes.end());
  child->Touch(*clock_);
  return true;
}

std::optional<std::string> MemoryDrive::Get(const std::string& path) const {
  auto node = Find(path);
  if (!node || node->folder) return std::nullopt;
  return std::string(node->bytes.begin(), node->bytes.end());
}

std::unique_ptr<File> BytesFile(std::vector<uint8_t> bytes, time_t modified) {
  auto clock = std::make_shared<Clock>();
  auto node = Node::Make(*clock, false);
  node->bytes = std::move(bytes);
  node->mode = 0444;
  node->modified = node->changed = timespec{modified, 0};
  return std::make_unique<MemoryFile>(std::move(clock), std::move(node), Access::Read);
}

}  // namespace pc::drives
