// The kit-test machine: scripted host, start-up and screen renderings.
#include "tests/kit2/kit2_support.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "host/keys.h"
#include "kit/kit.h"
#include "platform/machine.h"

namespace kit2test {

// Runs the kit on an emulated PC against a virtual clock and turns its screen into text that tests
// can compare. Time passes only through Poll and SetTime; each poll first advances the clock, then
// runs the script entries that are due, then may repeat a held key. KitMachine ties this host to a
// machine with the kit started, and its readers fetch cells straight from video memory. SameScreen
// decodes two such renderings and lists the cells that differ.
void ScriptedHost::Poll(pc::Pc& pc, pc::PollKind kind) {
  now_ += kPollStep;
  // A program waiting for input that never comes would poll forever; the exception ends it.
  if (now_ > limit) throw RanAway{};
  script_.RunDue(pc, now_);
  // A held key repeats while time passes, filling the queue as far as it has room; a read that
  // finds the queue empty sees a repeat only at its next look.
  if (kind == pc::PollKind::Timer && now_ <= heldUntil_ && heldLeft_ > 0 &&
      pc.Keys().Size() < pc::kKeyboardCapacity) {
    // One timer poll adds at most one repeat, behind keys the script has just pushed.
    pc.Keys().Push(held_);
    --heldLeft_;
    ++heldKeysDelivered;
  }
}

void ScriptedHost::At(double t, std::function<void(pc::Pc&)> action) {
  script_.At(t, std::move(action));
}

void ScriptedHost::KeyAt(double t, pc::Keystroke key) {
  // The key is captured by value because the action runs long after this call has returned.
  At(t, [key](pc::Pc& pc) { pc.Keys().Push(key); });
}

void ScriptedHost::HoldKey(pc::Keystroke key, double until, int count) {
  // A new call replaces the key held before, but heldKeysDelivered keeps counting across calls.
  held_ = key;
  heldUntil_ = until;
  heldLeft_ = count;
}

uint32_t ScriptedHost::Ticks() const {
  // Rounding down counts a tick only once it is complete.
  return static_cast<uint32_t>(std::floor(now_ * pc::kTicksPerSecond));
}

KitMachine::KitMachine(bool mouse) {
  pc::Options options;
  options.mouse = mouse;
  machine = std::make_unique<pc::Pc>(host, options);
  testsupport::StartKitOnClearScreen(*machine);
}

KitMachine::~KitMachine() {
  // This runs before the members are destroyed, so the platform lets go of the machine while it
  // still exists.
  platform::Detach();
}

uint16_t KitMachine::Cell(int row, int column) const {
  // Each cell takes two bytes: row 2, column 3 lies (80 + 2) * 2 = 164 bytes into the page.
  const uint16_t offset =
      static_cast<uint16_t>(kit::VideoPageOffset + ((row - 1) * 80 + column - 1) * 2);
  return machine->Mem().Read16(pc::Memory::Linear(pc::kTextSegment, offset));
}

std::string KitMachine::Text(int top, int left, int bottom, int right) const {
  return testsupport::CellText(top, left, bottom, right, [this](int row, int column) {
    return static_cast<uint8_t>(Char(row, column));
  });
}

std::string KitMachine::Row(int row, int left, int right) const {
  std::string out;
  for (int column = left; column <= right; ++column) out += static_cast<char>(Char(row, column));
  return out;
}

namespace {

// Decodes UTF-8 so that columns are counted in characters, not bytes. For ░, bytes E2 96 91, the
// lead byte gives 2, and adding six bits twice gives 0x96 and then 0x2591.
std::vector<std::u32string> Lines(const std::string& text) {
  std::vector<std::u32string> lines(1);
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = c;
    size_t n = 1;
    if (c >= 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else if (c >= 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      n = 2;
    }
    // The second condition stops at the end of the text if a sequence is cut short.
    for (size_t k = 1; k < n && i + k < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += n;
    if (cp == U'\n') {
      lines.emplace_back();
    } else {
      lines.back() += cp;
    }
  }
  // Text ending in a newline leaves one empty line behind, which is no screen row.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

::testing::AssertionResult SameScreen(const std::string& expected, const std::string& actual) {
  const auto want = Lines(expected);
  const auto got = Lines(actual);
  std::ostringstream diff;
  if (want.size() != got.size()) {
    diff << "row counts differ: expected " << want.size() << ", got " << got.size() << "\n";
  }
  for (size_t r = 0; r < std::min(want.size(), got.size()); ++r) {
    for (size_t c = 0; c < std::max(want[r].size(), got[r].size()); ++c) {
      // The shorter row is filled up with '?' so that its missing cells are compared too.
      const char32_t w = c < want[r].size() ? want[r][c] : U'?';
      const char32_t g = c < got[r].size() ? got[r][c] : U'?';
      if (w != g) {
        diff << "row " << r + 1 << ", column " << c + 1 << ": expected U+" << std::hex
             << static_cast<uint32_t>(w) << ", got U+" << static_cast<uint32_t>(g) << std::dec
             << "\n";
      }
    }
  }
  if (diff.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\nexpected:\n"
                                       << expected << "actual:\n"
                                       << actual << diff.str();
}

pc::Keystroke Key(const std::string& name) {
  const auto key = host::KeyFromName(name);
  // A misspelt name stops the test here instead of sending a wrong key.
  if (!key) throw std::invalid_argument("no key named " + name);
  return *key;
}

}  // namespace kit2test
