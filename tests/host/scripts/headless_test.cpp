// The headless host: the script, when its inputs are delivered, virtual time and time-outs.
#include "host/scripts/headless.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/core/keys.h"
#include "tests/support/support.h"

namespace {

using host::HeadlessHost;
using host::ParseScript;
using host::Step;

TEST(Script, BadLinesAreRefusedWithTheirNumberAndReason) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"key Enter\n\nfly 3 4\n", "line 3: unknown command 'fly'"},
      {"# a comment\nkey Hyper\n", "line 2: unknown key name 'Hyper'"},
      {"key Enter 0\n", "line 1: count '0' is not 1..10000"},
      {"key Enter 2 3\n", "line 1: key wants NAME [COUNT]"},
      {"key\n", "line 1: key wants NAME [COUNT]"},
      {"type\n", "line 1: type wants the text"},
      {"type caf\xc3\xa9\n", "line 1: type takes printable ASCII"},
      {"await\n", "line 1: await wants a text"},
      {"mouse 26 1\n", "line 1: row '26' is not 1..25"},
      {"mouse 1 81\n", "line 1: column '81' is not 1..80"},
      {"mouse 1\n", "line 1: mouse wants ROW COL"},
      {"click 1 2 middle\n", "line 1: button must be left or right"},
      {"dclick 1 x\n", "line 1: column 'x' is not"},
      {"press 3 4\n", "line 1: press wants ROW COL left|right"},
      {"release\n", "line 1: release wants left or right"},
      {"wait -1\n", "line 1: wait wants a number of ticks"},
      {"wait 2.5\n", "line 1: wait wants a number of ticks"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseScript(c.script, error).has_value()) << c.script;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.script << " -> " << error;
  }
}

TEST(Script, EveryCommandWithItsArguments) {
  std::string error;
  const auto script = ParseScript(
      "# title screen\n"
      "   \n"
      "await Press any key\r\n"
      "key Down 3\n"
      "type a b \n"
      "await graphics\n"
      "mouse 5 10\n"
      "click 2 3\n"
      "click 2 3 right\n"
      "dclick 25 80\n"
      "press 1 1 right\n"
      "release right\n"
      "wait 18\n"
      "diskette\n",
      error);
  ASSERT_TRUE(script) << error;
  using K = Step::Kind;
  // await, 3 keys, 4 keys, then one step a line.
  ASSERT_EQ(script->size(), 1u + 3 + 4 + 9);
  const Step* s = script->data();
  EXPECT_EQ(s[0].kind, K::AwaitText);
  EXPECT_EQ(s[0].text, "Press any key");
  EXPECT_EQ(s[0].line, 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(s[i].kind, K::Key);
    EXPECT_EQ(s[i].key.scan, host::scan::kDown);
    EXPECT_EQ(s[i].line, 4);
  }
  EXPECT_EQ(s[4].key.ch, 'a');
  EXPECT_EQ(s[7].key.ch, ' ');  // "a b " with its blanks
  s += 8;
  EXPECT_EQ(s[0].kind, K::AwaitGraphics);
  EXPECT_EQ(s[1].kind, K::Move);
  EXPECT_EQ(s[1].row, 5);
  EXPECT_EQ(s[1].column, 10);
  EXPECT_EQ(s[1].X(), 72);
  EXPECT_EQ(s[1].Y(), 32);
  EXPECT_EQ(s[2].kind, K::Click);
  EXPECT_EQ(s[2].button, 0);
  EXPECT_EQ(s[2].clicks, 1);
  EXPECT_EQ(s[3].button, 1);
  EXPECT_EQ(s[4].kind, K::Click);
  EXPECT_EQ(s[4].clicks, 2);
  EXPECT_EQ(s[4].button, 0);
  EXPECT_EQ(s[5].kind, K::Press);
  EXPECT_EQ(s[6].kind, K::Release);
  EXPECT_EQ(s[7].kind, K::Wait);
  EXPECT_EQ(s[7].ticks, 18);
  EXPECT_EQ(s[7].line, 13);
  EXPECT_EQ(s[8].kind, K::Diskette);
  EXPECT_TRUE(s[8].text.empty());
}

TEST(Script, OnlyKeysAndTheMouseAreInputs) {
  using K = Step::Kind;
  for (const K kind : {K::Key, K::Move, K::Press, K::Release, K::Click}) {
    EXPECT_TRUE(host::IsInput(kind));
  }
  for (const K kind : {K::AwaitText, K::AwaitGraphics, K::Wait, K::Diskette}) {
    EXPECT_FALSE(host::IsInput(kind));
  }
}

TEST(Script, AnyBytesAreBlankOrAClearError) {
  struct Case {
    std::string script;
    size_t steps;       // when it parses
    const char* error;  // when it does not
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"\f\n", 0, nullptr},
      {"\v\n", 0, nullptr},
      {"\r\n", 0, nullptr},
      {"\r", 0, nullptr},
      {"\r\r\r\n\t \f\v\r\n", 0, nullptr},
      {"key\fEnter\vkey Esc\rkey Tab\n", 0, "line 1: key wants NAME [COUNT]"},
      {"key\fEnter\n", 1, nullptr},
      {"\0\n"s, 0, "line 1: unknown command '\\x00'"},
      {"key \0\n"s, 0, "line 1: unknown key name '\\x00'"},
      {"type a\0b\n"s, 0, "type takes printable ASCII"},
      {"\xff\xfe\n", 0, "line 1: unknown command '\\xFF\\xFE'"},
      // The byte-order mark some editors put first is no part of the script.
      {"\xef\xbb\xbfkey Enter\n", 1, nullptr},
      {"key Enter\n\xef\xbb\xbfkey Esc\n", 0, "line 2: unknown command '\\xEF\\xBB\\xBFkey'"},
      {"\x1b[A\n", 0, "line 1: unknown command '\\x1B[A'"},
      {"await \f\n", 0, "line 1: await wants a text"},
      {"diskette \0\n"s, 0, "NUL"},
      {std::string(100000, 'k'), 0, "line 1: unknown command 'kkkk"},
      {std::string(100000, '\n') + "key Enter", 1, nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto script = ParseScript(c.script, error);
    if (c.error == nullptr) {
      ASSERT_TRUE(script) << testing::PrintToString(c.script) << " -> " << error;
      EXPECT_EQ(script->size(), c.steps) << testing::PrintToString(c.script);
    } else {
      EXPECT_FALSE(script) << testing::PrintToString(c.script);
      EXPECT_NE(error.find(c.error), std::string::npos)
          << testing::PrintToString(c.script) << " -> " << error;
    }
  }
}

TEST(Script, TheWordGraphicsTakesAnyCaseAndAwaitedTextStaysExact) {
  using K = Step::Kind;
  const struct {
    const char* line;
    K kind;
    const char* text;
  } cases[] = {
      {"AWAIT GRAPHICS", K::AwaitGraphics, "GRAPHICS"},
      {"await Graphics", K::AwaitGraphics, "Graphics"},
      {"await GRAPHICS mode", K::AwaitText, "GRAPHICS mode"},
      {"Await Press ANY key", K::AwaitText, "Press ANY key"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto script = ParseScript(c.line, error);
    ASSERT_TRUE(script && script->size() == 1) << c.line << ": " << error;
    EXPECT_EQ((*script)[0].kind, c.kind) << c.line;
    if (c.kind == K::AwaitText) {
      EXPECT_EQ((*script)[0].text, c.text) << c.line;
    }
  }
}

TEST(Script, EveryBadLineIsReportedAndKeyNamesTakeAnyCase) {
  std::string error;
  EXPECT_FALSE(ParseScript("fly\nkey Enter\nkey Hyper\n\nmouse 0 0\n", error));
  EXPECT_EQ(error.substr(0, error.find(" (key names")),
            "line 1: unknown command 'fly'\nline 3: unknown key name 'Hyper'");
  EXPECT_NE(error.find("(key names: Enter Esc"), std::string::npos) << error;
  EXPECT_NE(error.find("\nline 5: row '0' is not 1..25"), std::string::npos) << error;

  const auto script = ParseScript(
      "KEY enter\nkey ESC\nkey f10\nkey ctrl+a\nkey PGDN 2\nClick 1 1 RIGHT\nkey a\nkey A\n",
      error);
  ASSERT_TRUE(script) << error;
  const std::vector<pc::Keystroke> want = {
      *host::KeyFromName("Enter"),  *host::KeyFromName("Esc"),  *host::KeyFromName("F10"),
      *host::KeyFromName("Ctrl+A"), *host::KeyFromName("PgDn"), *host::KeyFromName("PgDn")};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*script)[i].key.ch, want[i].ch) << i;
    EXPECT_EQ((*script)[i].key.scan, want[i].scan) << i;
  }
  EXPECT_EQ((*script)[6].button, 1);
  // One character stays the character it is.
  EXPECT_EQ((*script)[7].key.ch, 'a');
  EXPECT_EQ((*script)[8].key.ch, 'A');
}

TEST(Script, ADisketteFolderIsCheckedWhenTheScriptIsRead) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.Path() / "file", "x");
  std::filesystem::create_directory(dir.Path() / "disk");
  const std::string base = dir.Path().string();
  std::string error;
  EXPECT_FALSE(ParseScript("diskette /nonexistent/folder\n", error));
  EXPECT_EQ(error, "line 1: the diskette folder /nonexistent/folder does not exist");
  EXPECT_FALSE(ParseScript("wait 1\ndiskette " + base + "/file\n", error));
  EXPECT_EQ(error, "line 2: the diskette " + base + "/file is not a folder");
  const auto script = ParseScript("diskette " + base + "/disk/../disk\n", error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ((*script)[0].text, base + "/disk");
}

TEST(Script, AScriptFileIsReadWithABound) {
  testsupport::TempDir dir;
  std::string text, error;
  const std::string limit(host::kMaxScriptBytes, '\n');
  testsupport::WriteFile(dir.Path() / "limit.keys", limit);
  EXPECT_TRUE(host::ReadScriptFile((dir.Path() / "limit.keys").string(), text, error)) << error;
  EXPECT_EQ(text.size(), limit.size());
  testsupport::WriteFile(dir.Path() / "over.keys", limit + "\n");
  EXPECT_FALSE(host::ReadScriptFile((dir.Path() / "over.keys").string(), text, error));
  EXPECT_NE(error.find("is longer than 1 MiB"), std::string::npos) << error;
  // An endless device is read only as far as the limit.
  EXPECT_FALSE(host::ReadScriptFile("/dev/zero", text, error));
  EXPECT_NE(error.find("is longer than 1 MiB"), std::string::npos) << error;
  EXPECT_FALSE(host::ReadScriptFile(dir.Path().string(), text, error));
  EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}

TEST(Script, InputStepsWriteTheLinesThatReadBackAsThem) {
  const std::string text =
      "key Enter\ntype a\ntype ~\nkey Space\nkey F7\nkey Ctrl+Q\nkey ShiftTab\nkey CtrlPgDn\n"
      "mouse 3 4\nclick 5 6 left\nclick 5 6 right\ndclick 7 8\npress 9 10 right\n"
      "release right\n";
  std::string error;
  const auto script = ParseScript(text, error);
  ASSERT_TRUE(script) << error;
  std::string again;
  for (const Step& s : *script) again += host::ScriptLineOf(s) + "\n";
  EXPECT_EQ(again, text);
}

class Delivery : public ::testing::Test {
 protected:
  void Load(const std::string& text) {
    std::string error;
    auto script = ParseScript(text, error);
    ASSERT_TRUE(script) << error;
    headless = std::make_unique<HeadlessHost>(std::move(*script));
    machine = std::make_unique<pc::Pc>(*headless, pc::Options{});
  }
  void Poll(pc::PollKind kind) { headless->Poll(*machine, kind); }
  std::string Queue() {
    std::string keys;
    while (auto k = machine->Keys().Pop()) keys.push_back(static_cast<char>(k->ch));
    return keys;
  }
  void Show(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
      machine->Vid().SetCell(10, static_cast<int>(i), pc::Word(7, static_cast<uint8_t>(text[i])));
    }
  }

  std::unique_ptr<HeadlessHost> headless;
  std::unique_ptr<pc::Pc> machine;
};

TEST_F(Delivery, AnInputWaitsForEmptyInputPollsInARowAndNeverComesOnTimerOrButtonPolls) {
  Load("type ab\nkey Enter\n");
  for (int i = 0; i < 50; ++i) {
    Poll(pc::PollKind::Timer);
    Poll(pc::PollKind::MouseButtons);  // drawing code showing the mouse cursor
  }
  EXPECT_TRUE(machine->Keys().Empty());
  // Two emptyings of the queue in a row (a new window, then a field's editor) see nothing.
  Poll(pc::PollKind::Keyboard);
  Poll(pc::PollKind::Keyboard);
  EXPECT_TRUE(machine->Keys().Empty());
  Poll(pc::PollKind::Mouse);
  EXPECT_EQ(Queue(), "a");
  // A key delivered while the program polls the mouse waits in the queue, and holds back the
  // next one until it is read.
  for (int i = 0; i < HeadlessHost::kSettlePolls; ++i) Poll(pc::PollKind::Mouse);
  EXPECT_EQ(machine->Keys().Size(), 1u);
  for (int i = 0; i < HeadlessHost::kSettlePolls; ++i) Poll(pc::PollKind::Mouse);
  EXPECT_EQ(Queue(), "b");
  for (int i = 0; i < HeadlessHost::kSettlePolls; ++i) Poll(pc::PollKind::Keyboard);
  EXPECT_EQ(Queue(), "\r");
  EXPECT_TRUE(headless->ScriptDone());
}

TEST_F(Delivery, AClickOrDoubleClickHappensWholeBetweenTwoLooks) {
  Load("click 3 11 right\ndclick 2 2\n");
  const pc::MouseState& mouse = machine->Mouse().State();
  for (int i = 0; i < HeadlessHost::kSettlePolls; ++i) Poll(pc::PollKind::Mouse);
  EXPECT_EQ(mouse.x, 80);
  EXPECT_EQ(mouse.y, 16);
  EXPECT_EQ(mouse.buttons, 0);
  EXPECT_EQ(mouse.pressCount[1], 1);

  for (int i = 0; i < HeadlessHost::kSettlePolls; ++i) Poll(pc::PollKind::Mouse);
  EXPECT_EQ(mouse.pressCount[0], 2);
  EXPECT_EQ(mouse.buttons, 0);
  EXPECT_EQ(mouse.x, 8);
}

TEST_F(Delivery, AwaitHoldsTheInputUntilTheTextShows) {
  Load("await READY\nkey Enter\nwait 9\nkey Esc\n");
  for (int i = 0; i < 100; ++i) Poll(pc::PollKind::Keyboard);
  EXPECT_TRUE(machine->Keys().Empty());
  Show("Now READY.");
  for (int i = 0; i < HeadlessHost::kSettlePolls; ++i) Poll(pc::PollKind::Keyboard);
  EXPECT_EQ(Queue(), "\r");

  const double start = headless->Seconds();
  while (machine->Keys().Empty()) Poll(pc::PollKind::Keyboard);
  EXPECT_GE((headless->Seconds() - start) * pc::kTicksPerSecond, 9.0);
  EXPECT_LT((headless->Seconds() - start) * pc::kTicksPerSecond, 10.0);
  EXPECT_EQ(Queue(), "\x1b");
}

TEST_F(Delivery, AnAwaitNotMetOrAUsedUpScriptEndsAfterSixtySeconds) {
  for (const char* script : {"await never\n", "key Enter\n"}) {
    Load(script);
    int status = -1;
    try {
      for (;;) {
        Poll(pc::PollKind::Keyboard);
        machine->Keys().Clear();
      }
    } catch (const host::Stop& stop) {
      status = stop.status;
    }
    EXPECT_EQ(status, 3) << script;
    EXPECT_GE(headless->Seconds(), HeadlessHost::kPatience) << script;
    EXPECT_LT(headless->Seconds(), HeadlessHost::kPatience + 1) << script;
  }
}

TEST_F(Delivery, AwaitGraphicsWaitsForTheModeAndTonesAreRecorded) {
  Load("await graphics\nkey Enter\n");
  Poll(pc::PollKind::Keyboard);
  EXPECT_TRUE(machine->Keys().Empty());
  machine->Vid().SetMode(0x13);
  // Text left in text memory does not count while the graphics mode is on.
  EXPECT_FALSE(host::TextOnScreen(*machine, "x"));
  for (int i = 0; i < HeadlessHost::kSettlePolls; ++i) Poll(pc::PollKind::Keyboard);
  EXPECT_EQ(Queue(), "\r");
  machine->Tone(800, 0.25);
  ASSERT_EQ(headless->Tones().size(), 1u);
  EXPECT_EQ(headless->Tones()[0].frequencyHz, 800);
}

}  // namespace
