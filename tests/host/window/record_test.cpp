// Whole jobs in the window: done with SDL events (keys, a double click, the questions
// answered), recorded with --record and replayed by the headless host to the same files; and
// ended by closing the window during the final pause.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/driver.h"
#include "host/scripts/headless.h"
#include "host/scripts/record.h"
#include "host/window/window_host.h"
#include "tests/host/window/window_support.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using windowtest::KeyDown;
using windowtest::Text;

void Push(SDL_Event e) {
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void Type(const std::string& text) {
  for (const char c : text) {
    Push(KeyDown(static_cast<SDL_Keycode>(std::tolower(static_cast<unsigned char>(c)))));
    Push(Text(std::string(1, c).c_str()));
  }
  Push(KeyDown(SDLK_RETURN));
}

// A game folder: the picture and a pilot whose old picture is empty.
void Fill(const fs::path& c) {
  fs::copy_file(fs::path(KORVAN_FIXTURES) / "gif" / "c8-120x90.gif", c / "FACE.GIF");
  std::string pilot(1560, 'g');
  auto word = [&](int w) {
    pilot += static_cast<char>(w & 255);
    pilot += static_cast<char>(w >> 8);
  };
  for (int y = 0; y < 54; ++y) {
    word(4 * y + 2);
    word(4 * 71);
    word(1);
  }
  word(7);
  word(0);
  testsupport::WriteFile(c / "ACE.CHR", pilot + "the rest of the pilot");
}

TEST(Record, AJobDoneInTheWindowReplaysHeadlessToTheSameFiles) {
  testsupport::TempDir dir;
  const fs::path c = dir.Path() / "c", again = dir.Path() / "again", home = dir.Path() / "home";
  for (const fs::path& p : {c, again, home}) fs::create_directory(p);
  Fill(c);
  Fill(again);
  const std::string record = (dir.Path() / "job.keys").string();

  enum class Stage { Title, Dialog, Frame, Convert, Black, Name, Done } stage = Stage::Title;
  {
    host::window::WindowSettings settings;
    settings.scale = 1;  // 640 x 480: a text cell is 8 x 19.2 window pixels
    settings.holdPicture = false;
    host::window::WindowHost window(settings);
    host::InputRecorder recorder(window, record);
    window.SetSink(recorder);
    pc::Options options;
    options.dos = pc::DefaultDosConfig(c.string(), home.string());
    pc::Pc machine(recorder, options);
    window.SetHook([&](pc::Pc& m, pc::PollKind kind) {
      if (kind != pc::PollKind::Keyboard && kind != pc::PollKind::Mouse) return;
      const std::string screen = m.Vid().GraphicsMode() ? "" : testsupport::ScreenText(m);
      auto shows = [&](const char* text) { return screen.find(text) != std::string::npos; };
      if (stage == Stage::Title && shows("Press any key")) {
        stage = Stage::Dialog;
        Push(KeyDown(SDLK_SPACE));
        Push(Text(" "));
      } else if (stage == Stage::Dialog && shows("FACE.GIF")) {
        // A quick double click on the first name of the files list (row 9, column 15).
        stage = Stage::Frame;
        const int x = 14 * 8 + 4, y = static_cast<int>((8 * 8 + 4) * 2.4);
        for (const bool down : {true, false, true, false})
          Push(windowtest::MouseButton(down, SDL_BUTTON_LEFT, x, y));
      } else if (stage == Stage::Frame && m.Vid().GraphicsMode()) {
        stage = Stage::Convert;
        for (const SDL_Keycode k : {SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT, SDLK_DOWN, SDLK_RETURN}) {
          Push(KeyDown(k));
        }
      } else if (stage == Stage::Convert && shows("Do you wish to convert?")) {
        stage = Stage::Black;
        Type("y");
      } else if (stage == Stage::Black && shows("Treat black as transparent or opaque")) {
        stage = Stage::Name;
        Type("o");
      } else if (stage == Stage::Name && shows("Enter name of character")) {
        stage = Stage::Done;
        Type("ACE");
      }
    });
    EXPECT_EQ(host::RunProgram(machine, app::Run), 0);
    EXPECT_EQ(stage, Stage::Done);
    const std::vector<std::string>& lines = recorder.Lines();
    for (const char* line :
         {"key Space", "dclick 9 15", "key Right", "key Down", "type y", "type o", "type ACE"}) {
      // A key pressed again and again is one line with a count.
      const std::string said = line;
      EXPECT_NE(std::find_if(
                    lines.begin(), lines.end(),
                    [&](const std::string& l) { return l == said || l.starts_with(said + " "); }),
                lines.end())
          << line;
    }
  }

  // The record replayed by the headless host in a copy of the folder as it was.
  std::string text, error;
  ASSERT_TRUE(host::ReadScriptFile(record, text, error)) << error;
  if (const char* keep = std::getenv("KORVAN_KEEP_RECORD")) testsupport::WriteFile(keep, text);
  auto script = host::ParseScript(text, error);
  ASSERT_TRUE(script) << error << "\n" << text;
  host::HostOptions options;
  options.machine.dos = pc::DefaultDosConfig(again.string(), home.string());
  options.program = app::Run;
  EXPECT_EQ(host::RunScript(std::move(*script), options), 0) << text;
  for (const char* name : {"ACE.CHR", "ACE.BAK", "FACE.GIF"}) {
    EXPECT_TRUE(testsupport::ReadFile(again / name) == testsupport::ReadFile(c / name)) << name;
  }
  EXPECT_FALSE(testsupport::ReadFile(c / "ACE.CHR") == testsupport::ReadFile(c / "ACE.BAK"));
  EXPECT_EQ(std::distance(fs::directory_iterator(again), fs::directory_iterator()),
            std::distance(fs::directory_iterator(c), fs::directory_iterator()));
}

// Closing the window (or Ctrl+C, which SDL turns into the same quit event) during the pause
// after "Done." lets the program finish: status 0, the pilot written, no TEMP.KVT left.
TEST(WindowRun, ClosingDuringTheFinalPauseEndsLikeANormalEnd) {
  testsupport::TempDir dir;
  const fs::path c = dir.Path() / "c", home = dir.Path() / "home";
  for (const fs::path& p : {c, home}) fs::create_directory(p);
  Fill(c);
  const std::string before = testsupport::ReadFile(c / "ACE.CHR");
  enum class Stage {
    Title,
    Dialog,
    Frame,
    Convert,
    Black,
    Name,
    Done,
    Closed
  } stage = Stage::Title;
  int dialogKeys = 0;
  host::window::WindowSettings settings;
  settings.scale = 1;
  settings.holdPicture = false;
  host::window::WindowHost window(settings);
  pc::Options options;
  options.mouse = false;
  options.dos = pc::DefaultDosConfig(c.string(), home.string());
  pc::Pc machine(window, options);
  window.SetHook([&](pc::Pc& m, pc::PollKind kind) {
    const std::string screen = m.Vid().GraphicsMode() ? "" : testsupport::ScreenText(m);
    auto shows = [&](const char* text) { return screen.find(text) != std::string::npos; };
    if (stage == Stage::Done && kind == pc::PollKind::Pause && shows("Done.")) {
      stage = Stage::Closed;
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      Push(quit);
      return;
    }
    if (kind != pc::PollKind::Keyboard) return;
    if (stage == Stage::Title && shows("Press any key")) {
      stage = Stage::Dialog;
      Push(KeyDown(SDLK_SPACE));
      Push(Text(" "));
    } else if (stage == Stage::Dialog && shows("FACE.GIF")) {
      // Ctrl+PgUp three times: the files list; Enter takes its line. One key a wait: the kit
      // empties the keyboard queue when a window becomes current.
      if (++dialogKeys <= 3) {
        Push(KeyDown(SDLK_PAGEUP, KMOD_LCTRL));
      } else {
        stage = Stage::Frame;
        Push(KeyDown(SDLK_RETURN));
      }
    } else if (stage == Stage::Frame && m.Vid().GraphicsMode()) {
      stage = Stage::Convert;
      Push(KeyDown(SDLK_RETURN));
    } else if (stage == Stage::Convert && shows("Do you wish to convert?")) {
      stage = Stage::Black;
      Type("y");
    } else if (stage == Stage::Black && shows("Treat black as transparent or opaque")) {
      stage = Stage::Name;
      Type("t");
    } else if (stage == Stage::Name && shows("Enter name of character")) {
      stage = Stage::Done;
      Type("ACE");
    }
  });
  EXPECT_EQ(host::RunProgram(machine, app::Run), 0);
  EXPECT_EQ(stage, Stage::Closed);
  EXPECT_TRUE(window.Closed());
  EXPECT_FALSE(fs::exists(c / "TEMP.KVT")) << "the program's last steps ran";
  EXPECT_TRUE(fs::exists(c / "ACE.BAK"));
  EXPECT_FALSE(testsupport::ReadFile(c / "ACE.CHR") == before) << "the pilot was written";
}

}  // namespace
