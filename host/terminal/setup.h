// Taking the terminal over for a run and giving it back as it was, and learning what it can
// show: colours, cursor shapes, and images (from its environment and from its own answers).
#pragma once

#include <curses.h>

#include <optional>
#include <string>

#include "host/terminal/input.h"
#include "host/terminal/picture.h"

namespace host::terminal {

// Why the terminal cannot take the screen; thrown before anything has run.
struct Refusal {
  std::string reason;
};

// What the terminal can show, as far as is known at the start.
struct Abilities {
  int colors = 0;           // 0: none at all
  bool bright8 = false;     // sixteen colours shown through eight, bold and 100-107
  std::string cursorShape;  // Ss, when the terminal has it
  PictureMode pictureMode = PictureMode::Symbols;
  ColorDepth depth = ColorDepth::Indexed256;
};

// The terminal as this run holds it: curses on it, raw input, the mouse reported.
class Session {
 public:
  Session() = default;
  ~Session() { Close(""); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Takes the terminal over and asks it about images (see ImageProbe); throws Refusal when it
  // cannot be used.
  Abilities Open(bool mouse);
  // Writes `undo` (what the run left on the screen beside curses' own), then gives the terminal
  // back; idempotent.
  void Close(const std::string& undo);
  bool Active() const { return active_; }
  // An image mode that the terminal's answers found: it must be erased when the run is cut off.
  void ImagesFound(PictureMode mode);

 private:
  SCREEN* screen_ = nullptr;
  bool active_ = false;
  bool mouse_ = false;
};

// The terminal's answers to the image queries: the environment cannot tell every terminal that
// takes images, the terminal itself can.
class ImageProbe {
 public:
  // The bytes that ask, for a terminal whose environment named no image mode; empty when
  // nothing is asked.
  std::string Ask(PictureMode detected);
  // Takes one answer; after the last one, the mode the answers settle on.
  std::optional<PictureMode> Answer(const TerminalReply& reply);

 private:
  bool asked_ = false;
  bool kittyAnswered_ = false;
};

// Writes bytes straight to the terminal, after what curses has buffered.
void Emit(const std::string& bytes);
// A terminfo string capability of the terminal curses drives, or empty.
std::string Capability(const char* name);

}  // namespace host::terminal
