// Handing the user's input to the program at the pace it can take it.
#include "host/pacing/pacer.h"

#include <algorithm>
#include <utility>

namespace host::pacing {

KeyUse InputPacer::Key(pc::Keystroke key, bool repeat) {
  if (CloseHelp()) return KeyUse::HelpClosed;
  if (key.ch == 0 && key.scan == kHelpScan) {
    OpenHelp();
    return KeyUse::HelpOpened;
  }
  Input in;
  in.kind = Input::Kind::Key;
  in.key = key;
  in.repeat = repeat;
  queue_.push_back(in);
  return KeyUse::Program;
}

bool InputPacer::CloseHelp() {
  return std::exchange(helpShown_, false);
}

void InputPacer::Move(int x, int y) {
  if (!queue_.empty() && queue_.back().kind == Input::Kind::Move) {
    queue_.back().x = x;
    queue_.back().y = y;
    return;
  }
  Input in;
  in.kind = Input::Kind::Move;
  in.x = x;
  in.y = y;
  queue_.push_back(in);
}

void InputPacer::Press(int button) {
  if (button < 0 || button > 2 || (down_ & 1 << button) != 0) return;
  down_ |= 1 << button;
  Input in;
  in.kind = Input::Kind::Press;
  in.button = button;
  queue_.push_back(in);
}

void InputPacer::Release(int button) {
  for (int b = 0; b < 3; ++b) {
    if ((button != b && button != -1) || (down_ & 1 << b) == 0) continue;
    down_ &= ~(1 << b);
    Input in;
    in.kind = Input::Kind::Release;
    in.button = b;
    queue_.push_back(in);
  }
}

bool InputPacer::ButtonWaits(pc::Pc& machine, double now) const {
  if (now < nextButtonAt_) return true;
  const pc::MouseState& mouse = machine.Mouse().State();
  const bool seen = mouse.statusReads != statusReadsAtButton_ ||
                    mouse.pressCount[static_cast<size_t>(pressedButton_)] == 0;
  return !seen && now < changedAt_ + kPressSeenLimit;
}

bool InputPacer::HandOverMouse(pc::Pc& machine, InputSink& sink, const Input& in, double now) {
  if (!machine.Mouse().State().installed) return true;  // nothing takes it
  if (in.kind == Input::Kind::Move) {
    sink.Move(machine, in.x, in.y);
    return true;
  }
  if (!sink.HoldsInput() && ButtonWaits(machine, now)) return false;
  if (in.kind == Input::Kind::Press) {
    sink.Press(machine, in.button);
    pressedButton_ = in.button;
  } else {
    sink.Release(machine, in.button);
  }
  changedAt_ = now;
  nextButtonAt_ = now + kButtonSpacing;
  statusReadsAtButton_ = machine.Mouse().State().statusReads;
  return true;
}

bool InputPacer::Deliver(pc::Pc& machine, InputSink& sink, double now) {
  bool any = false;
  bool mouseWaits = false;  // the mouse's input stays in order behind a change that waits
  for (auto it = queue_.begin(); it != queue_.end();) {
    if (it->kind == Input::Kind::Key) {
      // Keys pass a button change that waits for the program: a typist is not held up by a
      // click the program has not looked at.
      if (machine.Keys().Size() >= pc::kKeyboardCapacity) {
        if (!it->repeat) break;  // typed ahead: it goes in when the program took a key
        it = queue_.erase(it);
        continue;
      }
      sink.Key(machine, it->key);
    } else if (mouseWaits || !HandOverMouse(machine, sink, *it, now)) {
      mouseWaits = true;
      ++it;
      continue;
    }
    it = queue_.erase(it);
    any = true;
  }
  return any;
}

bool InputPacer::TakeKey() {
  const auto key = std::find_if(queue_.begin(), queue_.end(),
                                [](const Input& in) { return in.kind == Input::Kind::Key; });
  if (key == queue_.end()) return false;
  queue_.erase(key);
  return true;
}

std::optional<double> InputPacer::Due(double now) const {
  const auto mouse = std::find_if(queue_.begin(), queue_.end(),
                                  [](const Input& in) { return in.kind != Input::Kind::Key; });
  if (mouse == queue_.end() || mouse->kind == Input::Kind::Move) return std::nullopt;
  if (now < nextButtonAt_) return nextButtonAt_;
  // Waiting for the program to look: soon, so that it gets to.
  return std::min(now + kButtonSpacing / 3, changedAt_ + kPressSeenLimit);
}

}  // namespace host::pacing
