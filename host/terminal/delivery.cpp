// Handing the terminal's input to the machine.
#include "host/terminal/delivery.h"

#include <algorithm>

#include "host/scripts/record.h"

namespace host::terminal {
namespace {

constexpr double kButtonSpacing = 0.03;
// How long a release waits for the program to look at the mouse after a press.
constexpr double kPressSeen = 0.5;
constexpr uint8_t kF1Scan = 0x3B;

}  // namespace

void InputPolicy::DeliverMouse(pc::Pc& pc, const MouseEvent& m) {
  const auto [areaColumns, areaRows] = hooks_.area(pc);
  const bool inside = m.column < areaColumns && m.row < areaRows;
  const int x = std::min(m.column, areaColumns - 1) * pc::kMouseWidth / areaColumns;
  const int y = std::min(m.row, areaRows - 1) * pc::kMouseHeight / areaRows;
  switch (m.kind) {
    case MouseEvent::Kind::Move:
      host::MoveMouse(pc, x, y);
      break;
    case MouseEvent::Kind::Press:
      // A press beside the PC screen is no press on it.
      if (!inside || m.button < 0 || m.button > 2) break;
      host::MoveMouse(pc, x, y);
      host::PressMouse(pc, m.button);
      pressed_[static_cast<size_t>(m.button)] = true;
      break;
    case MouseEvent::Kind::Release:
      host::MoveMouse(pc, x, y);
      for (int b = 0; b < 3; ++b) {
        if ((m.button == b || m.button < 0) && pressed_[static_cast<size_t>(b)]) {
          host::ReleaseMouse(pc, b);
          pressed_[static_cast<size_t>(b)] = false;
        }
      }
      break;
  }
}

bool InputPolicy::Deliver(pc::Pc& pc, InputDecoder& decoder, bool quiet) {
  bool any = false;
  while (true) {
    std::optional<InputEvent> e = held_ ? held_ : decoder.Next(quiet);
    held_.reset();
    if (!e) break;
    if (const auto* reply = std::get_if<TerminalReply>(&*e)) {
      hooks_.learn(*reply);
      continue;
    }
    if (const auto* key = std::get_if<pc::Keystroke>(&*e)) {
      // The key help: F1 opens it, the next key closes it; neither reaches the program.
      if (helpShown_ || (key->ch == 0 && key->scan == kF1Scan)) {
        helpShown_ = !helpShown_;
        any = true;
        continue;
      }
      if (pc.Keys().Size() >= pc::kKeyboardCapacity) {
        held_ = e;  // typed ahead: it goes in when the program has taken a key
        break;
      }
      host::PushKey(pc, *key);
    } else if (mouse_) {
      const auto& m = std::get<MouseEvent>(*e);
      if (m.kind != MouseEvent::Kind::Move) {
        // Presses and releases that came in one read are handed over a little apart, as a
        // hand makes them, so the program sees each one (a double click among them); and a
        // release waits until the program has asked for the mouse's state since the press, so
        // a quick tap is never lost to a program that only looks at the buttons held down.
        // The press has been seen once the program asked for the status since the last button
        // change or took the button's presses; the release then goes in at once, so that a
        // second press follows in time for a double click.
        const double now = hooks_.seconds();
        const pc::MouseState& mouse = pc.Mouse().State();
        const bool seen = mouse.statusReads != statusReadsAtButton_ ||
                          mouse.pressCount[static_cast<size_t>(pressedButton_)] == 0;
        const bool unseen = !seen && now < pressedAt_ + kPressSeen;
        if (now < nextButtonAt_ || (m.kind == MouseEvent::Kind::Release && unseen)) {
          held_ = e;
          break;
        }
        nextButtonAt_ = now + kButtonSpacing;
      }
      DeliverMouse(pc, m);
      if (m.kind != MouseEvent::Kind::Move) statusReadsAtButton_ = pc.Mouse().State().statusReads;
      if (m.kind == MouseEvent::Kind::Press) {
        pressedAt_ = hooks_.seconds();
        pressedButton_ = std::clamp(m.button, 0, 2);
      }
    }
    any = true;
  }
  return any;
}

std::optional<double> InputPolicy::ButtonDue(double now) const {
  if (!held_ || !std::holds_alternative<MouseEvent>(*held_)) return std::nullopt;
  return std::max(nextButtonAt_, now + kButtonSpacing / 3);
}

}  // namespace host::terminal
