// Fuzz target for the terminal's input decoder: anyone who can type into the terminal, or a
// program that writes to it, chooses these bytes. Whatever they are, the events do not depend
// on how the bytes were split into reads, a flush leaves nothing waiting, and every event is
// one the front end can hand on (a mouse cell on the screen's side of zero, a known button).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// Compiled into this target so that the fuzzer's coverage instrumentation sees the decoder.
#include "host/terminal/input.cpp"  // NOLINT(bugprone-suspicious-include)

namespace {

using host::terminal::InputDecoder;
using host::terminal::InputEvent;

void Check(const InputEvent& event) {
  if (const auto* mouse = std::get_if<host::terminal::MouseEvent>(&event)) {
    if (mouse->column < 0 || mouse->row < 0 || mouse->button < -1 || mouse->button > 2) {
      std::abort();
    }
  } else if (const auto* view = std::get_if<host::terminal::ViewKey>(&event)) {
    if (view->direction != -1 && view->direction != 1) std::abort();
  }
}

bool Same(const std::vector<InputEvent>& a, const std::vector<InputEvent>& b) {
  const auto same = [](const InputEvent& x, const InputEvent& y) {
    if (x.index() != y.index()) return false;
    return std::visit(
        [&y](const auto& one) {
          using Event = std::decay_t<decltype(one)>;
          const auto& other = std::get<Event>(y);
          if constexpr (std::is_same_v<Event, pc::Keystroke>) {
            return one.ch == other.ch && one.scan == other.scan;
          } else {
            return one == other;
          }
        },
        x);
  };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

// Every event the decoder gives before it would wait for more bytes.
void Drain(InputDecoder& decoder, bool flush, std::vector<InputEvent>& out) {
  while (auto event = decoder.Next(flush)) {
    Check(*event);
    out.push_back(std::move(*event));
  }
  if (flush && decoder.Pending()) std::abort();
}

// The bytes fed in reads of the given lengths (cycled), drained after each, flushed at the end.
std::vector<InputEvent> Decode(std::string_view bytes, const std::vector<size_t>& reads) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  size_t at = 0;
  for (size_t i = 0; at < bytes.size(); ++i) {
    const size_t n = std::min(reads[i % reads.size()], bytes.size() - at);
    decoder.Feed(bytes.substr(at, n));
    at += n;
    Drain(decoder, false, events);
  }
  Drain(decoder, true, events);
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the lengths of the reads, from 1 to 8 bytes each.
  std::vector<size_t> reads;
  for (int bit = 0; bit < 8; bit += 2) reads.push_back(1 + ((data[0] >> bit) & 3) * 2);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto whole = Decode(bytes, {bytes.size() + 1});
  if (!Same(Decode(bytes, {1}), whole) || !Same(Decode(bytes, reads), whole)) std::abort();
  return 0;
}
