// Decoding throughput of our GIF decoder against giflib's DGifSlurp on the same files in
// memory: the test fixtures (71 x 54 to 320 x 200) and one large picture made with giflib's
// encoder, of which ours keeps only what lands on the 320 x 200 screen.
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

// A 256-colour picture with smooth areas and some noise, encoded as GIF87a by giflib.
Bytes LargePicture(int width, int height) {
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
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245 + 12345;
      int smooth = ((x / 9) * 3 + (y / 7) * 5) & 255;
      line[x] = static_cast<GifPixelType>((noise >> 28) == 0 ? (noise >> 16) & 255 : smooth);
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
  int pixels;  // of the whole image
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
      list.push_back({p.stem().string(), std::move(bytes), 0});
    }
    list.push_back({"giflib-1024x768", LargePicture(1024, 768), 0});
    for (auto& s : list) {
      app::gif::Header h;
      auto screen = std::make_unique<app::gif::Screen>();
      app::gif::DecodeBytes(s.bytes, h, *screen, [](const std::string&) { return true; });
      s.pixels = h.width * h.height;
    }
    return list;
  }();
  return samples;
}

void Ours(benchmark::State& state, const Sample* sample) {
  auto screen = std::make_unique<app::gif::Screen>();
  app::BuildDecoderTables();
  for (auto _ : state) {
    app::gif::Header h;
    app::gif::DecodeBytes(sample->bytes, h, *screen, [](const std::string&) { return true; });
    benchmark::DoNotOptimize(screen->data());
  }
  state.counters["Mpixel/s"] = benchmark::Counter(
      static_cast<double>(sample->pixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void Giflib(benchmark::State& state, const Sample* sample) {
  for (auto _ : state) {
    MemoryFile file{&sample->bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&file, ReadFromMemory, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib failed");
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
    DGifCloseFile(gif, &error);
  }
  state.counters["Mpixel/s"] = benchmark::Counter(
      static_cast<double>(sample->pixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

const bool registered = [] {
  for (const Sample& s : Samples()) {
    benchmark::RegisterBenchmark(("GifDecode/ours/" + s.name).c_str(), Ours, &s);
    benchmark::RegisterBenchmark(("GifDecode/giflib/" + s.name).c_str(), Giflib, &s);
  }
  return true;
}();

}  // namespace
