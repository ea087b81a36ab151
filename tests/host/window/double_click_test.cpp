// Double clicks in the window's file dialog (tests/support/double_clicks.h), the user's hand
// pushing SDL's events on time from a thread of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/driver.h"
#include "host/core/host.h"
#include "host/window/window_host.h"
#include "tests/host/window/window_support.h"
#include "tests/support/double_clicks.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The 0-based row and column where `name` first shows.
std::pair<int, int> Find(const std::string& screen, const std::string& name) {
  std::istringstream rows(screen);
  std::string row;
  for (int r = 0; std::getline(rows, row); ++r) {
    const size_t at = row.find(name);
    if (at == std::string::npos) continue;
    int column = 0;
    for (size_t i = 0; i < at; ++i) {
      if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++column;
    }
    return {r, column};
  }
  return {-1, -1};
}

TEST(WindowDoubleClick, OnEachKindOfLineEitherSideOfTheKitsWait) {
  for (const testsupport::DoubleClick& c : testsupport::DoubleClicks()) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const fs::path drive = dir.Path() / "c", home = dir.Path() / "home";
    fs::create_directories(drive / "PICS");
    fs::create_directory(home);
    fs::copy_file(fs::path(KORVAN_FIXTURES) / "gif" / "c8-120x90.gif", drive / "FACE.GIF");
    host::window::WindowSettings settings;
    settings.scale = 1;  // 640 x 480: a text cell is 8 x 19.2 window pixels
    settings.holdPicture = false;
    host::window::WindowHost window(settings);
    pc::Options options;
    options.dos = pc::DefaultDosConfig(drive.string(), home.string());
    pc::Pc machine(window, options);

    enum class Stage { Title, Dialog, Clicked, Ended } stage = Stage::Title;
    std::optional<Clock::time_point> shownAt;
    bool acted = false;
    Clock::time_point first;
    std::thread hand;
    const Clock::time_point start = Clock::now();
    window.SetHook([&](pc::Pc& m, pc::PollKind) {
      if (stage != Stage::Ended && Clock::now() - start > std::chrono::seconds(20)) {
        ADD_FAILURE() << "the dialog never came";
        stage = Stage::Ended;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
      const std::string screen = m.Vid().GraphicsMode() ? "" : testsupport::ScreenText(m);
      auto shows = [&](const char* text) { return screen.find(text) != std::string::npos; };
      if (stage == Stage::Title && shows("Press any key")) {
        stage = Stage::Dialog;
        SDL_Event space = windowtest::KeyDown(SDLK_SPACE), text = windowtest::Text(" ");
        SDL_PushEvent(&space);
        SDL_PushEvent(&text);
      } else if (stage == Stage::Dialog && shows("FACE.GIF") &&
                 (shownAt ? Clock::now() - *shownAt > std::chrono::milliseconds(300)
                          : (shownAt = Clock::now(), false))) {
        // The dialog settled into waiting for input.
        const auto [row, column] = Find(screen, c.line);
        ASSERT_GE(row, 0) << screen;
        const int x = column * 8 + 4, y = static_cast<int>((row * 8 + 4) * 2.4);
        stage = Stage::Clicked;
        first = Clock::now();
        // The user's hand, on time whatever the program does meanwhile.
        hand = std::thread([x, y, at = first, second = c.second] {
          for (const auto& [down, when] : std::vector<std::pair<bool, double>>{
                   {true, 0}, {false, 0.05}, {true, second}, {false, second + 0.05}}) {
            std::this_thread::sleep_until(at + std::chrono::duration<double>(when));
            SDL_Event e = windowtest::MouseButton(down, SDL_BUTTON_LEFT, x, y);
            SDL_PushEvent(&e);
          }
        });
      } else if (stage == Stage::Clicked) {
        acted = m.Vid().GraphicsMode() || shows("C:\\PICS ") || shows(" D:\\");
        const double since = std::chrono::duration<double>(Clock::now() - first).count();
        if (acted || since > c.second + 1.5) {
          stage = Stage::Ended;
          SDL_Event quit{};
          quit.type = SDL_QUIT;
          SDL_PushEvent(&quit);
        }
      }
    });
    host::RunProgram(machine, app::Run);
    if (hand.joinable()) hand.join();
    EXPECT_EQ(stage, Stage::Ended);
    EXPECT_EQ(acted, c.doubled);
  }
}

}  // namespace
