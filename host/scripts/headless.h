// The headless host: input from a script, virtual time, and the record of tones.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/host.h"
#include "pc/pc.h"

namespace host {

// One step of an input script. A script line gives one step, or several of one kind:
//   key NAME [COUNT]        Key, COUNT times (NAME as host::KeyFromName takes it)
//   type TEXT               Key, one for each character of the rest of the line
//   await TEXT              AwaitText: no further input until TEXT shows on a row of the screen
//   await graphics          AwaitGraphics: no further input until the graphics mode is on
//                           (the word in any case, as the commands' words; TEXT is exact)
//   mouse ROW COL           Move: the mouse moves to that text cell (1-based)
//   click ROW COL [BUTTON]  Click: move, press and release between two looks of the program
//   dclick ROW COL          Click with two left presses
//   press ROW COL BUTTON    Press: move and press (BUTTON left or right)
//   release BUTTON          Release
//   wait TICKS              Wait: no further input for TICKS timer ticks
//   diskette [DIR]          Diskette: puts the host folder DIR into the floppy drive as its
//                           diskette, or takes the diskette out (a hand at the drive)
// Blank lines (nothing but white space) and lines starting with # are ignored.
struct Step {
  enum class Kind { Key, Move, Press, Release, Click, AwaitText, AwaitGraphics, Wait, Diskette };
  Kind kind = Kind::Key;
  int line = 0;             // in the script file, from 1
  pc::Keystroke key{};      // Key
  int row = 1, column = 1;  // Move, Press, Click
  int button = 0;           // 0 left, 1 right
  int clicks = 1;           // Click: presses and releases delivered together
  std::string text;         // AwaitText; Diskette: the folder (absolute), empty to take it out
  int ticks = 0;            // Wait

  // The mouse position of the text cell, in the driver's 640 x 200 units.
  int X() const { return (column - 1) * 8; }
  int Y() const { return (row - 1) * 8; }
};

// The one rule for what counts as input: something the program takes from the keyboard or the
// mouse. Only inputs wait for the program to look for input; the other steps are carried out
// (or waited for) as soon as they are reached.
bool IsInput(Step::Kind kind);

// Hands one input step to the machine as a replay does, whoever holds it (a script, or the
// recorder, so that a record's replay takes it at the same point); false when a key must wait
// for the program to read the one it has.
bool HandOverInput(pc::Pc& machine, const Step& step);

// The largest script file a headless run reads.
inline constexpr size_t kMaxScriptBytes = size_t{1} << 20;

// Reads a whole script, any bytes at all. A diskette folder is checked here (relative to the
// current folder) so that a run never starts on a script it cannot finish. On bad lines returns
// nothing and fills `error` with every one of them, "line N: reason" a line.
std::optional<std::vector<Step>> ParseScript(std::string_view text, std::string& error);

// Reads a script file of at most kMaxScriptBytes (never more, whatever the file is).
bool ReadScriptFile(const std::string& path, std::string& text, std::string& error);

// The text of an await line that makes it an AwaitGraphics step: the word graphics, in any
// case. (So a screen showing only that word cannot be awaited as text.)
bool NamesGraphics(std::string_view awaited);

// The script line of an input step (Key as "key NAME" or "type C"), as ParseScript reads it.
std::string ScriptLineOf(const Step& step);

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

  explicit HeadlessHost(std::vector<Step> script) : steps_(std::move(script)) {}

  // Asked for more steps whenever the script is used up and the program looks for input with
  // its keyboard queue empty: a host that answers what the screen shows. Nothing means
  // nothing to do yet.
  using Responder = std::function<std::vector<Step>(pc::Pc&)>;
  void SetResponder(Responder responder) { responder_ = std::move(responder); }

  double Seconds() override { return now_; }
  // Delivers the next scripted input on a keyboard or mouse poll; throws Stop{3} when the
  // script is used up (or an await is not met) and the program has waited kPatience.
  void Poll(pc::Pc& machine, pc::PollKind kind) override;
  void Tone(int frequencyHz, double seconds) override;

  const std::vector<ToneRecord>& Tones() const { return tones_; }
  // Whether every scripted step has been carried out.
  bool ScriptDone() const { return next_ >= steps_.size(); }

 private:
  // Carries out the step; false when it has to wait (nothing was delivered).
  bool Deliver(pc::Pc& machine, const Step& step);

  std::vector<Step> steps_;
  Responder responder_;
  size_t next_ = 0;
  double now_ = 0;
  double waitingSince_ = 0;  // when the current await or wait, or the used-up script, began
  bool waiting_ = false;
  int lastLine_ = 0;
  int starvedPolls_ = 0;
  // The step whose text was looked for last and the screen's redraw generation then: until the
  // screen changes, the text is not there either.
  size_t lookedStep_ = SIZE_MAX;
  uint64_t lookedGeneration_ = 0;
  std::vector<ToneRecord> tones_;
};

// True when `text` (UTF-8) shows on one row of the text screen.
bool TextOnScreen(pc::Pc& machine, const std::string& text);

// Runs options.program on options.machine with `script`; writes the dump (when options.dumpFile
// is not empty) however the run ends. Returns the exit status.
int RunScript(std::vector<Step> script, const HostOptions& options);

}  // namespace host
