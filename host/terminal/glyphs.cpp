// Recognising BIOS characters on the graphics screen.
#include "host/terminal/glyphs.h"

#include <unordered_map>

#include "pc/pc.h"

namespace host::terminal {
namespace {

constexpr int kWidth = pc::kGraphicsWidth, kGlyph = 8, kColumns = kWidth / kGlyph,
              kRows = pc::kGraphicsHeight / kGlyph;

// Glyph patterns (eight rows of eight bits) to character codes.
const std::unordered_map<uint64_t, uint8_t>& Patterns() {
  static const std::unordered_map<uint64_t, uint8_t> patterns = [] {
    std::unordered_map<uint64_t, uint8_t> m;
    const auto& font = pc::Video::Font8x8();
    auto add = [&](int code) {
      uint64_t bits = 0;
      for (int y = 0; y < kGlyph; ++y)
        bits = bits << 8 | font[static_cast<size_t>(code)][static_cast<size_t>(y)];
      if (bits != 0) m.emplace(bits, static_cast<uint8_t>(code));
    };
    // Letters first: where a digit or sign looks just like a letter, the letter is meant.
    for (int code = 'A'; code <= 'Z'; ++code) add(code);
    for (int code = 'a'; code <= 'z'; ++code) add(code);
    for (int code = 33; code <= 126; ++code) add(code);   // digits and punctuation
    for (int code = 128; code <= 168; ++code) add(code);  // accented letters, signs
    return m;
  }();
  return patterns;
}

}  // namespace

std::vector<PictureText> FindText(std::span<const uint8_t> pixels) {
  std::vector<PictureText> found;
  if (pixels.size() < static_cast<size_t>(kWidth * pc::kGraphicsHeight)) return found;
  const auto& patterns = Patterns();
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      uint8_t colour = 0;
      uint64_t bits = 0;
      bool text = true;
      for (int y = 0; y < kGlyph && text; ++y) {
        for (int x = 0; x < kGlyph; ++x) {
          const uint8_t p =
              pixels[static_cast<size_t>((row * kGlyph + y) * kWidth + column * kGlyph + x)];
          bits <<= 1;
          if (p == 0) continue;
          if (colour != 0 && p != colour) {
            text = false;  // a third colour: picture, not a character
            break;
          }
          colour = p;
          bits |= 1;
        }
      }
      if (!text || colour == 0) continue;
      const auto it = patterns.find(bits);
      if (it != patterns.end()) found.push_back({column, row, it->second, colour});
    }
  }
  return found;
}

}  // namespace host::terminal
