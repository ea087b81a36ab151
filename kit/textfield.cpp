// Text fields: creating and drawing them, and the line editor that runs while one has the focus.
#include "kit/textfield.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "kit/kit.h"
#include "platform/console.h"

namespace kit {

namespace Console = platform::Console;

namespace {

// `count` characters of `text` from 1-based position `from`, blank where the text ends.
std::string Window(const std::string& text, int from, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    // A 1-based start becomes a 0-based index. Positions on either side of the text give blanks,
    // so the result is exactly count long: "abc" from 2 with count 4 gives "bc" and two blanks.
    const int index = from - 1 + i;
    out += index >= 0 && index < static_cast<int>(text.size()) ? text[index] : ' ';
  }
  return out;
}

void PrintField(int row, int column, int width, const std::string& shown, int start) {
  Console::Locate(row, column);
  Console::Print(std::string(static_cast<size_t>(width), ' '));
  Console::Locate(row, column);
  Console::Print(Window(shown, start, width));
}

void ErrorTone() {
  Console::Sound(1000, 3);
}

void ReadMouseCell(int& buttons, int& row, int& column) {
  int x = 0, y = 0;
  platform::MouseStatus(buttons, x, y);
  column = MouseColumn(x);
  row = MouseRow(y);
}

// The editor's working state: the text and its display form (the same, or stars) in buffers
// of length L, the text length n, the first shown position F and the caret cell s.
class LineEditor {
 public:
  // Place, colours and flags are read once here; the text itself is loaded by Run.
  explicit LineEditor(int item)
      : item_(item),
        row_(ButtonTable(item, kRow)),
        column_(ButtonTable(item, kColumn)),
        width_(ButtonTable(item, kWidth)),
        foreground_(ButtonTable(item, kItemForeground)),
        background_(ButtonTable(item, kItemBackground)),
        masked_((ButtonTable(item, kFieldFlags) & kMasked) != 0),
        scrolling_((ButtonTable(item, kFieldFlags) & kScrolling) != 0) {}

  int Run();

 private:
  // The 1-based text position under the caret: with first_ 5 and caret_ 3 it is 7. It can lie
  // beyond count_, and beyond the buffers too, which is why callers use Reach before indexing.
  int P() const { return first_ + caret_ - 1; }
  char Shown(char c) const { return masked_ ? '*' : c; }
  // Pads with blanks or cuts, and keeps both buffers and length_ in step.
  void Resize(int length) {
    length_ = length;
    text_.resize(static_cast<size_t>(length), ' ');
    display_.resize(static_cast<size_t>(length), ' ');
  }
  void PlaceCaret() {
    Console::Locate(row_, column_ + caret_ - 1);
    Console::SetCursor(true);
  }
  bool OnField(int row, int column) const {
    return row == row_ && column >= column_ && column <= column_ + width_ - 1;
  }
  void RedrawView() {
    Console::SetCursor(false);
    HideMouseCursor();
    Console::Locate(row_, column_);
    Console::Print(Window(display_, first_, width_));
    ShowMouseCursor();
  }
  void RedrawFromCaret() {
    HideMouseCursor();
    Console::Locate(row_, column_ + caret_ - 1);
    Console::Print(Window(display_, P(), width_ - caret_ + 1));
    ShowMouseCursor();
  }
  void PrintAtCaret(char c) {
    HideMouseCursor();
    Console::Locate(row_, column_ + caret_ - 1);
    Console::Print(std::string(1, c));
    ShowMouseCursor();
  }
  // Grows the buffers so that position p exists.
  void Reach(int p) {
    if (p > length_) Resize(p);
  }
  void DeleteAt(int p) {
    Reach(p);
    text_.erase(static_cast<size_t>(p - 1), 1);
    display_.erase(static_cast<size_t>(p - 1), 1);
    // The blank added at the end keeps the buffers at length_; callers shorten them afterwards
    // where needed.
    text_ += ' ';
    display_ += ' ';
  }
  // Moves the caret one cell left, scrolling the view by up to `reach` - s characters when the
  // caret reaches the first cell.
  bool StepLeft(int reach) {
    if (first_ == 1 && caret_ == 1) {
      ErrorTone();
      return false;
    }
    caret_ -= 1;
    if (caret_ <= 1) {
      // With reach 5, width 20, first_ 10 and caret_ just stepped from 2 to 1, k is 4: first_
      // becomes 6 and caret_ 5, still position 10. The jump leaves some text visible to the left
      // of the caret.
      const int k = std::min(reach - caret_, width_ - caret_);
      if (first_ - k < 1) {
        // The view can't start before 1, so the caret moves only by as much as the view does,
        // which keeps its text position.
        caret_ += first_ - 1;
        first_ = 1;
      } else {
        first_ -= k;
        caret_ += k;
      }
      caret_ = std::min(caret_, width_);
      RedrawView();
    }
    return true;
  }

  void Load();
  void Start();
  bool Handle(int code);
  void Type(char c);
  void Insert(char c);
  void Backspace();
  void Right();
  void Home();
  void End();
  void ToggleInsert();
  void Delete();
  void Clear();
  void ClearToEnd();
  void AboutBox();
  int Finish(int code);
  int WaitForKey();

  int item_, row_, column_, width_, foreground_, background_;
  bool masked_, scrolling_;
  bool insert_ = false;
  std::string text_, display_;
  int length_ = 0, count_ = 0, first_ = 1, caret_ = 1;
};

void LineEditor::Type(char c) {
  const int p = P();
  // Typing past the end extends the text; skipped positions hold blanks.
  if (p > count_) count_ = p;
  Reach(p);
  text_[p - 1] = c;
  display_[p - 1] = Shown(c);
  // In a field that doesn't scroll, the caret may step to width_ + 1 here; Run clamps it back to
  // the last cell.
  if (caret_ < width_ || !scrolling_) {
    PrintAtCaret(Shown(c));
    caret_ += 1;
    return;
  }
  first_ += 1;
  // The caret stays on the last cell while the view moves, so a blank must exist at the next
  // position. It is counted in count_, as the one added by Load is.
  if (length_ < p + 1) {
    Resize(length_ + 1);
    count_ += 1;
  }
  RedrawView();
}

void LineEditor::Insert(char c) {
  // A field that doesn't scroll has nowhere to push its last character, so nothing is inserted
  // when it is full or the caret is on its last cell.
  if (!scrolling_ && (count_ >= width_ || caret_ == width_)) {
    ErrorTone();
    return;
  }
  const int p = P();
  Reach(p);
  // Inside the text it grows by one; beyond the end it reaches to the new character.
  count_ = p <= count_ ? count_ + 1 : p;
  int length = length_;
  if (count_ >= width_) {
    text_ += ' ';
    display_ += ' ';
  }
  // The buffers grow only once the text is wider than the field. With width 10 and count_ going
  // from 4 to 5, the insertion makes 11 characters and Resize drops the last blank again.
  if (count_ > width_) length = count_;
  text_.insert(static_cast<size_t>(p - 1), 1, c);
  display_.insert(static_cast<size_t>(p - 1), 1, Shown(c));
  Resize(length);
  if (caret_ < width_) {
    RedrawFromCaret();
    caret_ += 1;
  } else {
    first_ += 1;
    RedrawView();
  }
}

void LineEditor::Backspace() {
  // The caret moves first, so the character to remove is then the one under it.
  if (!StepLeft(5)) return;
  const int p = P();
  Reach(p);
  // In overwrite mode the character is only blanked, and the text after it stays in place.
  if (!insert_) {
    text_[p - 1] = ' ';
    display_[p - 1] = ' ';
    PrintAtCaret(' ');
    return;
  }
  DeleteAt(p);
  if (count_ >= p) count_ -= 1;
  // The buffers never become shorter than the field.
  if (length_ > width_) Resize(length_ - 1);
  // With width 10, first_ 3 and count_ now 11, the view would run to 12, so first_ becomes 2. The
  // caret moves right by one to keep its position, and the cells from there on already show the
  // right characters.
  if (first_ + width_ - 1 > count_ && first_ > 1) {
    // Keep the end of the text in view: the characters before the caret move one cell right.
    first_ -= 1;
    HideMouseCursor();
    Console::Locate(row_, column_);
    Console::Print(Window(display_, first_, caret_));
    ShowMouseCursor();
    caret_ += 1;
  } else {
    RedrawFromCaret();
  }
}

void LineEditor::Right() {
  // The caret is on the last position of the buffer, and there is nothing further right.
  if (first_ + width_ - 1 == length_ && caret_ == width_) {
    ErrorTone();
    return;
  }
  caret_ += 1;
  if (caret_ < width_) return;
  // Reaching the last cell scrolls by one, stepping beyond it by two. With width 10, length_ 20
  // and first_ 1, a step from cell 9 gives first_ 2 and caret_ 9, which is position 10.
  const int k = std::min(caret_ - width_ + 1, caret_ - 1);
  const int oldFirst = first_;
  first_ += k;
  if (first_ + width_ - 1 > length_) {
    // The view would run past the buffer, so it stops at the end and the caret takes up the
    // difference. With width 10, length_ 10 and first_ 1, a step from cell 9 gives 1 + 20 - 10 - 1
    // = 10.
    caret_ = oldFirst + 2 * caret_ - length_ - 1;
    first_ = length_ - width_ + 1;
  } else {
    caret_ -= k;
  }
  caret_ = std::max(caret_, 1);
  RedrawView();
}

int LineEditor::Finish(int code) {
  // Drops the padding and the caret's extra blank, along with trailing blanks the user typed; a
  // text of blanks alone is stored as empty.
  const size_t end = text_.find_last_not_of(' ');
  ButtonLabels(item_) = end == std::string::npos ? std::string() : text_.substr(0, end + 1);
  // Load starts the next edit from this view.
  ButtonTable(item_, kFirstShown) = first_;
  Console::SetCursor(false);
  return code;
}

// Waits for a key; a right or middle button, or the left button off the field, counts as Esc.
int LineEditor::WaitForKey() {
  for (;;) {
    if (MousePresent) {
      int buttons = 0, row = 0, column = 0;
      ReadMouseCell(buttons, row, column);
      if ((buttons & (kRightButton | kMiddleButton)) != 0 ||
          ((buttons & kLeftButton) != 0 && !OnField(row, column))) {
        return kKeyEsc;
      }
      if ((buttons & kLeftButton) != 0) {
        // The caret follows the mouse while the button is held, without ending the wait.
        caret_ = column - column_ + 1;
        PlaceCaret();
      }
    }
    const std::string key = Console::ReadKey();
    // An empty result means no key yet, so the loop goes round and looks at the mouse again.
    if (!key.empty()) return KeyCode(key);
  }
}

// The text and its display form from the field's label; the view where the field left it.
void LineEditor::Load() {
  std::string label = ButtonLabels(item_);
  // The extra blank gives the caret a place after the last character. It counts as text until
  // Finish trims it.
  if (scrolling_) label += ' ';
  count_ = static_cast<int>(label.size());
  // A field that doesn't scroll edits only what fits: with width 5, "ABCDEFG" is loaded as "ABCDE"
  // by the Resize below.
  if (!scrolling_) count_ = std::min(count_, width_);
  length_ = std::max(width_, count_);
  text_ = label;
  display_ = masked_ ? std::string(static_cast<size_t>(count_), '*') : label;
  Resize(length_);
  caret_ = 1;
  first_ = ButtonTable(item_, kFirstShown);
}

// The caret shown, typed-ahead keys thrown away, and the caret under the mouse while the left
// button that started the editing is still held on the field.
void LineEditor::Start() {
  Console::Locate(row_, column_);
  Console::SetCursorShape(6, 7);
  Console::SetCursor(true);
  DrainKeyboard();
  if (!MousePresent) return;
  for (;;) {
    int buttons = 0, row = 0, column = 0;
    ReadMouseCell(buttons, row, column);
    // Ends when the button is released or the mouse leaves the field, keeping the last cell
    // reached.
    if (buttons == 0 || !OnField(row, column)) break;
    caret_ = column - column_ + 1;
  }
}

int LineEditor::Run() {
  // Set once for the whole edit: the editor's own drawing relies on these colours still being
  // current.
  platform::SetColor(foreground_, background_);
  Load();
  Start();
  for (;;) {
    // Key handlers may leave the caret just outside the field, as Type does at the right edge or
    // End with an empty text, where it is 0.
    caret_ = std::clamp(caret_, 1, width_);
    PlaceCaret();
    const int code = WaitForKey();
    // The text is stored back whichever key ends the edit, Esc included; the caller tells them
    // apart by the code.
    if (!Handle(code)) return Finish(code);
  }
}

// Acts on one key; false when the key ends the editing.
bool LineEditor::Handle(int code) {
  if (code >= kFirstTypedKey && code <= kLastTypedKey) {
    const char c = static_cast<char>(code);
    insert_ ? Insert(c) : Type(c);
    return true;
  }
  switch (code) {
    case kKeyEnter:
    case kKeyEsc:
    case kKeyTab:
    case kKeyShiftTab:
    case kKeyUp:
    case kKeyDown:
    case kKeyCtrlPageUp:
      return false;
    case kKeyBackspace:
      Backspace();
      return true;
    case kKeyLeft:
      StepLeft(2);
      return true;
    case kKeyRight:
      Right();
      return true;
    case kKeyHome:
      Home();
      return true;
    case kKeyEnd:
      End();
      return true;
    case kKeyInsert:
      ToggleInsert();
      return true;
    case kKeyDelete:
      Delete();
      return true;
    case kKeyCtrlC:
    case kKeyCtrlY:
      Clear();
      return true;
    case kKeyCtrlEnd:
      ClearToEnd();
      return true;
    case kKeyCtrlA:
      AboutBox();
      return true;
    default: {
      int value = 0;
      // A hot key ends the edit so that the caller can act on its code; other keys are ignored.
      // The value found is not needed here.
      return !FindHotKey(code, value);
    }
  }
}

void LineEditor::Home() {
  first_ = 1;
  caret_ = 1;
  RedrawView();
}

void LineEditor::End() {
  // With width 10 and count_ 15 the view starts at 6 and the caret is on cell 10; a text of 4
  // keeps the view at 1 and puts the caret on cell 4.
  first_ = std::max(count_ - width_ + 1, 1);
  caret_ = count_ - first_ + 1;
  RedrawView();
}

// Insert and overwrite; the caret is a block while inserting.
void LineEditor::ToggleInsert() {
  insert_ = !insert_;
  Console::SetCursorShape(insert_ ? 0 : 6, 7);
}

void LineEditor::Delete() {
  const int p = P();
  // Beyond the end there is no character to remove.
  if (p > count_) {
    ErrorTone();
    return;
  }
  count_ -= 1;
  DeleteAt(p);
  if (length_ > width_) Resize(length_ - 1);
  RedrawFromCaret();
}

// The whole text cleared, the view back at the start.
void LineEditor::Clear() {
  Console::Locate(row_, column_);
  Console::SetCursor(false);
  caret_ = 1;
  first_ = 1;
  count_ = 0;
  text_.assign(static_cast<size_t>(width_), ' ');
  display_ = text_;
  // Set by hand because the buffers were assigned directly, not through Resize.
  length_ = width_;
  HideMouseCursor();
  Console::Print(display_);
  ShowMouseCursor();
}

// The text cleared from the caret to its end.
void LineEditor::ClearToEnd() {
  const int p = P();
  if (p > count_) return;
  Reach(count_);
  for (int i = p; i <= count_; ++i) {
    text_[i - 1] = ' ';
    display_[i - 1] = ' ';
  }
  count_ = p - 1;
  // With width 10, count_ 15 and the caret at position 4, count_ becomes 3 and the buffers shrink
  // to 10.
  Resize(std::max(count_, width_));
  RedrawFromCaret();
}

// The about box over the field; editing goes on where it was.
void LineEditor::AboutBox() {
  const int row = Console::CursorRow(), column = Console::CursorColumn();
  Console::SetCursor(false);
  ShowAboutBox();
  Console::Locate(row, column);
  Console::SetCursor(true);
  // The box may have changed the current colours, which the drawing methods here don't set
  // themselves.
  platform::SetColor(foreground_, background_);
}

}  // namespace

// The signs of the three references carry options: a negative width masks the text, a negative row
// offset lets it scroll, and a negative column offset asks for its end. On success they are
// replaced by their absolute values; on a failure they are left as given.
int CreateTextField(int& rowOffset, int& columnOffset, int& width, const std::string& text,
                    int foreground, int background) {
  const int slot = CurrentSlot;
  const int top = WindowTable(slot, kTop), left = WindowTable(slot, kLeft);
  const int bottom = WindowTable(slot, kBottom), right = WindowTable(slot, kRight);
  const int row = top + std::abs(rowOffset), column = left + std::abs(columnOffset);
  const int cells = std::abs(width);
  if (foreground < 0 || foreground > MaxForeColor) return -5;
  if (background < 0 || background > MaxBackColor) return -6;
  // The field must lie strictly inside the frame. With left 10, right 30 and offset 2, a width of
  // 18 ends at column 29 and fits, while 19 gives -1.
  if (row <= top || row >= bottom || column <= left || column + cells - 1 >= right) return -1;
  const int item = FreeItem();
  if (item == 0) return -4;

  const int flags = (width < 0 ? kMasked : 0) | (rowOffset < 0 ? kScrolling : 0) |
                    (columnOffset < 0 ? kShowsEnd : 0);
  int first = 1;
  // The end is shown only when the field also scrolls: 15 characters in 10 cells start at 6.
  if (rowOffset < 0 && columnOffset < 0) {
    first = std::max(static_cast<int>(text.size()) - cells + 1, 1);
  }
  // Only after the flags and first are worked out, since the signs are lost here.
  rowOffset = std::abs(rowOffset);
  columnOffset = std::abs(columnOffset);
  width = cells;

  StoreItem(item, text,
            {.owner = slot,
             .row = row,
             .column = column,
             .width = cells,
             .foreground = foreground,
             .background = background,
             .style = 0,
             .kind = kTextField,
             .rowOffset = rowOffset,
             .columnOffset = columnOffset,
             .firstShown = first,
             .fieldFlags = flags});

  const std::string shown = (flags & kMasked) != 0 ? std::string(text.size(), '*') : text;
  HideMouseCursor();
  platform::SetColor(foreground, background);
  PrintField(row, column, cells, shown, first);
  ShowMouseCursor();
  return item;
}

void RedrawTextField(int item) {
  // An item without an owner has nothing to draw.
  if (ButtonTable(item, kOwner) < 0) return;
  const int row = ButtonTable(item, kRow), column = ButtonTable(item, kColumn);
  const int width = ButtonTable(item, kWidth);
  const int flags = ButtonTable(item, kFieldFlags);
  const std::string& label = ButtonLabels(item);
  const std::string shown = (flags & kMasked) != 0 ? std::string(label.size(), '*') : label;
  int start = ButtonTable(item, kFirstShown);
  if (start <= 0 || ButtonTable(item, kItemKind) != kTextField) start = 1;
  if ((flags & kScrolling) != 0 && (flags & kShowsEnd) != 0) {
    start = std::max(static_cast<int>(label.size()) - width + 1, 1);
    // Stored as well as drawn, so that the next edit opens on the same view.
    ButtonTable(item, kFirstShown) = start;
  }
  HideMouseCursor();
  platform::SetColor(ButtonTable(item, kItemForeground), ButtonTable(item, kItemBackground));
  PrintField(row, column, width, shown, start);
  ShowMouseCursor();
}

int EditTextField(int item) {
  // The edit works on the editor's own copy; the item's label changes only when Run finishes.
  LineEditor editor(item);
  return editor.Run();
}

}  // namespace kit
