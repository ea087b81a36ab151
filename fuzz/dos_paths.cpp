// Fuzz target for DOS path resolution: random paths through random DOS calls on a small host
// tree with links leading in and out of the drives. Whatever the calls, every host file the
// process holds open lies inside a drive, and nothing outside the drives changes.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/pc.h"
#include "pc/regs.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSecret[] = "OUTSIDE-SECRET";

struct Tree {
  fs::path base, game, home, outside;
  Tree() {
    // In memory where there is room, as every change is made durable (fsync) on its way.
    std::string pattern =
        fs::is_directory("/dev/shm") ? "/dev/shm/korvan-fuzz-XXXXXX" : "/tmp/korvan-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern.data());
    if (!made) {
      std::string fallback = "/tmp/korvan-fuzz-XXXXXX";
      made = ::mkdtemp(fallback.data());
      if (!made) std::abort();
      base = made;
    } else {
      base = made;
    }
    game = base / "game";
    home = base / "home";
    outside = base / "outside";
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  static void Put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // The same small tree for every input.
  void Reset() {
    std::error_code ec;
    fs::remove_all(game, ec);
    fs::remove_all(home, ec);
    fs::remove_all(outside, ec);
    fs::create_directories(game / "PICS" / "DEEP");
    fs::create_directories(home / "Long folder name");
    fs::create_directories(outside / "SUB");
    Put(game / "ACE.CHR", std::string(1600, 'a'));
    Put(game / "PICS" / "FACE.GIF", "GIF87a");
    Put(game / "Portrait of a pilot.gif", "GIF87a");
    Put(home / "NOTE.TXT", "note");
    Put(outside / "SECRET.TXT", kSecret);
    Put(outside / "SUB" / "SECRET.GIF", kSecret);
    fs::create_directory_symlink(outside, game / "OUT");
    fs::create_directory_symlink("../outside/SUB", game / "PICS" / "UP");
    fs::create_symlink(outside / "SECRET.TXT", game / "SECRET.TXT");
    fs::create_directory_symlink("PICS", game / "INSIDE");
    fs::create_symlink("../ACE.CHR", game / "PICS" / "ACE.CHR");
    fs::create_directory_symlink(game, home / "GAME");
  }
  // What lies outside, names and contents.
  std::string Outside() const {
    std::string out;
    for (const auto& e : fs::recursive_directory_iterator(outside)) {
      out += e.path().string() + "\n";
      if (e.is_regular_file()) {
        std::ifstream in(e.path(), std::ios::binary);
        out += std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
      }
    }
    return out;
  }
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

// Every open file of the process lies outside `outside`.
void CheckOpenFiles(const fs::path& outside) {
  const std::string prefix = outside.string() + "/";
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* d = ::readdir(dir)) {
    std::string link = std::string("/proc/self/fd/") + d->d_name;
    char target[4096];
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::string path(target, static_cast<size_t>(n));
    if (path == outside.string() || path.compare(0, prefix.size(), prefix) == 0) std::abort();
  }
  ::closedir(dir);
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // A path: the bytes up to a NUL (at most 127).
  std::string Text() {
    std::string out;
    while (pos_ < size_ && data_[pos_] != 0 && out.size() < 127) out.push_back(char(data_[pos_++]));
    if (pos_ < size_) ++pos_;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tree& tree = TheTree();
  tree.Reset();
  static const std::string before = tree.Outside();
  pc::Memory memory;
  {
    pc::DosConfig config = pc::DefaultDosConfig(tree.game.string(), tree.home.string());
    pc::Dos dos(memory, config);
    if (!dos.Start().empty()) std::abort();
    auto putText = [&](uint16_t offset, const std::string& text) {
      for (size_t i = 0; i <= text.size(); ++i) {
        memory.Write8(pc::Memory::Linear(pc::kProgramSegment, static_cast<uint16_t>(offset + i)),
                      i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
      }
    };
    Reader in(data, size);
    std::vector<uint16_t> handles;
    for (int step = 0; step < 64 && !in.AtEnd(); ++step) {
      uint8_t op = in.Byte();
      pc::Regs r;
      r.ds = pc::kProgramSegment;
      r.dx = 0;
      r.cx = in.Byte();
      switch (op % 12) {
        case 0:
          r.ax = 0x3B00;
          break;
        case 1:
          r.ax = 0x3C00;
          break;
        case 2:
          r.ax = static_cast<uint16_t>(0x3D00 | (op >> 4) % 3);
          break;
        case 3:
          r.ax = 0x4100;
          break;
        case 4:
          r.ax = 0x4E00;
          break;
        case 5:
          r.ax = 0x4F00;
          break;
        case 6:
          r.ax = 0x0E00;
          r.dx = static_cast<uint16_t>(r.cx % 27);
          break;
        case 7:
          r.ax = 0x4700;
          r.dx = static_cast<uint16_t>(r.cx % 28);
          r.si = 0x200;
          break;
        case 8:
        case 9:
        case 10: {
          // Read, write or close a handle we hold.
          if (handles.empty()) continue;
          uint16_t h = handles[r.cx % handles.size()];
          r.bx = h;
          r.dx = 0x8000;
          r.ax = op % 12 == 8 ? 0x3F00 : op % 12 == 9 ? 0x4000 : 0x3E00;
          r.cx = static_cast<uint16_t>(in.Byte() * 7);
          break;
        }
        default: {
          // The interpreter's COPY between two paths.
          std::string tail = " /C COPY \"" + in.Text() + "\" \"" + in.Text() + "\" >NUL";
          if (tail.size() > 126) tail.resize(126);
          uint32_t at = pc::Memory::Linear(pc::kProgramSegment, 0x80);
          memory.Write8(at, static_cast<uint8_t>(tail.size()));
          for (size_t i = 0; i < tail.size(); ++i) {
            memory.Write8(at + 1 + static_cast<uint32_t>(i), static_cast<uint8_t>(tail[i]));
          }
          memory.Write8(at + 1 + static_cast<uint32_t>(tail.size()), '\r');
          const uint16_t block[7] = {0, 0x80, pc::kProgramSegment, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
          for (int i = 0; i < 7; ++i) {
            memory.Write16(pc::Memory::Linear(pc::kProgramSegment, 0x140) + 2 * i, block[i]);
          }
          putText(0, "C:\\COMMAND.COM");
          r.ax = 0x4B00;
          r.es = pc::kProgramSegment;
          r.bx = 0x140;
          break;
        }
      }
      if (r.ax == 0x3B00 || r.ax == 0x3C00 || (r.ax & 0xFF00) == 0x3D00 || r.ax == 0x4100 ||
          r.ax == 0x4E00) {
        putText(0, in.Text());
      }
      const uint16_t ax = r.ax;
      if (dos.Interrupt(r) == pc::InterruptResult::Done && !(r.flags & pc::kCarryFlag)) {
        if (ax == 0x3C00 || (ax & 0xFF00) == 0x3D00) {
          handles.push_back(r.ax);
          CheckOpenFiles(tree.outside);
        }
        if (ax == 0x3E00) std::erase(handles, r.bx);
        if (ax == 0x3F00) {
          // Nothing read through a drive is ever the secret outside.
          std::string got;
          for (uint16_t i = 0; i < r.ax; ++i) {
            got.push_back(static_cast<char>(memory.Read8(
                pc::Memory::Linear(pc::kProgramSegment, static_cast<uint16_t>(0x8000 + i)))));
          }
          if (got.find(kSecret) != std::string::npos) std::abort();
        }
      }
    }
  }
  if (tree.Outside() != before) std::abort();
  return 0;
}
