// Whole runs of korvan from the title screen to the updated pilot file: the file picked by
// keyboard or mouse, the frame moved, the colour questions answered, the pilot named; the
// files left behind are compared byte for byte with an encoding worked out here.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/scripts/headless.h"
#include "tests/e2e/e2e.h"

namespace {

using e2e::Game;
using e2e::Image;
using e2e::Outcome;
using e2e::Six;

// The frame is first pushed against the top-left corner, where it stays, then moved 3 right
// and 2 down.
constexpr std::string_view kFrameTo3x2 =
    "await graphics\nkey Left 2\nkey Up\nkey Right 3\nkey Down 2\nkey Enter\n";

TEST(EndToEndRun, PicksTheFileByKeyboardOrMouseAndWritesTheEncodedFrame) {
  struct Case {
    const char* how;
    std::vector<std::string> options;
    std::string pick;  // from the waiting dialog to the file being opened
  };
  // PILOT.GIF is the second line of the files list, behind AAA.GIF.
  const Case cases[] = {
      // Ctrl+PgUp goes from the path window to the drives, dirs and files windows in turn.
      {"keyboard, Enter on the line", {"--no-mouse"}, "key CtrlPgUp 3\nkey Down\nkey Enter\n"},
      // Esc in a list acts like a double click on its current line.
      {"keyboard, Esc on the line", {"--no-mouse"}, "key CtrlPgUp 3\nkey Down\nkey Esc\n"},
      // One more Ctrl+PgUp reaches the path window; Tab edits the path, Tab goes on to
      // "Chg Dir", Tab to "OK".
      {"keyboard, the OK button",
       {"--no-mouse"},
       "key CtrlPgUp 3\nkey Down\nkey CtrlPgUp\nkey Tab 3\nkey Enter\n"},
      {"mouse, a double click on the name", {}, "dclick 10 15\n"},
      {"mouse, a click on the name and one on OK", {}, "click 10 15\nclick 4 25\n"},
  };
  const Image picture = e2e::GamePicture(0);
  const std::string encoding = e2e::Encode(e2e::Under(picture, 3, 2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Game game;
    testsupport::WriteFile(game.C() / "PILOT.GIF", e2e::Gif87a(picture));
    testsupport::WriteFile(game.C() / "AAA.GIF", e2e::Gif87a(e2e::GamePicture(5)));
    testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
    const auto before = e2e::Tree(game.C());
    // Game colours only: no conversion question comes between the frame and the name.
    const Outcome out =
        game.Run(std::string(e2e::kToDialog) + c.pick + std::string(kFrameTo3x2) +
                     "await Enter name of character as it appears in KVT: \ntype ACE\nkey Enter\n",
                 c.options);
    EXPECT_EQ(out.status, 0) << out.errors;
    EXPECT_TRUE(e2e::SameText(out.Region(1, 1, 7, 80), R"(
Converting picture...

Enter name of character as it appears in KVT: ACE
Backing up ACE.CHR...
Replacing pilot picture...

Done.
)"));
    e2e::ExpectUpdated(game, before, "ACE", encoding);
    EXPECT_TRUE(e2e::Tree(game.Home()).empty()) << "something was written to D:";
  }
}

// A 60 x 50 picture of GIF colours 0..6 in diagonal bands, one pixel of 216 (a grey of the
// game that a pilot picture may not use) and a background of colour 4 where the frame reaches
// past the picture. Colours 1..4, 0 and 216 are game colours exactly; 5 and 6 are not.
Image ForeignColourPicture() {
  Image image;
  image.width = 60;
  image.height = 50;
  image.background = 4;
  image.palette[0] = Six(63, 15, 0);    // game 240
  image.palette[1] = Six(0, 63, 0);     // game 253
  image.palette[2] = Six(63, 63, 0);    // game 207
  image.palette[3] = Six(35, 56, 57);   // game 230
  image.palette[4] = Six(0, 0, 42);     // game 250
  image.palette[5] = Six(30, 30, 30);   // nearest 214, the greys 215..223 being no candidates
  image.palette[6] = Six(0, 0, 0);      // 208 and 252 equally near: the lower index wins
  image.palette[216] = Six(30, 63, 0);  // game 245
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) image.pixels.push_back((x / 3 + y / 2) % 7);
  }
  image.pixels[32 * image.width + 43] = 216;
  return image;
}

// `korvan FOLDER` (as the desktop entry starts it) works in FOLDER as if started there: the
// dialog lists its files as C:, the pilot, its backup and the temporary file are written there
// and nowhere else.
TEST(EndToEndRun, AFolderNamedOnTheCommandLineIsDriveC) {
  Game game;
  const std::filesystem::path kvt = game.C() / "games" / "kvt";
  const Image picture = e2e::GamePicture(0);
  const std::string pilot = e2e::PilotFile();
  testsupport::WriteFile(kvt / "PILOT.GIF", e2e::Gif87a(picture));
  testsupport::WriteFile(kvt / "ACE.CHR", pilot);
  const Outcome out = game.Run(
      std::string(e2e::kToDialog) + "key CtrlPgUp 3\nkey Enter\n" + std::string(e2e::kToTheEnd),
      {"games/kvt"});
  EXPECT_EQ(out.status, 0) << out.errors << out.dump;
  EXPECT_TRUE(out.Shows("Done."));
  auto tree = e2e::Tree(game.C());
  const std::string written = tree["games/kvt/ACE.CHR"];
  tree.erase("games/kvt/ACE.CHR");
  const std::map<std::string, std::string> rest = {
      {"games", "<dir>"},
      {"games/kvt", "<dir>"},
      {"games/kvt/ACE.BAK", pilot},
      {"games/kvt/PILOT.GIF", e2e::Gif87a(picture)},
  };
  EXPECT_EQ(tree, rest);
  const std::string encoding = e2e::Encode(e2e::Under(picture, 0, 0));
  EXPECT_EQ(written.substr(0, 1560), pilot.substr(0, 1560));
  EXPECT_EQ(written.substr(1560, encoding.size()), encoding);
}

TEST(EndToEndRun, AnswersEveryQuestionOfThePipeline) {
  struct Case {
    const char* answers;
    std::string script;              // from the captured frame to the end
    std::array<int, 256> convert{};  // what each index becomes; -1 keeps it
    int keptFrom = 71;               // row 0 keeps its GIF indices from this column on
  };
  std::array<int, 256> kept;
  kept.fill(-1);
  std::array<int, 256> transparent = kept;
  transparent[0] = 0;
  transparent[1] = 253;
  transparent[2] = 207;
  transparent[3] = 230;
  transparent[4] = 250;
  transparent[5] = 214;
  transparent[6] = 208;
  transparent[216] = 245;
  std::array<int, 256> opaque = transparent;
  opaque[0] = 240;
  constexpr std::string_view kConvert = "await Do you wish to convert?\n";
  constexpr std::string_view kName =
      "await Enter name of character\ntype AB.C\nkey Enter\nawait Do not include extention.\n"
      "type JOHN SMITH\nkey Enter\n";
  const Case cases[] = {
      {"convert, black transparent",
       std::string(kConvert) +
           "type y\nkey Enter\nawait Treat black as transparent or opaque\n"
           "type t\nkey Enter\n" +
           std::string(kName),
       transparent},
      {"convert, black opaque",
       std::string(kConvert) +
           "type Yes\nkey Enter\nawait Treat black as transparent or opaque\n"
           "key Enter\n" +
           std::string(kName),
       opaque},
      // Refused, the question comes again at the grey 216, and is refused again; any more
      // questions or fewer would take the pilot's name as an answer.
      {"no conversion",
       std::string(kConvert) + "type n\nkey Enter\ntype no\nkey Enter\n" + std::string(kName),
       kept},
      // A key pressed while the picture is converted leaves the rest of that row as it was.
      // The script hands the key over once the conversion has looked for one kSettlePolls
      // times, one look a pixel, so the next pixel's look finds it.
      {"convert, a key pressed",
       std::string(kConvert) +
           "type y\nkey Enter\nawait Treat black as transparent or opaque\n"
           "type t\nkey Enter\nkey Space\n" +
           std::string(kName),
       transparent, host::HeadlessHost::kSettlePolls},
  };
  const Image picture = ForeignColourPicture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    Game game;
    testsupport::WriteFile(game.C() / "BANDS.GIF", e2e::Gif87a(picture));
    testsupport::WriteFile(game.C() / "JOHN_SMI.CHR", e2e::PilotFile(2, 10));
    const auto before = e2e::Tree(game.C());
    e2e::Portrait expected = e2e::Under(picture, 3, 2);
    for (int j = 0; j < 54; ++j) {
      for (int i = 0; i < 71; ++i) {
        int& v = expected[j][i];
        if (j == 0 && i >= c.keptFrom) continue;
        v = c.convert[v] < 0 ? v : c.convert[v];
      }
    }
    const Outcome out = game.Run(std::string(e2e::kToDialog) + "dclick 9 15\n" +
                                 std::string(kFrameTo3x2) + c.script);
    EXPECT_EQ(out.status, 0) << out.errors;
    // A name with a dot is refused; blanks become underscores and the name is cut to 8.
    EXPECT_TRUE(e2e::SameText(out.Region(1, 1, 11, 80), R"(
Converting picture...

Enter name of character as it appears in KVT: AB.C
Do not include extention.

Enter name of character as it appears in KVT: JOHN SMITH
Backing up JOHN_SMI.CHR...
Replacing pilot picture...

Done.
)"));
    // The pilot file was shorter than the new picture: it grows.
    e2e::ExpectUpdated(game, before, "JOHN_SMI", e2e::Encode(expected));
    EXPECT_TRUE(e2e::Tree(game.Home()).empty()) << "something was written to D:";
  }
}

// Real folders hold long and lower-case names: DOS shows them by their short names, and the
// run reads and writes the host files behind those.
TEST(EndToEndRun, WorksOnHostFilesThroughTheirDosNames) {
  Game game;
  const Image picture = e2e::GamePicture(4);
  testsupport::WriteFile(game.C() / "My Pictures" / "Holiday Photo.gif", e2e::Gif87a(picture));
  testsupport::WriteFile(game.C() / "ace.chr", e2e::PilotFile());
  const auto before = e2e::Tree(game.C());
  const Outcome out = game.Run(std::string(e2e::kToDialog) +
                               "dclick 9 37\nawait C:\\MYPICT~1\nmouse 25 80\nawait HOLIDA~1.GIF\n"
                               "dclick 9 15\nawait graphics\nkey Enter\nawait Enter name\n"
                               "type ace\nkey Enter\n");
  EXPECT_EQ(out.status, 0) << out.errors;
  auto after = e2e::Tree(game.C());
  std::string updated = before.at("ace.chr");
  const std::string encoding = e2e::Encode(e2e::Under(picture, 0, 0));
  updated.replace(1560, encoding.size(), encoding);
  EXPECT_TRUE(e2e::SameBytes(after["ace.chr"], updated));
  // The backup is a new file of the DOS name, whatever case the host gives it.
  std::vector<std::string> added;
  for (const auto& [name, contents] : after) {
    if (before.count(name) == 0) added.push_back(name);
  }
  ASSERT_EQ(added.size(), 1u);
  std::string upper = added[0];
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(upper, "ACE.BAK");
  EXPECT_TRUE(e2e::SameBytes(after[added[0]], before.at("ace.chr")));
  after.erase(added[0]);
  after["ace.chr"] = before.at("ace.chr");
  EXPECT_EQ(after, before);
}

// A run refused for the tournament leaves its temporary file; the next run, with a shorter
// picture, must put only its own encoding into the pilot file, not the rest of the old one.
TEST(EndToEndRun, ALaterRunReplacesWhatAnEarlierOneLeft) {
  Game game;
  const Image full = e2e::GamePicture(0);  // no transparent pixel: the longest rows
  testsupport::WriteFile(game.C() / "PILOT.GIF", e2e::Gif87a(full));
  testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile(1));
  const std::string pick = std::string(e2e::kToDialog) + "dclick 9 15\nawait graphics\nkey Enter\n";
  Outcome out = game.Run(pick + "await Enter name\ntype ACE\nkey Enter\n");
  EXPECT_EQ(out.status, 1) << out.errors;
  EXPECT_TRUE(out.Shows("Pilot must be in North American tournament to change picture."));
  const std::string first = e2e::Encode(e2e::Under(full, 0, 0));
  EXPECT_TRUE(e2e::SameBytes(testsupport::ReadFile(game.C() / "TEMP.KVT"), first));

  // The pilot moves to the right tournament; the new picture is all transparent.
  Image empty = full;
  std::fill(empty.pixels.begin(), empty.pixels.end(), 0);
  empty.background = 0;
  testsupport::WriteFile(game.C() / "PILOT.GIF", e2e::Gif87a(empty));
  testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile(2));
  const auto before = e2e::Tree(game.C());
  out = game.Run(pick +
                 "await Do you wish to convert?\ntype n\nkey Enter\nawait Enter name\n"
                 "type ACE\nkey Enter\n");
  EXPECT_EQ(out.status, 0) << out.errors;
  const std::string second = e2e::Encode(e2e::Under(empty, 0, 0));
  ASSERT_EQ(second.size(), 328u);
  ASSERT_LT(second.size(), first.size());
  e2e::ExpectUpdated(game, before, "ACE", second);
}

// The pilot's name goes into a file name and a copy command. Names with characters a shell
// would act on reach exactly their own file and its backup; names DOS does not allow are
// refused before anything is copied, and none of them makes any other file.
TEST(EndToEndRun, PilotNamesReachOnlyTheirOwnFiles) {
  struct Case {
    const char* typed;  // the answer(s) to the name question, one a line
    const char* file;   // the host file of that name, or none
    int status;
  };
  const Case cases[] = {
      {"A&B", "A&B", 0},
      {"50%", "50%", 0},
      {"X(1)", "X(1)", 0},
      {"A'B", "A'B", 0},
      {"A^B", "A^B", 0},
      {"{Z}", "{Z}", 0},
      {"A>B", nullptr, 1},
      {"A|B", nullptr, 1},
      {"A B>C", nullptr, 1},
      {"\"X\"", nullptr, 1},
      {"*", nullptr, 1},
      {"?", nullptr, 1},
      // Cut to eight characters, the extension typed is gone.
      {"ABCDEFGH.CHR", "ABCDEFGH", 0},
      // A comma is refused by the console itself, which asks again.
      {"A,B\nACE", "ACE", 0},
  };
  const Image picture = e2e::GamePicture(0);
  const std::string encoding = e2e::Encode(e2e::Under(picture, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Game game;
    testsupport::WriteFile(game.C() / "PILOT.GIF", e2e::Gif87a(picture));
    // A pilot that a refused name must not reach.
    testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
    if (c.file != nullptr) {
      testsupport::WriteFile(game.C() / (std::string(c.file) + ".CHR"), e2e::PilotFile());
    }
    const auto before = e2e::Tree(game.C());
    std::string answers;
    std::string typed = c.typed;
    for (size_t at = 0; at <= typed.size();) {
      const size_t end = std::min(typed.find('\n', at), typed.size());
      answers += "type " + typed.substr(at, end - at) + "\nkey Enter\n";
      at = end + 1;
    }
    const Outcome out =
        game.Run(std::string(e2e::kToDialog) +
                 "dclick 9 15\nawait graphics\nkey Enter\nawait Enter name\n" + answers);
    EXPECT_EQ(out.status, c.status) << out.errors;
    if (c.status == 0) {
      e2e::ExpectUpdated(game, before, c.file, encoding);
    } else {
      EXPECT_TRUE(out.Shows("Invalid file name."));
      auto want = before;
      want["TEMP.KVT"] = encoding;
      EXPECT_EQ(e2e::Tree(game.C()), want);
    }
    EXPECT_TRUE(e2e::Tree(game.Home()).empty());
  }
}

// The frame moves a pixel a key and stays on the screen; what it captures is the picture
// where it covers the image and the background colour elsewhere.
TEST(EndToEndRun, TheFrameCapturesWhatItCovers) {
  // A whole-screen picture, and a smaller one placed away from the corner.
  Image whole = e2e::GamePicture(8);
  whole.width = 320;
  whole.height = 200;
  whole.pixels.clear();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) whole.pixels.push_back(207 + (x * 7 + y * 3) % 8);
  }
  Image placed = e2e::GamePicture(9);
  placed.left = 30;
  placed.top = 20;
  placed.background = 231;
  Image wide = e2e::GamePicture(10);  // 71 pixels from column 300
  wide.left = 300;
  wide.top = 5;
  wide.width = 71;
  wide.height = 195;
  wide.pixels.resize(71 * 195);
  for (size_t i = 0; i < wide.pixels.size(); ++i) wide.pixels[i] = 207 + (i * 3 + i / 71) % 8;
  wide.background = 233;
  Image tall = e2e::GamePicture(11);  // 400 x 300
  tall.width = 400;
  tall.height = 300;
  tall.pixels.resize(400 * 300);
  for (size_t i = 0; i < tall.pixels.size(); ++i) tall.pixels[i] = 224 + (i * 5 + i / 400) % 32;
  struct Case {
    const char* keys;
    const Image* picture;
    int x, y;
  };
  const Case cases[] = {
      {"key Right 5\nkey Left 2\nkey Down 4\nkey Up 1\n", &whole, 3, 3},
      // Past the right and bottom edges it stops at 249, 146.
      {"key Right 260\nkey Down 160\n", &whole, 249, 146},
      // Other keys neither move the frame nor end the selection.
      {"key Esc\nkey A\nkey Space\nkey PgDn\nkey Right\n", &whole, 1, 0},
      {"", &placed, 0, 0},
      {"key Right 40\nkey Down 30\n", &placed, 40, 30},
      // Rows wider than the screen run on into the next screen row; rows below it are lost.
      {"key Down 1\n", &wide, 0, 1},
      {"key Right 249\nkey Down 146\n", &wide, 249, 146},
      {"key Right 249\nkey Down 146\n", &tall, 249, 146},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SCOPED_TRACE(c.picture->width);
    Game game;
    testsupport::WriteFile(game.C() / "PILOT.GIF", e2e::Gif87a(*c.picture));
    testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
    const auto before = e2e::Tree(game.C());
    const Outcome out = game.Run(std::string(e2e::kToDialog) + "dclick 9 15\nawait graphics\n" +
                                 c.keys + "key Enter\nawait Enter name\ntype ACE\nkey Enter\n");
    EXPECT_EQ(out.status, 0) << out.errors;
    e2e::ExpectUpdated(game, before, "ACE", e2e::Encode(e2e::Under(*c.picture, c.x, c.y)));
  }
}

// Two host files whose names differ only in case: the name typed, in either case, reaches the
// one DOS shows under that name, and the backup is a copy of the very file that is updated.
TEST(EndToEndRun, APilotNameReachesOneOfTwoFilesDifferingInCase) {
  const Image picture = e2e::GamePicture(0);
  for (const char* typed : {"ACE", "ace"}) {
    SCOPED_TRACE(typed);
    Game game;
    testsupport::WriteFile(game.C() / "PILOT.GIF", e2e::Gif87a(picture));
    testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile(2, 3000));
    testsupport::WriteFile(game.C() / "ace.chr", e2e::PilotFile(2, 2000));
    const auto before = e2e::Tree(game.C());
    const Outcome out = game.Run(std::string(e2e::kToDialog) +
                                 "dclick 9 15\nawait graphics\nkey Enter\nawait Enter name\ntype " +
                                 typed + "\nkey Enter\n");
    EXPECT_EQ(out.status, 0) << out.errors;
    e2e::ExpectUpdated(game, before, "ACE", e2e::Encode(e2e::Under(picture, 0, 0)));
  }
}

// Compressed image data: strings of many pixels, the code width growing to 12 bits, and a
// full table either cleared or kept and used on. The frame captures a part read early and one
// read late, after the table has filled many times over.
TEST(EndToEndRun, DecodesCompressedPictures) {
  Image noisy = e2e::GamePicture(0);
  noisy.width = 320;
  noisy.height = 200;
  noisy.pixels.clear();
  uint32_t seed = 12345;
  int colour = 207, left = 0;
  for (int i = 0; i < 320 * 200; ++i) {
    if (left-- == 0) {  // runs of 1 to 6 pixels of a random game colour
      seed = seed * 1103515245u + 12345u;
      colour = (seed >> 16) % 40 < 8 ? 207 + (seed >> 16) % 8 : 224 + (seed >> 16) % 32;
      left = static_cast<int>((seed >> 8) % 6);
    }
    noisy.pixels.push_back(colour);
  }
  struct Case {
    e2e::Lzw lzw;
    const char* keys;
    int x, y;
  };
  const Case cases[] = {
      {e2e::Lzw::ClearWhenFull, "", 0, 0},
      {e2e::Lzw::ClearWhenFull, "key Right 260\nkey Down 160\n", 249, 146},
      {e2e::Lzw::KeepWhenFull, "", 0, 0},
      {e2e::Lzw::KeepWhenFull, "key Right 260\nkey Down 160\n", 249, 146},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.lzw));
    SCOPED_TRACE(c.keys);
    Game game;
    const std::string file = e2e::Gif87a(noisy, c.lzw);
    ASSERT_LT(file.size(), e2e::Gif87a(noisy).size());  // it does compress
    testsupport::WriteFile(game.C() / "PILOT.GIF", file);
    testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
    const auto before = e2e::Tree(game.C());
    const Outcome out = game.Run(std::string(e2e::kToDialog) + "dclick 9 15\nawait graphics\n" +
                                 c.keys + "key Enter\nawait Enter name\ntype ACE\nkey Enter\n");
    EXPECT_EQ(out.status, 0) << out.errors;
    e2e::ExpectUpdated(game, before, "ACE", e2e::Encode(e2e::Under(noisy, c.x, c.y)));
  }
}

}  // namespace
