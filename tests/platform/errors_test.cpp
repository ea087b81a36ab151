// Error trapping: the untrapped report, Retry and ResumeNext inside and outside steps.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/machine.h"
#include "tests/support/support.h"

namespace {

using namespace platform;
using testsupport::AttachedMachine;
using testsupport::EndStatus;
using testsupport::ScreenMatches;

// What the test handler does on each entry, and what it saw.
enum class Answer { Retry, ResumeNext, RemoveItself, Nothing, RaiseAgain };
std::vector<Answer> answers;
std::vector<int> seen;

void TestHandler() {
  seen.push_back(ErrorNumber());
  const Answer a = answers.empty() ? Answer::ResumeNext : answers.front();
  if (!answers.empty()) answers.erase(answers.begin());
  switch (a) {
    case Answer::Retry:
      Retry();
      break;
    case Answer::ResumeNext:
      ResumeNext();
      break;
    case Answer::RemoveItself:
      SetErrorHandler(nullptr);
      break;
    case Answer::Nothing:
      break;
    case Answer::RaiseAgain:
      RaiseError(57);
      Retry();
      break;
  }
}

class ErrorTrapping : public ::testing::Test {
 protected:
  void SetUp() override {
    answers.clear();
    seen.clear();
    Console::Clear();
  }
  AttachedMachine m;
};

TEST_F(ErrorTrapping, MessagesComeFromTheTable) {
  struct Case {
    int number;
    const char* message;
  };
  for (const Case& c :
       {Case{5, "Illegal function call"}, Case{53, "File not found"}, Case{64, "Bad file name"},
        Case{71, "Disk not ready"}, Case{72, "Disk-media error"},
        Case{75, "Path/File access error"}, Case{76, "Path not found"}}) {
    EXPECT_EQ(ErrorMessage(c.number), c.message) << c.number;
  }
}

TEST_F(ErrorTrapping, AnUntrappedErrorIsReportedAndEndsAfterAKey) {
  Console::Print("half a line");
  m.host.Type("q");
  EXPECT_EQ(EndStatus([] { RaiseError(53); }), 1);
  EXPECT_TRUE(ScreenMatches(m.pc, R"(
half a line
File not found

Hit any key to return to system
)"));
  EXPECT_TRUE(m.host.pending.empty());  // the key was taken
}

TEST_F(ErrorTrapping, OutsideAStepTheServiceLearnsWhetherToTryAgain) {
  SetErrorHandler(TestHandler);
  answers = {Answer::Retry, Answer::ResumeNext};
  EXPECT_TRUE(RaiseError(71));
  EXPECT_FALSE(RaiseError(53));
  EXPECT_EQ(seen, (std::vector<int>{71, 53}));
  EXPECT_EQ(ErrorNumber(), 53);
}

TEST_F(ErrorTrapping, InsideAStepRetryRunsTheStepAgainFromItsStart) {
  SetErrorHandler(TestHandler);
  answers = {Answer::Retry, Answer::Retry};
  int starts = 0, finished = 0;
  Step([&] {
    ++starts;
    if (starts <= 2) RaiseError(71);
    ++finished;
  });
  EXPECT_EQ(starts, 3);
  EXPECT_EQ(finished, 1);
}

TEST_F(ErrorTrapping, InsideAStepResumeNextAbandonsTheRestAndKeepsTheOldResult) {
  SetErrorHandler(TestHandler);
  answers = {Answer::ResumeNext};
  int result = 7;
  auto failingRoutine = [] {
    RaiseError(71);
    return 42;
  };
  bool afterStep = false;
  Step([&] { result = failingRoutine(); });
  afterStep = true;
  EXPECT_EQ(result, 7);
  EXPECT_TRUE(afterStep);

  // The innermost step is the one that is repeated or left.
  answers = {Answer::ResumeNext};
  int outerRest = 0;
  Step([&] {
    Step([&] { RaiseError(5); });
    ++outerRest;
  });
  EXPECT_EQ(outerRest, 1);
}

TEST_F(ErrorTrapping, AHandlerThatRemovesItselfOrDecidesNothingLeavesTheErrorUntrapped) {
  for (Answer a : {Answer::RemoveItself, Answer::Nothing}) {
    SetUp();
    SetErrorHandler(TestHandler);
    answers = {a};
    m.host.Type(" ");
    EXPECT_EQ(EndStatus([] { Step([] { RaiseError(64); }); }), 1);
    EXPECT_TRUE(ScreenMatches(m.pc, "Bad file name\n\nHit any key to return to system\n"));
  }
}

TEST_F(ErrorTrapping, AnErrorWhileTheHandlerRunsIsUntrapped) {
  SetErrorHandler(TestHandler);
  answers = {Answer::RaiseAgain};
  m.host.Type(" ");
  EXPECT_EQ(EndStatus([] { RaiseError(71); }), 1);
  EXPECT_EQ(seen, std::vector<int>{71});
  EXPECT_TRUE(ScreenMatches(m.pc, "Device I/O error\n\nHit any key to return to system\n"));
}

TEST_F(ErrorTrapping, TheHandlerStaysInForTheNextError) {
  SetErrorHandler(TestHandler);
  answers = {Answer::ResumeNext, Answer::ResumeNext};
  Step([] { RaiseError(71); });
  Step([] { RaiseError(76); });
  EXPECT_EQ(seen, (std::vector<int>{71, 76}));
  SetErrorHandler(nullptr);
  m.host.Type(" ");
  EXPECT_EQ(EndStatus([] { RaiseError(5); }), 1);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(ErrorTrapping, ArgumentErrorsOfTheConsoleAreTrappedToo) {
  SetErrorHandler(TestHandler);
  answers = {Answer::ResumeNext};
  Console::Locate(26, 1);
  EXPECT_EQ(seen, std::vector<int>{5});
}

}  // namespace
