// The program driver's first steps: the adapter classes, the refusal, the title screen and
// the handlers that end the program with a message.
#include <gtest/gtest.h>

#include "app/driver.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/interrupt.h"
#include "tests/support/support.h"

namespace {

using testsupport::AttachedMachine;
using testsupport::EndStatus;
using testsupport::ScreenMatches;

pc::Options Adapter(pc::AdapterKind kind) {
  pc::Options options;
  options.adapter = kind;
  return options;
}

TEST(DetectAdapter, ClassPerAdapterKind) {
  // A CGA's BIOS knows neither the display combination nor the EGA information call, so it
  // falls through to "anything else"; class 2 is what a newer BIOS reports for a CGA display.
  const std::pair<pc::AdapterKind, int> cases[] = {{pc::AdapterKind::Mono, 1},
                                                   {pc::AdapterKind::Cga, 99},
                                                   {pc::AdapterKind::Ega, 3},
                                                   {pc::AdapterKind::Vga, 4},
                                                   {pc::AdapterKind::Mcga, 5}};
  for (const auto& [kind, adapterClass] : cases) {
    AttachedMachine m(Adapter(kind));
    EXPECT_EQ(app::DetectAdapter(), adapterClass) << static_cast<int>(kind);
  }
}

TEST(DetectAdapter, AMonochromeCrtPortDecidesWithoutTheBios) {
  AttachedMachine m;
  platform::PokeByte(0, 0x463, 0xB4);
  platform::InRegs.ax = 0x1234;
  EXPECT_EQ(app::DetectAdapter(), 1);
  EXPECT_EQ(platform::InRegs.ax, 0x1234);
}

TEST(DriverMain, RefusesEverythingButEgaAndVgaWithABeepAndItsMessage) {
  for (pc::AdapterKind kind :
       {pc::AdapterKind::Mono, pc::AdapterKind::Cga, pc::AdapterKind::Mcga}) {
    AttachedMachine m(Adapter(kind));
    EXPECT_EQ(EndStatus(app::Main), 1);
    EXPECT_EQ(m.host.tones.size(), 1u);
    EXPECT_TRUE(ScreenMatches(m.pc, R"(

Sorry, this program requires a VGA or better monitor.
)"));
  }
}

TEST(DriverMain, ShowsTheTitleScreenAndWaitsForAKey) {
  for (pc::AdapterKind kind : {pc::AdapterKind::Ega, pc::AdapterKind::Vga}) {
    AttachedMachine m(Adapter(kind));
    platform::Console::Print("left over");
    bool titleShown = false;
    m.host.onPoll = [&](pc::Pc& pc, pc::PollKind poll) {
      if (poll == pc::PollKind::Keyboard && !titleShown) {
        titleShown = true;
        EXPECT_TRUE(ScreenMatches(pc, R"(
KORVAN
Written by the KORVAN team
Picture conversion routines: with thanks to the designers of the GIF87a format
Window kit: with thanks to the contributors of the KORVAN window kit

Press any key to continue...
)"));
      }
    };
    m.host.Type("x");
    EndStatus(app::Main);  // after the key the program goes on to the file dialog
    EXPECT_TRUE(titleShown);
    EXPECT_TRUE(m.pc.Keys().Empty());  // the key was consumed
  }
}

TEST(DriverHandlers, PrintTheirMessageWaitThreeSecondsAndEnd) {
  const std::pair<platform::ErrorHandler, const char*> cases[] = {
      {app::VgaRequiredHandler, "Sorry, this program requires a VGA adapter."},
      {app::InvalidNameHandler, "Invalid file name."}};
  for (const auto& [handler, message] : cases) {
    AttachedMachine m;
    platform::Console::Clear();
    const double start = m.host.Seconds();
    EXPECT_EQ(EndStatus(handler), 1);
    EXPECT_NEAR(m.host.Seconds() - start, 3.0, 0.1);
    EXPECT_EQ(testsupport::ScreenRow(m.pc, 1), message);

    // A key cuts the wait short.
    AttachedMachine keyed;
    keyed.host.Type(" ");
    const double before = keyed.host.Seconds();
    EXPECT_EQ(EndStatus(handler), 1);
    EXPECT_LT(keyed.host.Seconds() - before, 0.1);
  }
}

}  // namespace
