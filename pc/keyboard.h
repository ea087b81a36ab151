// The BIOS keyboard queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace pc {

class Host;

struct Keystroke {
  uint8_t ch = 0;    // character code, 0 for an extended key
  uint8_t scan = 0;  // PC scan code
};

// The BIOS keyboard queue: room for 15 keystrokes, like the BIOS's 16-word ring buffer.
inline constexpr size_t kKeyboardCapacity = 15;

class Keyboard {
 public:
  // `beeper` gets the short tone of a key that finds the queue full (may be null).
  explicit Keyboard(Host* beeper = nullptr) : beeper_(beeper) {}
  // Returns false when the queue was full: the key is dropped with a short tone.
  bool Push(Keystroke k);
  std::optional<Keystroke> Peek() const;
  std::optional<Keystroke> Pop();
  bool Empty() const { return queue_.empty(); }
  void Clear() { queue_.clear(); }
  size_t Size() const { return queue_.size(); }

 private:
  Host* beeper_;
  std::deque<Keystroke> queue_;
};

}  // namespace pc
