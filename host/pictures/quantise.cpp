// Up to 255 colours of the picture's own by median cut.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "host/pictures/convert.h"

namespace pictures {

namespace {

constexpr int kOwnColours = 255;  // entries 1..255; 0 is the background

int Six(int eight) {
  return (eight * 63 + 127) / 255;
}
uint32_t Key(int r, int g, int b) {
  return static_cast<uint32_t>(r << 12 | g << 6 | b);
}
int Channel(uint32_t key, int c) {
  return static_cast<int>(key >> (12 - 6 * c)) & 63;
}

struct Bin {
  uint32_t key;
  uint32_t count;
};

struct Box {
  size_t begin, end;  // bins[begin, end)
  uint64_t count = 0;
  int widest = 0;  // channel with the largest range
  int range = 0;   // that range
};

Box Measure(const std::vector<Bin>& bins, size_t begin, size_t end) {
  Box box{begin, end};
  int lo[3] = {63, 63, 63}, hi[3] = {0, 0, 0};
  for (size_t i = begin; i < end; ++i) {
    box.count += bins[i].count;
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], Channel(bins[i].key, c));
      hi[c] = std::max(hi[c], Channel(bins[i].key, c));
    }
  }
  for (int c = 0; c < 3; ++c) {
    if (hi[c] - lo[c] > box.range) {
      box.range = hi[c] - lo[c];
      box.widest = c;
    }
  }
  return box;
}

// Bins [begin, end) in order of one channel and, within it, of colour (each colour's bin is its
// own, so the order is fixed): stable passes of counting over each channel's 64 values, the
// colour's channels from the last, then the one asked for.
void SortBy(std::vector<Bin>& bins, size_t begin, size_t end, int channel,
            std::vector<Bin>& spare) {
  for (const int c : {2, 1, 0, channel}) {
    std::array<size_t, 65> start{};
    for (size_t i = begin; i < end; ++i) ++start[static_cast<size_t>(Channel(bins[i].key, c)) + 1];
    start[0] = begin;
    for (size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
    for (size_t i = begin; i < end; ++i) {
      spare[start[static_cast<size_t>(Channel(bins[i].key, c))]++] = bins[i];
    }
    std::copy(spare.begin() + static_cast<std::ptrdiff_t>(begin),
              spare.begin() + static_cast<std::ptrdiff_t>(end),
              bins.begin() + static_cast<std::ptrdiff_t>(begin));
  }
}

// Median cut: the box with the most pixels times range is split at its weighted median along
// its widest channel until there are enough boxes or none can be split.
std::vector<uint32_t> OwnColours(std::vector<Bin> bins) {
  std::vector<uint32_t> colours;
  if (bins.size() <= kOwnColours) {
    for (const Bin& bin : bins) colours.push_back(bin.key);
    return colours;
  }
  std::vector<Box> boxes{Measure(bins, 0, bins.size())};
  std::vector<Bin> spare(bins.size());
  while (boxes.size() < kOwnColours) {
    size_t pick = boxes.size();
    uint64_t best = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const uint64_t weight = boxes[i].count * static_cast<uint64_t>(boxes[i].range);
      if (boxes[i].range > 0 && weight > best) {
        best = weight;
        pick = i;
      }
    }
    if (pick == boxes.size()) break;
    const Box box = boxes[pick];
    SortBy(bins, box.begin, box.end, box.widest, spare);
    uint64_t seen = 0;
    size_t cut = box.begin + 1;
    for (size_t i = box.begin; i + 1 < box.end; ++i) {
      seen += bins[i].count;
      cut = i + 1;
      if (seen * 2 >= box.count) break;
    }
    boxes[pick] = Measure(bins, box.begin, cut);
    boxes.push_back(Measure(bins, cut, box.end));
  }
  for (const Box& box : boxes) {
    uint64_t sum[3] = {0, 0, 0};
    for (size_t i = box.begin; i < box.end; ++i) {
      for (int c = 0; c < 3; ++c) sum[c] += uint64_t{bins[i].count} * Channel(bins[i].key, c);
    }
    int mean[3];
    for (int c = 0; c < 3; ++c) mean[c] = static_cast<int>((sum[c] + box.count / 2) / box.count);
    colours.push_back(Key(mean[0], mean[1], mean[2]));
  }
  return colours;
}

}  // namespace

void QuantiseOwn(const Source& source, Indexed& out) {
  out.background = 0;
  std::vector<uint32_t> histogram(1 << 18, 0);
  auto keyOf = [](const uint8_t* p) {
    return Key(Six(Source::OnBlack(p, 0)), Six(Source::OnBlack(p, 1)), Six(Source::OnBlack(p, 2)));
  };
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const uint8_t* p = source.Pixel(x, y);
      if (p[3] >= kOpaque) ++histogram[keyOf(p)];
    }
  }
  std::vector<Bin> bins;
  for (uint32_t key = 0; key < histogram.size(); ++key) {
    if (histogram[key] > 0) bins.push_back({key, histogram[key]});
  }
  const std::vector<uint32_t> colours = OwnColours(std::move(bins));
  for (size_t n = 0; n < colours.size(); ++n) {
    for (int c = 0; c < 3; ++c) {
      out.palette[n + 1][c] = static_cast<uint8_t>(Channel(colours[n], c));
    }
  }
  // Nearest of the picture's colours for every colour met, worked out once: each distance
  // (below 2^14) carries the colour's number in its low byte, so the least of them is the
  // nearest colour and, of equals, the first; the channels lie apart, so that several colours
  // are measured at a time.
  std::array<std::array<int32_t, kOwnColours>, 3> channels{};
  for (size_t n = 0; n < colours.size(); ++n) {
    for (int c = 0; c < 3; ++c) channels[static_cast<size_t>(c)][n] = Channel(colours[n], c);
  }
  std::vector<int16_t> nearest(histogram.size(), -1);
  auto lookup = [&](uint32_t key) {
    if (nearest[key] >= 0) return nearest[key];
    const int32_t r = Channel(key, 0), g = Channel(key, 1), b = Channel(key, 2);
    int32_t least = std::numeric_limits<int32_t>::max();
    for (size_t n = 0; n < colours.size(); ++n) {
      const int32_t dr = r - channels[0][n], dg = g - channels[1][n], db = b - channels[2][n];
      least = std::min(least, (dr * dr + dg * dg + db * db) << 8 | static_cast<int32_t>(n));
    }
    nearest[key] = static_cast<int16_t>((least & 0xFF) + 1);
    return nearest[key];
  };
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const uint8_t* p = source.Pixel(x, y);
      out.pixels[static_cast<size_t>(y) * out.width + x] =
          p[3] >= kOpaque ? static_cast<uint8_t>(lookup(keyOf(p))) : 0;
    }
  }
}

}  // namespace pictures
