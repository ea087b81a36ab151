// --record: what the user does in the window or the terminal, written as a headless script.
// The front end hands the user's input to the recorder as its input sink. While it records, the
// recorder holds the input and hands it over when the program looks for input, by the headless
// host's rules (after a few empty input polls in a row, a key only into an empty queue, a quick
// click whole), writing each input as the script line that delivers it at the same point. An input
// the program had been waiting for is preceded by an await of what the screen showed (the text
// before the cursor, or the graphics mode), so that a replay never hands it over early, while the
// program is busy. Replaying the record with --keys then takes the program along the same way and
// leaves the same files.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/pacing/sink.h"
#include "host/scripts/headless.h"
#include "pc/pc.h"

namespace host {

// Sits between the machine and the front end's host for a run, and takes the front end's input.
// With an empty file name it records nothing and every input goes straight to the machine.
class InputRecorder final : public pc::Host, public pacing::InputSink {
 public:
  InputRecorder(pc::Host& frontEnd, std::string file);
  // Writes the record.
  ~InputRecorder() override;
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;

  double Seconds() override { return frontEnd_.Seconds(); }
  void Poll(pc::Pc& machine, pc::PollKind kind) override;
  void Tone(int frequencyHz, double seconds) override { frontEnd_.Tone(frequencyHz, seconds); }
  void Busy(pc::Pc& machine) override { frontEnd_.Busy(machine); }
  void ModeChanging(pc::Pc& machine, uint8_t mode) override {
    frontEnd_.ModeChanging(machine, mode);
  }

  // The record so far, one script line each.
  const std::vector<std::string>& Lines() const { return lines_; }
  // Writes the record now (the destructor does it too); false with the reason.
  bool Write(std::string& error);

  void Key(pc::Pc& machine, pc::Keystroke key) override;
  void Move(pc::Pc& machine, int x, int y) override;
  void Press(pc::Pc& machine, int button) override;
  void Release(pc::Pc& machine, int button) override;
  bool HoldsInput() const override { return !file_.empty(); }

 private:
  void Hold(pc::Pc& machine, const Step& step);
  // An input the user gave, and what the screen showed if the program had been waiting for
  // it (the replay then waits for the same sight before handing it over).
  struct Held {
    Step step;
    std::optional<Step> sync;
  };
  void Record(const Step& step);
  static std::optional<Step> Sight(pc::Pc& machine);
  pc::Host& frontEnd_;
  std::string file_;
  std::deque<Held> held_;
  int idlePolls_ = 0;       // empty input polls with nothing held since the last input
  double firstIdleAt_ = 0;  // when the first of them came
  std::vector<std::string> lines_;
  int row_ = 1, column_ = 1;  // where the mouse is, as the user moved it
  int starvedPolls_ = 0;
  int passedBy_ = 0;       // polls in a row that did not reach the front end
  double lookStart_ = -1;  // when the look for input going on began, while the front end has it
  bool written_ = false;
  bool ran_ = false;  // the program has polled: a run took place
  pacing::DirectSink direct_;
};

}  // namespace host
