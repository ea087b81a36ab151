// The portrait of a crop: resampled to 71 x 54, dithered to the game's colours by the picture
// bridge, and written as the GIF87a picture the program takes as it is, alone or with the photo
// around it on the screen.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gamecolours/gamecolours.h"
#include "host/pictures/pictures.h"
#include "host/studio/studio.h"

namespace studio {

namespace {

// Components up to this (of 255) in every channel count as near black: nearer to the darkest
// game colour (12, 12, 12) than to the next grey (28, 28, 28).
constexpr int kNearBlack = 20;

// The source pixels that make one output pixel along one axis, with their weights.
struct Taps {
  int first = 0;
  std::vector<float> weights;
  // When shrinking, the taps between the first and the last are whole pixels of one weight:
  // how many there are (0 when they are not), summed in whole numbers before it is applied.
  int inner = 0;
};

// Whole-number sums of this many pixels stay exact in a float.
constexpr int kMaxInner = 256;

// Output pixel o covers `scale` source pixels from start + o * scale on; it takes the source
// pixels under a window of that width (at least one pixel wide, so enlarging interpolates
// between the two nearest) around its centre, each weighed by how much of it the window covers.
// Where the window reaches past the source's edge the edge pixel stands for what lies beyond;
// an output pixel whose centre lies outside the source has no taps.
std::vector<Taps> AxisTaps(double start, double scale, int outputs, int limit) {
  std::vector<Taps> taps(static_cast<size_t>(outputs));
  const double half = std::max(scale, 1.0) / 2;
  for (int o = 0; o < outputs; ++o) {
    const double centre = start + (o + 0.5) * scale;
    if (centre < 0 || centre >= limit) continue;
    const double from = centre - half, to = centre + half;
    const int first = static_cast<int>(std::floor(from));
    const int last = static_cast<int>(std::ceil(to)) - 1;
    std::vector<double> raw;
    double total = 0;
    for (int s = first; s <= last; ++s) {
      const double covered = std::min<double>(to, s + 1) - std::max<double>(from, s);
      raw.push_back(std::max(covered, 0.0));
      total += raw.back();
    }
    Taps& t = taps[static_cast<size_t>(o)];
    t.first = std::clamp(first, 0, limit - 1);
    const int end = std::clamp(last, 0, limit - 1);
    t.weights.assign(static_cast<size_t>(end - t.first + 1), 0.0f);
    for (size_t k = 0; k < raw.size(); ++k) {
      const int s = std::clamp(first + static_cast<int>(k), 0, limit - 1);
      t.weights[static_cast<size_t>(s - t.first)] += static_cast<float>(raw[k] / total);
    }
    const auto& w = t.weights;
    if (w.size() >= 3 && w.size() - 2 <= kMaxInner &&
        std::all_of(w.begin() + 1, w.end() - 1, [&w](float x) { return x == w[1]; })) {
      t.inner = static_cast<int>(w.size()) - 2;
    }
  }
  return taps;
}

// The photo resampled to width x height pixels, pixel (i, j) covering `scaleX` x `scaleY`
// photo pixels from (x + i * scaleX, y + j * scaleY) on; RGBA, see-through where it lies
// outside the photo. Colours are averaged weighed by their alpha, so see-through pixels lend
// no colour to their neighbours.
std::vector<uint8_t> Resample(const Photo& photo, double x, double scaleX, int width, double y,
                              double scaleY, int height) {
  const std::vector<Taps> across = AxisTaps(x, scaleX, width, photo.width);
  const std::vector<Taps> down = AxisTaps(y, scaleY, height, photo.height);
  int top = photo.height, bottom = -1;
  for (const Taps& t : down) {
    if (t.weights.empty()) continue;
    top = std::min(top, t.first);
    bottom = std::max(bottom, t.first + static_cast<int>(t.weights.size()) - 1);
  }
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  if (bottom < top) return rgba;
  // Each photo row the output needs, reduced across to `width` premultiplied pixels.
  const size_t stride = static_cast<size_t>(width) * 4;
  std::vector<float> rows(static_cast<size_t>(bottom - top + 1) * stride, 0.0f);
  for (int row = top; row <= bottom; ++row) {
    const uint8_t* in = photo.rgba.data() + static_cast<size_t>(row) * photo.width * 4;
    float* out = &rows[static_cast<size_t>(row - top) * stride];
    for (int i = 0; i < width; ++i) {
      const Taps& t = across[static_cast<size_t>(i)];
      float r = 0, g = 0, b = 0, a = 0;
      auto add = [&r, &g, &b, &a](float w, const uint8_t* p) {
        const float wa = w * p[3];
        r += wa * p[0];
        g += wa * p[1];
        b += wa * p[2];
        a += wa;
      };
      const uint8_t* p = in + static_cast<size_t>(t.first) * 4;
      if (t.inner > 0) {
        add(t.weights.front(), p);
        uint32_t sr = 0, sg = 0, sb = 0, sa = 0;
        for (int n = 0; n < t.inner; ++n) {
          p += 4;
          const uint32_t alpha = p[3];
          sr += p[0] * alpha;
          sg += p[1] * alpha;
          sb += p[2] * alpha;
          sa += alpha;
        }
        const float w = t.weights[1];
        r += w * static_cast<float>(sr);
        g += w * static_cast<float>(sg);
        b += w * static_cast<float>(sb);
        a += w * static_cast<float>(sa);
        add(t.weights.back(), p + 4);
      } else {
        for (const float w : t.weights) {
          add(w, p);
          p += 4;
        }
      }
      out[i * 4 + 0] = r;
      out[i * 4 + 1] = g;
      out[i * 4 + 2] = b;
      out[i * 4 + 3] = a;
    }
  }
  for (int j = 0; j < height; ++j) {
    const Taps& t = down[static_cast<size_t>(j)];
    for (int i = 0; i < width; ++i) {
      float sum[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const float* p = &rows[(static_cast<size_t>(t.first - top) + k) * stride + i * 4];
        for (int c = 0; c < 4; ++c) sum[c] += t.weights[k] * p[c];
      }
      uint8_t* out = &rgba[(static_cast<size_t>(j) * width + i) * 4];
      const float alpha = sum[3];  // 0..255
      for (int c = 0; c < 3; ++c) {
        const float v = alpha > 0 ? sum[c] / alpha : 0;
        out[c] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
      out[3] = static_cast<uint8_t>(std::clamp(std::lround(alpha), 0L, 255L));
    }
  }
  return rgba;
}

// The crop at 71 x 54.
std::vector<uint8_t> ResampleCrop(const Photo& photo, const Box& crop) {
  return Resample(photo, crop.x, static_cast<double>(crop.width) / kPortraitWidth, kPortraitWidth,
                  crop.y, static_cast<double>(crop.height) / kPortraitHeight, kPortraitHeight);
}

pictures::Indexed GameColours() {
  pictures::Indexed picture;
  picture.background = gamecolours::kBackground;
  for (int k = gamecolours::kFirst; k <= 255; ++k) {
    picture.palette[static_cast<size_t>(k)] = {static_cast<uint8_t>(gamecolours::Red(k)),
                                               static_cast<uint8_t>(gamecolours::Green(k)),
                                               static_cast<uint8_t>(gamecolours::Blue(k))};
  }
  // Entry 0 stays black: the colour the program's question about black means.
  return picture;
}

}  // namespace

bool NearBlack(int red, int green, int blue) {
  return red <= kNearBlack && green <= kNearBlack && blue <= kNearBlack;
}

Portrait MakePortrait(const Photo& photo, const Box& crop, bool seeThroughBlack) {
  Portrait portrait{};
  if (!photo.Whole() || !CropProblem(crop, photo.width, photo.height).empty()) return portrait;
  const std::vector<uint8_t> rgba = ResampleCrop(photo, crop);
  const pictures::Indexed dithered =
      pictures::Convert(rgba, kPortraitWidth, kPortraitHeight, pictures::Mode::Game);
  for (int j = 0; j < kPortraitHeight; ++j) {
    for (int i = 0; i < kPortraitWidth; ++i) {
      const size_t at = static_cast<size_t>(j) * kPortraitWidth + i;
      const uint8_t* p = &rgba[at * 4];
      // Laid on black, as the dithering sees it; a see-through pixel is black there too.
      auto onBlack = [p](int c) { return p[3] < 128 ? 0 : (p[c] * p[3] + 127) / 255; };
      const bool clear = seeThroughBlack && NearBlack(onBlack(0), onBlack(1), onBlack(2));
      portrait[static_cast<size_t>(j)][static_cast<size_t>(i)] =
          clear ? uint8_t{0} : dithered.pixels[at];
    }
  }
  return portrait;
}

std::vector<uint8_t> PortraitGif(const Portrait& portrait) {
  pictures::Indexed picture = GameColours();
  picture.width = kPortraitWidth;
  picture.height = kPortraitHeight;
  picture.pixels.reserve(static_cast<size_t>(kPortraitWidth) * kPortraitHeight);
  for (const auto& row : portrait) {
    picture.pixels.insert(picture.pixels.end(), row.begin(), row.end());
  }
  return pictures::EncodeGif(picture);
}

pictures::Indexed FramedScreen(const Photo& photo, const Box& crop, bool seeThroughBlack) {
  pictures::Indexed screen = GameColours();
  if (!photo.Whole() || !CropProblem(crop, photo.width, photo.height).empty()) return screen;
  const std::vector<uint8_t> rgba = Resample(
      photo, crop.x, static_cast<double>(crop.width) / kPortraitWidth, pictures::kScreenWidth,
      crop.y, static_cast<double>(crop.height) / kPortraitHeight, pictures::kScreenHeight);
  const pictures::Indexed around = pictures::Convert(rgba, pictures::kScreenWidth,
                                                     pictures::kScreenHeight, pictures::Mode::Game);
  screen.width = pictures::kScreenWidth;
  screen.height = pictures::kScreenHeight;
  screen.pixels = around.pixels;
  // The frame's pixels dithered on their own, so they are the portrait's to the pixel.
  const Portrait portrait = MakePortrait(photo, crop, seeThroughBlack);
  for (int j = 0; j < kPortraitHeight; ++j) {
    std::copy(portrait[static_cast<size_t>(j)].begin(), portrait[static_cast<size_t>(j)].end(),
              screen.pixels.begin() + static_cast<std::ptrdiff_t>(j) * pictures::kScreenWidth);
  }
  return screen;
}

}  // namespace studio
