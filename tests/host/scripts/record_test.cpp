// The recorder's gate: input held and handed over by the headless host's rules, quick clicks
// kept whole, an await before input the program had been waiting for, and the script written.
#include "host/scripts/record.h"

#include <gtest/gtest.h>

#include "host/core/keys.h"
#include "tests/support/support.h"

namespace {

class Recording : public ::testing::Test {
 protected:
  void Polls(int n, pc::PollKind kind = pc::PollKind::Keyboard) {
    for (int i = 0; i < n; ++i) machine.HostPort().Poll(machine, kind);
  }
  std::string Queue() {
    std::string keys;
    while (auto k = machine.Keys().Pop()) keys.push_back(static_cast<char>(k->ch));
    return keys;
  }
  void Show(int row, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
      machine.Vid().SetCell(row, static_cast<int>(i), pc::Word(7, static_cast<uint8_t>(text[i])));
    }
    machine.Vid().SetCursor(row, static_cast<int>(text.size()));
  }

  testsupport::TempDir dir;
  testsupport::VirtualHost front{testsupport::VirtualHost::Clock::Still};
  host::InputRecorder recorder{front, (dir.Path() / "job.keys").string()};
  pc::Pc machine{recorder, pc::Options{}};
};

// While a picture is made, the front end's turns pass the recorder on the way (a window closed
// then ends the run there).
TEST(RecordingFrontEnd, GetsTheTurnsWhileAPictureIsMade) {
  struct Front : testsupport::VirtualHost {
    int turns = 0;
    void Busy(pc::Pc&) override { ++turns; }
  } front;
  testsupport::TempDir dir;
  host::InputRecorder recorder(front, (dir.Path() / "job.keys").string());
  pc::Pc machine(recorder, pc::Options{});
  machine.HostPort().Busy(machine);
  machine.HostPort().Busy(machine);
  EXPECT_EQ(front.turns, 2);
}

TEST_F(Recording, KeysAreHandedOverOneAtATimeWhenTheProgramLooks) {
  recorder.Key(machine, host::KeyFromChar('a'));
  recorder.Key(machine, host::KeyFromChar('b'));
  recorder.Key(machine, *host::KeyFromName("Enter"));
  EXPECT_TRUE(machine.Keys().Empty()) << "held until the program looks for input";
  Polls(50, pc::PollKind::Timer);
  EXPECT_TRUE(machine.Keys().Empty()) << "timer polls are no looks for input";
  Polls(host::HeadlessHost::kSettlePolls);
  EXPECT_EQ(machine.Keys().Size(), 1u);
  Polls(host::HeadlessHost::kSettlePolls);
  EXPECT_EQ(Queue(), "a") << "the next key waits until this one is read";
  Polls(2 * host::HeadlessHost::kSettlePolls, pc::PollKind::Mouse);
  EXPECT_EQ(Queue(), "b");
  Polls(host::HeadlessHost::kSettlePolls);
  EXPECT_EQ(Queue(), "\r");
  EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"type ab", "key Enter"}));
}

TEST_F(Recording, InputTheProgramWaitedForComesAfterAnAwaitOfTheScreen) {
  Show(3, "Enter name of character as it appears in KVT: ");
  Polls(10);  // the program waits, nothing held
  recorder.Key(machine, host::KeyFromChar('A'));
  recorder.Key(machine, host::KeyFromChar('C'));
  Polls(host::HeadlessHost::kSettlePolls);
  EXPECT_EQ(Queue(), "A");
  Polls(host::HeadlessHost::kSettlePolls);
  EXPECT_EQ(Queue(), "C");
  machine.Vid().SetMode(0x13);
  Polls(10);
  recorder.Key(machine, *host::KeyFromName("Right"));
  Polls(host::HeadlessHost::kSettlePolls);
  EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{
                                  "await Enter name of character as it appears in KVT:", "type AC",
                                  "await graphics", "key Right"}));
}

TEST_F(Recording, AScreenOfTheWordGraphicsIsNoAwaitAsItWouldReplayAsTheMode) {
  for (const char* shown : {"graphics", "GRAPHICS", "Graphics"}) {
    Show(3, std::string(80, ' '));
    Show(3, shown);
    Polls(10);
    recorder.Key(machine, host::KeyFromChar('x'));
    Polls(host::HeadlessHost::kSettlePolls);
    Queue();
  }
  EXPECT_EQ(recorder.Lines(), std::vector<std::string>{"type xxx"});
}

TEST_F(Recording, QuickClicksStayWholeAndMovesCountWhereTheyEnd) {
  Polls(1);
  recorder.Move(machine, 100, 50);  // row 7, column 13
  recorder.Move(machine, 108, 55);  // row 7, column 14: only this one counts
  for (int i = 0; i < 2; ++i) {
    recorder.Press(machine, 0);
    recorder.Release(machine, 0);
  }
  recorder.Press(machine, 1);
  recorder.Release(machine, 1);
  Polls(3 * host::HeadlessHost::kSettlePolls, pc::PollKind::Mouse);
  const pc::MouseState& mouse = machine.Mouse().State();
  EXPECT_EQ(mouse.pressCount[0], 2);
  EXPECT_EQ(mouse.pressCount[1], 1);
  EXPECT_EQ(mouse.x, 104);
  EXPECT_EQ(mouse.y, 48);
  // A press handed over before its release came: the release is its own input.
  recorder.Press(machine, 0);
  Polls(host::HeadlessHost::kSettlePolls, pc::PollKind::Mouse);
  EXPECT_EQ(mouse.buttons, 1);
  recorder.Release(machine, 0);
  Polls(host::HeadlessHost::kSettlePolls, pc::PollKind::Mouse);
  EXPECT_EQ(mouse.buttons, 0);
  EXPECT_EQ(recorder.Lines(),
            (std::vector<std::string>{"mouse 7 14", "dclick 7 14", "click 7 14 right",
                                      "press 7 14 left", "release left"}));

  // The record reads back as the same inputs.
  std::string text, error;
  ASSERT_TRUE(recorder.Write(error)) << error;
  ASSERT_TRUE(host::ReadScriptFile((dir.Path() / "job.keys").string(), text, error)) << error;
  const auto script = host::ParseScript(text, error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->size(), 5u);
}

TEST(Recorder, HeldInputIsNotDelayedByTheFrontEndsRests) {
  // Sixty arrows pressed in a burst while the frame waits: each is handed over at the
  // program's next looks, not one rest of the front end apart, and the record says it once.
  testsupport::TempDir dir;
  // A front end that rests until the next timer tick whenever the program polls with no key
  // waiting, as the window and the terminal do so that an idle program costs nothing.
  testsupport::VirtualHost front{testsupport::VirtualHost::Clock::Still};
  front.onPoll = [&front](pc::Pc& machine, pc::PollKind) {
    if (machine.Keys().Empty()) front.now += testsupport::VirtualHost::kTick;
  };
  host::InputRecorder recorder(front, (dir.Path() / "job.keys").string());
  pc::Pc machine(recorder, pc::Options{});
  for (int i = 0; i < 60; ++i) recorder.Key(machine, *host::KeyFromName("Right"));
  int taken = 0;
  // The window kit's waiting loop: the keyboard, the mouse, the clock.
  for (int pass = 0; pass < 1000 && taken < 60; ++pass) {
    recorder.Poll(machine, pc::PollKind::Keyboard);
    if (machine.Keys().Pop()) ++taken;
    recorder.Poll(machine, pc::PollKind::Mouse);
    recorder.Poll(machine, pc::PollKind::Timer);
  }
  EXPECT_EQ(taken, 60);
  EXPECT_LT(front.now, 4 / pc::kTicksPerSecond) << "seconds the front end rested";
  EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"key Right 60"}));
}

// A front end that rests in the program's first look for input until the user types a key,
// as the terminal does: the key comes in the very look that found nothing.
class TypedDuringTheRest : public pc::Host {
 public:
  double Seconds() override { return now; }
  void Poll(pc::Pc& machine, pc::PollKind kind) override {
    if (kind != pc::PollKind::Keyboard || typed || !machine.Keys().Empty()) return;
    now += 0.4;
    typed = true;
    sink->Key(machine, host::KeyFromChar('A'));
  }
  void Tone(int, double) override {}
  double now = 0;
  bool typed = false;
  host::pacing::InputSink* sink = nullptr;  // as the front end hands its input on
};

TEST(Recorder, AKeyTypedWhileTheFrontEndRestedComesAfterAnAwait) {
  testsupport::TempDir dir;
  TypedDuringTheRest front;
  host::InputRecorder recorder(front, (dir.Path() / "job.keys").string());
  front.sink = &recorder;
  pc::Pc machine(recorder, pc::Options{});
  const std::string prompt = "Enter name of character as it appears in KVT: ";
  for (size_t i = 0; i < prompt.size(); ++i) {
    machine.Vid().SetCell(3, static_cast<int>(i), pc::Word(7, static_cast<uint8_t>(prompt[i])));
  }
  machine.Vid().SetCursor(3, static_cast<int>(prompt.size()));
  for (int i = 0; i <= host::HeadlessHost::kSettlePolls; ++i) {
    recorder.Poll(machine, pc::PollKind::Keyboard);
  }
  EXPECT_EQ(machine.Keys().Size(), 1u);
  EXPECT_EQ(
      recorder.Lines(),
      (std::vector<std::string>{"await Enter name of character as it appears in KVT:", "type A"}));
}

TEST(Recorder, ARunThatNeverStartedLeavesAnOldRecordAlone) {
  // The terminal or the window could not be opened: nothing ran, and yesterday's job stays.
  testsupport::TempDir dir;
  const auto file = dir.Path() / "job.keys";
  testsupport::WriteFile(file, "key Enter\n");
  {
    testsupport::VirtualHost front{testsupport::VirtualHost::Clock::Still};
    host::InputRecorder recorder(front, file.string());
    pc::Pc machine(recorder, pc::Options{});
  }
  EXPECT_EQ(testsupport::ReadFile(file), "key Enter\n");
}

TEST(Recorder, AFullDiskLeavesTheOldRecordWhole) {
  testsupport::TempDir dir;
  const auto file = dir.Path() / "job.keys";
  const std::string old = "await SELECT FILES\nkey Enter\n";
  testsupport::WriteFile(file, old);
  {
    testsupport::VirtualHost front{testsupport::VirtualHost::Clock::Still};
    host::InputRecorder recorder(front, file.string());
    pc::Pc machine(recorder, pc::Options{});
    machine.HostPort().Poll(machine, pc::PollKind::Keyboard);  // the run has started
    // Room for less than the record's first line.
    testsupport::FullDisk full(40);
    std::string error;
    EXPECT_FALSE(recorder.Write(error));
    EXPECT_EQ(error, "cannot write the record " + file.string() + ": File too large");
  }
  EXPECT_EQ(testsupport::ReadFile(file), old);
  EXPECT_EQ(testsupport::Names(dir.Path()), std::set<std::string>{"job.keys"})
      << "no working copy is left";
}

TEST(Recorder, WithoutAFileInputGoesStraightToTheMachine) {
  testsupport::VirtualHost front{testsupport::VirtualHost::Clock::Still};
  host::InputRecorder recorder(front, "");
  pc::Pc machine(recorder, pc::Options{});
  recorder.Key(machine, host::KeyFromChar('x'));
  EXPECT_EQ(machine.Keys().Size(), 1u);
  recorder.Move(machine, 321, 77);
  EXPECT_EQ(machine.Mouse().State().x, 321);
  recorder.Press(machine, 2);
  EXPECT_EQ(machine.Mouse().State().buttons, 4);
  EXPECT_TRUE(recorder.Lines().empty());
}

}  // namespace
