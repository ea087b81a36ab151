// The BIOS keyboard queue.
#include "pc/keyboard.h"

#include "pc/pc.h"

namespace pc {

namespace {
// The BIOS answers a key that finds no room with a short click of the speaker.
constexpr int kFullQueueToneHz = 800;
constexpr double kFullQueueToneSeconds = 0.05;
}  // namespace

bool Keyboard::Push(Keystroke k) {
  if (queue_.size() >= kKeyboardCapacity) {
    if (beeper_ != nullptr) beeper_->Tone(kFullQueueToneHz, kFullQueueToneSeconds);
    return false;
  }
  queue_.push_back(k);
  return true;
}

std::optional<Keystroke> Keyboard::Peek() const {
  if (queue_.empty()) return std::nullopt;
  return queue_.front();
}

std::optional<Keystroke> Keyboard::Pop() {
  if (queue_.empty()) return std::nullopt;
  Keystroke k = queue_.front();
  queue_.pop_front();
  return k;
}

}  // namespace pc
