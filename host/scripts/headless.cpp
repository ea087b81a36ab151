// The headless host: parses the input script, delivers it when the program looks for input,
// and keeps virtual time. (The run with its screen dump is in run_script.cpp.)
#include "host/scripts/headless.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "host/core/cp437.h"
#include "host/core/keys.h"

namespace host {
namespace {

constexpr int kRows = pc::kTextRows, kColumns = pc::kTextColumns;

// White space between words: any of these bytes (a line of nothing else is blank).
constexpr std::string_view kBlanks = " \t\f\v\r";

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = text.find_first_not_of(kBlanks);
  while (at != std::string_view::npos) {
    const size_t end = std::min(text.find_first_of(kBlanks, at), text.size());
    words.push_back(text.substr(at, end - at));
    at = text.find_first_not_of(kBlanks, end);
  }
  return words;
}

// Shows a word of the script in a message: bytes that are not printable ASCII as \xHH.
std::string Shown(std::string_view word) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : word.substr(0, 40)) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u < 127) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  if (word.size() > 40) out += "...";
  return out;
}

bool ParseInt(std::string_view text, int low, int high, int& out) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) {
    return false;
  }
  out = v;
  return true;
}

bool Same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool ParseButton(std::string_view text, int& button) {
  if (Same(text, "left")) {
    button = 0;
  } else if (Same(text, "right")) {
    button = 1;
  } else {
    return false;
  }
  return true;
}

// One line of the script as its command's parser sees it.
struct Line {
  std::string command;
  std::vector<std::string_view> words;  // the command first
  std::string_view rest;                // the text after the command and one blank
  Step step;                            // filled in by the parser
  std::vector<Step>& out;

  std::string Add(Step::Kind kind) {
    step.kind = kind;
    out.push_back(step);
    return "";
  }
  // The row and column in words[first] and words[first + 1].
  std::string Cell(size_t first) {
    if (!ParseInt(words[first], 1, kRows, step.row)) {
      return "row '" + Shown(words[first]) + "' is not 1.." + std::to_string(kRows);
    }
    if (!ParseInt(words[first + 1], 1, kColumns, step.column)) {
      return "column '" + Shown(words[first + 1]) + "' is not 1.." + std::to_string(kColumns);
    }
    return "";
  }
};

// Each parser adds the line's steps, or returns the reason the line is bad.
std::string ParseKey(Line& l) {
  const auto& w = l.words;
  if (w.size() < 2 || w.size() > 3) return "key wants NAME [COUNT]";
  const auto key = KeyFromName(std::string(w[1]));
  if (!key) return "unknown key name '" + Shown(w[1]) + "' (key names: " + KeyNames() + ")";
  int count = 1;
  if (w.size() == 3 && !ParseInt(w[2], 1, 10000, count)) {
    return "count '" + Shown(w[2]) + "' is not 1..10000";
  }
  l.step.key = *key;
  for (int i = 0; i < count; ++i) l.Add(Step::Kind::Key);
  return "";
}

std::string ParseType(Line& l) {
  if (l.rest.empty()) return "type wants the text to type";
  for (const char c : l.rest) {
    if (c < 32 || c > 126) return "type takes printable ASCII characters only";
  }
  for (const char c : l.rest) {
    l.step.key = KeyFromChar(c);
    l.Add(Step::Kind::Key);
  }
  return "";
}

std::string ParseAwait(Line& l) {
  if (Words(l.rest).empty()) return "await wants a text, or graphics";
  l.step.text = l.rest;
  return l.Add(NamesGraphics(l.rest) ? Step::Kind::AwaitGraphics : Step::Kind::AwaitText);
}

// mouse (a move) and dclick (a double click).
std::string ParseMoveOrDoubleClick(Line& l) {
  if (l.words.size() != 3) return l.command + " wants ROW COL";
  if (std::string reason = l.Cell(1); !reason.empty()) return reason;
  l.step.clicks = 2;
  return l.Add(Same(l.command, "mouse") ? Step::Kind::Move : Step::Kind::Click);
}

std::string ParseClick(Line& l) {
  const auto& w = l.words;
  if (w.size() != 3 && w.size() != 4) return "click wants ROW COL [left|right]";
  if (w.size() == 4 && !ParseButton(w[3], l.step.button)) return "button must be left or right";
  if (std::string reason = l.Cell(1); !reason.empty()) return reason;
  return l.Add(Step::Kind::Click);
}

std::string ParsePress(Line& l) {
  if (l.words.size() != 4) return "press wants ROW COL left|right";
  if (!ParseButton(l.words[3], l.step.button)) return "button must be left or right";
  if (std::string reason = l.Cell(1); !reason.empty()) return reason;
  return l.Add(Step::Kind::Press);
}

std::string ParseRelease(Line& l) {
  if (l.words.size() != 2 || !ParseButton(l.words[1], l.step.button)) {
    return "release wants left or right";
  }
  return l.Add(Step::Kind::Release);
}

std::string ParseDiskette(Line& l) {
  if (!Words(l.rest).empty()) {
    const std::string dir(l.rest);
    if (dir.find('\0') != std::string::npos) return "the diskette folder name holds a NUL";
    std::error_code ec;
    const auto status = std::filesystem::status(dir, ec);
    if (!std::filesystem::exists(status)) {
      return "the diskette folder " + Shown(dir) + " does not exist";
    }
    if (!std::filesystem::is_directory(status)) {
      return "the diskette " + Shown(dir) + " is not a folder";
    }
    l.step.text = std::filesystem::absolute(dir, ec).lexically_normal().string();
  }
  return l.Add(Step::Kind::Diskette);
}

std::string ParseWait(Line& l) {
  if (l.words.size() != 2 || !ParseInt(l.words[1], 0, 1000000, l.step.ticks)) {
    return "wait wants a number of ticks";
  }
  return l.Add(Step::Kind::Wait);
}

struct Command {
  const char* name;
  std::string (*parse)(Line&);
};

constexpr Command kCommands[] = {
    {"key", ParseKey},
    {"type", ParseType},
    {"await", ParseAwait},
    {"mouse", ParseMoveOrDoubleClick},
    {"dclick", ParseMoveOrDoubleClick},
    {"click", ParseClick},
    {"press", ParsePress},
    {"release", ParseRelease},
    {"diskette", ParseDiskette},
    {"wait", ParseWait},
};

// Parses one non-blank, non-comment line into its steps; returns the reason when it is bad.
std::string ParseLine(std::string_view line, int number, std::vector<Step>& out) {
  std::vector<std::string_view> words = Words(line);
  const std::string command(words[0]);
  // The text of type, await and diskette is the rest of the line after one blank.
  const size_t start = line.find_first_not_of(kBlanks);
  const std::string_view rest = line.size() > start + command.size() + 1
                                    ? line.substr(start + command.size() + 1)
                                    : std::string_view();
  Line parsed{command, std::move(words), rest, Step{}, out};
  parsed.step.line = number;
  for (const Command& c : kCommands) {
    if (Same(command, c.name)) return c.parse(parsed);
  }
  return "unknown command '" + Shown(command) + "'";
}

}  // namespace

bool IsInput(Step::Kind kind) {
  using K = Step::Kind;
  return kind == K::Key || kind == K::Move || kind == K::Press || kind == K::Release ||
         kind == K::Click;
}

bool NamesGraphics(std::string_view awaited) {
  return Same(awaited, "graphics");
}

std::optional<std::vector<Step>> ParseScript(std::string_view text, std::string& error) {
  std::vector<Step> script;
  error.clear();
  int number = 0;
  // A UTF-8 byte-order mark (Windows editors write one) opens the text, not its first line.
  size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    const size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos || line[first] == '#') {
      continue;
    }
    // A line end of CR LF counts as LF.
    const std::string_view body = line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
    if (const std::string reason = ParseLine(body, number, script); !reason.empty()) {
      error += "line " + std::to_string(number) + ": " + reason + "\n";
    }
  }
  if (!error.empty()) {
    error.pop_back();
    return std::nullopt;
  }
  return script;
}

bool ReadScriptFile(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = "the script " + path + " is a folder";
    return false;
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             std::fclose);
  if (!file) {
    error = "cannot read the script " + path;
    return false;
  }
  // One byte more than allowed tells a file at the limit from a longer one, so no file, not
  // even an endless device, is read further than that.
  // The text grows a piece at a time, by what was read, so a short script costs no cleared
  // memory it does not fill.
  char piece[4096];
  text.clear();
  size_t got = 0;
  while (got < kMaxScriptBytes + 1) {
    const size_t want = std::min(sizeof piece, kMaxScriptBytes + 1 - got);
    const size_t n = std::fread(piece, 1, want, file.get());
    text.append(piece, n);
    got += n;
    if (n < want) break;
  }
  if (std::ferror(file.get()) != 0) {
    error = "cannot read the script " + path;
    return false;
  }
  if (got > kMaxScriptBytes) {
    error = "the script " + path + " is longer than 1 MiB";
    return false;
  }
  text.resize(got);
  return true;
}

std::string ScriptLineOf(const Step& s) {
  using K = Step::Kind;
  const std::string cell = std::to_string(s.row) + " " + std::to_string(s.column);
  const char* button = s.button == 0 ? "left" : "right";
  switch (s.kind) {
    case K::Key:
      if (s.key.ch > 32 && s.key.ch < 127 &&
          KeyFromChar(static_cast<char>(s.key.ch)).scan == s.key.scan) {
        return std::string("type ") + static_cast<char>(s.key.ch);
      }
      if (const auto name = KeyName(s.key)) return "key " + *name;
      return "# a key with no name in scripts: character " + std::to_string(s.key.ch) +
             ", scan code " + std::to_string(s.key.scan);
    case K::Move:
      return "mouse " + cell;
    case K::Press:
      return "press " + cell + " " + button;
    case K::Release:
      return std::string("release ") + button;
    case K::Click:
      if (s.clicks == 2 && s.button == 0) return "dclick " + cell;
      return "click " + cell + " " + button;
    case K::AwaitText:
      return "await " + s.text;
    case K::AwaitGraphics:
      return "await graphics";
    case K::Wait:
      return "wait " + std::to_string(s.ticks);
    case K::Diskette:
      return s.text.empty() ? "diskette" : "diskette " + s.text;
  }
  return "";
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

bool HandOverInput(pc::Pc& machine, const Step& s) {
  using K = Step::Kind;
  switch (s.kind) {
    case K::Key:
      // A key the program has not read yet keeps the next one in the script.
      if (!machine.Keys().Empty()) return false;
      machine.Keys().Push(s.key);
      return true;
    case K::Move:
      machine.Mouse().MoveTo(s.X(), s.Y());
      return true;
    case K::Press:
      machine.Mouse().MoveTo(s.X(), s.Y());
      machine.Mouse().Press(s.button);
      return true;
    case K::Release:
      machine.Mouse().Release(s.button);
      return true;
    case K::Click:
      // The whole click (or double click) happens between two looks of the program, as a
      // quick user's does: the driver then reports the presses with the button up again.
      machine.Mouse().MoveTo(s.X(), s.Y());
      for (int i = 0; i < s.clicks; ++i) {
        machine.Mouse().Press(s.button);
        machine.Mouse().Release(s.button);
      }
      return true;
    default:
      return false;
  }
}

bool HeadlessHost::Deliver(pc::Pc& machine, const Step& s) {
  using K = Step::Kind;
  if (IsInput(s.kind)) return HandOverInput(machine, s);
  switch (s.kind) {
    case K::AwaitText: {
      const uint64_t generation = machine.Vid().State().generation;
      if (lookedStep_ == next_ && lookedGeneration_ == generation) return false;
      if (TextOnScreen(machine, s.text)) return true;
      lookedStep_ = next_;
      lookedGeneration_ = generation;
      return false;
    }
    case K::AwaitGraphics:
      return machine.Vid().GraphicsMode();
    case K::Wait:
      return now_ - waitingSince_ >= s.ticks * kTick;
    case K::Diskette:
      if (s.text.empty()) {
        machine.Disk().EjectDiskette();
      } else {
        machine.Disk().InsertDiskette(s.text);
      }
      return true;
    default:
      return false;
  }
}

void HeadlessHost::Poll(pc::Pc& machine, pc::PollKind kind) {
  if (kind == pc::PollKind::Timer || kind == pc::PollKind::MouseButtons) {
    now_ += kTimerStep;
    return;
  }
  if (next_ >= steps_.size() && responder_ && machine.Keys().Empty()) {
    std::vector<Step> more = responder_(machine);
    if (!more.empty()) waiting_ = false;
    steps_.insert(steps_.end(), more.begin(), more.end());
  }
  while (next_ < steps_.size()) {
    const Step& s = steps_[next_];
    const bool input = IsInput(s.kind);
    // The kit empties the keyboard queue at several places in a row (a new current window, then
    // a text field's editor) and each emptying ends at its first empty read. An input is handed
    // over only after a few empty polls in a row, when the program is really waiting, so that
    // no emptying throws a scripted key away.
    if (input && ++starvedPolls_ < kSettlePolls) {
      now_ += kTimerStep;
      return;
    }
    if (!waiting_) {
      waiting_ = true;
      waitingSince_ = now_;
    }
    if (!Deliver(machine, s)) {
      if (now_ - waitingSince_ >= kPatience) {
        const std::string what = s.kind == Step::Kind::AwaitText ? "\"" + s.text + "\" did not show"
                                 : s.kind == Step::Kind::AwaitGraphics
                                     ? "the graphics mode did not come"
                                     : "the key was not read";
        // Plain stdio here: the page runs this host too, and the standard streams would be
        // set up at every start of the page before its title screen.
        std::fprintf(stderr, "korvan: script line %d: %s within %g seconds\n", s.line, what.c_str(),
                     kPatience);
        throw Stop{3};
      }
      now_ += kIdleStep;
      return;
    }
    waiting_ = false;
    lastLine_ = s.line;
    ++next_;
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
    std::fputs("korvan: the script is used up", stderr);
    if (lastLine_ > 0) std::fprintf(stderr, " (last input on line %d)", lastLine_);
    std::fputs(" and the program still waits for input\n", stderr);
    throw Stop{3};
  }
  now_ += kIdleStep;
}

void HeadlessHost::Tone(int frequencyHz, double seconds) {
  tones_.push_back({now_, frequencyHz, seconds});
}

}  // namespace host
