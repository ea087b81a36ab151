// Shared helpers for tests that run program code on an emulated PC.
//
//   testsupport::AttachedMachine m;           // a Pc on a VirtualHost, attached to platform/
//   m.host.Type("JONES\r");                   // keys handed to the program one per input poll
//   auto status = testsupport::EndStatus([] { app::Main(); });
//   EXPECT_TRUE(testsupport::ScreenMatches(m.pc, R"(
//   KORVAN
//   )"));
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/pc.h"

namespace testsupport {

// Actions waiting for their virtual time, for hosts that play a timed script.
class TimedScript {
 public:
  // Runs action at virtual time t (seconds), from the first poll at or after it.
  void At(double t, std::function<void(pc::Pc&)> action);
  // Runs, in time order, every action whose time is `now` or earlier.
  void RunDue(pc::Pc& machine, double now);

 private:
  std::multimap<double, std::function<void(pc::Pc&)>> actions_;
};

// One input the host hands to the program: a key, a mouse move (to a text cell, 1-based), a
// press or release (buttons 0 left, 1 right, 2 middle), or a look at the machine.
struct Input {
  enum class Kind { Key, Move, Press, Release, Call } kind = Kind::Key;
  pc::Keystroke key{};
  int button = 0;
  int row = 0, col = 0;
  std::function<void()> call;
};

// Thrown by the host when a test runs far longer in virtual time than it can mean to.
struct RanAway : std::runtime_error {
  RanAway() : std::runtime_error("the test ran away in virtual time") {}
};

// The one host of the tests: a virtual clock, an input queue, a timed script, a held key, and
// a record of polls, tones and mode changes.
//
// A moving clock (the default) moves on every poll: `timerStep` on a timer poll or a poll that
// hands out an input, `idleStep` on an input poll that finds nothing (the kit's tests give both
// one millisecond). A still clock stands where the test puts it (`now`), for device tests that
// set the time and the input themselves.
//
// Queued inputs (`pending`) are handed out one at a time, by one of two rules (`delivery`).
// When nothing is left to hand out and the program has waited `patience` virtual seconds for
// input, Poll throws host::Stop{3}; past the run-away limit it throws RanAway: a test never
// hangs on a missing key.
class VirtualHost : public pc::Host {
 public:
  enum class Clock { Moving, Still };
  enum class Delivery {
    // One input on a keyboard or mouse poll that finds the keyboard queue empty.
    WhenKeyboardEmpty,
    // One input on every second poll that is not a timer poll, counted afresh from Queue(), so
    // that the single poll a routine makes while it drains the keyboard on entry never
    // swallows one, and neither do the timer polls of a delay.
    EverySecondPoll,
  };
  static constexpr double kTick = 1.0 / pc::kTicksPerSecond;

  explicit VirtualHost(Clock clock = Clock::Moving) {
    if (clock == Clock::Still) timerStep = idleStep = 0;
  }

  double Seconds() override { return now; }
  void Poll(pc::Pc& machine, pc::PollKind kind) override;
  void Tone(int frequencyHz, double seconds) override;
  void ModeChanging(pc::Pc& machine, uint8_t mode) override;

  // Queues keys: each character of `text` ('\r' is Enter, '\b' Backspace, '\x1b' Esc).
  void Type(const std::string& text);
  void Key(pc::Keystroke key);
  // Extended key by scan code (72 Up, 80 Down, ...).
  void Extended(uint8_t scan) { Key({0, scan}); }
  // Queues inputs; the count of EverySecondPoll starts afresh, so the next input poll hands out
  // nothing and a routine started now can drain the keyboard first.
  void Queue(const std::vector<Input>& inputs);

  // Timed input, run from the first poll at or after time t.
  void At(double t, std::function<void(pc::Pc&)> action) { script.At(t, std::move(action)); }
  void KeyAt(double t, pc::Keystroke key);
  void MoveAt(double t, int row, int column);
  void PressAt(double t, int button);
  void ReleaseAt(double t, int button);
  // Until time `until`, every timer poll that finds room in the keyboard queue puts `key` into
  // it, like a key held down with auto-repeat; at most `count` times.
  void HoldKey(pc::Keystroke key, double until, int count = 1 << 30);
  int heldKeysDelivered = 0;

  // Moves the clock to t; the run-away limit moves with it.
  void SetTime(double t);
  // From now on, Poll throws RanAway once the clock is `seconds` further on.
  void RunAwayAfter(double seconds) { limit_ = now + seconds; }

  int PollCount(pc::PollKind kind) const { return polls[static_cast<int>(kind)]; }
  // The BIOS tick count now.
  uint32_t Ticks() const;
  // Tones of one frequency made so far.
  int TonesOf(int frequencyHz) const;
  // Seconds at the middle of timer tick `tick`, clear of rounding at the tick's edges.
  static double AtTick(double tick) { return (tick + 0.5) / pc::kTicksPerSecond; }

  double now = 0;
  double timerStep = kTick / 16;
  double idleStep = kTick / 4;
  double patience = 60;
  Delivery delivery = Delivery::WhenKeyboardEmpty;
  std::deque<Input> pending;
  // Run on every poll before anything else: the actions due, the held key, then `onPoll`
  // (which may push keys or move the mouse itself).
  TimedScript script;
  std::function<void(pc::Pc&, pc::PollKind)> onPoll;
  std::array<int, 5> polls{};
  struct ToneRecord {
    double at;
    int frequencyHz;
    double seconds;
  };
  std::vector<ToneRecord> tones;
  // The modes asked for through ModeChanging, each with the mode that was still on.
  std::vector<std::pair<int, int>> modeChanges;

 private:
  // Hands out the first pending input when the delivery rule allows it.
  bool HandOver(pc::Pc& machine, pc::PollKind kind);

  double idleSince_ = 0;
  double limit_ = std::numeric_limits<double>::infinity();
  int pollsSinceInput_ = 0;
  pc::Keystroke held_{};
  double heldUntil_ = -1;
  int heldLeft_ = 0;
};

// A Pc on a VirtualHost, attached to the platform services while the object lives. The drives
// are left as pc::Options has them; tests of files bring their own configuration.
class AttachedMachine {
 public:
  explicit AttachedMachine(pc::Options options = {});
  ~AttachedMachine();
  AttachedMachine(const AttachedMachine&) = delete;
  AttachedMachine& operator=(const AttachedMachine&) = delete;

  VirtualHost host;
  pc::Pc pc;
};

// Gives the kit the table sizes the kit tests use and starts it on the attached machine.
void StartKit(int maxWindows = 10, int maxTextWins = 4, int maxButtons = 40,
              int maxTextLines = 200);
// Attaches `machine`, puts it in text mode on a cleared light-grey-on-black screen and starts
// the kit with the default table sizes.
void StartKitOnClearScreen(pc::Pc& machine);

// Runs `body`; the status it ended with (platform::ProgramEnd or host::Stop), or nothing when
// it returned.
std::optional<int> EndStatus(const std::function<void()>& body);

// The text screen in the dump format: 25 lines of UTF-8, each ending in "\n".
std::string ScreenText(pc::Pc& machine);
// The attribute block of the dump: 25 lines of 80 two-digit upper-case hex bytes.
std::string ScreenAttributes(pc::Pc& machine);
// Row `row` (1-based) of the text screen as UTF-8 without its trailing blanks.
std::string ScreenRow(pc::Pc& machine, int row);

// Rows top..bottom, columns left..right (1-based) as UTF-8 text, one line per row, from the
// character code `code(row, column)` gives for each cell.
std::string CellText(int top, int left, int bottom, int right,
                     const std::function<uint8_t(int row, int column)>& code);

// The length in bytes of the UTF-8 sequence `lead` starts (1 for a byte that starts none).
size_t Utf8Length(unsigned char lead);

// Compares the top rows of the text screen with `expected`: one line per row from row 1,
// trailing blanks ignored on both sides, a first empty line (after R"( ) skipped. Rows below
// the expected ones must be blank. On failure shows both screens and the differing rows.
testing::AssertionResult ScreenMatches(pc::Pc& machine, std::string_view expected);

// A fresh directory under the system temporary folder, named from `prefix`, removed with
// everything in it.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "korvan-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Variables of this process's environment (which the programs it starts inherit) set, or
// unset by nullopt, while this lives, and put back as they were before the first Set after.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const char* name, const std::optional<std::string>& value) { Set(name, value); }
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void Set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::map<std::string, std::optional<std::string>> before_;
};

// How a run of the korvan binary ended.
struct RunResult {
  int status = -1;     // exit status, -1 when it did not exit normally
  std::string errors;  // what it wrote to standard error
};
// The korvan binary (KORVAN_BINARY) and `args`, as the argument list of a run.
std::vector<std::string> KorvanCommand(std::vector<std::string> args);
// The argument vector of `args` for posix_spawn or exec: pointers into them, ended by null.
std::vector<char*> ArgvOf(std::vector<std::string>& args);
// Runs the korvan binary (KORVAN_BINARY) in `dir` with `args`, without a shell.
RunResult RunKorvan(const std::filesystem::path& dir, std::vector<std::string> args);
// A headless run in `dir`: writes `script` to dir/run.keys and runs
// korvan --headless --keys run.keys --dump-screen screen.txt --mount D=home (dir/home is
// created, so the run does not depend on $HOME), then `more`. C: is `dir` itself.
RunResult RunHeadless(const std::filesystem::path& dir, const std::string& script,
                      std::vector<std::string> more = {});

// Makes the pictures of tools/make-crafted-pictures.py (grid.heic, scans.jpg, interlaced16.png)
// in `folder`, with Debian's python3; false when the script failed.
bool MakeCraftedPictures(const std::filesystem::path& folder);

// Writes `contents` to a file (creating folders on the way).
void WriteFile(const std::filesystem::path& path, std::string_view contents);
std::string ReadFile(const std::filesystem::path& path);
// The names in a folder, sorted.
std::set<std::string> Names(const std::filesystem::path& folder);

// A full disk for this process and the programs it starts, while this lives: writes past
// `bytes` into any file fail (EFBIG) instead of raising SIGXFSZ.
class FullDisk {
 public:
  explicit FullDisk(long long bytes);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  unsigned long long softLimit_ = 0;
  void (*signalWas_)(int) = nullptr;
};

// A PNG file's pixels, `channels` bytes each (3: RGB, 4: RGBA), rows top to bottom; width and
// height 0 and no bytes when it cannot be read.
struct PngPixels {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
};
PngPixels ReadPngPixels(const std::filesystem::path& file, int channels);

}  // namespace testsupport
