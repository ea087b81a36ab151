// Turns the bytes a terminal sends (keys, escape sequences, SGR and X10 mouse reports) into
// BIOS keystrokes, mouse events and the front end's own keys, without touching the terminal
// itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pc/pc.h"

namespace host::terminal {

struct MouseEvent {
  enum class Kind { Press, Release, Move };
  Kind kind = Kind::Move;
  // As the mouse driver numbers them: 0 left, 1 right, 2 middle; -1 on a release that does not
  // say which button (X10 reports): every button goes up.
  int button = 0;
  int column = 0, row = 0;  // 0-based terminal cell

  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// Answers to the questions the front end asks the terminal about itself.
struct TerminalReply {
  enum class Kind {
    DeviceAttributes,  // CSI ? p ; p ... c: 4 among them means sixel graphics
    CellSize,          // CSI 6 ; height ; width t, in pixels
    KittyGraphics,     // APC G ... ; OK ST: the kitty graphics protocol works
  };
  Kind kind = Kind::DeviceAttributes;
  std::vector<int> params;

  friend bool operator==(const TerminalReply&, const TerminalReply&) = default;
};

// Shift+PgUp (-1) and Shift+PgDn (+1), and the mouse wheel up and down: the front end's own
// keys for the rows of the text screen a short terminal has no room for.
struct ViewKey {
  int direction = 0;
  bool wheel = false;  // no key: it neither closes the help nor ends a wait for a key
  friend bool operator==(const ViewKey&, const ViewKey&) = default;
};

using InputEvent = std::variant<pc::Keystroke, MouseEvent, TerminalReply, ViewKey>;

// Keeps the bytes of an unfinished sequence until the rest arrives. A lone Esc cannot be told
// from the start of a sequence, so the caller flushes after a short quiet time.
class InputDecoder {
 public:
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next complete event. With `flush`, an unfinished sequence is given up: its Esc becomes
  // an Esc key and the bytes after it are decoded on their own.
  std::optional<InputEvent> Next(bool flush = false);
  // Bytes are waiting for the rest of a sequence.
  bool Pending() const { return !buffer_.empty(); }

 private:
  std::string buffer_;
};

}  // namespace host::terminal
