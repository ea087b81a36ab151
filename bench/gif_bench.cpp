// Decoding speed of our GIF decoder against giflib on equal work: the test fixtures (71 x 54
// to 320 x 200) and pictures made with giflib's encoder. Our decoder stops once no later pixel
// can reach the 320 x 200 screen, so giflib decodes the same rows (DGifGetLine, its fastest
// way), and both are counted in the pixels actually drawn. main.cpp prints each file's ratio
// and their geometric mean. Our decoder's set-up, the constant tables and the work state its
// caller makes once and keeps, is measured on its own (GifSetUp); each decode then starts with
// the work state the one before it left.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/gifcore.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct MemoryFile {
  const Bytes* bytes;
  size_t pos = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* file = static_cast<MemoryFile*>(gif->UserData);
  size_t n = std::min<size_t>(count, file->bytes->size() - file->pos);
  std::memcpy(out, file->bytes->data() + file->pos, n);
  file->pos += n;
  return static_cast<int>(n);
}

int WriteToMemory(GifFileType* gif, const GifByteType* data, int count) {
  static_cast<Bytes*>(gif->UserData)
      ->insert(static_cast<Bytes*>(gif->UserData)->end(), data, data + count);
  return count;
}

// A 256-colour picture encoded as GIF87a by giflib: `noise` in 16 of its pixels are random,
// the rest smooth bands (0: flat bands only).
Bytes EncodedPicture(int width, int height, int noise) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToMemory, &error);
  if (!gif) throw std::runtime_error("EGifOpen");
  EGifSetGifVersion(gif, false);
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) {
    map->Colors[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                      static_cast<GifByteType>(i * 7)};
  }
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  std::vector<GifPixelType> line(width);
  uint32_t state = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245 + 12345;
      int smooth = ((x / 9) * 3 + (y / 7) * 5) & 255;
      line[x] = static_cast<GifPixelType>(
          static_cast<int>(state >> 28) < noise ? (state >> 16) & 255 : smooth);
    }
    EGifPutLine(gif, line.data(), width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

struct Sample {
  std::string name;
  Bytes bytes;
  int rows = 0;       // image rows that reach the screen
  int width = 0;      // of the image
  int64_t drawn = 0;  // pixels decoded and drawn: rows * width
};

std::vector<Sample>& Samples() {
  static std::vector<Sample> samples = [] {
    std::vector<Sample> list;
    std::vector<std::filesystem::path> paths;
    for (auto& e : std::filesystem::directory_iterator(KORVAN_FIXTURES "/gif")) {
      if (e.path().extension() == ".gif") paths.push_back(e.path());
    }
    std::sort(paths.begin(), paths.end());
    for (auto& p : paths) {
      std::ifstream in(p, std::ios::binary);
      Bytes bytes{std::istreambuf_iterator<char>(in), {}};
      list.push_back({p.stem().string(), std::move(bytes)});
    }
    list.push_back({"giflib-320x200-bands", EncodedPicture(320, 200, 0)});
    list.push_back({"giflib-320x200-speckled", EncodedPicture(320, 200, 1)});
    list.push_back({"giflib-320x200-noisy", EncodedPicture(320, 200, 8)});
    list.push_back({"giflib-1024x768-speckled", EncodedPicture(1024, 768, 1)});
    for (auto& s : list) {
      app::gif::Header h;
      app::gif::ParseHeader(s.bytes, h, [](const std::string&) { return true; });
      const int last = (app::gif::kScreenBytes - 1 - h.left) / app::gif::kScreenWidth;
      s.rows = std::clamp(last - h.top + 1, 0, h.height);
      s.width = h.width;
      s.drawn = int64_t{s.rows} * s.width;
    }
    return list;
  }();
  return samples;
}

void Count(benchmark::State& state, const Sample* sample) {
  // Pixels drawn a second (the report scales them: 213M/s is 213 million).
  state.counters["pixels"] = benchmark::Counter(
      static_cast<double>(sample->drawn) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void Ours(benchmark::State& state, const Sample* sample) {
  auto screen = std::make_unique<app::gif::Screen>();
  app::gif::DecoderTables tables;
  app::gif::BuildDecoderTables(tables);
  const auto work = std::make_unique<app::gif::DecoderWork>();
  const app::gif::VersionQuestion goOn = [](const std::string&) { return true; };
  for (auto _ : state) {
    app::gif::Header h;
    app::gif::DecodeBytes(sample->bytes, h, *screen, goOn, tables, *work);
    benchmark::DoNotOptimize(screen->data());
  }
  Count(state, sample);
}

// What the caller makes once before its first decode.
void SetUp(benchmark::State& state) {
  for (auto _ : state) {
    app::gif::DecoderTables tables;
    app::gif::BuildDecoderTables(tables);
    auto work = std::make_unique<app::gif::DecoderWork>();
    benchmark::DoNotOptimize(tables);
    benchmark::DoNotOptimize(work.get());
  }
}

void Giflib(benchmark::State& state, const Sample* sample) {
  std::vector<GifPixelType> line(std::max(sample->width, 1));
  for (auto _ : state) {
    MemoryFile file{&sample->bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&file, ReadFromMemory, &error);
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (!gif || DGifGetRecordType(gif, &record) != GIF_OK || record != IMAGE_DESC_RECORD_TYPE ||
        DGifGetImageDesc(gif) != GIF_OK) {
      state.SkipWithError("giflib failed");
      break;
    }
    for (int y = 0; y < sample->rows; ++y) {
      if (DGifGetLine(gif, line.data(), sample->width) != GIF_OK) {
        state.SkipWithError("giflib failed");
        break;
      }
    }
    benchmark::DoNotOptimize(line.data());
    DGifCloseFile(gif, &error);
  }
  Count(state, sample);
}

const bool registered = [] {
  benchmark::RegisterBenchmark("GifSetUp/tables-and-work-state", SetUp);
  for (const Sample& s : Samples()) {
    benchmark::RegisterBenchmark(("GifDecode/ours/" + s.name).c_str(), Ours, &s);
    benchmark::RegisterBenchmark(("GifDecode/giflib/" + s.name).c_str(), Giflib, &s);
  }
  return true;
}();

}  // namespace
