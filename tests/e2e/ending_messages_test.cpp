// Runs of the real program that end on a message: pictures it refuses, pilots it cannot
// update, an adapter without the graphics mode. Each leaves its message on the screen, ends
// with status 1 and leaves the folders as told (the refused picture never touched, the
// temporary file and the backup only where the run got that far).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/e2e/e2e.h"

namespace {

using e2e::Game;
using e2e::Outcome;
using Tree = std::map<std::string, std::string>;

// Offsets in the files Gif87a writes: the version, the aspect byte, and the image
// descriptor's flags behind the 256-colour table and the separator.
constexpr size_t kVersion = 3, kAspect = 12, kImageFlags = 13 + 768 + 1 + 8;

std::string Patched(std::string file, size_t at, std::string_view bytes) {
  file.replace(at, bytes.size(), bytes);
  return file;
}

constexpr std::string_view kFrameAndName =
    "await graphics\nkey Enter\nawait Enter name of character\n";

// A run that double-clicks PILOT.GIF in the dialog and goes on with a script.
struct Case {
  const char* how;
  std::string picture;  // PILOT.GIF
  std::string pilot;    // ACE.CHR
  std::vector<std::string> options;
  std::string script;  // after the double click on PILOT.GIF
  const char* screen;  // rows from the top
  int status;
  std::function<void(Tree&)> changes;  // to C: as it was before the run
  std::function<void(const e2e::fs::path&)> prepare = [](const e2e::fs::path&) {};  // C:
};

// Runs each case in a fresh game: the screen and the status as told, C: as it was with the
// case's changes, D: still empty.
void ExpectEndings(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Game game;
    testsupport::WriteFile(game.C() / "PILOT.GIF", c.picture);
    testsupport::WriteFile(game.C() / "ACE.CHR", c.pilot);
    c.prepare(game.C());
    Tree want = e2e::Tree(game.C());
    c.changes(want);
    const Outcome out =
        game.Run(std::string(e2e::kToDialog) + "dclick 9 15\n" + c.script, c.options);
    EXPECT_EQ(out.status, c.status) << out.errors;
    if (c.screen != nullptr) {
      const std::string expected = std::string(c.screen).substr(1);
      const int rows = static_cast<int>(std::count(expected.begin(), expected.end(), '\n'));
      EXPECT_TRUE(e2e::SameText(out.Region(1, 1, rows + 1, 80), expected + "\n"));
    }
    const Tree after = e2e::Tree(game.C());
    EXPECT_EQ(after.size(), want.size());
    for (const auto& [name, contents] : want) {
      ASSERT_EQ(after.count(name), 1u) << name << " is missing";
      EXPECT_TRUE(e2e::SameBytes(after.at(name), contents)) << name;
    }
    EXPECT_TRUE(e2e::Tree(game.Home()).empty());
  }
}

const std::string& Gif() {
  static const std::string gif = e2e::Gif87a(e2e::GamePicture(0));
  return gif;
}

const std::string& Encoding() {
  static const std::string encoding = e2e::Encode(e2e::Under(e2e::GamePicture(0), 0, 0));
  return encoding;
}

void Nothing(Tree&) {}

// Pictures the program refuses, and those it reads as far as they go.
TEST(EndToEndEndings, PicturesEndOnTheirMessageOrAreReadAsFarAsTheyGo) {
  const std::string& gif = Gif();
  const std::string& encoding = Encoding();
  const std::string pilot = e2e::PilotFile();
  // Eight groups of a clear code and 254 pixel codes take 2295 bytes, nine bits a code; three
  // such runs, 6885 bytes, fill 27 sub-blocks of 255. Cut there, the file holds the first 6096
  // pixels (50.8 rows of 120) and nothing of the rest, not even a partial code.
  constexpr size_t kCutLength = 792 + 27 * 256;
  e2e::Image cut = e2e::GamePicture(0);
  std::fill(cut.pixels.begin() + 6096, cut.pixels.end(), cut.background);
  const std::string cutEncoding = e2e::Encode(e2e::Under(cut, 0, 0));
  ASSERT_EQ(static_cast<unsigned char>(gif[kCutLength]), 255u) << "not a sub-block boundary";
  auto nothing = Nothing;
  ExpectEndings({
      {"a GIF89a file, not to go on with",
       Patched(gif, kVersion, "89a"),
       pilot,
       {},
       "await Proceed anyway\ntype yes\nkey Enter\n",
       R"(
Warning, the GIF89a protocol is being used.
Proceed anyway(Y/N)?yes
)",
       1,
       nothing},
      {"a GIF89a file, gone on with",
       Patched(gif, kVersion, "89a"),
       pilot,
       {},
       "await Proceed anyway\ntype y\nkey Enter\n" + std::string(kFrameAndName) +
           "type ACE\nkey Enter\n",
       nullptr,
       0,
       [&](Tree& t) {
         t["ACE.BAK"] = t["ACE.CHR"];
         t["ACE.CHR"].replace(1560, encoding.size(), encoding);
       }},
      {"an aspect byte",
       Patched(gif, kAspect, "\x31"),
       pilot,
       {},
       "",
       R"(
Bad file.
)",
       1,
       nothing},
      {"a local colour table",
       Patched(gif, kImageFlags, "\x80"),
       pilot,
       {},
       "",
       R"(
Local colormap encountered.
)",
       1,
       nothing},
      {"a local colour table and interlacing",
       Patched(gif, kImageFlags, "\xC0"),
       pilot,
       {},
       "",
       R"(
Local colormap encountered.
)",
       1,
       nothing},
      {"interlacing",
       Patched(gif, kImageFlags, "\x40"),
       pilot,
       {},
       "",
       R"(
Image is interlaced!
)",
       1,
       nothing},
      // An empty file is taken for one that is not there; being the user's, it stays.
      {"an empty file",
       "",
       pilot,
       {},
       "",
       R"(
Not found!
)",
       1,
       nothing},
      // A file cut short ends the decoding where it ends; the pixels before the cut are drawn.
      {"a picture file cut short",
       gif.substr(0, kCutLength),
       pilot,
       {},
       std::string(kFrameAndName) + "type ACE\nkey Enter\n",
       nullptr,
       0,
       [&](Tree& t) {
         t["ACE.BAK"] = t["ACE.CHR"];
         t["ACE.CHR"].replace(1560, cutEncoding.size(), cutEncoding);
       }},
  });
}

// Pilots the program cannot update, and an adapter without the graphics mode.
TEST(EndToEndEndings, PilotsAndAdaptersItCannotWorkWithEndOnTheirMessage) {
  const std::string& gif = Gif();
  const std::string& encoding = Encoding();
  const std::string pilot = e2e::PilotFile();
  auto nothing = Nothing;
  ExpectEndings({
      {"an EGA without the graphics mode",
       gif,
       pilot,
       {"--adapter", "ega"},
       "",
       R"(
Sorry, this program requires a VGA adapter.
)",
       1,
       nothing},
      // The pilot's file is not there: nothing is backed up, the encoded picture stays.
      {"a pilot that is not there",
       gif,
       pilot,
       {},
       std::string(kFrameAndName) + "type NOBODY\nkey Enter\n",
       R"(
Converting picture...

Enter name of character as it appears in KVT: NOBODY
Invalid file name.
)",
       1,
       [&](Tree& t) { t["TEMP.KVT"] = encoding; }},
      {"no name at all",
       gif,
       pilot,
       {},
       std::string(kFrameAndName) + "key Enter\n",
       R"(
Converting picture...

Enter name of character as it appears in KVT:
Invalid file name.
)",
       1,
       [&](Tree& t) { t["TEMP.KVT"] = encoding; }},
      // Backed up and checked, then refused: the character file keeps its old picture.
      {"a pilot of another tournament",
       gif,
       e2e::PilotFile(1),
       {},
       std::string(kFrameAndName) + "type ACE\nkey Enter\n",
       R"(
Pilot must be in North American tournament to change picture.
)",
       1,
       [&](Tree& t) {
         t["ACE.BAK"] = t["ACE.CHR"];
         t["TEMP.KVT"] = encoding;
       }},
      // A file that ends before the tournament byte is no pilot of that tournament either.
      {"a pilot file of 1560 bytes",
       gif,
       pilot.substr(0, 1560),
       {},
       std::string(kFrameAndName) + "type ACE\nkey Enter\n",
       R"(
Pilot must be in North American tournament to change picture.
)",
       1,
       [&](Tree& t) {
         t["ACE.BAK"] = t["ACE.CHR"];
         t["TEMP.KVT"] = encoding;
       }},
      // One that ends with it takes the picture and grows.
      {"a pilot file ending with its tournament byte",
       gif,
       pilot.substr(0, 1561),
       {},
       std::string(kFrameAndName) + "type ACE\nkey Enter\n",
       nullptr,
       0,
       [&](Tree& t) {
         t["ACE.BAK"] = t["ACE.CHR"];
         t["ACE.CHR"] = t["ACE.CHR"].substr(0, 1560) + encoding;
       }},
      // A backup that cannot be made (a folder holds its name) leaves the pilot unchanged.
      {"a backup that cannot be written",
       gif,
       pilot,
       {},
       std::string(kFrameAndName) + "type ACE\nkey Enter\n",
       R"(
Converting picture...

Enter name of character as it appears in KVT: ACE
Backing up ACE.CHR...
Backup failed: ACE.BAK is not a copy of ACE.CHR. The character file was not
changed.
)",
       1,
       [&](Tree& t) { t["TEMP.KVT"] = encoding; },
       [](const e2e::fs::path& c) { e2e::fs::create_directories(c / "ACE.BAK"); }},
  });
}

}  // namespace
