// Turning the emulated screen into RGB pixels, the way the monitor of the PC shows it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/render/fonts.h"
#include "pc/pc.h"

namespace host::window {

// One picture of the screen at its own resolution: in text mode 720 x 400 (80 x 25 cells of
// 9 x 16 pixels, as a VGA shows it) or 640 x 400 (8 x 16 cells), 320 x 200 in mode 13h; three
// bytes (red, green, blue) a pixel, row by row.
struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool operator==(const Frame&) const = default;
};

// Which half of their blink cycles the text cursor and blinking characters are in.
struct BlinkPhase {
  bool cursorOn = true;
  bool textOn = true;
  bool operator==(const BlinkPhase&) const = default;
};

// The adapter's own refresh, 70 frames a second in both modes the program uses; it toggles the
// cursor every 8 and blinking characters every 16 of its frames.
inline constexpr double kRefreshHz = 70.0;
inline constexpr int kCursorHalfPeriod = 8, kTextHalfPeriod = 16;
// One on-and-off cycle of the cursor: it shows in the first half, counted from 0 s.
inline constexpr double kCursorCycle = 2 * kCursorHalfPeriod / kRefreshHz;

// The phases at a moment.
BlinkPhase PhaseAt(double seconds);
// When the phase after `seconds` next changes.
double NextPhaseChange(double seconds);

// 6-bit DAC component to 8 bits, so that 63 becomes 255.
constexpr uint8_t Expand6(uint8_t v) {
  v &= 63;
  return static_cast<uint8_t>(v << 2 | v >> 4);
}

Frame RenderScreen(const pc::Memory& memory, const pc::VideoState& video, BlinkPhase phase,
                   TextFont font = TextFont::Narrow8x16);
Frame RenderScreen(pc::Pc& machine, BlinkPhase phase, TextFont font = TextFont::Narrow8x16);

// What a frame kept up to date by UpdateFrame shows, so that the next update redraws only the
// text cells that changed (a blinking cursor redraws one cell, a typed key two).
struct RenderMemo {
  bool valid = false;
  bool blink = false, textOn = true;
  std::array<uint8_t, 16 * 3> colours{};  // the 16 text colours as shown
  std::array<uint16_t, pc::kTextColumns * pc::kTextRows> cells{};
  int cursorCell = -1;  // where the cursor was drawn, -1 nowhere
};
// Brings `frame` up to the screen as RenderScreen would draw it.
void UpdateFrame(Frame& frame, RenderMemo& memo, const pc::Memory& memory,
                 const pc::VideoState& video, BlinkPhase phase,
                 TextFont font = TextFont::Narrow8x16);

// The text cursor in the half of its blink that shows it: the box of the frame's pixels it
// covers and its colour (the foreground of the cell it is in).
struct CursorBox {
  int x = 0, y = 0, width = 0, height = 0;
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const CursorBox&) const = default;
};
// Nothing when no cursor shows: a graphics mode, the cursor hidden or off the screen, or a
// shape without lines.
std::optional<CursorBox> CursorAt(const pc::Memory& memory, const pc::VideoState& video,
                                  TextFont font = TextFont::Narrow8x16);

// Everything the picture depends on, to tell cheaply whether a new frame is needed.
struct ScreenInputs {
  std::vector<uint8_t> bytes;
  bool usesCursorBlink = false;  // the text cursor is on the screen
  bool usesTextBlink = false;    // some cell blinks
  bool operator==(const ScreenInputs&) const = default;
};
ScreenInputs CaptureInputs(const pc::Memory& memory, const pc::VideoState& video);

}  // namespace host::window
