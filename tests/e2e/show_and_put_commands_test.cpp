// korvan show and korvan put, run as a user runs them: show on pilots the program wrote, on the
// demo's pilot and on broken files; put against the same job scripted by hand, and its
// refusals.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>

#include "host/core/host.h"
#include "host/core/usage.h"
#include "host/history/store.h"
#include "tests/e2e/e2e.h"

namespace {

using e2e::Game;
using e2e::fs::path;

using e2e::Korvan;
using e2e::Ran;

using Picture = e2e::RgbPicture;
using e2e::ReadPng;
using e2e::SheetShows;

constexpr std::string_view kName = "await Enter name of character\ntype ACE\nkey Enter\n";

std::string FrameKeys(int x, int y) {
  return "await graphics\n" + (x > 0 ? "key Right " + std::to_string(x) + "\n" : "") +
         (y > 0 ? "key Down " + std::to_string(y) + "\n" : "") + "key Enter\n";
}

TEST(ShowCommand, APilotTheProgramWroteShowsThePictureThroughTheGamePalette) {
  Game game;
  const e2e::Image picture = e2e::GamePicture(0);
  testsupport::WriteFile(game.C() / "PILOT.GIF", e2e::Gif87a(picture));
  testsupport::WriteFile(game.C() / "ACE.CHR", e2e::PilotFile());
  testsupport::WriteFile(game.C() / "OLD.CHR", e2e::PilotFile());
  const auto out = game.Run(std::string(e2e::kToDialog) + "dclick 9 15\n" + FrameKeys(5, 7) +
                            std::string(kName));
  ASSERT_EQ(out.status, 0) << out.errors;

  const Ran shown =
      Korvan(game.C(), game.Root(),
             {"show", "ACE.CHR", "OLD.CHR", "--png", (game.Root() / "sheet.png").string()});
  EXPECT_EQ(shown.status, 0) << shown.errors;
  EXPECT_EQ(shown.errors, "");
  const Picture sheet = ReadPng(game.Root() / "sheet.png");
  ASSERT_GT(sheet.width, 0);
  EXPECT_TRUE(SheetShows(sheet, 0, e2e::Under(picture, 5, 7)));
  EXPECT_TRUE(SheetShows(sheet, 1, e2e::Portrait{}));  // the old, empty picture

  // In the terminal: the portraits as coloured blocks with the names beneath.
  const Ran terminal = Korvan(game.C(), game.Root(), {"show", "ACE.CHR", "OLD.CHR"});
  EXPECT_EQ(terminal.status, 0) << terminal.errors;
  EXPECT_NE(terminal.out.find("\x1b[38;2;"), std::string::npos);
  EXPECT_NE(terminal.out.find("ACE.CHR"), std::string::npos);
  EXPECT_NE(terminal.out.find("OLD.CHR"), std::string::npos);
}

TEST(ShowCommand, TheDemoPilot) {
  testsupport::TempDir dir;
  const std::string script =
      (path(KORVAN_FIXTURES).parent_path().parent_path() / "tools" / "make-demo.py").string();
  // The demo folder as tools/make-demo.py makes it, run without a shell.
  pid_t pid = 0;
  std::vector<std::string> args = {"/usr/bin/python3", script, (dir.Path() / "demo").string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  const Ran shown = Korvan(dir.Path() / "demo", dir.Path(),
                           {"show", "ACE.CHR", "--png", (dir.Path() / "demo.png").string()});
  EXPECT_EQ(shown.status, 0) << shown.errors;
  const Picture sheet = ReadPng(dir.Path() / "demo.png");
  EXPECT_TRUE(SheetShows(sheet, 0, e2e::Portrait{}));  // the demo's pilot has no face yet
}

TEST(ShowCommand, BrokenFilesAreNamedAndTheOthersStillShown) {
  testsupport::TempDir dir;
  const path& d = dir.Path();
  e2e::Portrait face{};
  for (int row = 0; row < 54; ++row) {
    for (int column = 10; column < 30; ++column) face[row][column] = 207 + (row + column) % 8;
  }
  const std::string good = e2e::PilotFile().substr(0, 1560) + e2e::Encode(face) + "tail";
  e2e::Portrait strayFace = face;
  strayFace[3][12] = 100;  // a byte that is no game colour
  const std::string stray = good.substr(0, 1560) + e2e::Encode(strayFace);
  struct Bad {
    const char* name;
    std::string bytes;
    const char* problem;
  };
  const std::string rowsSwapped = good.substr(0, 1560) + e2e::Encode(e2e::Portrait{}).substr(0, 8) +
                                  std::string("\x02\x00\x07\x00", 4);
  const Bad bad[] = {
      {"SHORT.CHR", good.substr(0, 1200), "too short for a picture: 1200 bytes"},
      {"OTHER.CHR", e2e::PilotFile(1), "holds no picture: the byte at 1560 is 1, not 2"},
      {"ORDER.CHR", rowsSwapped, "row 0 comes after row 1"},
      {"WIDE.CHR", good.substr(0, 1560) + std::string("\x02\x00\x18\x01\x09\x00\xD0\xD0", 8),
       "a run of 2 from column 70 reaches past the last column, 70"},
      {"CUT.CHR", good.substr(0, good.size() - 8), "the file ends before the picture's end word"},
      // Pictures named by mistake: told as pictures, not as pilots of another tournament.
      {"photo.png", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(2000, '\x01'),
       "a picture, not a pilot's character file"},
      {"face.gif", e2e::Gif87a(e2e::GamePicture(3)), "a picture, not a pilot's character file"},
  };
  std::vector<std::string> args = {"show", "GOOD.CHR"};
  for (const Bad& b : bad) {
    testsupport::WriteFile(d / b.name, b.bytes);
    args.push_back(b.name);
  }
  testsupport::WriteFile(d / "GOOD.CHR", good);
  testsupport::WriteFile(d / "STRAY.CHR", stray);
  args.push_back("STRAY.CHR");
  args.push_back("MISSING.CHR");
  args.push_back("--png");
  args.push_back((d / "sheet.png").string());
  const Ran shown = Korvan(d, d, args);
  EXPECT_EQ(shown.status, 1);
  for (const Bad& b : bad) {
    EXPECT_NE(shown.errors.find(std::string("korvan show: ") + b.name + ": "), std::string::npos)
        << b.name << "\n"
        << shown.errors;
    EXPECT_NE(shown.errors.find(b.problem), std::string::npos) << b.name << "\n" << shown.errors;
  }
  EXPECT_NE(shown.errors.find("MISSING.CHR: cannot be read"), std::string::npos) << shown.errors;
  // Only regular files are read: a pipe nobody writes to, a device that never ends and a folder
  // are refused at once.
  ASSERT_EQ(::mkfifo((d / "PIPE.CHR").c_str(), 0644), 0);
  e2e::fs::create_directory(d / "DIR.CHR");
  const std::pair<std::string, std::string> others[] = {
      {"PIPE.CHR", "is a pipe, not a file"},
      {"/dev/zero", "is not a regular file"},
      {"DIR.CHR", "is a folder, not a file"},
  };
  for (const auto& [name, why] : others) {
    const Ran refused = Korvan(d, d, {"show", name});
    EXPECT_EQ(refused.status, 1) << name;
    EXPECT_EQ(refused.errors, "korvan show: " + name + ": cannot be read (" + why + ")\n");
  }
  EXPECT_NE(shown.errors.find("STRAY.CHR: 1 pixels are not game colours (bytes below 207), shown "
                              "in magenta"),
            std::string::npos)
      << shown.errors;
  // The good files are shown all the same, the stray byte in the marked colour.
  const Picture sheet = ReadPng(d / "sheet.png");
  EXPECT_TRUE(SheetShows(sheet, 0, face));
  const int strayLeft = 8 + 71 * 3 + 8;  // the second portrait on the sheet
  EXPECT_EQ(sheet.At(strayLeft + 12 * 3 + 1, 8 + 3 * 3 + 1), (std::array<int, 3>{255, 0, 255}));
}

TEST(ShowCommand, PilotsOfTheSameNameAreToldApartByTheirFolders) {
  testsupport::TempDir dir;
  for (const char* folder : {"squadron", "backup"}) {
    e2e::fs::create_directory(dir.Path() / folder);
    testsupport::WriteFile(dir.Path() / folder / "ACE.CHR", e2e::PilotFile());
  }
  testsupport::WriteFile(dir.Path() / "BOB.CHR", e2e::PilotFile());
  const Ran shown =
      Korvan(dir.Path(), dir.Path(), {"show", "squadron/ACE.CHR", "backup/ACE.CHR", "BOB.CHR"});
  EXPECT_EQ(shown.status, 0) << shown.errors;
  for (const char* caption : {"squadron/ACE.CHR", "backup/ACE.CHR", "BOB.CHR"}) {
    EXPECT_NE(shown.out.find(caption), std::string::npos) << caption;
  }
}

// A picture with one byte below 207 and one grey of 215..223 under the frame at (10, 10): the
// convert question comes for each, as long as the answer is no.
e2e::Image QuestionPicture() {
  e2e::Image image;
  image.width = 100;
  image.height = 80;
  image.background = 210;
  for (int i = 0; i < 256; ++i) image.palette[i] = {(i * 5) & 255, (i * 11) & 255, (i * 17) & 255};
  image.palette[0] = {0, 0, 0};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) image.pixels.push_back(x < 50 ? 210 : 0);
  }
  image.pixels[30 * image.width + 30] = 5;
  image.pixels[40 * image.width + 40] = 216;
  return image;
}

TEST(PutCommand, GivesTheSamePilotAsTheJobScriptedByHand) {
  struct Case {
    const char* how;
    e2e::Image picture;
    std::vector<std::string> options;
    std::string script;              // the hand-made script from the file dialog on
    bool gif89a = false;             // the file says GIF89a
    const char* name = "PILOT.GIF";  // the picture's file name for put
  };
  const std::string pick = "dclick 9 15\n";
  const Case cases[] = {
      {"at a place", e2e::GamePicture(0), {"--at", "5,7"}, pick + FrameKeys(5, 7)},
      // 120 x 90 at the top-left corner of the screen: the frame centred on it.
      {"centred by default", e2e::GamePicture(1), {}, pick + FrameKeys(24, 18)},
      {"clamped as the program clamps",
       e2e::GamePicture(2),
       {"--at", "400,-3"},
       pick + FrameKeys(249, 0)},
      {"converted, black opaque",
       QuestionPicture(),
       {"--at", "10,10", "--black", "opaque"},
       pick + FrameKeys(10, 10) +
           "await Do you wish to convert?\ntype y\nkey Enter\n"
           "await Treat black as transparent or opaque\ntype o\nkey Enter\n"},
      {"not converted: the question each time",
       QuestionPicture(),
       {"--at", "10,10", "--convert", "no"},
       pick + FrameKeys(10, 10) +
           "await Do you wish to convert?\ntype n\nkey Enter\n"
           "await Do you wish to convert?\ntype n\nkey Enter\n"},
      {"the GIF89a question",
       e2e::GamePicture(4),
       {"--at", "2,3"},
       pick + "await Proceed anyway(Y/N)?\ntype Y\nkey Enter\n" + FrameKeys(2, 3),
       true},
      // A dot-file, which the file dialog does not list (DOS takes it for a hidden file).
      {"a hidden GIF",
       e2e::GamePicture(0),
       {"--at", "5,7"},
       pick + FrameKeys(5, 7),
       false,
       ".pilot.gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Game byHand, put;
    std::string gif = e2e::Gif87a(c.picture);
    if (c.gif89a) gif.replace(0, 6, "GIF89a");
    testsupport::WriteFile(byHand.C() / "PILOT.GIF", gif);
    testsupport::WriteFile(put.C() / c.name, gif);
    for (const Game* g : {&byHand, &put})
      testsupport::WriteFile(g->C() / "ACE.CHR", e2e::PilotFile());
    const auto out = byHand.Run(std::string(e2e::kToDialog) + c.script + std::string(kName));
    ASSERT_EQ(out.status, 0) << out.errors;
    std::vector<std::string> args = {"put", (put.C() / c.name).string(),
                                     (put.C() / "ACE.CHR").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Ran ran = Korvan(put.Root(), put.Root(), args);
    EXPECT_EQ(ran.status, 0) << ran.errors;
    EXPECT_EQ(ran.out, "Done.\n");
    auto want = e2e::Tree(byHand.C());
    const auto got = e2e::Tree(put.C());
    want[c.name] = want.extract("PILOT.GIF").mapped();
    ASSERT_EQ(want.size(), got.size());
    for (const auto& [name, bytes] : want) {
      ASSERT_TRUE(got.contains(name)) << name;
      EXPECT_TRUE(e2e::SameBytes(got.at(name), bytes)) << name;
    }
  }
}

// Two runs on a pristine pilot: the history keeps the pristine pilot (as the pilot's and as the
// backup's original) and the first run's result, each stored once; runs told not to keep
// anything add nothing.
TEST(PutCommand, EveryEarlierVersionOfThePilotIsKept) {
  Game game;
  const testsupport::ScopedEnv dataHome("XDG_DATA_HOME", game.DataHome().string());
  const std::string pristine = e2e::PilotFile();
  testsupport::WriteFile(game.C() / "ACE.CHR", pristine);
  testsupport::WriteFile(game.C() / "ONE.GIF", e2e::Gif87a(e2e::GamePicture(0)));
  testsupport::WriteFile(game.C() / "TWO.GIF", e2e::Gif87a(e2e::GamePicture(1)));
  auto put = [&](const char* picture, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"put", (game.C() / picture).string(),
                                     (game.C() / "ACE.CHR").string()};
    args.insert(args.end(), more.begin(), more.end());
    const Ran ran = Korvan(game.Root(), game.Root(), args);
    EXPECT_EQ(ran.status, 0) << ran.errors;
    EXPECT_EQ(ran.errors, "");
  };
  put("ONE.GIF");
  const std::string first = testsupport::ReadFile(game.C() / "ACE.CHR");
  put("TWO.GIF");
  ASSERT_NE(first, pristine);

  const path history = game.DataHome() / "korvan" / "history";
  std::vector<path> folders;
  for (const auto& e : e2e::fs::directory_iterator(history)) folders.push_back(e.path());
  ASSERT_EQ(folders.size(), 1u);
  const std::string index = testsupport::ReadFile(folders[0] / "versions");
  const auto versions = host::history::ParseIndex(index);
  ASSERT_TRUE(versions) << index;
  std::vector<std::tuple<std::string, bool, std::string>> kept;
  for (const auto& v : *versions) {
    kept.emplace_back(v.name, v.original, testsupport::ReadFile(folders[0] / "objects" / v.digest));
  }
  EXPECT_TRUE(kept == (std::vector<std::tuple<std::string, bool, std::string>>{
                          {"ACE.CHR", true, pristine},
                          {"ACE.BAK", true, pristine},
                          {"ACE.CHR", false, first},
                      }));
  const auto objects = e2e::fs::directory_iterator(folders[0] / "objects");
  EXPECT_EQ(std::distance(begin(objects), end(objects)), 2);
  EXPECT_EQ(testsupport::ReadFile(folders[0] / "folder"),
            e2e::fs::canonical(game.C()).string() + "\n");

  // Told not to keep anything, by option or by the environment.
  put("ONE.GIF", {"--no-history"});
  {
    const testsupport::ScopedEnv off("KORVAN_NO_HISTORY", "1");
    put("TWO.GIF");
  }
  EXPECT_EQ(testsupport::ReadFile(folders[0] / "versions"), index);
}

TEST(PutCommand, TypesThePilotsOwnDosNameAndRefusesWhatCannotWork) {
  Game game;
  testsupport::WriteFile(game.C() / "face.gif", e2e::Gif87a(e2e::GamePicture(3)));
  testsupport::WriteFile(game.C() / "My Pilot.chr", e2e::PilotFile());
  testsupport::WriteFile(game.C() / "OTHER.CHR", e2e::PilotFile(1));
  testsupport::WriteFile(game.C() / "NOTES.TXT", "notes");
  e2e::fs::create_directory(game.C() / "DIR.CHR");
  testsupport::WriteFile(game.C() / "BAD.GIF", "no picture in here");
  testsupport::WriteFile(game.C() / "face.svg",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>\n");
  testsupport::WriteFile(game.C() / "face.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  const path& c = game.C();
  // A host name with no DOS name of its own: the program is given its alias, and changes that
  // very file. A GIF is taken whatever its name ends in.
  testsupport::WriteFile(c / "face.picture", e2e::Gif87a(e2e::GamePicture(3)));
  Ran ran;
  for (const char* picture : {"face.gif", "face.picture"}) {
    testsupport::WriteFile(c / "My Pilot.chr", e2e::PilotFile());
    ran = Korvan(game.Root(), game.Root(),
                 {"put", (c / picture).string(), (c / "My Pilot.chr").string(), "--at", "1,1"});
    EXPECT_EQ(ran.status, 0) << picture << "\n" << ran.errors;
    EXPECT_EQ(ran.out, "Done.\n") << picture;
    EXPECT_EQ(testsupport::ReadFile(c / "My Pilot.chr").substr(1560, 100),
              e2e::Encode(e2e::Under(e2e::GamePicture(3), 1, 1)).substr(0, 100))
        << picture;
  }

  testsupport::WriteFile(c / "SHORT.CHR", e2e::PilotFile().substr(0, 1560));
  const std::string pilot = testsupport::ReadFile(c / "My Pilot.chr");
  const auto before = e2e::Tree(c);
  struct Refusal {
    std::vector<std::string> args;
    int status;
    const char* says;  // on standard error, or standard output for the program's own message
  };
  const Refusal refusals[] = {
      {{"put", (c / "none.gif").string(), (c / "OTHER.CHR").string()}, 2, "does not exist"},
      {{"put", (c / "face.gif").string(), (c / "NONE.CHR").string()}, 2, "does not exist"},
      {{"put", (c / "face.gif").string(), (c / "DIR.CHR").string()},
       2,
       "DIR.CHR is a folder, not a file"},
      {{"put", (c / "face.gif").string(), (c / "NOTES.TXT").string()},
       2,
       "is not a pilot's character file"},
      {{"put", (c / "face.gif").string()}, 2, "name the picture and the pilot file"},
      {{"put", (c / "face.gif").string(), (c / "OTHER.CHR").string(), "--at", "3"},
       2,
       "--at wants X,Y"},
      {{"put", (c / "face.gif").string(), (c / "OTHER.CHR").string(), "--black", "grey"},
       2,
       "--black wants transparent or opaque"},
      // The program's own refusal of a file that is no picture, before it touches the pilot.
      {{"put", (c / "BAD.GIF").string(), (c / "My Pilot.chr").string()}, 1, "Bad file."},
      // Whatever its name, a file that is no picture reaches the program's decoder too.
      {{"put", (c / "NOTES.TXT").string(), (c / "My Pilot.chr").string()}, 1, "Bad file."},
      // A pilot of another tournament, or too short to say, is refused before the program makes
      // its backup and temporary file, whatever the picture.
      {{"put", (c / "face.gif").string(), (c / "OTHER.CHR").string()},
       2,
       "OTHER.CHR: Pilot must be in North American tournament to change picture (the byte at "
       "1560 is 1, not 2); nothing was changed"},
      {{"put", (c / "BAD.GIF").string(), (c / "OTHER.CHR").string()},
       2,
       "Pilot must be in North American tournament"},
      {{"put", (c / "face.gif").string(), (c / "SHORT.CHR").string()},
       2,
       "SHORT.CHR: Pilot must be in North American tournament to change picture (the file is "
       "too short to say: 1560 bytes); nothing was changed"},
  };
  // An error the program does not trap (here TEMP.KVT cannot be made: a folder has its name)
  // ends the program after a key: put gives the key and names the error.
  testsupport::TempDir blocked;
  e2e::fs::create_directory(blocked.Path() / "TEMP.KVT");
  testsupport::WriteFile(blocked.Path() / "ACE.CHR", e2e::PilotFile());
  ran = Korvan(game.Root(), game.Root(),
               {"put", (c / "face.gif").string(), (blocked.Path() / "ACE.CHR").string()});
  EXPECT_EQ(ran.status, 1) << ran.errors;
  EXPECT_EQ(ran.out, "Permission denied\n") << ran.errors;
  EXPECT_EQ(testsupport::ReadFile(blocked.Path() / "ACE.CHR"), e2e::PilotFile());
  // A message longer than a row is printed whole (here the backup cannot be made: a folder has
  // its name).
  e2e::fs::remove(blocked.Path() / "TEMP.KVT");
  e2e::fs::create_directory(blocked.Path() / "ACE.BAK");
  ran = Korvan(game.Root(), game.Root(),
               {"put", (c / "face.gif").string(), (blocked.Path() / "ACE.CHR").string()});
  EXPECT_EQ(ran.status, 1) << ran.errors;
  EXPECT_EQ(ran.out,
            "Backup failed: ACE.BAK is not a copy of ACE.CHR. The character file was not "
            "changed.\n")
      << ran.errors;
  EXPECT_EQ(testsupport::ReadFile(blocked.Path() / "ACE.CHR"), e2e::PilotFile());

  for (const Refusal& r : refusals) {
    ran = Korvan(game.Root(), game.Root(), r.args);
    EXPECT_EQ(ran.status, r.status) << r.says << "\n" << ran.errors;
    EXPECT_NE((r.status == 1 ? ran.out : ran.errors).find(r.says), std::string::npos)
        << ran.out << ran.errors;
    EXPECT_EQ(testsupport::ReadFile(c / "OTHER.CHR"), e2e::PilotFile(1));
    EXPECT_EQ(testsupport::ReadFile(c / "My Pilot.chr"), pilot);
  }
  // A picture of a kind the program does not read: its own "Bad file.", and the reason.
  for (const auto& [file, kind] : {std::pair{"face.svg", "SVG"}, std::pair{"face.pdf", "PDF"}}) {
    ran = Korvan(game.Root(), game.Root(),
                 {"put", (c / file).string(), (c / "My Pilot.chr").string()});
    EXPECT_EQ(ran.status, 1) << file;
    EXPECT_EQ(ran.out, "Bad file.\n") << file;
    EXPECT_EQ(ran.errors, "korvan put: " + (c / file).string() + ": not a picture KORVAN reads (" +
                              kind + ")\n");
  }
  // No refusal leaves anything behind: no backup, no temporary file.
  EXPECT_EQ(e2e::Tree(c), before);
}

// A file whose name starts with a dash is named after --, which ends the options for both
// commands.
TEST(Commands, AfterADoubleDashEveryArgumentIsAFile) {
  Game game;
  const path& c = game.C();
  testsupport::WriteFile(c / "--face.gif", e2e::Gif87a(e2e::GamePicture(3)));
  testsupport::WriteFile(c / "-ACE.CHR", e2e::PilotFile());
  Ran ran = Korvan(c, game.Root(), {"put", "--at", "1,1", "--", "--face.gif", "-ACE.CHR"});
  EXPECT_EQ(ran.status, 0) << ran.errors;
  EXPECT_EQ(ran.out, "Done.\n");
  e2e::Portrait face = e2e::Under(e2e::GamePicture(3), 1, 1);
  EXPECT_EQ(testsupport::ReadFile(c / "-ACE.CHR").substr(1560, 100),
            e2e::Encode(face).substr(0, 100));
  ran = Korvan(c, game.Root(), {"show", "--png", "sheet.png", "--", "-ACE.CHR", "--png"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.errors, "korvan show: --png: cannot be read\n");
  EXPECT_TRUE(SheetShows(ReadPng(c / "sheet.png"), 0, face));
}

}  // namespace

// put's usage comes from the table the manual page and the completions are written from, and
// put takes every option that table names: none it documents is unknown to it.
TEST(PutCommand, TakesEveryOptionItsUsageNames) {
  Game game;
  const Ran help = Korvan(game.Root(), game.Root(), {"put", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, host::CommandUsageText("put"));
  const auto put = std::ranges::find(host::Commands(), "put", &host::CommandHelp::name);
  ASSERT_NE(put, host::Commands().end());
  ASSERT_FALSE(put->options.empty());
  for (const host::OptionHelp& option : put->options) {
    const std::string name(option.name);
    SCOPED_TRACE(name);
    EXPECT_NE(help.out.find("  " + name + " "), std::string::npos) << help.out;
    // With no files named, a known option ends on its missing value or on the missing files.
    const Ran ran = Korvan(game.Root(), game.Root(), {"put", name});
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.errors.find("unknown option"), std::string::npos) << ran.errors;
  }
}
