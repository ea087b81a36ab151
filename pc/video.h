// The video adapter: text mode 3 and mode 13h, their memory, palettes and cursor.
#pragma once

#include <array>
#include <cstdint>

#include "pc/memory.h"

namespace pc {

inline constexpr uint16_t kTextSegment = 0xB800;
inline constexpr uint16_t kGraphicsSegment = 0xA000;

enum class AdapterKind { Mono, Cga, Ega, Vga, Mcga };

// The video adapter: text mode 3 (80 x 25 at B800) and mode 13h (320 x 200 x 256 at A000).
// Colours: in text mode a cell colour c (0..15) shows as dac[attributePalette[c]]; the text
// mode DAC holds the 64 EGA colours (entry n is the rgbRGB colour n), so attributePalette can
// also be turned into RGB straight from its bits. In mode 13h a pixel p shows as dac[p].
inline constexpr int kTextColumns = 80, kTextRows = 25;
inline constexpr int kGraphicsWidth = 320, kGraphicsHeight = 200;

struct VideoState {
  AdapterKind kind = AdapterKind::Vga;
  uint8_t mode = 3;
  bool blink = true;  // attribute bit 7 blinks; false: bit 7 selects a bright background
  std::array<uint8_t, 16> attributePalette{};     // 6-bit EGA colours rgbRGB
  std::array<std::array<uint8_t, 3>, 256> dac{};  // 6-bit red, green, blue
  uint8_t cursorRow = 0, cursorColumn = 0;        // 0-based
  uint8_t cursorStart = 6, cursorStop = 7;        // scan lines
  bool cursorVisible = true;
  uint64_t generation = 0;  // bumped on every change a front end should redraw for
};

class Video {
 public:
  explicit Video(Memory& memory, AdapterKind kind);
  VideoState& State() { return state_; }
  const VideoState& State() const { return state_; }
  bool GraphicsMode() const { return state_.mode == 0x13; }
  // INT 10h AH=00h, modes 3 and 13h. Returns false (nothing changes) when the adapter cannot
  // show the mode (only VGA and MCGA have mode 13h). Switching to the other mode clears its
  // screen and loads its default palettes, blinking and cursor, as the BIOS does; selecting
  // the mode that is on keeps the screen and all settings. Mouse drivers are not told: INT 10h
  // through Pc::Interrupt takes the mouse cursor out and puts it back around the switch.
  bool SetMode(uint8_t mode);
  // Whether SetMode would switch to `mode` (3, and 13h on VGA and MCGA).
  bool CanShow(uint8_t mode) const;
  int Columns() const { return GraphicsMode() ? 40 : 80; }
  // Text cells (row, column 0-based) in the active page.
  uint16_t Cell(int row, int column) const;
  void SetCell(int row, int column, uint16_t word);
  // INT 10h AH=06h/07h (0-based corners, clipped to the screen). lines 0, or more lines than
  // the rectangle has rows, blanks it all. In mode 13h it moves 8 x 8 cells of pixels and
  // blankAttribute is the fill colour.
  void Scroll(bool up, int lines, uint8_t blankAttribute, int top, int left, int bottom, int right);
  // BIOS character output in either mode: in mode 13h the 8 x 8 font in 40 x 25 cells,
  // drawn in colour `attribute` (foreground index) on colour 0.
  void WriteChar(int row, int column, uint8_t ch, uint8_t attribute);
  // INT 10h AH=0Eh: writes at the cursor and moves it on; BEL, BS, LF and CR act as controls
  // (BEL is left to the caller). Scrolls the screen up at the bottom.
  void Teletype(uint8_t ch, uint8_t colour);
  // Byte offset of the active page (the word at 0000:044E).
  uint16_t PageOffset() const;
  void SetCursor(int row, int column);
  void SetCursorShape(uint8_t start, uint8_t stop, bool visible);
  // 8 x 8 glyph rows of the ROM font (CP437), top row first, bit 7 the leftmost pixel.
  static const std::array<std::array<uint8_t, 8>, 256>& Font8x8();
  // The palettes a mode set loads.
  static std::array<std::array<uint8_t, 3>, 256> DefaultTextDac();
  static std::array<std::array<uint8_t, 3>, 256> DefaultGraphicsDac();
  static constexpr std::array<uint8_t, 16> kDefaultAttributePalette = {
      0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  // Something a front end should redraw for has changed: bumps the redraw generation.
  void MarkChanged() { ++state_.generation; }

 private:
  void LoadModeDefaults(uint8_t mode);
  void MirrorToBiosData();
  void ScrollGraphics(bool up, int lines, uint8_t colour, int top, int left, int bottom, int right);
  Memory& memory_;
  VideoState state_;
};

}  // namespace pc
