// The window host under SDL's offscreen driver: events into the machine, frames out of it,
// closing, screenshots, the wait after the end, and a run of the program to its title screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/driver.h"
#include "host/core/host.h"
#include "host/core/keyhelp.h"
#include "host/pacing/pacer.h"
#include "host/window/layout.h"
#include "host/window/window_host.h"
#include "tests/host/window/window_support.h"
#include "tests/support/support.h"

namespace {

using host::window::BlinkPhase;
using host::window::Frame;
using host::window::RenderScreen;
constexpr auto kVga = host::window::TextFont::Vga9x16;
using host::window::WindowHost;
using windowtest::KeyDown;
using windowtest::MouseButton;
using windowtest::Text;

host::window::WindowSettings Settings() {
  host::window::WindowSettings s;
  s.scale = 1;
  return s;
}

void Push(SDL_Event e) {
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

SDL_Event Quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  return e;
}

SDL_Event MouseMotion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event WindowEvent(uint8_t what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

void SleepFor(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string Queue(pc::Pc& machine) {
  std::string out;
  while (auto k = machine.Keys().Pop()) {
    out += "{" + std::to_string(k->ch) + "," + std::to_string(k->scan) + "}";
  }
  return out;
}

// INT 33h function 3: the buttons held down, as the program sees them.
int StatusRequest(pc::Pc& machine) {
  pc::Regs r;
  r.ax = 3;
  machine.Interrupt(0x33, r);
  return r.bx;
}

class WindowHostTest : public testing::Test {
 protected:
  void Deliver(const std::vector<SDL_Event>& events) {
    for (const auto& e : events) Push(e);
    host.Poll(machine, pc::PollKind::Keyboard);
  }
  // The program looks at the mouse, as it does while it waits, until `done` holds: the host
  // hands the button changes over one at a time, each once the program has seen the last. The
  // deadline is a loaded machine's; how soon each change follows is the pacer's own test.
  void LookUntil(const std::function<bool()>& done) {
    const double end = host.Seconds() + 10;
    while (!done() && host.Seconds() < end) {
      StatusRequest(machine);
      host.Poll(machine, pc::PollKind::Mouse);
    }
  }
  WindowHost host{Settings()};
  pc::Pc machine{host, {}};
};

TEST_F(WindowHostTest, KeyAndTextEventsBecomeKeystrokes) {
  struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Enter", {KeyDown(SDLK_RETURN)}, "{13,28}"},
      {"a letter comes from its text", {KeyDown(SDLK_a), Text("a")}, "{97,30}"},
      {"Shift, then a capital",
       {KeyDown(SDLK_LSHIFT, KMOD_LSHIFT), KeyDown(SDLK_a, KMOD_LSHIFT), Text("A")},
       "{65,30}"},
      {"Alt+X once, its text dropped", {KeyDown(SDLK_x, KMOD_LALT), Text("x")}, "{0,45}"},
      {"Shift+Tab", {KeyDown(SDLK_TAB, KMOD_LSHIFT)}, "{0,15}"},
      {"Ctrl+PgUp", {KeyDown(SDLK_PAGEUP, KMOD_LCTRL)}, "{0,132}"},
      {"an accented letter", {Text("\xC3\xA9")}, "{130,0}"},
      {"Enter then q", {KeyDown(SDLK_RETURN), KeyDown(SDLK_q), Text("q")}, "{13,28}{113,16}"},
      {"Alt+Enter is the window's", {KeyDown(SDLK_RETURN, KMOD_LALT)}, ""},
      {"a held key repeats", {KeyDown(SDLK_DOWN), KeyDown(SDLK_DOWN)}, "{0,80}{0,80}"},
  };
  for (const auto& c : cases) {
    Deliver(c.events);
    EXPECT_EQ(Queue(machine), c.expected) << c.what;
  }
}

TEST_F(WindowHostTest, MouseEventsDriveTheMouseDriver) {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(host.Window(), &w, &h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  const auto& mouse = machine.Mouse().State();
  Deliver({MouseMotion(324, 239)});
  EXPECT_EQ(mouse.x, 324);
  EXPECT_EQ(mouse.y, 99);
  Deliver({MouseButton(true, SDL_BUTTON_LEFT, 8, 12)});
  EXPECT_EQ(mouse.buttons, 1);
  EXPECT_EQ(mouse.pressCount[0], 1);
  EXPECT_EQ(mouse.pressX[0], 8) << "the press happens where the button went down";
  EXPECT_EQ(mouse.pressY[0], 5);
  Deliver(
      {MouseButton(true, SDL_BUTTON_RIGHT, 8, 12), MouseButton(true, SDL_BUTTON_MIDDLE, 8, 12)});
  LookUntil([&] { return mouse.buttons == 7; });
  EXPECT_EQ(mouse.buttons, 7);
  Deliver(
      {MouseButton(false, SDL_BUTTON_LEFT, 8, 12), MouseButton(false, SDL_BUTTON_MIDDLE, 8, 12)});
  LookUntil([&] { return mouse.buttons == 2; });
  EXPECT_EQ(mouse.buttons, 2);
  Deliver({WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)});
  LookUntil([&] { return mouse.buttons == 0; });
  EXPECT_EQ(mouse.buttons, 0) << "a button let go outside the window does not stay down";
  EXPECT_EQ(mouse.pressCount[1], 1);
  Deliver({MouseButton(false, SDL_BUTTON_RIGHT, 8, 12)});
  EXPECT_EQ(mouse.pressCount[1], 1) << "nor is it let go twice";
}

TEST_F(WindowHostTest, AQuickClickIsSeenDownByAStatusRequestBeforeItsRelease) {
  StatusRequest(machine);
  // Press and release in one batch of events, between two looks of the program.
  Deliver(
      {MouseButton(true, SDL_BUTTON_LEFT, 80, 120), MouseButton(false, SDL_BUTTON_LEFT, 80, 120)});
  EXPECT_EQ(StatusRequest(machine), 1) << "the press is shown";
  EXPECT_EQ(StatusRequest(machine), 1) << "until the host has looked again";
  LookUntil([&] { return machine.Mouse().State().buttons == 0; });
  EXPECT_EQ(StatusRequest(machine), 0) << "then the release";
  EXPECT_EQ(machine.Mouse().State().pressCount[0], 1);

  // A second click while the first release still waits: both clicks are counted.
  Deliver(
      {MouseButton(true, SDL_BUTTON_LEFT, 80, 120), MouseButton(false, SDL_BUTTON_LEFT, 80, 120),
       MouseButton(true, SDL_BUTTON_LEFT, 80, 120), MouseButton(false, SDL_BUTTON_LEFT, 80, 120)});
  LookUntil([&] {
    return machine.Mouse().State().pressCount[0] == 3 && machine.Mouse().State().buttons == 0;
  });
  EXPECT_EQ(machine.Mouse().State().pressCount[0], 3);
  EXPECT_EQ(StatusRequest(machine), 0);

  // A program that never asks for the status gets the release a moment later. (The last
  // release seen and its spacing passed, the press goes in at once.)
  StatusRequest(machine);
  SleepFor(host::pacing::kButtonSpacing);
  Deliver(
      {MouseButton(true, SDL_BUTTON_LEFT, 80, 120), MouseButton(false, SDL_BUTTON_LEFT, 80, 120)});
  SleepFor(host::pacing::kPressSeenLimit + 0.05);
  host.Poll(machine, pc::PollKind::Keyboard);
  EXPECT_EQ(machine.Mouse().State().buttons, 0);
}

TEST(WindowHost, WithoutAMouseDriverTheMouseIsIgnored) {
  WindowHost host(Settings());
  pc::Options options;
  options.mouse = false;
  pc::Pc machine(host, options);
  const auto before = machine.Mouse().State();
  Push(MouseMotion(10, 10));
  Push(MouseButton(true, SDL_BUTTON_LEFT, 10, 10));
  host.Poll(machine, pc::PollKind::Mouse);
  EXPECT_EQ(machine.Mouse().State().x, before.x);
  EXPECT_EQ(machine.Mouse().State().buttons, 0);
  EXPECT_EQ(machine.Mouse().State().pressCount[0], 0);
}

TEST_F(WindowHostTest, ClosingTheWindowStopsTheRun) {
  Push(Quit());
  try {
    host.Poll(machine, pc::PollKind::Timer);
    ADD_FAILURE() << "Poll returned";
  } catch (const host::Stop& stop) {
    EXPECT_EQ(stop.status, 1);
  }
  EXPECT_TRUE(host.Closed());
}

// While a picture is made the program polls nothing: a close ends the run in the host's Busy
// turns, and keys wait for the program's next poll.
TEST_F(WindowHostTest, WhileAPictureIsMadeKeysWaitAndClosingStopsTheRun) {
  Push(KeyDown(SDLK_RETURN));
  host.Busy(machine);
  EXPECT_EQ(Queue(machine), "");
  host.Poll(machine, pc::PollKind::Keyboard);
  EXPECT_EQ(Queue(machine), "{13,28}");
  Push(Quit());
  try {
    host.Busy(machine);
    ADD_FAILURE() << "Busy returned";
  } catch (const host::Stop& stop) {
    EXPECT_EQ(stop.status, 1);
  }
}

TEST_F(WindowHostTest, AfterAClosePausesRunOutAndTheNextWaitStops) {
  Push(Quit());
  const double before = host.Seconds();
  host.Poll(machine, pc::PollKind::Pause);
  EXPECT_TRUE(host.Closed());
  EXPECT_GE(host.Seconds() - before, 3.0) << "the pause's time has passed at once";
  host.Poll(machine, pc::PollKind::Pause);  // a second pause runs out too
  EXPECT_THROW(host.Poll(machine, pc::PollKind::Keyboard), host::Stop);
}

// Sets mode 13h with one lit pixel and shows it.
void ShowAPicture(WindowHost& host, pc::Pc& machine) {
  pc::Regs r;
  r.ax = 0x0013;
  machine.Interrupt(0x10, r);
  machine.Poke(pc::kGraphicsSegment, 0, 15);
  host.Poll(machine, pc::PollKind::Keyboard);
}

double LeaveGraphicsTimed(pc::Pc& machine, std::chrono::steady_clock::time_point start =
                                               std::chrono::steady_clock::now()) {
  pc::Regs r;
  r.ax = 0x0003;
  machine.Interrupt(0x10, r);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(WindowHostTest, LeavingThePictureKeepsItOnViewUntilAKeyThatIsNotPassedOn) {
  ShowAPicture(host, machine);
  const Frame picture = host.Shown();
  ASSERT_EQ(picture.width, 320);
  // The hold is timed from before the typist starts, so its key comes 0.3 s in at the
  // earliest however late either thread runs.
  const auto start = std::chrono::steady_clock::now();
  std::thread typist([start] {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(300));
    SDL_Event key = KeyDown(SDLK_a), text = Text("a");
    SDL_PushEvent(&key);
    SDL_PushEvent(&text);
  });
  const double held = LeaveGraphicsTimed(machine, start);
  typist.join();
  EXPECT_GE(held, 0.3) << "the picture stayed until the key";
  EXPECT_LT(held, 1.5) << "the key ended the hold";
  EXPECT_TRUE(host.Shown() == picture) << "the picture was on view during the hold";
  EXPECT_EQ(machine.Vid().State().mode, 3);
  host.Poll(machine, pc::PollKind::Keyboard);
  EXPECT_EQ(Queue(machine), "") << "neither the key nor its text reached the program";
}

TEST(WindowHost, WithFastThereIsNoHold) {
  auto settings = Settings();
  settings.holdPicture = false;
  WindowHost fast(settings);
  pc::Pc machine(fast, {});
  ShowAPicture(fast, machine);
  EXPECT_LT(LeaveGraphicsTimed(machine), 0.2);
}

TEST_F(WindowHostTest, FramesArePresentedOnChangesOnlyAndAtMostSixtyASecond) {
  machine.Vid().SetCursorShape(6, 7, false);
  host.Poll(machine, pc::PollKind::Keyboard);
  ASSERT_GE(host.FramesPresented(), 1u);
  EXPECT_TRUE(host.Shown() == RenderScreen(machine, {}, kVga));

  const uint64_t settled = host.FramesPresented();
  for (int i = 0; i < 10; ++i) {
    SleepFor(0.005);
    host.Poll(machine, pc::PollKind::Keyboard);
  }
  EXPECT_EQ(host.FramesPresented(), settled) << "nothing changed, nothing drawn";

  double previous = host.LastPresentSeconds();
  for (int i = 0; i < 40; ++i) {
    machine.Vid().SetCell(0, i, static_cast<uint16_t>(('0' + i % 10) | 0x0700));
    const uint64_t count = host.FramesPresented();
    host.Poll(machine, pc::PollKind::Keyboard);
    if (host.FramesPresented() > count) {
      EXPECT_GE(host.LastPresentSeconds() - previous, 1.0 / 60 - 1e-9) << "frame " << i;
      previous = host.LastPresentSeconds();
    }
  }
  SleepFor(0.02);
  host.Poll(machine, pc::PollKind::Keyboard);
  EXPECT_TRUE(host.Shown() == RenderScreen(machine, {}, kVga)) << "the last change is on screen";
}

TEST_F(WindowHostTest, AResizedWindowShowsThePictureAtItsNewPlace) {
  machine.Vid().SetCursorShape(6, 7, false);
  // A white top-left cell and a white bottom-right one mark the picture's corners.
  machine.Vid().SetCell(0, 0, 219 | 0x0F00);
  machine.Vid().SetCell(24, 79, 219 | 0x0F00);
  host.Poll(machine, pc::PollKind::Keyboard);
  struct Case {
    int w, h;
  };
  for (const Case c : {Case{1920, 1080}, Case{700, 500}, Case{640, 480}}) {
    SDL_SetWindowSize(host.Window(), c.w, c.h);
    SleepFor(0.02);
    host.Poll(machine, pc::PollKind::Keyboard);
    const auto& out = host.Output();
    ASSERT_EQ(out.width, c.w);
    ASSERT_EQ(out.height, c.h);
    const host::window::Rect r = host::window::DisplayRect(c.w, c.h, host::Scaling::Sharp);
    auto at = [&](int x, int y) { return out.pixels[size_t(y) * out.width + x]; };
    EXPECT_EQ(at(r.x, r.y), 0xFFFFFFu) << c.w << " x " << c.h << ": top-left corner";
    EXPECT_EQ(at(r.x + r.w - 1, r.y + r.h - 1), 0xFFFFFFu) << c.w << " x " << c.h;
    if (r.x > 0) {
      EXPECT_EQ(at(r.x - 1, r.y), 0u) << c.w << " x " << c.h << ": the bar";
    }
    EXPECT_EQ(at(r.x + r.w / 2, r.y + r.h / 2), 0u);
  }
}

// The window's pixels as a frame, for golden pictures.
Frame OutputFrame(const host::window::Canvas& c) {
  Frame f{c.width, c.height, std::vector<uint8_t>(size_t(c.width) * c.height * 3)};
  for (size_t i = 0; i < c.pixels.size(); ++i) {
    f.rgb[i * 3] = static_cast<uint8_t>(c.pixels[i] >> 16);
    f.rgb[i * 3 + 1] = static_cast<uint8_t>(c.pixels[i] >> 8);
    f.rgb[i * 3 + 2] = static_cast<uint8_t>(c.pixels[i]);
  }
  return f;
}

TEST_F(WindowHostTest, SharpScalingFillsA1366x768ScreenAtFourToThree) {
  machine.Vid().SetCursorShape(6, 7, false);
  machine.Vid().State().blink = false;
  for (int code = 0; code < 256; ++code) {
    machine.Vid().SetCell(2 + code / 32, 4 + (code % 32) * 2,
                          static_cast<uint16_t>(code | (code ^ 0x1F) << 8));
  }
  const char* lines[] = {"\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB", "\xBA KORVAN\xBA",
                         "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC"};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; lines[r][i] != 0; ++i) {
      machine.Vid().SetCell(14 + r, 10 + i, static_cast<uint16_t>(uint8_t(lines[r][i]) | 0x1E00));
    }
  }
  SDL_SetWindowSize(host.Window(), 1366, 768);
  SleepFor(0.02);
  host.Poll(machine, pc::PollKind::Keyboard);
  ASSERT_EQ(host.Output().width, 1366);
  ASSERT_EQ(host.Output().height, 768);
  EXPECT_TRUE(windowtest::MatchesGolden(OutputFrame(host.Output()), "sharp-1366x768"));
}

TEST_F(WindowHostTest, F1ShowsTheKeysOverThePictureUntilAKeyThatIsNotPassedOn) {
  machine.Vid().SetCursorShape(6, 7, false);
  host.Poll(machine, pc::PollKind::Keyboard);
  const auto before = host.Output().pixels;
  SleepFor(0.02);
  Deliver({KeyDown(SDLK_F1)});
  ASSERT_TRUE(host.ShownOverlay().has_value());
  EXPECT_EQ(host.ShownOverlay()->kind, host::window::Overlay::Kind::Box);
  EXPECT_EQ(host.ShownOverlay()->lines, host::KeyHelpLines(host::kHelpWindow));
  EXPECT_NE(host.Output().pixels, before) << "the box is drawn over the picture";
  EXPECT_EQ(Queue(machine), "");
  SleepFor(0.02);
  Deliver({KeyDown(SDLK_LSHIFT, KMOD_LSHIFT)});
  EXPECT_TRUE(host.ShownOverlay().has_value()) << "Shift alone is no key";
  SleepFor(0.02);
  Deliver({KeyDown(SDLK_q), Text("q")});
  EXPECT_FALSE(host.ShownOverlay().has_value());
  EXPECT_EQ(Queue(machine), "") << "the key that closed the help went nowhere";
  EXPECT_EQ(host.Output().pixels, before) << "the picture is whole again";
  SleepFor(0.02);
  Deliver({KeyDown(SDLK_q), Text("q")});
  EXPECT_EQ(Queue(machine), "{113,16}") << "the next key is the program's again";

  // On the graphics screen the frame's keys come first.
  ASSERT_TRUE(machine.Vid().SetMode(0x13));
  host.Poll(machine, pc::PollKind::Keyboard);
  SleepFor(0.02);
  Deliver({KeyDown(SDLK_F1)});
  ASSERT_TRUE(host.ShownOverlay().has_value());
  EXPECT_EQ(host.ShownOverlay()->lines,
            host::KeyHelpLines(host::kHelpWindow, host::KeyHelpScreen::Picture));
}

TEST_F(WindowHostTest, AltEnterTogglesFullScreen) {
  auto full = [&] { return (SDL_GetWindowFlags(host.Window()) & SDL_WINDOW_FULLSCREEN) != 0; };
  ASSERT_FALSE(full());
  Deliver({KeyDown(SDLK_RETURN, KMOD_LALT)});
  EXPECT_TRUE(full());
  Deliver({KeyDown(SDLK_RETURN, KMOD_LALT)});
  EXPECT_FALSE(full());
  EXPECT_EQ(Queue(machine), "");
}

TEST_F(WindowHostTest, TheTextCursorBlinks) {
  machine.Vid().SetCursor(2, 2);
  machine.Vid().SetCursorShape(6, 7, true);
  const Frame lit = RenderScreen(machine, {true, true}, kVga),
              dark = RenderScreen(machine, {false, true}, kVga);
  bool sawLit = false, sawDark = false;
  for (int i = 0; i < 200 && !(sawLit && sawDark); ++i) {
    host.Poll(machine, pc::PollKind::Keyboard);
    sawLit |= host.Shown() == lit;
    sawDark |= host.Shown() == dark;
    SleepFor(0.005);
  }
  EXPECT_TRUE(sawLit);
  EXPECT_TRUE(sawDark);
}

TEST(WindowHost, F12SavesTheScreenInTheCaptureFolderUnseenByTheProgram) {
  testsupport::TempDir dir;
  auto settings = Settings();
  settings.captureDir = (dir.Path() / "shots").string();
  WindowHost host(settings);
  pc::Pc machine(host, {});
  machine.Vid().SetCell(0, 0, 'K' | 0x1F00);
  for (int i = 0; i < 2; ++i) {
    Push(KeyDown(SDLK_F12));
    host.Poll(machine, pc::PollKind::Keyboard);
  }
  EXPECT_EQ(Queue(machine), "");
  std::vector<std::filesystem::path> shots;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path() / "shots")) {
    shots.push_back(entry.path());
  }
  ASSERT_EQ(shots.size(), 2u) << "a second shot does not overwrite the first";
  ASSERT_TRUE(host.ShownOverlay().has_value()) << "a notice over the picture says so";
  EXPECT_EQ(host.ShownOverlay()->lines.at(0).rfind("screen saved as ", 0), 0u);
  for (const auto& shot : shots) {
    EXPECT_EQ(shot.extension(), ".png");
    const auto picture = windowtest::ReadPng(shot.string());
    ASSERT_TRUE(picture.has_value()) << shot;
    EXPECT_TRUE(*picture == RenderScreen(machine, {true, true}, kVga) ||
                *picture == RenderScreen(machine, {false, true}, kVga));
  }
}

TEST_F(WindowHostTest, AfterTheEndTheScreenStaysUntilAKey) {
  Push(KeyDown(SDLK_a));  // typed ahead while the program was finishing
  int passes = 0;
  host.SetHook([&](pc::Pc&, pc::PollKind) {
    ++passes;
    if (passes == 1) Push(KeyDown(SDLK_LSHIFT, KMOD_LSHIFT));
    if (passes == 3) Push(KeyDown(SDLK_SPACE));
  });
  host.ShowEnded(machine);
  EXPECT_GE(passes, 3) << "neither the key typed ahead nor Shift closed the window";
  EXPECT_FALSE(host.Closed());
  EXPECT_NE(std::string(SDL_GetWindowTitle(host.Window())).find("ended"), std::string::npos);
}

TEST_F(WindowHostTest, AfterTheEndClosingTheWindowEndsTheWait) {
  host.SetHook([&](pc::Pc&, pc::PollKind) { Push(Quit()); });
  host.ShowEnded(machine);
  EXPECT_TRUE(host.Closed());
}

// The samples SDL's disk driver has written to `path` so far (signed 16-bit, mono).
std::vector<int16_t> Played(const std::filesystem::path& path) {
  const std::string bytes = testsupport::ReadFile(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// What reaches the sound card is caught by SDL's driver that writes it to a file: the beep and
// nothing of the inaudible tones with a device, nothing at all with sound turned off, and no
// trouble when no device opens.
TEST(WindowHost, TonesPlayWithOrWithoutAnAudioDevice) {
  constexpr int kRate = 44100;  // the rate the speaker asks for
  testsupport::TempDir dir;
  const auto file = dir.Path() / "played.raw";
  const auto heard = [](int16_t sample) { return sample != 0; };
  testsupport::ScopedEnv env;
  env.Set("SDL_DISKAUDIOFILE", file.string());
  env.Set("SDL_DISKAUDIODELAY", "1");  // milliseconds between buffers, not their playing time
  struct Case {
    const char* driver;
    bool sound;
    bool opens;
  };
  const Case cases[] = {
      {.driver = "disk", .sound = true, .opens = true},
      {.driver = "disk", .sound = false, .opens = false},
      {.driver = "no-such-driver", .sound = true, .opens = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.driver) + (c.sound ? ", sound on" : ", sound off"));
    env.Set("SDL_AUDIODRIVER", c.driver);
    std::filesystem::remove(file);
    std::vector<int16_t> samples;
    {
      auto settings = Settings();
      settings.sound = c.sound;
      WindowHost host(settings);
      host.Tone(800, 0.25);
      host.Tone(0, 0.1);
      host.Tone(30000, 0.1);
      EXPECT_EQ(host.SoundOpen(), c.opens);
      if (!c.opens) {
        EXPECT_FALSE(std::filesystem::exists(file));
        continue;
      }
      // Until the three tones (0.45 s) and as long again after the beep's start are written.
      const auto start = std::chrono::steady_clock::now();
      for (;;) {
        samples = Played(file);
        const auto first = std::find_if(samples.begin(), samples.end(), heard);
        if (samples.end() - first >= kRate * 9 / 10) break;
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20))
            << (first == samples.end() ? "no beep" : "the beep unfinished") << " in "
            << samples.size() << " samples";
        SleepFor(0.01);
      }
    }
    const auto first = std::find_if(samples.begin(), samples.end(), heard);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), heard).base();
    // 0.25 s at 800 Hz: 200 periods, each half 27 or 28 samples (44100 / 1600 = 27.56), the
    // wave starting high; the inaudible tones after it are silence.
    ASSERT_EQ(last - first, kRate / 4);
    EXPECT_GT(*first, 0);
    int halves = 0;
    for (auto run = first; run != last; ++halves) {
      const auto end = std::find_if(run, last, [&](int16_t v) { return v != *run; });
      EXPECT_EQ(std::abs(*run), std::abs(*first));
      if (end != last) {
        EXPECT_TRUE(end - run == 27 || end - run == 28) << "half " << halves;
      }
      run = end;
    }
    EXPECT_EQ(halves, 400);
  }
}

TEST(WindowHost, TheSoundDeviceOpensAtTheFirstToneAndClosesAfterSilence) {
  auto settings = Settings();
  settings.soundLinger = 0.05;
  WindowHost host(settings);
  pc::Pc machine(host, {});
  host.Poll(machine, pc::PollKind::Keyboard);
  EXPECT_FALSE(host.SoundOpen()) << "nothing played yet";
  host.Tone(800, 0.05);
  EXPECT_TRUE(host.SoundOpen());
  SleepFor(0.06);
  host.Poll(machine, pc::PollKind::Keyboard);
  EXPECT_TRUE(host.SoundOpen()) << "still sounding, or just stopped";
  SleepFor(0.1);
  host.Poll(machine, pc::PollKind::Keyboard);
  EXPECT_FALSE(host.SoundOpen()) << "closed after the silence";
  host.Tone(440, 0.01);
  EXPECT_TRUE(host.SoundOpen()) << "and opened again for the next tone";
}

TEST(WindowHost, ProgramRunReachesTheTitleScreen) {
  testsupport::TempDir dir;
  WindowHost host(Settings());
  pc::Options options;
  options.dos = pc::DefaultDosConfig(dir.Path().string(), dir.Path().string());
  pc::Pc machine(host, options);
  bool sawTitle = false;
  host.SetHook([&](pc::Pc& m, pc::PollKind kind) {
    if (kind != pc::PollKind::Keyboard || sawTitle) return;
    sawTitle = true;
    EXPECT_TRUE(windowtest::MatchesGolden(RenderScreen(m, {true, true}, kVga), "title"));
    // The window shows the same screen, in one of the cursor's two halves.
    SleepFor(0.02);
    host.Poll(m, pc::PollKind::Timer);
    EXPECT_TRUE(host.Shown() == RenderScreen(m, {true, true}, kVga) ||
                host.Shown() == RenderScreen(m, {false, true}, kVga));
    Push(Quit());
  });
  EXPECT_EQ(host::RunProgram(machine, app::Run), 1);
  EXPECT_TRUE(sawTitle);
  EXPECT_TRUE(host.Closed());
}

TEST(WindowHost, ProgramRunReachesTheFileDialog) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "PICS");
  testsupport::WriteFile(dir.Path() / "FACE.GIF", "GIF87a");
  WindowHost host(Settings());
  pc::Options options;
  options.mouse = false;  // no mouse cursor in the middle of the picture
  options.dos = pc::DefaultDosConfig(dir.Path().string(), dir.Path().string());
  pc::Pc machine(host, options);
  enum class Stage { Title, Dialog, Done } stage = Stage::Title;
  host.SetHook([&](pc::Pc& m, pc::PollKind kind) {
    if (kind != pc::PollKind::Keyboard) return;
    const std::string screen = testsupport::ScreenText(m);
    if (stage == Stage::Title && screen.find("Press any key") != std::string::npos) {
      stage = Stage::Dialog;
      Push(KeyDown(SDLK_SPACE));
      Push(Text(" "));
    } else if (stage == Stage::Dialog && screen.find("Cancel") != std::string::npos) {
      stage = Stage::Done;
      EXPECT_TRUE(windowtest::MatchesGolden(RenderScreen(m, {true, true}, kVga), "dialog"));
      Push(Quit());
    }
  });
  EXPECT_EQ(host::RunProgram(machine, app::Run), 1);
  EXPECT_TRUE(stage == Stage::Done);
}

}  // namespace
