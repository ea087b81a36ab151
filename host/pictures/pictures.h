// Pictures for the game's screen: fitting a decoded picture into the 320 x 200 graphics mode,
// choosing its colours (the game's own, dithered, or the picture's own) and writing it as a
// GIF87a file the program reads. Decoding and resizing belong to the caller (libvips on the
// host, the browser on the web page); this code needs nothing but the game's colours.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pictures {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
// The pilot picture's frame: a picture is never made smaller than this.
inline constexpr int kFrameWidth = 71;
inline constexpr int kFrameHeight = 54;
// Larger pictures are refused before they are decoded.
inline constexpr int64_t kMaxSourcePixels = 100'000'000;

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// The size in screen pixels at which a picture of width x height square pixels, already turned
// upright, keeps its shape on a 4:3 screen. The mode's pixels are 5:6 (wider rows would need
// 6/5 as many pixels), so one source row per screen row means 6/5 the width. Pictures larger
// than the screen are shrunk to fit it, pictures smaller than the frame are enlarged to fill
// it, the rest keep their size. {0, 0} for an empty picture.
Size FitSize(int width, int height);

// The shrink a decoder may apply while loading (a power of two up to maxShrink) that still
// leaves at least the fitted size in both directions, so only a reduction remains.
int LoadShrink(int width, int height, int maxShrink);

enum class Mode {
  Game,  // the game's usable colours only, dithered; background 208
  Own,   // up to 255 colours of the picture's own, index 0 the black background
};

// A picture as the program's decoder draws it: an image of width x height palette indices at
// (left, top) on a screen filled with the background index. Palette components are 6-bit.
struct Indexed {
  int left = 0, top = 0, width = 0, height = 0;
  int background = 0;
  std::vector<uint8_t> pixels;                        // width * height, rows top to bottom
  std::array<std::array<uint8_t, 3>, 256> palette{};  // red, green, blue 0..63
  // The whole 320 x 200 screen as the decoder leaves it.
  std::vector<uint8_t> Screen() const;
};

// An RGBA picture (8 bits a component, rows top to bottom, no padding), upright and already
// resized to FitSize of its source. It is centred on the screen; what lies beyond the screen is
// cut off. Pixels with alpha below 128 become the background, others are laid on black.
// The result depends on nothing but the input.
Indexed Convert(std::span<const uint8_t> rgba, int width, int height, Mode mode);

// The GIF87a file of a picture: one global colour table of 256 entries, one image.
std::vector<uint8_t> EncodeGif(const Indexed& picture);

// A short GIF87a file that the program refuses with "Bad file." (an empty file would read as
// "Not found!").
std::vector<uint8_t> BadGif();

}  // namespace pictures
