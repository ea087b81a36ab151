// Scaling the graphics screen for the terminal without losing one-pixel lines.
#include "host/terminal/picture.h"

#include "host/terminal/colors.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace host::terminal {
namespace {

constexpr uint8_t kLine = 200;  // the palette index lines are drawn in

struct Picture {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(pc::kGraphicsWidth * pc::kGraphicsHeight);
  Dac dac{};
  Picture() {
    // A slow grey ramp across the screen, the lines bright yellow.
    for (int i = 0; i < 64; ++i) {
      dac[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                                     static_cast<uint8_t>(i)};
    }
    dac[kLine] = {63, 63, 0};
    for (int y = 0; y < pc::kGraphicsHeight; ++y) {
      for (int x = 0; x < pc::kGraphicsWidth; ++x)
        Set(x, y, static_cast<uint8_t>((x + y) * 63 / 520));
    }
  }
  void Set(int x, int y, uint8_t v) { pixels[static_cast<size_t>(y * pc::kGraphicsWidth + x)] = v; }
  // The outline of a 71 x 54 frame with its top-left pixel at (x, y).
  void Frame(int x, int y) {
    for (int i = 0; i < 71; ++i) {
      Set(x + i, y, kLine);
      Set(x + i, y + 53, kLine);
    }
    for (int j = 0; j < 54; ++j) {
      Set(x, y + j, kLine);
      Set(x + 70, y + j, kLine);
    }
  }
};

bool IsLine(const std::vector<uint8_t>& rgb, int width, int x, int y) {
  const size_t i =
      (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return rgb[i] == 255 && rgb[i + 1] == 255 && rgb[i + 2] == 0;
}

// A frame pixel at or next to (x, y): where a source line lands may round either way.
bool LineNear(const std::vector<uint8_t>& rgb, int width, int height, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx >= 0 && ny >= 0 && nx < width && ny < height && IsLine(rgb, width, nx, ny)) {
        return true;
      }
    }
  }
  return false;
}

TEST(Resample, FrameSurvivesEverySize) {
  struct Size {
    int width, height;
  };
  struct Spot {
    int x, y;
  };
  const std::vector<Size> sizes = {{160, 50},  {96, 60},   {192, 120},  {100, 37},
                                   {320, 200}, {640, 400}, {1000, 300}, {60, 20}};
  const std::vector<Spot> spots = {{0, 0}, {101, 61}, {249, 146}, {33, 7}};
  for (const Spot spot : spots) {
    Picture p;
    p.Frame(spot.x, spot.y);
    for (const Size size : sizes) {
      SCOPED_TRACE("frame at " + std::to_string(spot.x) + "," + std::to_string(spot.y) +
                   ", picture " + std::to_string(size.width) + " x " + std::to_string(size.height));
      const auto rgb = Resample(p.pixels, p.dac, size.width, size.height);
      ASSERT_EQ(rgb.size(), static_cast<size_t>(size.width * size.height * 3));
      // Each row and column the frame's edges cross holds a frame pixel.
      auto toX = [&](int x) { return x * size.width / pc::kGraphicsWidth; };
      auto toY = [&](int y) { return y * size.height / pc::kGraphicsHeight; };
      int missing = 0;
      for (int y = toY(spot.y); y <= toY(spot.y + 53); ++y) {
        if (!LineNear(rgb, size.width, size.height, toX(spot.x), y)) ++missing;
        if (!LineNear(rgb, size.width, size.height, toX(spot.x + 70), y)) ++missing;
      }
      for (int x = toX(spot.x); x <= toX(spot.x + 70); ++x) {
        if (!LineNear(rgb, size.width, size.height, x, toY(spot.y))) ++missing;
        if (!LineNear(rgb, size.width, size.height, x, toY(spot.y + 53))) ++missing;
      }
      EXPECT_EQ(missing, 0) << "pixels of the frame's edges lost";
      // Away from the frame the picture is the ramp.
      const int midX = toX(spot.x + 35), midY = toY(spot.y + 27);
      EXPECT_FALSE(IsLine(rgb, size.width, midX, midY)) << "inside the frame";
    }
  }
}

TEST(Resample, GrowingRepeatsPixelsExactly) {
  Picture p;
  p.Set(0, 0, kLine);
  p.Set(319, 199, kLine);
  const auto rgb = Resample(p.pixels, p.dac, 640, 400);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      EXPECT_TRUE(IsLine(rgb, 640, x, y));
      EXPECT_TRUE(IsLine(rgb, 640, 638 + x, 398 + y));
    }
  }
  EXPECT_FALSE(IsLine(rgb, 640, 2, 0));
  EXPECT_FALSE(IsLine(rgb, 640, 0, 2));
  // DAC components go from 0..63 to 0..255.
  const size_t grey = (static_cast<size_t>(200) * 640 + 320) * 3;
  const int v = p.dac[p.pixels[100 * 320 + 160]][0] * 255 / 63;
  EXPECT_EQ(rgb[grey], v);
}

}  // namespace
}  // namespace host::terminal

namespace host::terminal {
namespace {

TEST(PictureRenderer, ImageSizesForEachTerminalKind) {
  struct Row {
    const char* what;
    PictureTarget target;
    ImageGeometry expected;
  };
  const std::vector<Row> rows = {
      {"kitty scales itself: the picture's own size is enough",
       {PictureMode::Kitty, ColorDepth::True, 80, 25, 9, 18, {}, {}},
       {320, 200, 4, 8}},
      {"kitty over an area that does not divide evenly",
       {PictureMode::Kitty, ColorDepth::True, 96, 30, 10, 20, {}, {}},
       {384, 210, 4, 7}},
      {"kitty with cells smaller than the picture needs",
       {PictureMode::Kitty, ColorDepth::True, 80, 25, 3, 6, {}, {}},
       {240, 150, 3, 6}},
      {"sixels are in the terminal's own pixels",
       {PictureMode::Sixel, ColorDepth::Indexed256, 80, 25, 9, 18, {}, {}},
       {720, 450, 9, 18}},
  };
  for (const Row& r : rows) EXPECT_EQ(ImageSize(r.target), r.expected) << r.what;
}

TEST(PictureRenderer, SymbolRowsStandAlone) {
  Picture p;
  const PictureTarget target{PictureMode::Symbols, ColorDepth::Indexed256, 80, 25, 8, 16, {}, {}};
  const auto before = SymbolPicture(p.pixels, p.dac, target);
  ASSERT_EQ(before.size(), 25u);
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_TRUE(before[i].starts_with("\x1b[" + std::to_string(i + 1) + ";1H\x1b[0;")) << i;
    EXPECT_TRUE(before[i].ends_with("\x1b[0m")) << i;
  }
  // A frame at rows 100..153 of the picture touches cell rows 12..19 only (8 pixels a row).
  p.Frame(40, 100);
  const auto after = SymbolPicture(p.pixels, p.dac, target);
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i] != before[i], i >= 12 && i <= 19) << "row " << i;
  }
  EXPECT_NE(after[12].find(";5;226"), std::string::npos) << "the frame's yellow";
}

}  // namespace
}  // namespace host::terminal

namespace host::terminal {
namespace {

TEST(PictureRenderer, TerminalKindsFromTheEnvironment) {
  struct Row {
    std::vector<std::string> env;
    PictureMode mode;
  };
  const std::vector<Row> rows = {
      {{"TERM=xterm-kitty"}, PictureMode::Kitty},
      {{"TERM=xterm-256color", "KITTY_WINDOW_ID=3"}, PictureMode::Kitty},
      {{"TERM=xterm-256color", "TERM_PROGRAM=WezTerm"}, PictureMode::Kitty},
      {{"TERM=foot"}, PictureMode::Sixel},
      {{"TERM=mlterm"}, PictureMode::Sixel},
      {{"TERM=xterm-256color"}, PictureMode::Symbols},
      {{"TERM=linux"}, PictureMode::Symbols},
      // A multiplexer in between does not pass images on.
      {{"TERM=tmux-256color", "KITTY_WINDOW_ID=3"}, PictureMode::Symbols},
      {{"TERM=xterm-kitty", "TMUX=/tmp/tmux-0/default,1,0"}, PictureMode::Symbols},
      {{"TERM=screen.xterm-256color", "TERM_PROGRAM=WezTerm"}, PictureMode::Symbols},
      // The user's word goes.
      {{"TERM=tmux-256color", "KORVAN_GRAPHICS=sixel"}, PictureMode::Sixel},
      {{"TERM=xterm-kitty", "KORVAN_GRAPHICS=symbols"}, PictureMode::Symbols},
      {{"TERMINAL=xterm-kitty"}, PictureMode::Symbols},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(DetectPictureMode(r.env), r.mode) << r.env.front() << " " << r.env.back();
  }
  struct Depth {
    std::vector<std::string> env;
    int colors;
    ColorDepth depth;
  };
  const std::vector<Depth> depths = {
      {{"COLORTERM=truecolor"}, 256, ColorDepth::True},
      {{"COLORTERM=24bit"}, 8, ColorDepth::True},
      {{"COLORTERM=yes"}, 256, ColorDepth::Indexed256},
      {{}, 88, ColorDepth::Indexed16},
      {{}, 16, ColorDepth::Indexed16},
      {{}, 8, ColorDepth::Indexed8},
      {{}, 0, ColorDepth::Indexed8},
  };
  for (const Depth& d : depths) {
    EXPECT_EQ(DetectColorDepth(d.env, d.colors), d.depth) << d.colors;
  }
}

}  // namespace
}  // namespace host::terminal

namespace host::terminal {
namespace {

TEST(Resample, FoundFrameDrawnToStandOut) {
  struct Case {
    const char* what;
    std::array<uint8_t, 3> under;  // the picture's colour under the frame
    uint8_t expected;              // each channel of the frame as shown
  };
  for (const Case& c : {Case{"dark picture: white frame", {5, 5, 20}, 255},
                        Case{"light picture: black frame", {60, 60, 40}, 0}}) {
    Picture p;
    p.dac[3] = c.under;
    p.dac[3 ^ 15] = {c.under[0], c.under[1], static_cast<uint8_t>(c.under[2] ^ 1)};  // faint
    for (auto& px : p.pixels) px = 3;
    for (int i = 0; i < kFrameWidth; ++i) p.Set(20 + i, 30, 3 ^ 15);
    const auto rgb = Resample(p.pixels, p.dac, 320, 200, FramePosition{20, 30});
    auto channel = [&](int x, int y) {
      return rgb[(static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 3];
    };
    EXPECT_EQ(channel(20, 30), c.expected) << c.what;
    EXPECT_EQ(channel(90, 30), c.expected) << c.what << ": the top right corner";
    EXPECT_EQ(channel(20, 83), c.expected) << c.what << ": the bottom left corner";
    EXPECT_EQ(channel(21, 31), Dac8(c.under[0])) << c.what << ": inside";
    EXPECT_EQ(channel(19, 30), Dac8(c.under[0])) << c.what << ": outside";
  }
}

}  // namespace
}  // namespace host::terminal

namespace host::terminal {
namespace {

TEST(SymbolCells, TheSkysBandsInTheCubeAndGreyRampOf256Colours) {
  // Twenty bands of a sky, ten rows each, from dark blue to pale.
  Picture p;
  std::set<int> wanted;
  for (int band = 0; band < 20; ++band) {
    const auto v = static_cast<uint8_t>(band * 3);
    p.dac[static_cast<size_t>(100 + band)] = {static_cast<uint8_t>(v / 2), static_cast<uint8_t>(v),
                                              static_cast<uint8_t>(30 + band * 33 / 19)};
    const auto& d = p.dac[static_cast<size_t>(100 + band)];
    wanted.insert(Nearest256({Dac8(d[0]), Dac8(d[1]), Dac8(d[2])}));
    for (int y = band * 10; y < band * 10 + 10; ++y) {
      for (int x = 0; x < pc::kGraphicsWidth; ++x) p.Set(x, y, static_cast<uint8_t>(100 + band));
    }
  }
  const PictureTarget target{PictureMode::Symbols, ColorDepth::Indexed256, 80, 25, 8, 16, {}, {}};
  std::set<int> used;  // the colours that show: no foreground of a space, no background of a block
  for (const SymbolCell& c : SymbolCells(p.pixels, p.dac, target)) {
    for (size_t at = c.look.find(";5;"); at != std::string::npos; at = c.look.find(";5;", at + 1)) {
      const bool foreground = c.look.compare(at - 2, 2, "38") == 0;
      if (foreground ? c.glyph == U' ' : c.glyph == U'\u2588') continue;
      used.insert(std::stoi(c.look.substr(at + 3)));
    }
  }
  EXPECT_EQ(used, wanted) << "each band its nearest of 16..255, and nothing else";
  EXPECT_GE(*used.begin(), 16) << "never one of the sixteen the theme may change";
}

}  // namespace
}  // namespace host::terminal
