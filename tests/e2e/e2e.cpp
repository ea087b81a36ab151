// End-to-end helpers: test pictures, pilot files, the encoding oracle and the binary's runs.
#include "tests/e2e/e2e.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "app/palette.h"
#include "host/bridge/picture_files.h"
#include "host/bridge/studio_photo.h"
#include "host/vips/loader.h"

extern char** environ;

namespace e2e {

namespace {

void Word(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// Packs codes least significant bit first.
class BitPacker {
 public:
  void Put(int code, int width) {
    bits_ |= static_cast<uint32_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      bytes_ += static_cast<char>(bits_ & 0xFF);
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  std::string Finish() {
    if (count_ > 0) bytes_ += static_cast<char>(bits_ & 0xFF);
    count_ = 0;
    bits_ = 0;
    return bytes_;
  }

 private:
  std::string bytes_;
  uint32_t bits_ = 0;
  int count_ = 0;
};

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// One UTF-8 character per cell.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < line.size();) {
    const unsigned char lead = static_cast<unsigned char>(line[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    cells.push_back(line.substr(i, length));
    i += length;
  }
  return cells;
}

}  // namespace

std::vector<int> Image::Screen() const {
  std::vector<int> screen(320 * 200, background);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const long address = static_cast<long>(top + y) * 320 + left + x;
      if (address < static_cast<long>(screen.size())) screen[address] = At(x, y);
    }
  }
  return screen;
}

std::string Gif87a(const Image& image, Lzw lzw) {
  std::string out = "GIF87a";
  Word(out, 320);
  Word(out, 200);
  out += static_cast<char>(0xF7);  // a global table of 256 colours
  out += static_cast<char>(image.background);
  out += '\0';  // aspect
  for (const Rgb& c : image.palette) {
    out += static_cast<char>(c.r);
    out += static_cast<char>(c.g);
    out += static_cast<char>(c.b);
  }
  out += ',';
  Word(out, image.left);
  Word(out, image.top);
  Word(out, image.width);
  Word(out, image.height);
  out += '\0';                  // no local table, not interlaced
  out += static_cast<char>(8);  // minimum code size
  constexpr int kClear = 256, kEnd = 257;
  BitPacker packer;
  if (lzw == Lzw::Literal) {
    // After a clear the first code adds no table entry and each later one adds one, so 254
    // codes fill the table up to 511 and the width stays at 9 bits.
    constexpr size_t kCodesPerClear = 254;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      if (i % kCodesPerClear == 0) packer.Put(kClear, 9);
      packer.Put(image.pixels[i], 9);
    }
    packer.Put(kEnd, 9);
  } else {
    // The table maps (prefix code, pixel) to a code. The width grows once the next code to
    // hand out passes 2^width: the decoder, one entry behind, grows at the same code.
    std::map<std::pair<int, int>, int> table;
    int next = kEnd + 1, width = 9;
    packer.Put(kClear, width);
    int current = image.pixels.empty() ? -1 : image.pixels[0];
    for (size_t i = 1; i < image.pixels.size(); ++i) {
      const int pixel = image.pixels[i];
      const auto found = table.find({current, pixel});
      if (found != table.end()) {
        current = found->second;
        continue;
      }
      packer.Put(current, width);
      if (next < 4096) {
        table[{current, pixel}] = next++;
        if (next > (1 << width) && width < 12) ++width;
      } else if (lzw == Lzw::ClearWhenFull) {
        packer.Put(kClear, width);
        table.clear();
        next = kEnd + 1;
        width = 9;
      }
      current = pixel;
    }
    if (current >= 0) packer.Put(current, width);
    packer.Put(kEnd, width);
  }
  const std::string stream = packer.Finish();
  for (size_t i = 0; i < stream.size(); i += 255) {
    const std::string block = stream.substr(i, 255);
    out += static_cast<char>(block.size());
    out += block;
  }
  out += '\0';
  out += ';';
  return out;
}

Image GamePicture(int shift) {
  std::vector<int> game;
  for (int i = 207; i <= 214; ++i) game.push_back(i);
  for (int i = 224; i <= 255; ++i) game.push_back(i);
  Image image;
  image.background = 207;
  image.width = 120;
  image.height = 90;
  for (int i = 0; i < 256; ++i) image.palette[i] = {i, 255 - i, (i * 3) & 0xFF};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      image.pixels.push_back(game[(x * 3 + y + shift) % game.size()]);
    }
  }
  return image;
}

Portrait Under(const Image& image, int x, int y) {
  const std::vector<int> screen = image.Screen();
  Portrait p{};
  for (int j = 0; j < 54; ++j) {
    for (int i = 0; i < 71; ++i) p[j][i] = screen[(y + j) * 320 + x + i];
  }
  return p;
}

std::string Encode(const Portrait& portrait) {
  std::string out;
  for (int y = 0; y < 54; ++y) {
    const std::array<int, 71>& row = portrait[y];
    Word(out, 4 * y + 2);
    int x = 0;
    bool first = true;
    while (x < 71) {
      int start = x;
      while (start < 71 && row[start] == 0) ++start;
      if (start == 71 && !first) break;      // transparent pixels at the end give nothing
      if (start != 0) Word(out, 4 * start);  // also the 71 of a row with nothing opaque
      int end = start;
      while (end < 71 && row[end] != 0) ++end;
      Word(out, 4 * (end - start) + 1);
      for (int i = start; i < end; ++i) out += static_cast<char>(row[i]);
      first = false;
      x = end;
    }
  }
  Word(out, 7);
  Word(out, 0);
  return out;
}

std::string PilotFile(int tournament, size_t tail) {
  std::string file;
  for (int i = 0; i < 1560; ++i) file += static_cast<char>((i * 7 + 3) & 0xFF);
  std::string old = Encode(Portrait{});
  old[0] = static_cast<char>(tournament);
  file += old;
  for (size_t i = 0; i < tail; ++i) file += static_cast<char>((i * 13 + 5) & 0xFF);
  return file;
}

std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    tree[name] = e.is_directory() ? "<dir>" : testsupport::ReadFile(e.path());
  }
  return tree;
}

std::string Outcome::Row(int row) const {
  if (row < 1 || row > static_cast<int>(cells.size())) return "";
  std::string text;
  for (const std::string& c : cells[row - 1]) text += c;
  return TrimRight(text);
}

std::string Outcome::Region(int top, int left, int bottom, int right) const {
  std::string text;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const bool inside = row >= 1 && row <= static_cast<int>(cells.size()) && column >= 1 &&
                          column <= static_cast<int>(cells[row - 1].size());
      text += inside ? cells[row - 1][column - 1] : " ";
    }
    text += "\n";
  }
  return text;
}

bool Outcome::Shows(std::string_view text) const {
  for (int row = 1; row <= static_cast<int>(cells.size()); ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

Game::Game() : c_(dir_.Path() / "game"), home_(dir_.Path() / "home") {
  fs::create_directories(c_);
  fs::create_directories(home_);
}

Outcome Game::Run(const std::string& script, std::vector<std::string> options) const {
  const fs::path keys = Root() / "run.keys", dump = Root() / "screen.txt",
                 errors = Root() / "stderr.txt";
  testsupport::WriteFile(keys, script);
  fs::remove(dump);
  const char* binary = std::getenv("KORVAN_BINARY");
  if (binary == nullptr) binary = KORVAN_BINARY;
  std::vector<std::string> args = {binary,        "--headless",         "--keys",
                                   keys.string(), "--dump-screen",      dump.string(),
                                   "--mount",     "D=" + home_.string()};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child's environment is ours with HOME on the temporary home and the history beside it
  // (outside every drive).
  std::vector<std::string> environment = {"HOME=" + home_.string(),
                                          "XDG_DATA_HOME=" + DataHome().string()};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_DATA_HOME=")) {
      environment.emplace_back(*e);
    }
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, c_.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Outcome outcome;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  outcome.errors = testsupport::ReadFile(errors);
  outcome.dump = testsupport::ReadFile(dump);
  const std::vector<std::string> lines = Lines(outcome.dump);
  outcome.graphics = !lines.empty() && lines[0].rfind("graphics mode: ", 0) == 0;
  if (!outcome.graphics && lines.size() >= 25) {
    for (int row = 0; row < 25; ++row) outcome.cells.push_back(Cells(lines[row]));
  }
  // The picture of a graphics dump is written beside the dump; it is not looked at here.
  fs::remove(dump.string() + ".png");
  return outcome;
}

pid_t StartKorvan(const fs::path& dir, const fs::path& outputs, std::vector<std::string> args) {
  args = testsupport::KorvanCommand(std::move(args));
  std::vector<char*> argv = testsupport::ArgvOf(args);
  const fs::path out = outputs / "stdout.txt", errors = outputs / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

Ran Finish(pid_t pid, const fs::path& outputs) {
  Ran ran;
  int wstatus = 0;
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid) {
    ran.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    ran.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  }
  ran.out = testsupport::ReadFile(outputs / "stdout.txt");
  ran.errors = testsupport::ReadFile(outputs / "stderr.txt");
  return ran;
}

Ran Korvan(const fs::path& dir, const fs::path& outputs, std::vector<std::string> args) {
  return Finish(StartKorvan(dir, outputs, std::move(args)), outputs);
}

RgbPicture ReadPng(const fs::path& file) {
  testsupport::PngPixels read = testsupport::ReadPngPixels(file, 3);
  return {read.width, read.height, std::move(read.bytes)};
}

DecodedPhoto DecodePhoto(const fs::path& file) {
  DecodedPhoto photo;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return photo;
  const std::string head = testsupport::ReadFile(file).substr(0, host::kPictureHead);
  const auto format =
      host::PictureFormat(std::span(reinterpret_cast<const uint8_t*>(head.data()), head.size()));
  if (format) {
    vipsmodule::Loader loader;
    vipsmodule::Result r = loader.Decode(fd, *format, {}, host::kStudioSide);
    photo = {std::move(r.rgba), r.width, r.height};
  }
  ::close(fd);
  return photo;
}

void ExpectUpdated(const Game& game, const std::map<std::string, std::string>& before,
                   const std::string& base, const std::string& encoding) {
  std::map<std::string, std::string> want = before;
  const std::string original = before.at(base + ".CHR");
  std::string updated = original;
  if (updated.size() < 1560 + encoding.size()) updated.resize(1560 + encoding.size());
  updated.replace(1560, encoding.size(), encoding);
  want[base + ".CHR"] = updated;
  want[base + ".BAK"] = original;
  want.erase("TEMP.KVT");
  const std::map<std::string, std::string> after = Tree(game.C());
  EXPECT_EQ(after.count("TEMP.KVT"), 0u);
  EXPECT_EQ(after.size(), want.size());
  for (const auto& [name, contents] : want) {
    ASSERT_EQ(after.count(name), 1u) << name << " is missing";
    EXPECT_TRUE(SameBytes(after.at(name), contents)) << name;
  }
}

namespace {

// A line of UTF-8 text cut into its characters.
std::vector<std::string> Characters(const std::string& line) {
  std::vector<std::string> out;
  for (size_t i = 0; i < line.size();) {
    const size_t n = testsupport::Utf8Length(static_cast<unsigned char>(line[i]));
    out.push_back(line.substr(i, n));
    i += n;
  }
  return out;
}

// Writes `text` (plain ASCII) into rows[row] from column `column` on, both 1-based.
void Put(std::vector<std::vector<std::string>>& rows, int row, int column, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) rows.at(row - 1).at(column - 1 + i) = text[i];
}

}  // namespace

std::string DialogScreen(const DialogView& view) {
  // Where the path and the lists begin, and the drives list's scroll bar, in the block.
  constexpr int kPathRow = 2, kPathColumn = 3, kListRow = 9, kFilesColumn = 4, kDirsColumn = 27;
  constexpr int kDrivesRow = 18, kDrivesBar = 37;
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(
      testsupport::ReadFile(fs::path(KORVAN_FIXTURES) / "screens" / "file_dialog.txt"));
  for (std::string line; std::getline(in, line);) rows.push_back(Characters(line));
  Put(rows, kPathRow, kPathColumn, view.path);
  for (size_t i = 0; i < view.files.size(); ++i) {
    Put(rows, kListRow + static_cast<int>(i), kFilesColumn, view.files[i]);
  }
  for (size_t i = 0; i < view.dirs.size(); ++i) {
    Put(rows, kListRow + static_cast<int>(i), kDirsColumn, view.dirs[i]);
  }
  for (size_t i = 0; i < view.drives.size(); ++i) {
    Put(rows, kDrivesRow + static_cast<int>(i), kDirsColumn, view.drives[i]);
  }
  if (view.drivesThumb != 0) rows.at(view.drivesThumb - 1).at(kDrivesBar - 1) = "■";
  std::string out = "\n";
  for (const auto& row : rows) {
    for (const std::string& c : row) out += c;
    out += '\n';
  }
  return out;
}

void NoPictures(const Game& game) {
  testsupport::WriteFile(game.C() / "ACE.CHR", PilotFile());
}

void Pictures(const Game& game) {
  NoPictures(game);
  testsupport::WriteFile(game.C() / "ROOT.GIF", Gif87a(GamePicture(0)));
  fs::create_directories(game.C() / "PICS");
}

void ManyPictures(const Game& game) {
  NoPictures(game);
  for (int i = 249; i >= 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%03d.GIF", i);
    testsupport::WriteFile(game.C() / name, "GIF87a");
  }
}

testing::AssertionResult SameText(const std::string& got, std::string_view expected) {
  if (!expected.empty() && expected.front() == '\n') expected.remove_prefix(1);
  std::vector<std::string> want = Lines(expected), have = Lines(got);
  want.resize(std::max(want.size(), have.size()));
  have.resize(want.size());
  std::ostringstream differences;
  for (size_t i = 0; i < want.size(); ++i) {
    if (TrimRight(want[i]) != TrimRight(have[i])) {
      differences << "line " << i + 1 << ":\n  want |" << TrimRight(want[i]) << "|\n  got  |"
                  << TrimRight(have[i]) << "|\n";
    }
  }
  if (differences.str().empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "text differs\n" << differences.str() << "got:\n" << got;
}

testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  auto hex = [at](const std::string& s) {
    std::ostringstream out;
    for (size_t i = at; i < s.size() && i < at + 8; ++i) {
      out << ' ' << std::hex << (static_cast<unsigned>(s[i]) & 0xFF);
    }
    return out.str();
  };
  return testing::AssertionFailure() << "lengths " << got.size() << " (got) and " << want.size()
                                     << " (want); first difference at offset " << at << ": got"
                                     << hex(got) << ", want" << hex(want);
}

namespace {

// What a portrait pixel must show on the sheet: the game palette where the program defines
// it, the checkerboard where the pixel is transparent.
std::array<int, 3> SheetColour(int index, int row, int column) {
  app::BuildGamePalette();
  if (index == 0) {
    const int grey = (row + column) % 2 == 0 ? 204 : 153;
    return {grey, grey, grey};
  }
  auto eight = [](int six) { return six << 2 | six >> 4; };
  return {eight(app::GameRed[index]), eight(app::GameGreen[index]), eight(app::GameBlue[index])};
}

}  // namespace

bool MountSmallDisk(const fs::path& folder) {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
}

void FillDisk(const fs::path& filler) {
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
  const std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
}

testing::AssertionResult SheetShows(const RgbPicture& sheet, int n, const Portrait& portrait) {
  constexpr int kScale = 3, kGap = 8, kCellWidth = 71 * kScale, kCellHeight = 54 * kScale + 12;
  const int left = kGap + (n % 4) * (kCellWidth + kGap),
            top = kGap + (n / 4) * (kCellHeight + kGap);
  for (int row = 0; row < 54; ++row) {
    for (int column = 0; column < 71; ++column) {
      const auto want = SheetColour(portrait[row][column], row, column);
      const int x = left + column * kScale + 1, y = top + row * kScale + 1;
      if (x >= sheet.width || y >= sheet.height || sheet.At(x, y) != want) {
        return testing::AssertionFailure()
               << "portrait " << n << " differs at row " << row << ", column " << column;
      }
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace e2e
