// The headless host: the script, when its inputs are delivered, virtual time and time-outs.
#include "host/headless.h"

#include <gtest/gtest.h>

#include "host/keys.h"

namespace {

using host::HeadlessHost;
using host::ParseScript;
using host::ScriptLine;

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
      "wait 18\n",
      error);
  ASSERT_TRUE(script) << error;
  using C = ScriptLine::Command;
  ASSERT_EQ(script->size(), 11u);
  const ScriptLine* s = script->data();
  EXPECT_EQ(s[0].command, C::AwaitText);
  EXPECT_EQ(s[0].text, "Press any key");
  EXPECT_EQ(s[0].line, 3);
  EXPECT_EQ(s[1].keys.size(), 3u);
  EXPECT_EQ(s[1].keys[0].scan, host::scan::kDown);
  EXPECT_EQ(s[2].keys.size(), 4u);  // "a b " with its blanks
  EXPECT_EQ(s[2].keys[3].ch, ' ');
  EXPECT_EQ(s[3].command, C::AwaitGraphics);
  EXPECT_EQ(s[4].command, C::Mouse);
  EXPECT_EQ(s[4].row, 5);
  EXPECT_EQ(s[4].column, 10);
  EXPECT_EQ(s[5].button, 0);
  EXPECT_EQ(s[6].button, 1);
  EXPECT_EQ(s[7].command, C::DoubleClick);
  EXPECT_EQ(s[8].command, C::Press);
  EXPECT_EQ(s[9].command, C::Release);
  EXPECT_EQ(s[10].ticks, 18);
  EXPECT_EQ(s[10].line, 13);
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
