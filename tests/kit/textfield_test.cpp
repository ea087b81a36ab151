// Text fields: creation, redrawing and the line editor's keys, mouse rules and about box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/core/keys.h"
#include "kit/kit.h"
#include "pc/pc.h"
#include "platform/machine.h"
#include "tests/support/kit_harness.h"

namespace kittest {
namespace {

using namespace kit;

// The length fixes the expected views: a ten-cell field that shows the end of this text starts at
// character 30 - 10 + 1 = 21, the 'u'.
const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters

// The field lies at row 4, column 5 of a window whose frame starts at (2, 2).
class TextFields : public KitTest {
 protected:
  // Loops call this once per case. The cases count on Start giving fresh tables and a fresh host,
  // so that the next field is item 1 again and the tone count begins at zero. A failing ASSERT
  // leaves just this helper, not the test that called it.
  void OpenWindow(bool mouse = false) {
    Start(mouse);
    ASSERT_EQ(Open(2, 2, 12, 70, 1, 15), 1);
  }
  // Packs the three choices into the signs CreateTextField reads: a negative row offset makes the
  // field scroll, a negative column offset asks for the end of the text and a negative width masks
  // it. Offsets count from the frame's corner, so 2 and 3 give row 2 + 2 = 4 and column 2 + 3 = 5.
  // The values go through locals because a successful call writes their absolute values back into
  // its arguments.
  int Field(bool scrolling, bool showsEnd, bool masked, int width, const std::string& text) {
    int row = scrolling ? -2 : 2, col = showsEnd ? -3 : 3, w = masked ? -width : width;
    return CreateTextField(row, col, w, text, 14, 0);
  }
  // Reads the field back from the screen as characters without colours, so padding blanks and
  // stars appear as drawn. It looks at the place Field uses; a field created elsewhere has to be
  // read with Glyphs directly. The width comes from the item table, where it stands without the
  // sign that asks for masking.
  std::string Shown(int item) {
    const int width = ButtonTable(item, kWidth);
    // Both end columns are included: a width of 10 reads columns 5 to 14.
    std::string out = Glyphs(Now(), 4, 5, 4, 5 + width - 1);
    out.pop_back();  // the line end
    return out;
  }
};

// Two cases carry two faults each, and the code returned shows which check comes first:
// foreground, then background, then place. The field must lie wholly inside the frame. Offset 59
// with width 10 covers columns 61 to 70 and hits the frame in column 70, while offset 58 ends in
// column 69 and is accepted.
TEST_F(TextFields, CreationCodesComeInTheirOrderAndChangeNothing) {
  // The frame spans rows 2..12 and columns 2..70.
  const struct {
    const char* what;
    int rowOffset, columnOffset, width, foreground, background, result;
  } cases[] = {
      {"inside", 2, 3, 10, 14, 0, 1},
      {"foreground too bright", 2, 3, 10, 16, 0, -5},
      {"foreground before background", 2, 3, 10, 16, 16, -5},
      {"background too bright", 2, 3, 10, 14, 16, -6},
      {"background before the place", 0, 3, 10, 14, 16, -6},
      {"on the top frame row", 0, 3, 10, 14, 0, -1},
      {"on the bottom frame row", 10, 3, 10, 14, 0, -1},
      {"on the last interior row", 9, 3, 10, 14, 0, 1},
      {"on the left frame column", 2, 0, 10, 14, 0, -1},
      {"touching the right frame column", 2, 59, 10, 14, 0, -1},
      {"up to the last interior column", 2, 58, 10, 14, 0, 1},
      {"negative offsets count by their size", -9, -58, -10, 14, 0, 1},
  };
  for (const auto& c : cases) {
    OpenWindow();
    const Screen before = Now();
    // CreateTextField takes these by reference, so each case works on copies. After an error they
    // must still hold the signed values passed in; after a success they hold the sizes without
    // signs, so -58 comes back as 58.
    int row = c.rowOffset, col = c.columnOffset, width = c.width;
    EXPECT_EQ(CreateTextField(row, col, width, "abc", c.foreground, c.background), c.result)
        << c.what;
    if (c.result < 0) {
      EXPECT_TRUE(SameScreen(before, Now())) << c.what;
      // Owner 0 marks an unused item, so a refused call must not have taken item 1.
      EXPECT_EQ(ButtonTable(1, kOwner), 0) << c.what;
      EXPECT_EQ(row, c.rowOffset) << c.what;
      EXPECT_EQ(col, c.columnOffset) << c.what;
      EXPECT_EQ(width, c.width) << c.what;
    } else {
      EXPECT_EQ(row, std::abs(c.rowOffset)) << c.what;
      EXPECT_EQ(col, std::abs(c.columnOffset)) << c.what;
      EXPECT_EQ(width, std::abs(c.width)) << c.what;
    }
  }
}

// The stored flags add up: 1 for masked, 2 for showing the end, 4 for scrolling. The view starts
// beyond the first character when 2 and 4 are both set and the text is longer than the field. For
// "abc" in ten cells the sum 3 - 10 + 1 would give -6, and the view is held at 1. The label keeps
// the whole text even where a fixed field shows ten characters of it.
TEST_F(TextFields, TheSignsChooseTheFormAndTheFirstCharacterShown) {
  const struct {
    const char* what;
    bool scrolling, showsEnd, masked;
    std::string text;
    int flags, first;
    const char* shown;
  } cases[] = {
      {"fixed", false, false, false, kAlphabet, 0, 1, "abcdefghij"},
      {"fixed, short text", false, false, false, "abc", 0, 1, "abc       "},
      {"masked", false, false, true, "secret", 1, 1, "******    "},
      {"scrolling", true, false, false, kAlphabet, 4, 1, "abcdefghij"},
      {"scrolling, showing the end", true, true, false, kAlphabet, 6, 21, "uvwxyz0123"},
      {"showing the end of a short text", true, true, false, "abc", 6, 1, "abc       "},
      {"end flag alone does not scroll", false, true, false, kAlphabet, 2, 1, "abcdefghij"},
      {"masked, scrolling, showing the end", true, true, true, kAlphabet, 7, 21, "**********"},
  };
  for (const auto& c : cases) {
    OpenWindow();
    const int item = Field(c.scrolling, c.showsEnd, c.masked, 10, c.text);
    ASSERT_EQ(item, 1) << c.what;
    EXPECT_EQ(ButtonTable(item, kFieldFlags), c.flags) << c.what;
    EXPECT_EQ(ButtonTable(item, kFirstShown), c.first) << c.what;
    EXPECT_EQ(ButtonTable(item, kItemKind), kTextField);
    EXPECT_EQ(ButtonLabels(item), c.text) << c.what;
    EXPECT_EQ(Shown(item), c.shown) << c.what;
    // The high byte of a cell holds background times 16 plus foreground, so 14 on 0 gives 0x0E.
    EXPECT_EQ(pc::High(Now().At(4, 5)), 0x0E) << c.what;
    // Drawn again over a scribbled field it looks the same.
    for (int col = 5; col <= 14; ++col) machine->Vid().SetCell(3, col - 1, pc::Word(0x70, '#'));
    RedrawTextField(item);
    EXPECT_EQ(Shown(item), c.shown) << c.what;
  }
}

// Labels are changed behind the editor's back here, and the redraw alone must bring view and
// screen into line. It works out the view position again for a field that scrolls and shows its
// end, which is why a position set by hand would not last in such a field.
TEST_F(TextFields, RedrawShowsTheEndOfAGrownPathAndTheStarsOfAMaskedText) {
  OpenWindow();
  const int path = Field(true, true, false, 10, "C:\\");
  int row = 6, col = 3, width = -5;
  const int secret = CreateTextField(row, col, width, "pw", 14, 0);
  // The assignment changes the stored text alone; view position and screen follow at the redraw.
  ButtonLabels(path) = "C:\\GAMES\\KVT\\PILOTS";
  RedrawTextField(path);
  // The path has 19 characters, so the last ten start at 19 - 10 + 1 = 10.
  EXPECT_EQ(ButtonTable(path, kFirstShown), 10);
  EXPECT_EQ(Shown(path), "KVT\\PILOTS");
  ButtonLabels(secret) = "longer";
  RedrawTextField(secret);
  // The second field lies at row 2 + 6 = 8. Six characters in a fixed field of five cells give
  // five stars.
  EXPECT_EQ(Glyphs(Now(), 8, 5, 8, 9), "*****\n");
  // A negative owner marks an item as hidden with its window. Redrawing it must leave the screen
  // alone, so the old path stays visible although the label has changed.
  ButtonTable(path, kOwner) = -1;
  ButtonLabels(path) = "hidden";
  RedrawTextField(path);
  EXPECT_EQ(Shown(path), "KVT\\PILOTS");
}

// One editing session: the field to create, the keys to feed it and the state expected once
// EditTextField has returned. The label and the shown text are checked apart, since masking,
// scrolling and padding make them differ.
struct EditCase {
  const char* what;
  bool scrolling, showsEnd, masked;
  int width;
  std::string text;
  int first;  // view position to start from; 0 keeps the one given at creation
  // The last key has to be one that ends editing, because EditTextField does not return before
  // that.
  std::vector<Input> keys;
  // A plain key gives its character code, such as 13 for Enter; an extended key gives its scan
  // code negated, such as -72 for Up.
  int code;
  std::string label;
  int firstAfter;
  std::string shown;
  // Counts the keys the editor refused, for instance Left or Backspace on the first character.
  int tones;
};

// Joins several runs of input into one list, so that Typed, which gives a run of its own, can be
// mixed with single keys written in braces.
std::vector<Input> Keys(std::initializer_list<std::vector<Input>> parts) {
  std::vector<Input> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// View positions count characters from 1. With the view at 11, Left from the first cell moves the
// view two back to 9 and puts the caret on character 10; Backspace there moves it five back to 6.
// Near the start both stop at 1, so 3 becomes 1 and not -2. Right scrolls before the caret reaches
// the last cell: four times Right in five cells leaves it on character 5 with the view at 2.
TEST_F(TextFields, EditorKeys) {
  const Input enter = Key("Enter");
  // In 33 cells the view starts at 48 - 33 + 1 = 16. End in a scrolling field whose text is longer
  // than the field puts the caret on the blank after the text, so an added 'X' makes 49 characters
  // and moves the view to 18, with a blank cell still left for the caret. In a fixed field End
  // stops on the last character, and typing replaces it.
  const std::string path = "C:\\GAMES\\FLIGHT\\KVT\\PILOTS\\PICTURES\\NEW\\SUMMER96";  // 48
  // clang-format off
  const EditCase cases[] = {
    // what; scrolling, shows end, masked; width; text; view from; keys;
    // code; label; view after; shown; error tones
    {"typing overwrites from the first cell", false, false, false, 8, "abcdef", 0,
     Keys({Typed("XY"), {enter}}), 13, "XYcdef", 1, "XYcdef  ", 0},
    {"insert mode moves the rest right", false, false, false, 8, "abcd", 0,
     {Key("Right"), Key("Ins"), CharKey('X'), enter}, 13, "aXbcd", 1, "aXbcd   ", 0},
    {"insert into a full fixed field is refused", false, false, false, 5, "abcde", 0,
     {Key("Ins"), CharKey('x'), enter}, 13, "abcde", 1, "abcde", 1},
    {"insert in the last cell of a fixed field is refused", false, false, false, 5, "ab", 0,
     {Key("Ins"), Key("Right"), Key("Right"), Key("Right"), Key("Right"), CharKey('x'), enter},
     13, "ab", 1, "ab   ", 1},
    {"overwrite keeps replacing the last cell of a fixed field", false, false, false, 5, "abcde", 0,
     {Key("End"), CharKey('x'), CharKey('y'), enter}, 13, "abcdy", 1, "abcdy", 0},
    {"a fixed field keeps at most its width", false, false, false, 5, "abcdefgh", 0,
     {enter}, 13, "abcde", 1, "abcde", 0},
    {"masked entry shows stars and keeps the text", false, false, true, 6, "", 0,
     Keys({Typed("pw1"), {enter}}), 13, "pw1", 1, "***   ", 0},
    {"masked insert shows stars", false, false, true, 6, "ab", 0,
     {Key("Ins"), CharKey('Z'), enter}, 13, "Zab", 1, "***   ", 0},
    {"typing beyond the width scrolls a scrolling field", true, false, false, 5, "", 0,
     Keys({Typed("abcdefg"), {enter}}), 13, "abcdefg", 4, "defg ", 0},
    {"insert beyond the width scrolls a scrolling field", true, false, false, 5, "abcd", 0,
     Keys({{Key("Ins")}, Typed("1234567"), {enter}}), 13, "1234567abcd", 4, "4567a", 0},
    {"backspace in insert mode from the first cell goes five back", true, false, false, 10, kAlphabet, 11,
     {Key("Ins"), Key("Backspace"), enter}, 13, "abcdefghiklmnopqrstuvwxyz0123", 6, "fghiklmnop", 0},
    {"backspace in overwrite mode from the second cell goes four back", true, false, false, 10, kAlphabet, 11,
     {Key("Right"), Key("Backspace"), enter}, 13, "abcdefghij lmnopqrstuvwxyz0123", 7, "ghij lmnop", 0},
    {"backspace keeps the end of the text in view", true, false, false, 5, "abcdefgh", 5,
     {Key("End"), Key("Ins"), Key("Backspace"), enter}, 13, "abcdefg", 4, "defg ", 0},
    {"backspace at the start sounds the error tone", false, false, false, 6, "abc", 0,
     {Key("Backspace"), enter}, 13, "abc", 1, "abc   ", 1},
    {"left from the first cell goes two back", true, false, false, 10, kAlphabet, 11,
     {Key("Left"), CharKey('Z'), enter}, 13, "abcdefghiZklmnopqrstuvwxyz0123", 9, "iZklmnopqr", 0},
    {"left from the second cell goes one back", true, false, false, 10, kAlphabet, 11,
     {Key("Right"), Key("Left"), CharKey('Z'), enter}, 13, "abcdefghijZlmnopqrstuvwxyz0123", 10, "jZlmnopqrs", 0},
    {"left at the start sounds the error tone", false, false, false, 6, "abc", 0,
     {Key("Left"), CharKey('Z'), enter}, 13, "Zbc", 1, "Zbc   ", 1},
    {"right scrolls the view one cell before the last", true, false, false, 5, kAlphabet, 0,
     {Key("Right"), Key("Right"), Key("Right"), Key("Right"), CharKey('Z'), enter},
     13, "abcdZfghijklmnopqrstuvwxyz0123", 2, "bcdZf", 0},
    {"right at the end of the buffer sounds the error tone", false, false, false, 3, "abc", 0,
     {Key("Right"), Key("Right"), Key("Right"), CharKey('Z'), enter}, 13, "abZ", 1, "abZ", 1},
    {"home goes back to the start", true, false, false, 5, kAlphabet, 11,
     {Key("Home"), CharKey('Z'), enter}, 13, "Zbcdefghijklmnopqrstuvwxyz0123", 1, "Zbcde", 0},
    {"end goes to the last character", false, false, false, 8, "abc", 0,
     {Key("End"), CharKey('Z'), enter}, 13, "abZ", 1, "abZ     ", 0},
    {"end on an empty field stays in the first cell", false, false, false, 6, "", 0,
     {Key("End"), CharKey('q'), enter}, 13, "q", 1, "q     ", 0},
    {"delete takes out the character under the caret", false, false, false, 6, "abcd", 0,
     {Key("Right"), Key("Del"), enter}, 13, "acd", 1, "acd   ", 0},
    {"delete beyond the text sounds the error tone", false, false, false, 6, "ab", 0,
     {Key("End"), Key("Right"), Key("Del"), enter}, 13, "ab", 1, "ab    ", 1},
    {"ctrl-end erases to the end of the text", false, false, false, 8, "abcdef", 0,
     {Key("Right"), Key("Right"), Key("CtrlEnd"), enter}, 13, "ab", 1, "ab      ", 0},
    {"ctrl-end two cells beyond the text changes nothing", false, false, false, 8, "abc", 0,
     {Key("Right"), Key("Right"), Key("Right"), Key("Right"), Key("CtrlEnd"), Key("Home"), Key("End"),
      CharKey('X'), enter},
     13, "abX", 1, "abX     ", 0},
    {"ctrl-c empties the field", false, false, false, 6, "hello", 0,
     {Key("Ctrl+C"), enter}, 13, "", 1, "      ", 0},
    {"ctrl-y empties the field and typing starts afresh", true, false, false, 6, kAlphabet, 11,
     Keys({{Key("Ctrl+Y")}, Typed("hi"), {enter}}), 13, "hi", 1, "hi    ", 0},
    {"the path field shows and keeps the whole path", true, true, false, 33, path, 0,
     {enter}, 13, path, 16, path.substr(15), 0},
    {"the path field grows at its end", true, true, false, 33, path, 0,
     {Key("End"), CharKey('X'), enter}, 13, path + "X", 18, path.substr(17) + "X ", 0},
    {"esc ends editing", false, false, false, 6, "abc", 0,
     {CharKey('X'), Key("Esc")}, 27, "Xbc", 1, "Xbc   ", 0},
    {"tab ends editing", false, false, false, 6, "abc", 0,
     {CharKey('X'), Key("Tab")}, 9, "Xbc", 1, "Xbc   ", 0},
    {"shift-tab ends editing", false, false, false, 6, "abc", 0,
     {Key("ShiftTab")}, -15, "abc", 1, "abc   ", 0},
    {"up ends editing", false, false, false, 6, "abc", 0,
     {Key("Up")}, -72, "abc", 1, "abc   ", 0},
    {"down ends editing", false, false, false, 6, "abc", 0,
     {Key("Down")}, -80, "abc", 1, "abc   ", 0},
    {"ctrl-page-up ends editing", false, false, false, 6, "abc", 0,
     {Key("CtrlPgUp")}, -132, "abc", 1, "abc   ", 0},
    {"other keys are ignored", false, false, false, 6, "abc", 0,
     {Key("PgDn"), Key("F1"), Key("Ctrl+B"), CharKey('X'), enter}, 13, "Xbc", 1, "Xbc   ", 0},
    {"insert in the last cell of a scrolling field moves the view one right", true, false, false, 5, "abcdefgh", 0,
     {Key("End"), Key("Ins"), CharKey('X'), enter}, 13, "abcdefghX", 6, "fghX ", 0},
    {"a second insert there keeps the caret in the last cell", true, false, false, 5, "abcdefgh", 0,
     {Key("End"), Key("Ins"), CharKey('X'), CharKey('Y'), enter}, 13, "abcdefghXY", 7,
     "ghXY ", 0},
    {"delete shortens the buffer, so right stops at its new end", true, false, false, 5, "abcdefgh", 0,
     {Key("Del"), Key("End"), Key("Right"), enter}, 13, "bcdefgh", 4, "efgh ", 1},
    {"backspace near the start scrolls back only to the first character", true, false, false, 10, kAlphabet, 3,
     {Key("Ins"), Key("Backspace"), enter}, 13, "acdefghijklmnopqrstuvwxyz0123", 1,
     "acdefghijk", 0},
    {"left near the start scrolls back only to the first character", true, false, false, 10, kAlphabet, 2,
     {Key("Left"), CharKey('Z'), enter}, 13, "Zbcdefghijklmnopqrstuvwxyz0123", 1,
     "Zbcdefghij", 0},
    {"ctrl-end in a scrolled view keeps the text before the caret", true, false, false, 10, kAlphabet, 11,
     {Key("Right"), Key("CtrlEnd"), enter}, 13, "abcdefghijk", 11, "k         ", 0},
    {"typing after ctrl-end in a scrolled view grows the text again", true, false, false, 10, kAlphabet, 11,
     {Key("Right"), Key("CtrlEnd"), CharKey('Q'), CharKey('R'), enter}, 13, "abcdefghijkQR",
     11, "kQR       ", 0},
    {"overwrite past the end of the text leaves a blank between", false, false, false, 6, "ab", 0,
     {Key("Right"), Key("Right"), Key("Right"), CharKey('Z'), enter}, 13, "ab Z", 1, "ab Z  ",
     0},
    {"insert past the end of the text leaves a blank between", false, false, false, 6, "ab", 0,
     {Key("Right"), Key("Right"), Key("Right"), Key("Ins"), CharKey('Z'), enter}, 13, "ab Z", 1,
     "ab Z  ", 0},
    {"overwrite backspace blanks the character and keeps the rest in place", false, false, false, 6, "abcd", 0,
     {Key("Right"), Key("Right"), Key("Backspace"), enter}, 13, "a cd", 1, "a cd  ", 0},
    {"ctrl-end on the first character empties the field", false, false, false, 6, "abc", 0,
     {Key("CtrlEnd"), enter}, 13, "", 1, "      ", 0},
  };
  // clang-format on
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWindow();
    const int item = Field(c.scrolling, c.showsEnd, c.masked, c.width, c.text);
    ASSERT_EQ(item, 1);
    // A start position is given just for scrolling fields that do not show their end; for the
    // others the redraw would work the position out anew and overwrite it.
    if (c.first > 0) {
      ButtonTable(item, kFirstShown) = c.first;
      RedrawTextField(item);
    }
    // The keys are queued beforehand because EditTextField keeps control until one of them ends
    // editing.
    Queue(c.keys);
    EXPECT_EQ(EditTextField(item), c.code);
    EXPECT_EQ(ButtonLabels(item), c.label);
    EXPECT_EQ(ButtonTable(item, kFirstShown), c.firstAfter);
    EXPECT_EQ(Shown(item), c.shown);
    EXPECT_EQ(host.TonesOf(1000), c.tones);
    // Nothing may be left over: the session must end at the last key of the case and not at an
    // earlier one.
    EXPECT_TRUE(host.pending.empty());
    // The caret is shown during editing and has to be switched off on each way out, by Enter, Esc
    // or an arrow key.
    EXPECT_FALSE(machine->Vid().State().cursorVisible);
  }
}

TEST_F(TextFields, TheInsertKeyChangesTheCaretShape) {
  OpenWindow();
  const int item = Field(false, false, false, 6, "abc");
  std::vector<int> shapes;
  auto look = [&] { shapes.push_back(machine->Vid().State().cursorStart); };
  Queue({Call(look), Key("Ins"), Call(look), Key("Ins"), Call(look), Key("Enter")});
  EXPECT_EQ(EditTextField(item), 13);
  EXPECT_EQ(shapes, (std::vector<int>{6, 0, 6}));
}

TEST_F(TextFields, KeysTypedBeforeEditingAreThrownAway) {
  OpenWindow();
  const int item = Field(false, false, false, 6, "abc");
  // These go straight into the machine's keyboard, so they are waiting when editing starts. Queued
  // input is handed over later and must survive, which the 'X' in the label shows.
  for (int i = 0; i < 20; ++i) machine->Keys().Push(host::KeyFromChar('z'));
  Queue({CharKey('X'), Key("Enter")});
  EXPECT_EQ(EditTextField(item), 13);
  EXPECT_EQ(ButtonLabels(item), "Xbc");
}

// Keys waiting when editing starts are thrown away with a pause of 10 ticks after every 14 of
// them, so that a key held down is thrown away until it is let go. A pause runs to the next tick
// boundary and 10 ticks more: started half a tick after a boundary, the first lasts 10.5 ticks.
TEST_F(TextFields, TheDrainOnEntryPausesTenTicksAfterEveryFourteenKeys) {
  struct Case {
    int keys;    // typed before editing; those beyond the queue's room come during a pause
    int pauses;  // 10-tick pauses
  };
  // The counts lie on both sides of each limit: the number of pauses is the key count divided by
  // 14 and rounded down, so 27 keys still give one pause and 28 give two.
  for (const Case& c :
       {Case{1, 0}, Case{13, 0}, Case{14, 1}, Case{15, 1}, Case{27, 1}, Case{28, 2}}) {
    SCOPED_TRACE(c.keys);
    OpenWindow();
    const int item = Field(false, false, false, 6, "abc");
    // Moves the clock forward to the middle of a tick, whatever the time was: 7.3 ticks becomes 7
    // + 2.5 = 9.5. The first pause then ends at tick 20, which is 10.5 ticks later.
    host.SetTime((std::floor(host.now / kTick) + 2.5) * kTick);
    const int queued = std::min(c.keys, static_cast<int>(pc::kKeyboardCapacity));
    for (int i = 0; i < queued; ++i) machine->Keys().Push(host::KeyFromChar('z'));
    // The held key supplies what the keyboard had no room for, so the drain meets the full number
    // of keys of the case.
    host.HoldKey(host::KeyFromChar('z'), 1e9, c.keys - queued);
    const double start = host.now;
    double drained = 0;  // when the first key after the drain is handed over
    Queue({Call([&] { drained = host.now; }), CharKey('X'), Key("Enter")});
    EXPECT_EQ(EditTextField(item), 13);
    EXPECT_EQ(ButtonLabels(item), "Xbc");
    // The held keys must have gone into the drain; one arriving later would have ended up in the
    // label.
    EXPECT_EQ(host.heldKeysDelivered, c.keys - queued);
    const double ticks = (drained - start) / kTick;
    if (c.pauses == 0) {
      EXPECT_LT(ticks, 0.5);
    } else {
      // Each pause takes its ten ticks and at most one more to reach a boundary, so two pauses
      // must come out above 20 and not above 22 ticks.
      EXPECT_GT(ticks, 10.0 * c.pauses);
      EXPECT_LE(ticks, 11.0 * c.pauses);
    }
  }
}

// Buttons 0, 1 and 2 are left, right and middle. A click that ends editing returns 27, the same
// code as Esc. The field covers columns 5 to 12, so column 13 is the first one beside it, and a
// click in column 8 puts the caret on the fourth cell, where 'Z' replaces the 'd'.
TEST_F(TextFields, MouseButtonsEndEditingOrPlaceTheCaret) {
  const struct {
    const char* what;
    std::vector<Input> inputs;
    int code;
    std::string label;
  } cases[] = {
      {"right button anywhere", {MoveMouse(4, 7), PressButton(1)}, 27, "abcdef"},
      {"middle button", {MoveMouse(4, 7), PressButton(2)}, 27, "abcdef"},
      {"left button outside the field", {MoveMouse(20, 70), PressButton(0)}, 27, "abcdef"},
      {"left button on the row beside the field", {MoveMouse(4, 13), PressButton(0)}, 27, "abcdef"},
      {"left button on the field moves the caret",
       {MoveMouse(4, 8), PressButton(0), ReleaseButton(0), CharKey('Z'), Key("Enter")},
       13,
       "abcZef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWindow(/*mouse=*/true);
    const int item = Field(false, false, false, 8, "abcdef");
    Queue(c.inputs);
    EXPECT_EQ(EditTextField(item), c.code);
    EXPECT_EQ(ButtonLabels(item), c.label);
    // Each hiding of the mouse cursor must be matched by a showing, also when a click ends the
    // editing.
    EXPECT_EQ(machine->Mouse().State().showCount, 0);
  }
}

TEST_F(TextFields, AButtonHeldOnTheFieldAtEntryPlacesTheCaret) {
  OpenWindow(/*mouse=*/true);
  const int item = Field(false, false, false, 8, "abcdef");
  // MoveTo takes pixels, eight to a cell and counted from zero: column 7 gives x = 48 and row 4
  // gives y = 24. That is the third cell of the field, so 'Z' replaces the 'c'.
  machine->Mouse().MoveTo((7 - 1) * 8, (4 - 1) * 8);
  // Pressed before the editor runs, so it finds the button already down; the queue supplies
  // nothing but the release.
  machine->Mouse().Press(0);
  Queue({ReleaseButton(0), CharKey('Z'), Key("Enter")});
  EXPECT_EQ(EditTextField(item), 13);
  EXPECT_EQ(ButtonLabels(item), "abZdef");
}

// F1 is ignored by an editor without hot keys, as a case of EditorKeys shows. Listed in the table
// it ends editing, and what was typed before it stays in the label.
TEST_F(TextFields, HotKeysEndEditing) {
  OpenWindow();
  const int item = Field(false, false, false, 6, "abc");
  HotKeyTable.Create(2, 2, 1, 0, 0);  // rows 0..1
  HotKeyTable(1, 1) = -59;            // F1
  // EditTextField hands back the key code from column 1, not this value.
  HotKeyTable(1, 2) = 100;
  Queue({CharKey('X'), Key("F1")});
  EXPECT_EQ(EditTextField(item), -59);
  EXPECT_EQ(ButtonLabels(item), "Xbc");
}

// The box takes its own events while the editor waits underneath. The Esc in the queue closes the
// box and not the field, which is why the editor still returns 13 for the Enter at the end.
TEST_F(TextFields, CtrlAShowsTheAboutBoxAndEditingGoesOn) {
  OpenWindow();
  const int item = Field(false, false, false, 8, "abcdef");
  const Screen before = Now();
  Screen inBox;
  int windowsInBox = 0, windowsAfterSecond = 0;
  Queue({Key("Right"), Key("Right"), Key("Ctrl+A"), Call([&] {
           inBox = Now();
           windowsInBox = WindowCount;
         }),
         Key("Ctrl+A"), Call([&] { windowsAfterSecond = WindowCount; }), Key("Esc"), CharKey('Z'),
         Key("Enter")});
  EXPECT_EQ(EditTextField(item), 13);
  EXPECT_EQ(windowsInBox, 2);
  EXPECT_EQ(windowsAfterSecond, 2);  // a second Ctrl-A in the box opens nothing
  EXPECT_EQ(AboutBoxOpen, 0);
  EXPECT_EQ(WindowCount, 1);
  EXPECT_EQ(ButtonLabels(item), "abZdef");  // the caret stayed on the third cell
  EXPECT_EQ(pc::High(Now().At(4, 7)), 0x0E);
  // Apart from the edit the screen is as before.
  Screen edited = before;
  // Cells are stored row by row, 80 to a row and counted from zero, so row 4, column 7 is 3 * 80 +
  // 6 = 246.
  edited.cells[3 * 80 + 6] = pc::Word(0x0E, 'Z');
  EXPECT_TRUE(SameScreen(edited, Now()));
  EXPECT_TRUE(RegionIs(inBox, 2, 2, R"(
╔════════════════════════════════╗
║ The GUI used by this program   ║
║ was created with Tarnwick 2.4  ║
║                                ║
║ Tarnwick is by the KORVAN team ║
║                                ║
║               OK ▄             ║
║               ▀▀▀▀             ║
╚════════════════════════════════╝
)",
                       "", {}));
  EXPECT_EQ(pc::High(inBox.At(2, 2)), 0x9F);   // white on bright blue
  EXPECT_EQ(pc::High(inBox.At(9, 18)), 0x90);  // the button's shadow, black on bright blue
}

// The window opened here takes the single slot allowed. The flag that marks the box as open has to
// be cleared again when opening fails, or a later Ctrl-A would be taken for one inside the box.
TEST_F(TextFields, AnAboutBoxThatCannotOpenLeavesNothingBehind) {
  Start(/*mouse=*/false, {.windows = 1, .textWindows = 1});
  ASSERT_EQ(Open(2, 2, 12, 70, 1, 15), 1);
  const Screen before = Now();
  ShowAboutBox();  // no slot is left: no window and no wait for an event
  EXPECT_EQ(AboutBoxOpen, 0);
  EXPECT_EQ(WindowCount, 1);
  EXPECT_EQ(CurrentSlot, 1);
  EXPECT_TRUE(SameScreen(before, Now()));
}

}  // namespace
}  // namespace kittest
