// The 320 x 200 graphics screen: mode switch, palette, boxes, pixels and sprites.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "tests/support/support.h"

namespace {

using namespace platform;
using namespace platform::GraphicsScreen;
using testsupport::AttachedMachine;
using testsupport::EndStatus;

std::vector<uint8_t> Screen(pc::Pc& pc) {
  std::vector<uint8_t> pixels(64000);
  pc.Mem().ReadBlock(pc::Memory::Linear(0xA000, 0), pixels);
  return pixels;
}

TEST(Graphics, ExclusiveOrSpriteTwiceRestoresTheScreen) {
  AttachedMachine m;
  SetGraphicsMode();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) SetPixel(x, y, (x * 7 + y * 13) & 0xFF);
  }
  Sprite sprite;
  CaptureRect(10, 20, 80, 73, sprite);  // the 71 x 54 frame
  EXPECT_EQ(sprite.width, 71);
  EXPECT_EQ(sprite.height, 54);
  const std::vector<uint8_t> before = Screen(m.pc);

  PutSprite(100, 100, sprite, PutMode::ExclusiveOr);
  EXPECT_EQ(ReadPixel(100, 100), ((100 * 7 + 100 * 13) ^ (10 * 7 + 20 * 13)) & 0xFF);
  EXPECT_NE(Screen(m.pc), before);
  PutSprite(100, 100, sprite, PutMode::ExclusiveOr);
  EXPECT_EQ(Screen(m.pc), before);

  PutSprite(0, 0, sprite, PutMode::Copy);
  EXPECT_EQ(ReadPixel(70, 53), ReadPixel(80, 73));
}

TEST(Graphics, SpritesOffTheScreenRaiseIllegalFunctionCall) {
  AttachedMachine m;
  SetGraphicsMode();
  Sprite sprite;
  CaptureRect(0, 0, 9, 9, sprite);
  static std::vector<int> errors;
  errors.clear();
  SetErrorHandler([] {
    errors.push_back(ErrorNumber());
    ResumeNext();
  });
  const std::vector<uint8_t> before = Screen(m.pc);
  PutSprite(315, 0, sprite, PutMode::Copy);
  Sprite untouched;
  CaptureRect(300, 190, 320, 199, untouched);
  EXPECT_EQ(errors, (std::vector<int>{5, 5}));
  EXPECT_EQ(untouched.width, 0);
  EXPECT_EQ(Screen(m.pc), before);
}

TEST(Graphics, AnAdapterWithoutTheModeRaisesErrorFiveAndKeepsTheScreen) {
  for (pc::AdapterKind kind : {pc::AdapterKind::Ega, pc::AdapterKind::Cga}) {
    pc::Options options;
    options.adapter = kind;
    AttachedMachine m(options);
    Console::Print("still here");
    static int entries;
    entries = 0;
    SetErrorHandler([] {
      ++entries;
      EXPECT_EQ(ErrorNumber(), 5);
      ResumeNext();
    });
    SetGraphicsMode();
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(m.pc.Vid().GraphicsMode());
    EXPECT_EQ(testsupport::ScreenRow(m.pc, 1), "still here");

    SetErrorHandler(nullptr);
    m.host.Type(" ");
    EXPECT_EQ(EndStatus([] { SetGraphicsMode(); }), 1);
  }
}

TEST(Graphics, PaletteEntriesOfMinusOneStayAsTheyWere) {
  AttachedMachine m;
  SetGraphicsMode();
  const auto before = m.pc.Vid().State().dac;
  std::array<int32_t, 256> values;
  values.fill(-1);
  values[0] = 63;        // red
  values[1] = 63 * 256;  // green
  values[255] = 10 + 20 * 256 + 30 * 65536;
  SetPalette(values);
  const auto& dac = m.pc.Vid().State().dac;
  EXPECT_EQ(dac[0], (std::array<uint8_t, 3>{63, 0, 0}));
  EXPECT_EQ(dac[1], (std::array<uint8_t, 3>{0, 63, 0}));
  EXPECT_EQ(dac[255], (std::array<uint8_t, 3>{10, 20, 30}));
  for (int i = 2; i < 255; ++i) EXPECT_EQ(dac[i], before[i]) << i;
}

TEST(Graphics, BoxesOutlinedOrFilledWithBothCornersIncluded) {
  AttachedMachine m;
  SetGraphicsMode();
  DrawBox(12, 8, 5, 3, 9, false);  // corners in any order
  for (int y = 2; y <= 9; ++y) {
    for (int x = 4; x <= 13; ++x) {
      const bool inBox = x >= 5 && x <= 12 && y >= 3 && y <= 8;
      const bool edge = inBox && (x == 5 || x == 12 || y == 3 || y == 8);
      EXPECT_EQ(ReadPixel(x, y), edge ? 9 : 0) << x << "," << y;
    }
  }
  DrawBox(5, 3, 12, 8, 4, true);
  EXPECT_EQ(ReadPixel(8, 5), 4);
  EXPECT_EQ(ReadPixel(12, 8), 4);
  EXPECT_EQ(ReadPixel(13, 8), 0);
  // Clipped at the edges; reading outside gives -1.
  DrawBox(310, 190, 400, 250, 7, true);
  EXPECT_EQ(ReadPixel(319, 199), 7);
  EXPECT_EQ(ReadPixel(320, 0), -1);
  EXPECT_EQ(ReadPixel(0, -1), -1);
  Clear();
  EXPECT_EQ(ReadPixel(319, 199), 0);
}

}  // namespace
