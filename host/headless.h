// The headless host: input from a script, virtual time, and the record of tones.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "pc/pc.h"

namespace host {

// One line of an input script.
//   key NAME [COUNT]        a named key (host::KeyFromName), COUNT times
//   type TEXT               the rest of the line, one key per character
//   await TEXT              no further input until TEXT shows on a row of the text screen
//   await graphics          no further input until the graphics mode is on
//   mouse ROW COL           the mouse moves to that text cell (1-based)
//   click ROW COL [BUTTON]  move, press, and at the next poll release (BUTTON left or right)
//   dclick ROW COL          two left clicks in quick succession
//   press ROW COL BUTTON    move and press
//   release BUTTON
//   wait TICKS              no further input for TICKS timer ticks
//   diskette [DIR]          puts the host folder DIR into the floppy drive as its diskette, or
//                           takes the diskette out (a test's hand at the drive)
// Blank lines and lines starting with # are ignored.
struct ScriptLine {
  enum class Command {
    Key,
    Type,
    AwaitText,
    AwaitGraphics,
    Mouse,
    Click,
    DoubleClick,
    Press,
    Release,
    Wait,
    Diskette
  };
  int line = 0;  // in the script file, from 1
  Command command = Command::Key;
  std::vector<pc::Keystroke> keys;  // Key (repeated COUNT times) and Type
  std::string text;                 // AwaitText
  int row = 1, column = 1;          // Mouse, Click, DoubleClick, Press
  int button = 0;                   // 0 left, 1 right
  int ticks = 0;                    // Wait
};

// Reads a whole script; on the first bad line returns nothing and says which and why.
std::optional<std::vector<ScriptLine>> ParseScript(const std::string& text, std::string& error);

struct ToneRecord {
  double at;  // virtual seconds
  int frequencyHz;
  double seconds;
};

// Virtual time moves only inside Poll: a little on a timer poll, more on an input poll that
// has nothing to deliver, so a tick delay costs a few dozen polls and a whole run is quick.
class HeadlessHost : public pc::Host {
 public:
  static constexpr double kTick = 1.0 / pc::kTicksPerSecond;
  static constexpr double kTimerStep = kTick / 16;
  static constexpr double kIdleStep = kTick / 4;
  // How long the program may wait for input that never comes.
  static constexpr double kPatience = 60.0;
  // Empty input polls in a row before the next input is handed over.
  static constexpr int kSettlePolls = 3;

  explicit HeadlessHost(std::vector<ScriptLine> script);

  double Seconds() override { return now_; }
  // Delivers the next scripted input on a keyboard or mouse poll; throws Stop{3} when the
  // script is used up (or an await is not met) and the program has waited kPatience.
  void Poll(pc::Pc& machine, pc::PollKind kind) override;
  void Tone(int frequencyHz, double seconds) override;

  const std::vector<ToneRecord>& Tones() const { return tones_; }
  // Whether every scripted input has been delivered.
  bool ScriptDone() const { return next_ >= actions_.size(); }

 private:
  struct Action {
    enum class Kind { Key, Move, Press, Release, Click, AwaitText, AwaitGraphics, Wait, Diskette };
    Kind kind = Kind::Key;
    int line = 0;
    pc::Keystroke key{};
    int x = 0, y = 0, button = 0;
    int clicks = 1;  // Click: presses and releases delivered together
    std::string text;
    double ticks = 0;
  };
  // Carries out the action; false when it has to wait (nothing was delivered).
  bool Deliver(pc::Pc& machine, const Action& action);
  static bool IsInput(const Action& action);

  std::vector<Action> actions_;
  size_t next_ = 0;
  double now_ = 0;
  double waitingSince_ = 0;  // when the current await or wait, or the used-up script, began
  bool waiting_ = false;
  int lastLine_ = 0;
  int starvedPolls_ = 0;
  std::vector<ToneRecord> tones_;
};

// True when `text` (UTF-8) shows on one row of the text screen.
bool TextOnScreen(pc::Pc& machine, const std::string& text);

}  // namespace host
