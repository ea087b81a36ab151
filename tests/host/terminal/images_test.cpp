// The kitty and sixel images we write, read back by a small model of a terminal that takes
// both, and compared pixel for pixel with what was meant.
#include "host/terminal/images.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace host::terminal {
namespace {

std::vector<uint8_t> FromBase64(const std::string& text) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const size_t v = kDigits.find(c);
    EXPECT_NE(v, std::string::npos) << "not base64: " << c;
    bits = bits << 6 | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& data, size_t size) {
  std::vector<uint8_t> out(size);
  uLongf length = static_cast<uLongf>(size);
  EXPECT_EQ(uncompress(out.data(), &length, data.data(), static_cast<uLong>(data.size())), Z_OK);
  EXPECT_EQ(length, size);
  return out;
}

std::map<std::string, std::string> Keys(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) {
    const size_t eq = part.find('=');
    keys[part.substr(0, eq)] = eq == std::string::npos ? "" : part.substr(eq + 1);
  }
  return keys;
}

int Number(const std::map<std::string, std::string>& keys, const std::string& key) {
  const auto found = keys.find(key);
  return found == keys.end() ? 0 : std::stoi(found->second);
}

// Pixels decoded from a sixel image: `set` says which were drawn.
struct Sixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::vector<bool> set;
};

Sixels DecodeSixel(const std::string& body) {
  Sixels out;
  std::map<int, std::array<uint8_t, 3>> palette;
  int colour = 0, x = 0, band = 0;
  auto plot = [&](int column, uint8_t bits) {
    for (int b = 0; b < 6; ++b) {
      if ((bits >> b & 1) == 0) continue;
      const int y = band * 6 + b;
      EXPECT_LT(column, out.width) << "beyond the stated width";
      EXPECT_LT(y, out.height) << "beyond the stated height";
      if (column >= out.width || y >= out.height) continue;
      const size_t i = static_cast<size_t>(y * out.width + column);
      EXPECT_FALSE(out.set[i]) << "pixel " << column << "," << y << " drawn twice";
      out.set[i] = true;
      std::copy_n(palette[colour].begin(), 3, &out.rgb[i * 3]);
    }
  };
  size_t i = 0;
  auto number = [&] {
    int v = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) {
      v = v * 10 + (body[i++] - '0');
    }
    return v;
  };
  while (i < body.size()) {
    const char c = body[i++];
    if (c == '"') {
      number();
      ++i;
      number();
      ++i;
      out.width = number();
      ++i;
      out.height = number();
      out.rgb.assign(static_cast<size_t>(out.width * out.height) * 3, 0);
      out.set.assign(static_cast<size_t>(out.width * out.height), false);
    } else if (c == '#') {
      colour = number();
      if (i < body.size() && body[i] == ';') {
        ++i;
        EXPECT_EQ(number(), 2) << "RGB colours";
        std::array<uint8_t, 3> rgb{};
        for (auto& channel : rgb) {
          ++i;
          channel = static_cast<uint8_t>((number() * 255 + 50) / 100);
        }
        palette[colour] = rgb;
      }
    } else if (c == '!') {
      const int count = number();
      const char sixel = body[i++];
      for (int k = 0; k < count; ++k) plot(x++, static_cast<uint8_t>(sixel - 63));
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      ++band;
    } else if (c >= 63 && c <= 126) {
      plot(x++, static_cast<uint8_t>(c - 63));
    } else {
      ADD_FAILURE() << "unexpected byte " << int(c);
    }
  }
  return out;
}

// A terminal with cells of `cellWidth` x `cellHeight` pixels that takes kitty and sixel images
// and keeps the pixels they show. A kitty image is drawn 1:1 at its cell (the images here are
// made in whole cells of the image's own pixels).
class Screen {
 public:
  Screen(int width, int height, int cellWidth, int cellHeight)
      : width_(width), height_(height), cellWidth_(cellWidth), cellHeight_(cellHeight) {}

  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      ASSERT_EQ(bytes[i], '\x1b') << "stray byte at " << i;
      const char kind = bytes[i + 1];
      if (kind == '[') {
        const size_t end = bytes.find('H', i);
        ASSERT_NE(end, std::string::npos);
        const std::string p = bytes.substr(i + 2, end - i - 2);
        row_ = std::stoi(p.substr(0, p.find(';'))) - 1;
        column_ = std::stoi(p.substr(p.find(';') + 1)) - 1;
        i = end + 1;
        continue;
      }
      const size_t end = bytes.find("\x1b\\", i);
      ASSERT_NE(end, std::string::npos) << "unterminated";
      const std::string body = bytes.substr(i + 2, end - i - 2);
      i = end + 2;
      ++commands_;
      if (kind == '_') {
        Kitty(body);
      } else {
        ASSERT_EQ(kind, 'P');
        ASSERT_EQ(body.substr(0, 6), "0;1;0q");
        Sixel(DecodeSixel(body.substr(6)));
      }
    }
  }

  // What shows: kitty images in the order of their layers over the sixel pixels.
  RgbImage Pixels() const {
    RgbImage out{width_, height_, sixels_};
    std::vector<const Placed*> order;
    for (const auto& [id, p] : placed_) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(),
                     [](const Placed* a, const Placed* b) { return a->z < b->z; });
    for (const Placed* p : order) {
      EXPECT_EQ(p->width, p->columns * cellWidth_) << "kitty image scaled across";
      EXPECT_EQ(p->height, p->rows * cellHeight_) << "kitty image scaled down";
      for (int y = 0; y < p->height; ++y) {
        for (int x = 0; x < p->width; ++x) {
          const int sx = p->column * cellWidth_ + x, sy = p->row * cellHeight_ + y;
          if (sx >= width_ || sy >= height_) continue;
          const uint8_t* px = &p->pixels[static_cast<size_t>(y * p->width + x) * p->channels];
          if (p->channels == 4 && px[3] == 0) continue;
          EXPECT_TRUE(p->channels == 3 || px[3] == 255) << "half transparent";
          std::copy_n(px, 3, &out.rgb[static_cast<size_t>(sy * width_ + sx) * 3]);
        }
      }
    }
    return out;
  }
  int commands() const { return commands_; }

 private:
  struct Placed {
    int column = 0, row = 0, columns = 0, rows = 0, z = 0, width = 0, height = 0, channels = 3;
    std::vector<uint8_t> pixels;
  };

  void Kitty(const std::string& body) {
    ASSERT_EQ(body[0], 'G');
    const size_t semicolon = body.find(';');
    const auto keys = Keys(body.substr(1, semicolon - 1));
    const std::string payload = semicolon == std::string::npos ? "" : body.substr(semicolon + 1);
    EXPECT_LE(payload.size(), 4096u) << "chunks of at most 4096";
    if (keys.count("a") && keys.at("a") == "d") {
      EXPECT_EQ(keys.at("q"), "2");
      if (keys.at("d") == "A") {
        placed_.clear();
      } else {
        EXPECT_EQ(keys.at("d"), "I");
        placed_.erase(Number(keys, "i"));
      }
      return;
    }
    if (!loading_) {
      EXPECT_EQ(keys.at("a"), "T");
      EXPECT_EQ(keys.at("o"), "z");
      EXPECT_EQ(keys.at("C"), "1") << "the cursor stays";
      EXPECT_EQ(keys.at("q"), "2") << "no answers";
      const int id = Number(keys, "i");
      EXPECT_GT(id, 0) << "every image has an id";
      EXPECT_EQ(placed_.count(id), 0u) << "image " << id << " sent again without taking it away";
      loadId_ = id;
      load_ = {};
      load_.column = column_;
      load_.row = row_;
      load_.columns = Number(keys, "c");
      load_.rows = Number(keys, "r");
      load_.z = Number(keys, "z");
      load_.width = Number(keys, "s");
      load_.height = Number(keys, "v");
      load_.channels = Number(keys, "f") == 32 ? 4 : 3;
      payload_.clear();
    } else {
      EXPECT_EQ(keys.size(), 1u) << "later chunks carry only m";
    }
    payload_ += payload;
    loading_ = keys.at("m") == "1";
    if (loading_) {
      EXPECT_EQ(payload.size() % 4, 0u);
      return;
    }
    load_.pixels = Inflate(FromBase64(payload_), static_cast<size_t>(load_.width * load_.height) *
                                                     static_cast<size_t>(load_.channels));
    placed_[loadId_] = load_;
  }

  void Sixel(const Sixels& s) {
    if (sixels_.empty()) sixels_.assign(static_cast<size_t>(width_ * height_) * 3, 0);
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        const size_t from = static_cast<size_t>(y * s.width + x);
        const int sx = column_ * cellWidth_ + x, sy = row_ * cellHeight_ + y;
        if (sx >= width_ || sy >= height_ || !s.set[from]) continue;
        std::copy_n(&s.rgb[from * 3], 3, &sixels_[static_cast<size_t>(sy * width_ + sx) * 3]);
      }
    }
  }

  int width_, height_, cellWidth_, cellHeight_;
  int row_ = 0, column_ = 0;
  int commands_ = 0;
  std::vector<uint8_t> sixels_ = std::vector<uint8_t>(static_cast<size_t>(width_ * height_) * 3);
  std::map<int, Placed> placed_;
  bool loading_ = false;
  int loadId_ = 0;
  Placed load_;
  std::string payload_;
};

// A picture of `width` x `height` pixels with 200 colours and flat parts, optionally with a
// one-pixel outline at (x, y) of w x h in white.
RgbImage Picture(int width, int height, int frameX = -1, int frameY = -1, int w = 0, int h = 0) {
  RgbImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height) * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &image.rgb[static_cast<size_t>(y * width + x) * 3];
      p[0] = static_cast<uint8_t>(x % 50 * 5);
      p[1] = static_cast<uint8_t>(y < height / 2 ? 40 : 200);
      p[2] = static_cast<uint8_t>((x / 7 + y / 5) % 2 ? 30 : 220);
    }
  }
  if (frameX >= 0) {
    auto white = [&](int x, int y) {
      if (x < width && y < height)
        std::fill_n(&image.rgb[static_cast<size_t>(y * width + x) * 3], 3, 255);
    };
    for (int i = 0; i < w; ++i) {
      white(frameX + i, frameY);
      white(frameX + i, frameY + h - 1);
    }
    for (int j = 0; j < h; ++j) {
      white(frameX, frameY + j);
      white(frameX + w - 1, frameY + j);
    }
  }
  return image;
}

// Sixel colours are percentages: a channel comes back within one step of 2.55.
void ExpectNear(const RgbImage& got, const RgbImage& want, const std::string& what) {
  ASSERT_EQ(got.rgb.size(), want.rgb.size()) << what;
  int wrong = 0;
  for (size_t i = 0; i < got.rgb.size(); ++i) {
    if (std::abs(got.rgb[i] - want.rgb[i]) > 2 && wrong++ < 5) {
      ADD_FAILURE() << what << ": pixel " << i / 3 % static_cast<size_t>(want.width) << ","
                    << i / 3 / static_cast<size_t>(want.width) << " channel " << i % 3 << " is "
                    << int(got.rgb[i]) << ", not " << int(want.rgb[i]);
    }
  }
}

TEST(SixelImage, DecodesToThePicture) {
  struct Case {
    const char* what;
    RgbImage image;
  };
  RgbImage many{40, 13, {}};  // more colours than there are registers
  for (int i = 0; i < 40 * 13; ++i) {
    many.rgb.push_back(static_cast<uint8_t>(i % 256));
    many.rgb.push_back(static_cast<uint8_t>(i / 256 * 2));
    many.rgb.push_back(7);
  }
  const std::vector<Case> cases = {
      {"one pixel", Picture(1, 1)},
      {"bands of six, the last one short", Picture(33, 13)},
      {"long runs of one colour", RgbImage{200, 6, std::vector<uint8_t>(200 * 6 * 3, 90)}},
      {"an outline", Picture(90, 60, 3, 4, 71, 54)},
      {"520 colours", many},
  };
  for (const Case& c : cases) {
    const std::string bytes = SixelImage(c.image);
    ASSERT_TRUE(bytes.starts_with("\x1bP0;1;0q")) << c.what;
    ASSERT_TRUE(bytes.ends_with("\x1b\\")) << c.what;
    const Sixels s = DecodeSixel(bytes.substr(8, bytes.size() - 10));
    EXPECT_EQ(s.width, c.image.width) << c.what;
    EXPECT_EQ(s.height, c.image.height) << c.what;
    EXPECT_EQ(std::count(s.set.begin(), s.set.end(), false), 0) << c.what << ": pixels left out";
    if (&c != &cases.back()) ExpectNear(RgbImage{s.width, s.height, s.rgb}, c.image, c.what);
  }
  // Past 256 colours a pixel takes the nearest register: here a few steps off at most.
  const std::string bytes = SixelImage(many);
  const Sixels s = DecodeSixel(bytes.substr(8, bytes.size() - 10));
  for (size_t i = 0; i < s.rgb.size(); ++i) EXPECT_LE(std::abs(s.rgb[i] - many.rgb[i]), 6) << i;
}

TEST(KittyImage, CompressedInPiecesWithItsId) {
  struct Case {
    const char* what;
    int width, height, channels;
    bool noise;  // pixels zlib cannot shrink, so the payload needs several pieces
  };
  for (const Case& c : {Case{"one RGB pixel", 1, 1, 3, false}, Case{"flat RGBA", 90, 60, 4, false},
                        Case{"noise", 100, 80, 3, true}}) {
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width * c.height * c.channels), 77);
    uint32_t seed = 1;
    if (c.noise) {
      for (auto& p : pixels) p = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    }
    const std::string bytes = KittyImage(5, c.width, c.height, pixels, c.channels, 3, 2, 1);
    Screen screen(c.width, c.height, c.width / 3, c.height / 2);
    screen.Feed(bytes);
    if (c.noise) {
      EXPECT_GT(screen.commands(), 1) << "more than 4096 characters: pieces";
    } else {
      EXPECT_LT(bytes.size(), 200u) << c.what << ": compressed";
    }
    EXPECT_EQ(bytes.find("a=T,f=" + std::to_string(c.channels * 8)), 3u) << c.what;
  }
}

// The changes a run makes: the picture, then its frame moved one pixel at a time.
struct Step {
  const char* what;
  RgbImage plain, shown;
  bool small = false;  // a step that must cost little
};

TEST(KittyScreen, ThePictureOnceAndTheFrameAsASmallImageOverIt) {
  constexpr int kColumns = 80, kRows = 30, kCell = 4, kLine = 7;
  const int width = kColumns * kCell, height = kRows * kLine;
  const RgbImage plain = Picture(width, height);
  const RgbImage other = Picture(width, height, 0, 0, 5, 5);
  const RgbImage flat{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height) * 3)};
  const std::vector<Step> steps = {
      {"the picture", plain, plain},
      {"the frame appears", plain, Picture(width, height, 101, 61, 71, 54), true},
      {"one pixel to the right", plain, Picture(width, height, 102, 61, 71, 54), true},
      {"one pixel down", plain, Picture(width, height, 102, 62, 71, 54), true},
      {"into the corner", plain, Picture(width, height, 249, 156, 71, 54)},
      {"the frame goes", plain, plain},
      {"a frame not told from the picture", Picture(width, height, 150, 80, 71, 54),
       Picture(width, height, 150, 80, 71, 54), true},
      {"and moved", Picture(width, height, 151, 80, 71, 54),
       Picture(width, height, 151, 80, 71, 54), true},
      {"another picture", other, other},
      {"a whole new picture", flat, flat},
  };
  KittyScreen kitty;
  Screen screen(width, height, kCell, kLine);
  for (const Step& s : steps) {
    const std::string bytes = kitty.Update(s.plain, s.shown, kColumns, kRows);
    screen.Feed(bytes);
    const RgbImage shows = screen.Pixels();
    EXPECT_TRUE(shows == s.shown) << s.what;
    if (s.small) {
      EXPECT_LT(bytes.size(), 5000u) << s.what;
      EXPECT_EQ(bytes.find("i=1,"), std::string::npos) << s.what << ": the picture sent again";
    }
    EXPECT_EQ(kitty.Update(s.plain, s.shown, kColumns, kRows), "") << s.what << ": nothing new";
    if (&s == &steps.back()) {
      EXPECT_NE(bytes.find("i=1,"), std::string::npos) << "sent anew";
    }
  }
  // After the terminal lost its images, all of it again.
  kitty.Forget();
  EXPECT_NE(kitty.Update(other, other, kColumns, kRows).find("i=1,"), std::string::npos);
}

TEST(SixelScreen, OnlyTheCellsThatChanged) {
  constexpr int kColumns = 40, kRows = 15, kCellWidth = 8, kCellHeight = 16;
  const int width = kColumns * kCellWidth, height = kRows * kCellHeight;
  RgbImage flat{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height) * 3, 0)};
  const std::vector<Step> steps = {
      {"the picture", {}, Picture(width, height)},
      {"the frame appears", {}, Picture(width, height, 101, 61, 71, 54)},
      {"one pixel to the right", {}, Picture(width, height, 102, 61, 71, 54)},
      {"one pixel down", {}, Picture(width, height, 102, 62, 71, 54)},
      {"far away", {}, Picture(width, height, 240, 180, 71, 54)},
      {"all of it changes", {}, flat},
  };
  SixelScreen sixel;
  Screen screen(width, height, kCellWidth, kCellHeight);
  size_t whole = 0;
  for (const Step& s : steps) {
    const std::string bytes = sixel.Update(s.shown, kColumns, kRows);
    if (whole == 0) whole = bytes.size();
    screen.Feed(bytes);
    ExpectNear(screen.Pixels(), s.shown, s.what);
    if (std::string(s.what).starts_with("one pixel")) {
      EXPECT_LT(bytes.size() * 4, whole) << s.what << ": the whole picture sent again";
    }
    EXPECT_EQ(sixel.Update(s.shown, kColumns, kRows), "") << s.what << ": nothing new";
  }
}

}  // namespace
}  // namespace host::terminal
