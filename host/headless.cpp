// The headless host: parses the input script, delivers it when the program looks for input,
// keeps virtual time, and runs the program with a screen dump at the end.
#include "host/headless.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host/cp437.h"
#include "host/dump.h"
#include "host/keys.h"

namespace host {
namespace {

constexpr int kRows = 25, kColumns = 80;

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) {
    words.push_back(w);
  }
  return words;
}

bool ParseInt(const std::string& text, int low, int high, int& out) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) {
    return false;
  }
  out = v;
  return true;
}

bool ParseButton(const std::string& text, int& button) {
  if (text == "left") {
    button = 0;
  } else if (text == "right") {
    button = 1;
  } else {
    return false;
  }
  return true;
}

// Parses one non-blank, non-comment line; returns the reason when it is bad.
std::string ParseLine(const std::string& line, ScriptLine& out) {
  using C = ScriptLine::Command;
  const std::vector<std::string> w = Words(line);
  const std::string& command = w[0];
  // The text of type and await is the rest of the line after one blank.
  const size_t start = line.find_first_not_of(" \t");
  const std::string rest =
      line.size() > start + command.size() + 1 ? line.substr(start + command.size() + 1) : "";
  auto cell = [&](size_t first) -> std::string {
    if (!ParseInt(w[first], 1, kRows, out.row)) {
      return "row '" + w[first] + "' is not 1.." + std::to_string(kRows);
    }
    if (!ParseInt(w[first + 1], 1, kColumns, out.column)) {
      return "column '" + w[first + 1] + "' is not 1.." + std::to_string(kColumns);
    }
    return "";
  };

  if (command == "key") {
    if (w.size() < 2 || w.size() > 3) return "key wants NAME [COUNT]";
    const auto key = KeyFromName(w[1]);
    if (!key) return "unknown key name '" + w[1] + "'";
    int count = 1;
    if (w.size() == 3 && !ParseInt(w[2], 1, 10000, count)) {
      return "count '" + w[2] + "' is not 1..10000";
    }
    out.command = C::Key;
    out.keys.assign(static_cast<size_t>(count), *key);
    return "";
  }
  if (command == "type") {
    if (rest.empty()) return "type wants the text to type";
    out.command = C::Type;
    for (char c : rest) {
      if (c < 32 || c > 126) return "type takes printable ASCII characters only";
      out.keys.push_back(KeyFromChar(c));
    }
    return "";
  }
  if (command == "await") {
    if (rest.empty()) return "await wants a text, or graphics";
    out.command = rest == "graphics" ? C::AwaitGraphics : C::AwaitText;
    out.text = rest;
    return "";
  }
  if (command == "mouse" || command == "dclick") {
    if (w.size() != 3) return command + " wants ROW COL";
    out.command = command == "mouse" ? C::Mouse : C::DoubleClick;
    return cell(1);
  }
  if (command == "click") {
    if (w.size() != 3 && w.size() != 4) return "click wants ROW COL [left|right]";
    if (w.size() == 4 && !ParseButton(w[3], out.button)) return "button must be left or right";
    out.command = C::Click;
    return cell(1);
  }
  if (command == "press") {
    if (w.size() != 4) return "press wants ROW COL left|right";
    if (!ParseButton(w[3], out.button)) return "button must be left or right";
    out.command = C::Press;
    return cell(1);
  }
  if (command == "release") {
    if (w.size() != 2 || !ParseButton(w[1], out.button)) return "release wants left or right";
    out.command = C::Release;
    return "";
  }
  if (command == "diskette") {
    out.command = C::Diskette;
    out.text = rest;  // empty: the diskette is taken out
    return "";
  }
  if (command == "wait") {
    if (w.size() != 2 || !ParseInt(w[1], 0, 1000000, out.ticks)) {
      return "wait wants a number of ticks";
    }
    out.command = C::Wait;
    return "";
  }
  return "unknown command '" + command + "'";
}

}  // namespace

std::optional<std::vector<ScriptLine>> ParseScript(const std::string& text, std::string& error) {
  std::vector<ScriptLine> script;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') {
      continue;
    }
    ScriptLine parsed;
    parsed.line = number;
    if (const std::string reason = ParseLine(line, parsed); !reason.empty()) {
      error = "line " + std::to_string(number) + ": " + reason;
      return std::nullopt;
    }
    script.push_back(std::move(parsed));
  }
  return script;
}

bool TextOnScreen(pc::Pc& machine, const std::string& text) {
  if (machine.Vid().GraphicsMode()) {
    return false;
  }
  // Printable ASCII is the same in CP437, so most awaits compare the cells as they are.
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c < 127; });
  const pc::Memory& memory = machine.Mem();
  const uint32_t page = pc::Memory::Linear(pc::kTextSegment, machine.Vid().PageOffset());
  std::string shown;
  for (int row = 0; row < kRows; ++row) {
    shown.clear();
    for (int column = 0; column < kColumns; ++column) {
      const uint8_t code = memory.Read8(page + static_cast<uint32_t>(row * kColumns + column) * 2);
      if (!ascii) {
        shown += Cp437ToUtf8(code);
      } else {
        shown += code == 0 ? ' ' : static_cast<char>(code);  // NUL shows as a blank
      }
    }
    if (shown.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

HeadlessHost::HeadlessHost(std::vector<ScriptLine> script) {
  using C = ScriptLine::Command;
  using K = Action::Kind;
  for (const ScriptLine& s : script) {
    const int x = (s.column - 1) * 8, y = (s.row - 1) * 8;
    auto add = [&](K kind) -> Action& {
      Action& a = actions_.emplace_back();
      a.kind = kind;
      a.line = s.line;
      a.x = x;
      a.y = y;
      a.button = s.button;
      return a;
    };
    switch (s.command) {
      case C::Key:
      case C::Type:
        for (const pc::Keystroke& k : s.keys) add(K::Key).key = k;
        break;
      case C::AwaitText:
        add(K::AwaitText).text = s.text;
        break;
      case C::AwaitGraphics:
        add(K::AwaitGraphics);
        break;
      case C::Mouse:
        add(K::Move);
        break;
      case C::Click:
        add(K::Click);
        break;
      case C::DoubleClick: {
        Action& a = add(K::Click);
        a.button = 0;
        a.clicks = 2;
        break;
      }
      case C::Press:
        add(K::Press);
        break;
      case C::Release:
        add(K::Release);
        break;
      case C::Wait:
        add(K::Wait).ticks = s.ticks;
        break;
      case C::Diskette:
        add(K::Diskette).text = s.text;
        break;
    }
  }
}

bool HeadlessHost::IsInput(const Action& a) {
  using K = Action::Kind;
  return a.kind == K::Key || a.kind == K::Move || a.kind == K::Press || a.kind == K::Release ||
         a.kind == K::Click;
}

bool HeadlessHost::Deliver(pc::Pc& machine, const Action& a) {
  using K = Action::Kind;
  switch (a.kind) {
    case K::Key:
      // A key the program has not read yet keeps the next one in the script.
      if (!machine.Keys().Empty()) return false;
      machine.Keys().Push(a.key);
      return true;
    case K::Move:
      machine.Mouse().MoveTo(a.x, a.y);
      return true;
    case K::Press:
      machine.Mouse().MoveTo(a.x, a.y);
      machine.Mouse().Press(a.button);
      return true;
    case K::Release:
      machine.Mouse().Release(a.button);
      return true;
    case K::Click:
      // The whole click (or double click) happens between two looks of the program, as a
      // quick user's does: the driver then reports the presses with the button up again.
      machine.Mouse().MoveTo(a.x, a.y);
      for (int i = 0; i < a.clicks; ++i) {
        machine.Mouse().Press(a.button);
        machine.Mouse().Release(a.button);
      }
      return true;
    case K::AwaitText:
      return TextOnScreen(machine, a.text);
    case K::AwaitGraphics:
      return machine.Vid().GraphicsMode();
    case K::Wait:
      return now_ - waitingSince_ >= a.ticks * kTick;
    case K::Diskette:
      if (a.text.empty()) {
        machine.Disk().EjectDiskette();
      } else {
        machine.Disk().InsertDiskette(a.text);
      }
      return true;
  }
  return false;
}

void HeadlessHost::Poll(pc::Pc& machine, pc::PollKind kind) {
  if (kind == pc::PollKind::Timer || kind == pc::PollKind::MouseButtons) {
    now_ += kTimerStep;
    return;
  }
  while (next_ < actions_.size()) {
    const Action& a = actions_[next_];
    // The kit empties the keyboard queue at several places in a row (a new current window, then
    // a text field's editor) and each emptying ends at its first empty read. An input is handed
    // over only after a few empty polls in a row, when the program is really waiting, so that
    // no emptying throws a scripted key away.
    if (IsInput(a) && ++starvedPolls_ < kSettlePolls) {
      now_ += kTimerStep;
      return;
    }
    if (!waiting_) {
      waiting_ = true;
      waitingSince_ = now_;
    }
    if (!Deliver(machine, a)) {
      if (now_ - waitingSince_ >= kPatience) {
        std::cerr << "korvan: script line " << a.line << ": "
                  << (a.kind == Action::Kind::AwaitText       ? "\"" + a.text + "\" did not show"
                      : a.kind == Action::Kind::AwaitGraphics ? "the graphics mode did not come"
                                                              : "the key was not read")
                  << " within " << kPatience << " seconds\n";
        throw Stop{3};
      }
      now_ += kIdleStep;
      return;
    }
    waiting_ = false;
    lastLine_ = a.line;
    ++next_;
    const bool input = a.kind != Action::Kind::AwaitText && a.kind != Action::Kind::AwaitGraphics &&
                       a.kind != Action::Kind::Wait;
    if (input) {
      starvedPolls_ = 0;
      // One input per poll; the program looks again before it gets the next.
      now_ += kTimerStep;
      waitingSince_ = now_;
      return;
    }
  }
  if (!waiting_) {
    waiting_ = true;
    waitingSince_ = now_;
  }
  if (now_ - waitingSince_ >= kPatience) {
    std::cerr << "korvan: the script is used up";
    if (lastLine_ > 0) std::cerr << " (last input on line " << lastLine_ << ")";
    std::cerr << " and the program still waits for input\n";
    throw Stop{3};
  }
  now_ += kIdleStep;
}

void HeadlessHost::Tone(int frequencyHz, double seconds) {
  tones_.push_back({now_, frequencyHz, seconds});
}

int RunHeadless(const HostOptions& options) {
  std::string text;
  if (!options.keysFile.empty()) {
    std::ifstream in(options.keysFile, std::ios::binary);
    if (!in) {
      std::cerr << "korvan: cannot read the script " << options.keysFile << "\n";
      return 2;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  std::string error;
  auto script = ParseScript(text, error);
  if (!script) {
    std::cerr << "korvan: " << options.keysFile << ": " << error << "\n";
    return 2;
  }
  HeadlessHost host(std::move(*script));
  pc::Pc machine(host, options.machine);
  int status = 1;
  try {
    status = RunProgram(machine, options.program);
  } catch (const std::exception& e) {
    std::cerr << "korvan: " << e.what() << "\n";
    status = 1;
  }
  if (status != 2 && !options.dumpFile.empty()) {
    if (!WriteDump(machine, options.dumpFile, error)) {
      std::cerr << "korvan: " << error << "\n";
      if (status == 0) status = 1;
    }
  }
  return status;
}

}  // namespace host
