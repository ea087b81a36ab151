// What the terminal shows of the machine's screen, and the curses calls and bytes that bring it
// up to date: the text screen in cells (the rows of it a short terminal has room for), the
// graphics screen as a picture, the key help, or a notice that the terminal is too small.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/terminal/images.h"
#include "host/terminal/picture.h"
#include "host/terminal/setup.h"
#include "host/terminal/view.h"
#include "pc/pc.h"

namespace host::terminal {

class Screen {
 public:
  void SetAbilities(const Abilities& abilities) { abilities_ = abilities; }
  PictureMode Mode() const { return abilities_.pictureMode; }
  // The terminal's answers found another way to show pictures.
  void SetPictureMode(PictureMode mode);

  // Whether Draw would change nothing: the machine's screen is as drawn at `generation` and the
  // help is shown or not as asked.
  bool UpToDate(uint64_t drawnGeneration, uint64_t generation, bool help) const {
    return generation == drawnGeneration && shown_ != Shown::Nothing &&
           (shown_ == Shown::Help) == help && !viewMoved_;
  }
  void Draw(pc::Pc& pc, bool help);
  // Looks at what the program wrote since the last look, so that a short terminal's view
  // follows it; at every poll, so that the order of the writes shows.
  void Track(pc::Pc& pc);
  // Shift+PgUp, Shift+PgDn: the view a page up or down, until the program writes again.
  void PageView(pc::Pc& pc, int direction);
  // The text screen's rows the terminal shows: the first and how many.
  int ViewTop() const { return view_.Top(); }
  int ViewRows() const { return view_.Rows(); }
  // The terminal's size changed (or is to be read for the first time).
  void Resize();
  // The size of a cell in pixels, as the terminal answered.
  void CellSize(int height, int width);
  // The cells the graphics screen covers: the largest 4:3 area.
  std::pair<int, int> PictureArea() const;
  // What must be undone on the terminal when the run ends.
  std::string UndoBytes() const;

 private:
  enum class Shown { Nothing, Text, Picture, TooSmall, Help };
  void Invalidate();
  bool TooSmall() const;
  void DrawTooSmall();
  void DrawHelp(bool picture);
  // The marks at the right edge that tell of rows above or below the view.
  void DrawViewMarks();
  void DrawText(pc::Pc& pc);
  void DrawPicture(pc::Pc& pc);
  void PlaceCursor(const pc::VideoState& video);
  // What brings the terminal from what it shows to `target`.
  std::string PictureBytes(const PictureTarget& target);

  Abilities abilities_;
  Shown shown_ = Shown::Nothing;
  std::array<uint16_t, pc::kTextRows * pc::kTextColumns> cells_{};
  std::array<uint8_t, 16> palette_{};
  bool blink_ = true;
  int cursorState_ = -1;  // 0 hidden, 1 shown
  int cursorStyle_ = -1;  // the shape number sent last
  RowView view_;
  WriteWatch written_;
  bool viewMoved_ = false;     // the view shows other rows than drawn
  bool pictureSince_ = false;  // the graphics mode was on since the last look at the text
  int cursorSeen_ = -1;        // the cursor's row at the last look, -1 hidden
  std::vector<uint8_t> pixels_;
  std::vector<SymbolCell> symbolCells_;   // as last sent
  std::optional<FramePosition> frame_;    // where the selection frame is, when there is one
  std::vector<PictureText> pictureText_;  // characters the BIOS wrote on the picture
  Dac dac_{};
  std::pair<int, int> pictureArea_{};
  KittyScreen kitty_;
  SixelScreen sixel_;
  int cellWidth_ = 8, cellHeight_ = 16;
  bool pixelsKnown_ = false;  // the system tells the window's size in pixels
};

// The last text screen as plain lines, for the shell to keep once curses is gone.
std::string PlainScreen(pc::Pc& pc);

}  // namespace host::terminal
