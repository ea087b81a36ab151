// Drawing the machine's screen in the terminal.
#include "host/terminal/screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "host/core/cp437.h"
#include "host/core/keyhelp.h"
#include "host/terminal/colors.h"
#include "host/terminal/frame.h"

namespace host::terminal {
namespace {

// Shows the machine's screen through curses when it is text, and by raw bytes to the terminal when
// it is graphics. Draw picks one of four views (too small, help, picture, text), and shown_
// remembers which is up, so each drawing method knows whether it can send changes or must start
// afresh. Invalidate forgets all that was shown and forces a full redraw. Images lie outside what
// curses knows, so the code erases them itself when it leaves a picture, and this has to happen
// while shown_ still says Picture.
constexpr int kRows = pc::kTextRows, kColumns = pc::kTextColumns;

// Bit 5 of the start line is the adapter's switch for hiding the cursor. Programs also hide it by
// placing it off the screen, hence the range tests.
bool CursorShown(const pc::VideoState& video) {
  return video.cursorVisible && (video.cursorStart & 0x20) == 0 && video.cursorRow < kRows &&
         video.cursorColumn < kColumns;
}

}  // namespace

void Screen::SetPictureMode(PictureMode mode) {
  // A repeated answer must not cause a redraw.
  if (mode == abilities_.pictureMode) return;
  if (shown_ == Shown::Picture) Invalidate();
  abilities_.pictureMode = mode;
}

// Takes the terminal's own answer about its cell size, height first as in the reply. Sizes that
// are zero, negative or unchanged are ignored, and so is any answer once Resize has had the size
// from the system.
void Screen::CellSize(int height, int width) {
  // The window size in pixels, when the system has it, follows font changes too.
  if (pixelsKnown_ || height <= 0 || width <= 0 || (cellHeight_ == height && cellWidth_ == width)) {
    return;
  }
  cellHeight_ = height;
  cellWidth_ = width;
  // The picture's area follows the cells' shape.
  if (shown_ == Shown::Picture) {
    Emit(ErasePictures(Mode()));
    Invalidate();
  }
}

std::string Screen::UndoBytes() const {
  std::string undo;
  if (shown_ == Shown::Picture) undo += ErasePictures(Mode());
  // cursorStyle_ stays negative until PlaceCursor has set a shape, so a cursor never touched is
  // not reset.
  if (cursorStyle_ >= 0) undo += Capability("Se");
  return undo;
}

std::pair<int, int> Screen::PictureArea() const {
  // The picture fills a 4:3 screen on a PC; here that shape is made of cells of the terminal's
  // own proportions. A sixel image reaching the last line would scroll the screen.
  const int lines = Mode() == PictureMode::Sixel ? std::max(1, LINES - 1) : LINES;
  // Lines needed for a 4:3 picture over the full width, rounded to the nearest by adding half the
  // divisor. With 80 columns of 8 x 16 cells this is 1952 / 64 = 30. If only 24 lines are there,
  // the height decides: 1548 / 24 = 64 columns.
  const int byWidth = (COLS * cellWidth_ * 3 + 2 * cellHeight_) / (4 * cellHeight_);
  if (byWidth <= lines) return {COLS, std::max(1, byWidth)};
  const int byHeight = (lines * cellHeight_ * 4 + (3 * cellWidth_) / 2) / (3 * cellWidth_);
  return {std::clamp(byHeight, 1, COLS), lines};
}

// Curses learns the new size before Invalidate erases, so the erase covers the new screen. If the
// system gives no size, the old one stays but everything is still redrawn.
void Screen::Resize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
    view_.SetRows(ws.ws_row);
    // Many terminals report 0 here; the cell size then stays as it was and CellSize may still set
    // it.
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      pixelsKnown_ = true;
      cellWidth_ = std::max(1, ws.ws_xpixel / ws.ws_col);
      cellHeight_ = std::max(1, ws.ws_ypixel / ws.ws_row);
    }
  }
  // Must come before Invalidate, which resets shown_.
  if (shown_ == Shown::Picture) Emit(ErasePictures(Mode()));
  Invalidate();
}

// Sends nothing itself. The cursor state -1 matches neither shown nor hidden, so PlaceCursor sets
// it again; the empty pixels_ and symbolCells_ make the next picture go out whole, and clearok
// makes the next refresh repaint from a blank screen.
void Screen::Invalidate() {
  shown_ = Shown::Nothing;
  cursorState_ = -1;
  pixels_.clear();
  symbolCells_.clear();
  erase();
  clearok(curscr, TRUE);
}

bool Screen::TooSmall() const {
  // All columns must fit, but fewer lines will do because view_ can show part of the rows.
  return LINES < kFewestRows || COLS < kColumns;
}

// A terminal that is too small comes before help, and help before the machine's screen.
void Screen::Draw(pc::Pc& pc, bool help) {
  // The key help has just closed: the screen under it is drawn afresh.
  if (shown_ == Shown::Help && !help) Invalidate();
  // Whatever shows instead of the text screen, the text is drawn whole when it comes back.
  if (TooSmall() || help || pc.Vid().GraphicsMode()) viewMoved_ = false;
  if (TooSmall()) {
    DrawTooSmall();
    return;
  }
  if (help) {
    DrawHelp(pc.Vid().GraphicsMode());
    return;
  }
  if (pc.Vid().GraphicsMode()) {
    DrawPicture(pc);
  } else {
    DrawText(pc);
  }
}

void Screen::DrawTooSmall() {
  // Drawn once. Resize resets shown_, so a new size brings up the message again with the new
  // numbers.
  if (shown_ == Shown::TooSmall) return;
  if (shown_ == Shown::Picture) Emit(ErasePictures(Mode()));
  shown_ = Shown::TooSmall;
  erase();
  const std::array<std::string, 3> lines = {
      "KORVAN needs a terminal of at least " + std::to_string(kColumns) + " x " +
          std::to_string(kFewestRows) + " characters.",
      "This one has " + std::to_string(COLS) + " x " + std::to_string(LINES) + ".",
      "Please make it larger."};
  for (int i = 0; i < static_cast<int>(lines.size()) && i < LINES; ++i) {
    mvaddnstr(i, 0, lines[static_cast<size_t>(i)].c_str(), COLS);
  }
  curs_set(0);
  cursorState_ = -1;
  refresh();
}

void Screen::DrawHelp(bool picture) {
  if (shown_ == Shown::Help) return;
  if (shown_ == Shown::Picture) {
    Emit(ErasePictures(Mode()));
    // Only a picture is cleared away; over text, the box is drawn on top of what is there.
    erase();
  }
  shown_ = Shown::Help;
  const std::vector<std::string> lines = KeyHelpLines(
      kHelpTerminal, picture ? KeyHelpScreen::Picture : KeyHelpScreen::Text, LINES - 2);
  size_t width = 0;
  for (const std::string& l : lines) width = std::max(width, l.size());
  // Two blank columns on each side and a blank row above and below, which is why the help is asked
  // for at most LINES - 2 lines.
  const int boxWidth = static_cast<int>(width) + 4, boxHeight = static_cast<int>(lines.size()) + 2;
  const int top = std::max(0, (LINES - boxHeight) / 2), left = std::max(0, (COLS - boxWidth) / 2);
  attr_t look = A_REVERSE;
  if (abilities_.colors > 0) {
    const int pair = alloc_pair(COLOR_WHITE, COLOR_BLUE);
    // Falls back to reverse video when curses has no pair to give.
    look = pair > 0 ? COLOR_PAIR(pair) | A_BOLD : A_REVERSE;
  }
  attrset(look);
  for (int row = 0; row < boxHeight && top + row < LINES; ++row) {
    std::string text(static_cast<size_t>(boxWidth), ' ');
    if (row > 0 && row <= static_cast<int>(lines.size())) {
      text.replace(2, lines[static_cast<size_t>(row - 1)].size(),
                   lines[static_cast<size_t>(row - 1)]);
    }
    mvaddnstr(top + row, left, text.c_str(), COLS - left);
  }
  attrset(A_NORMAL);
  curs_set(0);
  cursorState_ = -1;
  refresh();
}

// Moves the view to where the program is writing. DrawText calls it first, so the top row is
// settled before any cell is painted.
void Screen::Track(pc::Pc& pc) {
  if (pc.Vid().GraphicsMode()) {
    pictureSince_ = true;
    return;
  }
  // The first text after a picture starts with a clean record of written rows.
  if (std::exchange(pictureSince_, false)) written_.Clear();
  const int top = view_.Top();
  const std::optional<std::pair<int, int>> rows = written_.Look(pc);
  const pc::VideoState& video = pc.Vid().State();
  const int cursor = CursorShown(video) ? video.cursorRow : -1;
  // Only news moves the view: a view moved by hand stays until then.
  if (cursor >= 0 && (rows || cursor != cursorSeen_)) {
    view_.Follow(cursor, cursor);
  } else if (cursor < 0 && rows) {
    view_.Follow(rows->first, rows->second);
  }
  cursorSeen_ = cursor;
  // Only ever set here; DrawText clears it, so a move made between two draws is not lost.
  if (view_.Top() != top) viewMoved_ = true;
}

void Screen::PageView(pc::Pc& pc, int direction) {
  // Leaves cursorSeen_ alone, so Track does not pull the view back until there is news.
  if (!pc.Vid().GraphicsMode() && view_.Page(direction)) viewMoved_ = true;
}

// Overwrites the last column of the first and last visible rows when there is more text beyond
// them. cells_ still holds the machine's own character there, so DrawText has to put the marks
// back after each repaint.
void Screen::DrawViewMarks() {
  auto mark = [](int row, const wchar_t* glyph) {
    cchar_t cc{};
    setcchar(&cc, glyph, A_REVERSE, 0, nullptr);
    mvwadd_wch(stdscr, row, kColumns - 1, &cc);
  };
  if (view_.RowsAbove()) mark(0, L"\u25b2");
  if (view_.RowsBelow()) mark(view_.Rows() - 1, L"\u25bc");
}

void Screen::DrawText(pc::Pc& pc) {
  Track(pc);
  const pc::VideoState& video = pc.Vid().State();
  bool all = shown_ != Shown::Text || std::exchange(viewMoved_, false);
  if (shown_ == Shown::Picture) {
    Emit(ErasePictures(Mode()));
    erase();
    clearok(curscr, TRUE);
  }
  // A new palette or blink mode changes how cells look without changing their words, so comparing
  // words would miss it.
  if (video.attributePalette != palette_ || video.blink != blink_) all = true;
  palette_ = video.attributePalette;
  blink_ = video.blink;
  shown_ = Shown::Text;
  bool changed = all;
  const int colors = abilities_.colors;
  const int top = view_.Top();
  for (int row = top; row < top + view_.Rows(); ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const uint16_t word = pc.Vid().Cell(row, column);
      // Indexed by the machine's row, not the terminal's. Rows outside the view are not kept up to
      // date, which is why a moved view must be painted whole.
      uint16_t& was = cells_[static_cast<size_t>(row * kColumns + column)];
      if (!all && word == was) continue;
      was = word;
      changed = true;
      // The low byte is the character and the high byte its colours: 0x1F41 is an A in bright
      // white on blue.
      const auto ch = static_cast<uint8_t>(word & 0xFF);
      const auto attribute = static_cast<uint8_t>(word >> 8);
      attr_t attrs = A_NORMAL;
      short pair = 0;
      if (colors > 0) {
        CellStyle s = StyleOf(attribute, video, colors);
        // Such a terminal reaches the bright colours through bold: foreground 12 becomes 4 with
        // bold.
        if (abilities_.bright8 && s.foreground >= 8) {
          s.foreground -= 8;
          s.bold = true;
        }
        const int p = alloc_pair(s.foreground, s.background);
        // When no pair can be had, pair 0 gives the terminal's default colours.
        pair = static_cast<short>(p < 0 ? 0 : p);
        if (s.bold) attrs |= A_BOLD;
        if (s.blink) attrs |= A_BLINK;
      } else {
        // No colours at all: a coloured background shows as reverse video.
        if ((attribute & 0x70) != 0) attrs |= A_REVERSE;
        if (attribute & 0x08) attrs |= A_BOLD;
        // Bit 7 means blinking only while the adapter is in blink mode.
        if (video.blink && (attribute & 0x80)) attrs |= A_BLINK;
      }
      wchar_t glyph[2] = {static_cast<wchar_t>(kCp437[ch]), L'\0'};
      cchar_t cc{};
      setcchar(&cc, glyph, attrs, pair, nullptr);
      mvwadd_wch(stdscr, row - top, column, &cc);
    }
  }
  if (changed) DrawViewMarks();
  const int oldState = cursorState_;
  PlaceCursor(video);
  // A visible cursor may have moved with no cell changed, so it calls for a refresh every time;
  // curses sends only what differs.
  if (changed || cursorState_ != oldState || cursorState_ == 1) {
    wnoutrefresh(stdscr);
    doupdate();
  }
}

void Screen::PlaceCursor(const pc::VideoState& video) {
  // A view moved by hand may leave the cursor's row out of it.
  const int row = video.cursorRow - view_.Top();
  const bool visible = CursorShown(video) && row >= 0 && row < view_.Rows();
  const int state = visible ? 1 : 0;
  if (state != cursorState_) {
    curs_set(state);
    cursorState_ = state;
  }
  if (!visible) return;
  wmove(stdscr, row, video.cursorColumn);
  if (!abilities_.cursorShape.empty()) {
    // A cursor reaching up to half the cell or more is a block, else an underline; both
    // blink, like the adapter's.
    const int lines = video.cursorStop - (video.cursorStart & 0x1F);
    const int style = lines >= 3 ? 1 : 3;
    if (style != cursorStyle_) {
      cursorStyle_ = style;
      putp(tiparm(abilities_.cursorShape.c_str(), style));
    }
  }
}

void Screen::DrawPicture(pc::Pc& pc) {
  const auto& memory = pc.Mem().Raw();
  // A real-mode segment starts at sixteen times its number.
  const size_t base = size_t{pc::kGraphicsSegment} * 16;
  const size_t count = size_t{pc::kGraphicsWidth} * pc::kGraphicsHeight;
  const std::span<const uint8_t> now = memory.subspan(base, count);
  const auto area = PictureArea();
  const pc::VideoState& video = pc.Vid().State();
  // Nothing is sent while pixels, palette and area stay the same. The size is tested before the
  // contents because pixels_ is empty after Invalidate.
  if (shown_ == Shown::Picture && area == pictureArea_ && video.dac == dac_ &&
      pixels_.size() == count && std::equal(now.begin(), now.end(), pixels_.begin())) {
    return;
  }
  if (shown_ != Shown::Picture) {
    symbolCells_.clear();
    kitty_.Forget();
    sixel_.Forget();
    // Curses keeps no picture: it must think the screen empty, and redraw it all later.
    erase();
    curs_set(0);
    cursorState_ = -1;
    refresh();
  }
  shown_ = Shown::Picture;
  // Must be worked out before pixels_ and dac_ are overwritten below. If only the area changed,
  // the frame and text found earlier still hold.
  const bool changed = pixels_.size() != count || video.dac != dac_ ||
                       !std::equal(now.begin(), now.end(), pixels_.begin());
  if (changed) {
    frame_ = FindFrame(now, video.dac);
    pictureText_ = FindText(now);
  }
  // PictureBytes reads pixels_ and dac_, so both must be set before it runs.
  pixels_.assign(now.begin(), now.end());
  dac_ = video.dac;
  pictureArea_ = area;
  PictureTarget target;
  target.mode = Mode();
  target.depth = abilities_.depth;
  target.columns = area.first;
  target.rows = area.second;
  target.cellWidth = cellWidth_;
  target.cellHeight = cellHeight_;
  target.frame = frame_;
  target.text = pictureText_;
  Emit(PictureBytes(target));
}

std::string Screen::PictureBytes(const PictureTarget& target) {
  if (target.mode != PictureMode::Symbols) {
    const ImageGeometry size = ImageSize(target);
    const RgbImage shown{size.width, size.height,
                         Resample(pixels_, dac_, size.width, size.height, target.frame)};
    if (target.mode == PictureMode::Sixel) return sixel_.Update(shown, target.columns, target.rows);
    // Kitty keeps the picture without the frame, and the frame as a small image over it.
    RgbImage plain = shown;
    // Without a frame both images are the same.
    if (target.frame) {
      plain.rgb = Resample(WithoutFrame(pixels_, *target.frame), dac_, size.width, size.height);
    }
    return kitty_.Update(plain, shown, target.columns, target.rows);
  }
  std::vector<SymbolCell> cells = SymbolCells(pixels_, dac_, target);
  std::string bytes = SymbolChanges(symbolCells_, cells, target.columns, target.rows);
  // Stored only after the comparison, as the base for the next one.
  symbolCells_ = std::move(cells);
  return bytes;
}

// Reads every row of the machine's text screen, whatever part the view shows. Trailing spaces and
// empty rows at the end are dropped while empty rows in between stay, so a blank screen gives an
// empty string.
std::string PlainScreen(pc::Pc& pc) {
  std::vector<std::string> lines;
  for (int row = 0; row < kRows; ++row) {
    std::string line;
    for (int column = 0; column < kColumns; ++column) {
      const auto ch = static_cast<uint8_t>(pc.Vid().Cell(row, column) & 0xFF);
      line += Cp437ToUtf8(ch);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace host::terminal
