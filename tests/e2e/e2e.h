// End-to-end helpers: GIF87a pictures and pilot files made in the test, the portrait encoding
// worked out independently of the program, and headless runs of the real korvan binary in a
// temporary game folder (drive C:) beside a temporary home (drive D:).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/studio/studio.h"
#include "tests/support/support.h"

namespace e2e {

namespace fs = std::filesystem;

// A colour as the file stores it: 8-bit components.
struct Rgb {
  int r = 0, g = 0, b = 0;
};

// A colour of 6-bit components (what the program compares) written the way a file holds it;
// the low two bits are filled so that dropping them is part of what a run checks.
constexpr Rgb Six(int r, int g, int b) {
  return {r * 4 + 3, g * 4 + 3, b * 4 + 3};
}

// One GIF87a image with a 256-entry global colour table, placed on a 320 x 200 screen.
struct Image {
  std::array<Rgb, 256> palette{};
  int background = 0;  // colour index of the screen where the image does not reach
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<int> pixels;  // width * height indices, row by row

  int At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
  // The 320 x 200 graphics screen after decoding, row by row: the background colour, and the
  // image's pixels written at y * 320 + x in order, so rows reaching past the right edge run
  // on into the next screen row and pixels past the screen's end are lost.
  std::vector<int> Screen() const;
};

// How the image data is compressed.
enum class Lzw {
  Literal,        // every pixel its own 9-bit code, a clear before the width would grow
  ClearWhenFull,  // real compression; a clear code when the table of 4096 codes is full
  KeepWhenFull,   // real compression; a full table is kept and used on at 12 bits
};

// The file bytes, with 8-bit LZW data.
std::string Gif87a(const Image& image, Lzw lzw = Lzw::Literal);

// A 120 x 90 picture in the game's colours only (index 0 is not one of them, so no conversion
// question comes up), on a background of one of them; pictures of different `shift` differ
// under every frame position.
Image GamePicture(int shift);

// 71 x 54 palette indices, [row][column].
using Portrait = std::array<std::array<int, 71>, 54>;
// What the frame with its top-left pixel at (x, y) captures from the screen.
Portrait Under(const Image& image, int x, int y);
// The game's run-length picture encoding of a portrait, word by word.
std::string Encode(const Portrait& portrait);

// A photo file decoded upright as put and the made pictures decode it for their crops (at most
// host::kStudioSide long); empty when the decoder refuses it.
struct DecodedPhoto {
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  studio::Photo View() const { return {rgba, width, height}; }
};
DecodedPhoto DecodePhoto(const fs::path& file);

// A PNG file's pixels, three bytes each, row by row; empty when it cannot be read.
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::array<int, 3> At(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }
};
RgbPicture ReadPng(const fs::path& file);
// Checks that portrait n (from 0) of a contact sheet shows `portrait`, sampling the middle of
// each enlarged pixel.
testing::AssertionResult SheetShows(const RgbPicture& sheet, int n, const Portrait& portrait);

// The sample photo of a face that Debian's python3-skimage ships (512 x 512).
inline const fs::path kAstronaut = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

// A pilot's character file: 1560 bytes of game data, the tournament byte `tournament` at offset
// 1560 starting an old picture (a fully transparent one when the byte is 2), then `tail` more
// bytes of game data.
std::string PilotFile(int tournament = 2, size_t tail = 3000);

// Every file and folder below `root`: relative path -> contents ("<dir>" for a folder).
std::map<std::string, std::string> Tree(const fs::path& root);

// How a run ended: exit status, standard error, and the screen dump.
struct Outcome {
  int status = -1;
  std::string errors;
  std::string dump;                             // the whole dump file
  std::vector<std::vector<std::string>> cells;  // 25 rows of 80 UTF-8 characters, or none
  bool graphics = false;                        // the run ended in the graphics mode
  std::string Row(int row) const;               // 1-based, trailing blanks removed
  // The text of the rectangle rows top..bottom, columns left..right (1-based), one line a row.
  std::string Region(int top, int left, int bottom, int right) const;
  bool Shows(std::string_view text) const;  // on one row
};

// A temporary game folder (C:, the folder korvan starts in) and home folder (D:), with the
// script, the dump and the error output kept outside both, so a run leaves in them only what
// the program itself writes.
class Game {
 public:
  Game();
  const fs::path& C() const { return c_; }
  const fs::path& Home() const { return home_; }
  // Where the runs keep their history.
  fs::path DataHome() const { return dir_.Path() / "data"; }
  const fs::path& Root() const { return dir_.Path(); }
  // Runs korvan --headless with `script` in C:, HOME and D: being the home folder.
  Outcome Run(const std::string& script, std::vector<std::string> options = {}) const;

 private:
  testsupport::TempDir dir_;
  fs::path c_, home_;
};

// How a run of a korvan command ended: its exit status (-1 when a signal ended it, which is
// then `signal`), and what it wrote to its standard output and error.
struct Ran {
  int status = -1;
  int signal = 0;
  std::string out, errors;
};
// Starts korvan with `args` in the folder `dir` (no shell), its output and errors going to
// files in `outputs`; returns its process id.
pid_t StartKorvan(const fs::path& dir, const fs::path& outputs, std::vector<std::string> args);
// Waits for a run StartKorvan started.
Ran Finish(pid_t pid, const fs::path& outputs);
// Both.
Ran Korvan(const fs::path& dir, const fs::path& outputs, std::vector<std::string> args);

// For a child process that tests a really full disk: puts a file system of 64 KB on `folder` in
// a mount namespace of the child's own (so it goes with the child); false when the system lets
// no test mount one.
bool MountSmallDisk(const fs::path& folder);
// Fills the disk with the file `filler`, to its last byte.
void FillDisk(const fs::path& filler);

// The script lines that get past the title screen and wait for the file dialog.
inline constexpr std::string_view kToDialog =
    "await Press any key\nkey Enter\nawait SELECT FILES\n";

// What differs between looks at the file dialog's five windows.
struct DialogView {
  std::string path{};                // the path field
  std::vector<std::string> files{};  // the lists from their second row down
  std::vector<std::string> dirs{};
  std::vector<std::string> drives = {"[-A-]", "[-B-]", "[-C-]", "[-D-]"};
  int drivesThumb = 0;  // row of the drives list's thumb, 0 when the list fits
};
// The dialog's windows (rows 1 to 24, columns 10 to 46 of the screen) as a golden text block:
// tests/fixtures/screens/file_dialog.txt with the view written into it.
std::string DialogScreen(const DialogView& view);

// From the picture on the screen to the end of a run: the frame stays at the top-left corner
// and the pilot is ACE.
inline constexpr std::string_view kToTheEnd =
    "await graphics\nkey Enter\nawait Enter name of character\ntype ACE\nkey Enter\n";

// Games for the dialog: the pilot ACE.CHR alone; with ROOT.GIF and an empty folder PICS
// beside it; with 250 pictures P000.GIF .. P249.GIF, more than a list holds, written in
// descending order so that a list cut before it is sorted would not show the first names.
void NoPictures(const Game& game);
void Pictures(const Game& game);
void ManyPictures(const Game& game);

// Checks what a successful run leaves in C:: the pilot file base.CHR holding `encoding` from
// offset 1560 on and every other byte as `before` had it (growing when the picture reaches
// past its end), base.BAK equal to the original, no TEMP.KVT, and no other change.
void ExpectUpdated(const Game& game, const std::map<std::string, std::string>& before,
                   const std::string& base, const std::string& encoding);

// Compares `got` (a Region) with `expected`, a raw literal whose first empty line is skipped;
// trailing blanks are ignored on every line.
testing::AssertionResult SameText(const std::string& got, std::string_view expected);

// Compares binary contents; on a difference names the first differing offset and the lengths
// instead of printing the whole files.
testing::AssertionResult SameBytes(const std::string& got, const std::string& want);

}  // namespace e2e
