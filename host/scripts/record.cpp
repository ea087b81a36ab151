// Recording the user's input as a headless script, at the points the program takes it.
#include "host/scripts/record.h"

#include <algorithm>
#include <charconv>
#include <iostream>

#include "host/core/cp437.h"
#include "host/core/replace_file.h"
#include "pc/bios_data.h"

namespace host {
namespace {

// A front end's rest in one look for input at least this long (seconds) means the program
// was waiting there.
constexpr double kRested = 0.02;

// How many polls in a row may pass the front end by while input is held.
constexpr int kMaxPassedBy = 200;

// The most a key line's count may say.
constexpr int kMaxKeyCount = 10000;

Step At(Step::Kind kind, int row, int column, int button) {
  Step s;
  s.kind = kind;
  s.row = row;
  s.column = column;
  s.button = button;
  return s;
}

}  // namespace

InputRecorder::InputRecorder(pc::Host& frontEnd, std::string file)
    : frontEnd_(frontEnd), file_(std::move(file)) {}

InputRecorder::~InputRecorder() {
  std::string error;
  if (!Write(error)) std::cerr << "korvan: " << error << "\n";
}

bool InputRecorder::Write(std::string& error) {
  // A run that never started (no screen to run on) writes nothing over an older record.
  if (file_.empty() || written_ || !ran_) return true;
  written_ = true;
  std::string text =
      "# What the user did, recorded by korvan --record; replay with korvan --keys FILE.\n";
  for (const std::string& line : lines_) text += line + "\n";
  if (const std::string why = ReplaceFile(file_, text); !why.empty()) {
    error = "cannot write the record " + file_ + ": " + why;
    return false;
  }
  return true;
}

void InputRecorder::Record(const Step& step) {
  std::string line = ScriptLineOf(step);
  // Characters typed one after another make one type line.
  if (line.starts_with("type ") && !lines_.empty() && lines_.back().starts_with("type ")) {
    lines_.back() += line.substr(5);
    return;
  }
  // A key pressed again and again (an arrow held down) makes one key line with a count.
  if (line.starts_with("key ") && !lines_.empty()) {
    std::string& last = lines_.back();
    int count = 1;
    std::string_view before = last;
    if (const size_t blank = before.rfind(' '); blank > 3 && before != line) {
      const std::string_view tail = before.substr(blank + 1);
      const auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), count);
      if (ec == std::errc() && end == tail.data() + tail.size())
        before = before.substr(0, blank);
      else
        count = 1;
    }
    if (before == line && count < kMaxKeyCount) {
      last = line + " " + std::to_string(count + 1);
      return;
    }
  }
  lines_.push_back(std::move(line));
}

std::optional<Step> InputRecorder::Sight(pc::Pc& machine) {
  Step s;
  if (machine.Vid().GraphicsMode()) {
    s.kind = Step::Kind::AwaitGraphics;
    return s;
  }
  const pc::Memory& memory = machine.Mem();
  const int column = std::min<int>(memory.Read8(pc::bios::kCursorPosition), pc::kTextColumns);
  const int row = memory.Read8(pc::bios::kCursorPosition + 1);
  if (row >= pc::kTextRows) return std::nullopt;
  std::string text;
  for (int c = 0; c < column; ++c) {
    const uint8_t code = pc::Low(machine.Vid().Cell(row, c));
    text += code == 0 ? std::string(" ") : Cp437ToUtf8(code);
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (NamesGraphics(text)) return std::nullopt;
  s.kind = Step::Kind::AwaitText;
  s.text = text;
  return s;
}

void InputRecorder::Hold(pc::Pc& machine, const Step& step) {
  using K = Step::Kind;
  if (held_.empty()) {
    // The program has been looking for input with none to get: it waits for this one.
    // So has a program that found no input some time ago, or whose poll the front end spent
    // resting until this came (front ends rest long in a poll, so a waiting program may have
    // looked only once).
    const double now = Seconds();
    const bool rested = (lookStart_ >= 0 && now - lookStart_ >= kRested) ||
                        (idlePolls_ > 0 && now - firstIdleAt_ >= kRested);
    std::optional<Step> sync;
    if (idlePolls_ >= HeadlessHost::kSettlePolls || rested) sync = Sight(machine);
    held_.push_back({step, sync});
    return;
  }
  Step& last = held_.back().step;
  if (step.kind == K::Move && last.kind == K::Move) {
    last = step;  // only where the mouse ends up counts
    return;
  }
  if (step.kind == K::Release && last.kind == K::Press && last.button == step.button) {
    // A press and its release both still held: one click, handed over whole. A second one
    // right after a first left click makes it a double click.
    const Step press = last;
    if (held_.size() >= 2) {
      Step& before = held_[held_.size() - 2].step;
      if (step.button == 0 && before.kind == K::Click && before.button == 0 && before.clicks == 1 &&
          before.row == press.row && before.column == press.column) {
        before.clicks = 2;
        held_.pop_back();
        return;
      }
    }
    last = At(K::Click, press.row, press.column, press.button);
    return;
  }
  held_.push_back({step, std::nullopt});
}

void InputRecorder::Poll(pc::Pc& machine, pc::PollKind kind) {
  ran_ = true;
  const bool looks = kind == pc::PollKind::Keyboard || kind == pc::PollKind::Mouse;
  // The front end rests in a poll when no key is queued (a look for input, or the clock read
  // of the same waiting loop), until the user does something; it cannot see the input held
  // here, so each held input would wait a rest (up to a few timer ticks) and a burst of keys
  // would trail far behind. While input is held the program's polls are counted here alone;
  // the front end reads and draws again once it is handed over, or after a while when the
  // program is busy elsewhere. (A key still in the queue keeps the front end from resting.)
  const bool handingOver = !file_.empty() && !held_.empty() && machine.Keys().Empty();
  if (!handingOver || ++passedBy_ > kMaxPassedBy) {
    passedBy_ = 0;
    // With nothing held and nothing queued the front end may rest in this poll until the
    // user does something.
    lookStart_ = held_.empty() && machine.Keys().Empty() ? Seconds() : -1;
    frontEnd_.Poll(machine, kind);
    lookStart_ = -1;
  }
  if (file_.empty() || !looks) return;
  if (held_.empty()) {
    if (idlePolls_++ == 0) firstIdleAt_ = Seconds();
    return;
  }
  if (++starvedPolls_ < HeadlessHost::kSettlePolls) return;
  const Step s = held_.front().step;
  if (!HandOverInput(machine, s)) return;
  if (const auto& sync = held_.front().sync) Record(*sync);
  held_.pop_front();
  starvedPolls_ = 0;
  idlePolls_ = 0;
  Record(s);
}

void InputRecorder::Key(pc::Pc& machine, pc::Keystroke key) {
  if (file_.empty()) return direct_.Key(machine, key);
  Step s;
  s.kind = Step::Kind::Key;
  s.key = key;
  Hold(machine, s);
}

void InputRecorder::Move(pc::Pc& machine, int x, int y) {
  if (file_.empty()) return direct_.Move(machine, x, y);
  // The script names text cells: 8 x 8 units of the driver's 640 x 200 each.
  const int row = std::clamp(y / 8, 0, pc::kTextRows - 1) + 1;
  const int column = std::clamp(x / 8, 0, pc::kTextColumns - 1) + 1;
  if (row == row_ && column == column_) return;
  row_ = row;
  column_ = column;
  Hold(machine, At(Step::Kind::Move, row, column, 0));
}

void InputRecorder::Press(pc::Pc& machine, int button) {
  if (file_.empty()) return direct_.Press(machine, button);
  if (button < 0 || button > 1) return;  // scripts know the left and right buttons
  Hold(machine, At(Step::Kind::Press, row_, column_, button));
}

void InputRecorder::Release(pc::Pc& machine, int button) {
  if (file_.empty()) return direct_.Release(machine, button);
  if (button < 0 || button > 1) return;
  Hold(machine, At(Step::Kind::Release, row_, column_, button));
}

}  // namespace host
