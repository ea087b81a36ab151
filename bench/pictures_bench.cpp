// The picture bridge: opening a 4000 x 3000 photo until the program's decoder has its picture,
// listing a folder of 2,000 photos against one of 2,000 GIFs, the peak memory of making the GIF
// of a 48-megapixel photo, and choosing the colours of a picture that fills the screen.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/gifcore.h"
#include "bench/pictures/make.h"
#include "host/bridge/picture_files.h"
#include "host/pictures/pictures.h"
#include "pc/dos/dos.h"
#include "pc/memory.h"
#include "pc/regs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolderFiles = 2000;

// A folder for the benchmark's files, removed at the end of the program.
struct Scratch {
  fs::path dir;
  Scratch() {
    char pattern[] = "/tmp/korvan-bench-pictures-XXXXXX";
    dir = ::mkdtemp(pattern);
  }
  ~Scratch() { fs::remove_all(dir); }
};

Scratch& Files() {
  static Scratch scratch;
  return scratch;
}

// The photos, made once.
const fs::path& Photo(int width, int height) {
  static std::map<std::pair<int, int>, fs::path> made;
  auto [it, added] = made.try_emplace({width, height});
  if (added) {
    it->second =
        Files().dir / ("photo-" + std::to_string(width) + "x" + std::to_string(height) + ".jpg");
    if (!picturebench::MakePhoto(it->second.string(), width, height)) it->second.clear();
  }
  return it->second;
}

struct FolderFd {
  int fd;
  explicit FolderFd(const fs::path& dir) : fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY)) {}
  ~FolderFd() { ::close(fd); }
};

// Makes the GIF as opening it on the drives does, and decodes it as the program does.
bool OpenAndDecode(int folder, const std::string& name, bool faces = false) {
  host::PictureFiles bridge(pictures::Mode::Game, [](const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
  });
  bridge.FrameFaces(faces);
  pc::ExtraFile file;
  file.source = name;
  const auto gif = bridge.Produce(folder, file);
  if (!gif) return false;
  app::gif::Header header;
  auto screen = std::make_unique<app::gif::Screen>();
  return app::gif::DecodeBytes(*gif, header, *screen, [](const std::string&) { return false; }) ==
         app::gif::Verdict::Ok;
}

void OpenPhoto(benchmark::State& state) {
  const fs::path& photo = Photo(4000, 3000);
  if (photo.empty()) return state.SkipWithError("libvips could not make the photo");
  app::BuildDecoderTables();
  FolderFd folder(photo.parent_path());
  // The first open in a run also loads the decoder module and starts libvips.
  static double first = -1;
  if (first < 0) {
    const auto start = std::chrono::steady_clock::now();
    if (!OpenAndDecode(folder.fd, photo.filename())) return state.SkipWithError("not made");
    first =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  for (auto _ : state) {
    if (!OpenAndDecode(folder.fd, photo.filename())) return state.SkipWithError("not made");
  }
  state.counters["first_open_ms"] = first;
  state.counters["file_MB"] = static_cast<double>(fs::file_size(photo)) / 1e6;
}
BENCHMARK(OpenPhoto)
    ->Name("Pictures/open_4000x3000_jpeg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The same with a face looked for (the default): a photo of a face is decoded at the size for
// crops, its faces found and the screen made around the largest; a photo without one is
// looked at closer again, then decoded a second time and fitted whole.
void OpenPhotoForItsFace(benchmark::State& state) {
  static const fs::path face = [] {
    const fs::path made = Files().dir / "face-4000x3000.jpg";
    return picturebench::MakeFacePhoto(made.string(),
                                       "/usr/lib/python3/dist-packages/skimage/data/astronaut.png",
                                       4000, 3000)
               ? made
               : fs::path();
  }();
  const fs::path& photo = state.range(0) == 1 ? face : Photo(4000, 3000);
  if (photo.empty()) return state.SkipWithError("libvips could not make the photo");
  app::BuildDecoderTables();
  FolderFd folder(photo.parent_path());
  for (auto _ : state) {
    if (!OpenAndDecode(folder.fd, photo.filename(), true)) return state.SkipWithError("not made");
  }
}
BENCHMARK(OpenPhotoForItsFace)
    ->Name("Pictures/open_4000x3000_jpeg_face")
    ->ArgName("with_face")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// A folder of kFolderFiles files named as a camera names them, all copies of one photo or GIF.
const fs::path& Folder(const std::string& kind) {
  static std::map<std::string, fs::path> made;
  auto [it, added] = made.try_emplace(kind);
  if (!added) return it->second;
  it->second = Files().dir / kind;
  fs::create_directory(it->second);
  std::string content;
  if (kind == "photos") {
    std::ifstream in(KORVAN_FIXTURES "/pictures/turned.jpg", std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    std::ifstream in(KORVAN_FIXTURES "/pictures/face-game.gif", std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string extension = kind == "photos" ? ".jpg" : ".gif";
  for (int i = 0; i < kFolderFiles; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "IMG_20240612_%06d%s", i, extension.c_str());
    std::ofstream(it->second / name, std::ios::binary) << content;
    // As many entries as the photos' folder shows (each photo and its made GIF): the GIFs, and
    // a text file beside each, looked at for its first bytes like a photo.
    if (kind == "mixed") {
      std::snprintf(name, sizeof name, "IMG_20240612_%06d.txt", i);
      std::ofstream(it->second / name) << "notes on the picture\n";
    }
  }
  return it->second;
}

// A fresh DOS on the folder (nothing of an earlier listing kept), the bridge attached as a run
// has it, and every "*.GIF" found with find first and find next.
void ListFolder(benchmark::State& state, const std::string& kind) {
  const fs::path& folder = Folder(kind);
  static pc::Memory memory;
  pc::DosConfig config = pc::DefaultDosConfig(folder.string(), "");
  config.mounts.erase('D');
  auto call = [&](pc::Dos& dos, uint16_t ax, uint16_t cx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.cx = cx;
    r.ds = pc::kProgramSegment;
    r.dx = ax == 0x1A00 ? 0x100 : 0;
    dos.Interrupt(r);
    return r;
  };
  const std::string pattern = std::string("*.GIF") + '\0';
  for (size_t i = 0; i < pattern.size(); ++i) {
    memory.Write8(pc::Memory::Linear(pc::kProgramSegment, static_cast<uint16_t>(i)),
                  static_cast<uint8_t>(pattern[i]));
  }
  for (auto _ : state) {
    pc::Dos dos(memory, config);
    if (!dos.Start().empty()) return state.SkipWithError("the DOS did not start");
    dos.AddListingProvider(std::make_shared<host::PictureFiles>(pictures::Mode::Game));
    call(dos, 0x1A00);
    int found = 0;
    for (pc::Regs r = call(dos, 0x4E00, 0x16); !(r.flags & pc::kCarryFlag); r = call(dos, 0x4F00)) {
      ++found;
    }
    if (found != kFolderFiles) return state.SkipWithError("not every file was found");
  }
}
BENCHMARK_CAPTURE(ListFolder, photos, std::string("photos"))
    ->Name("PictureListing/ours/2000_files")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ListFolder, gifs, std::string("gifs"))
    ->Name("PictureListing/gifs/2000_files")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ListFolder, mixed, std::string("mixed"))
    ->Name("PictureListing/gifs_and_texts/2000_files")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Peak memory of the process that makes the GIF of a 48-megapixel photo.
void PhotoMemory(benchmark::State& state) {
  const fs::path& photo = Photo(8000, 6000);
  if (photo.empty()) return state.SkipWithError("libvips could not make the photo");
  double peakMB = 0;
  for (auto _ : state) {
    const fs::path out = Files().dir / "memory.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string tool = KORVAN_PICTURE_MEMORY, file = photo.string(), mode = "game";
    char* argv[] = {tool.data(), file.data(), mode.data(), nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0) {
      ::waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) return state.SkipWithError("the memory tool failed");
    std::ifstream in(out);
    long kib = 0;
    in >> kib;
    peakMB = std::max(peakMB, static_cast<double>(kib) / 1024);
  }
  state.counters["peak_MB"] = peakMB;
  state.counters["file_MB"] = static_cast<double>(fs::file_size(photo)) / 1e6;
}
BENCHMARK(PhotoMemory)
    ->Name("Pictures/memory_48mp_jpeg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Choosing the colours of one 320 x 200 picture: the made photo (smooth areas with grain, so
// nearly every pixel a colour of its own) and, where Debian's scikit-image is installed, a real
// photo of a face.
void Colours(benchmark::State& state, pictures::Mode mode, bool real) {
  static const picturebench::Pixels made{320, 200, picturebench::PhotoPixels(320, 200)};
  static const picturebench::Pixels face = picturebench::FilePixels(
      "/usr/lib/python3/dist-packages/skimage/data/astronaut.png", {}, {320, 200});
  const picturebench::Pixels& photo = real ? face : made;
  if (photo.rgba.empty()) return state.SkipWithError("libvips could not make or read the photo");
  for (auto _ : state) {
    benchmark::DoNotOptimize(pictures::Convert(photo.rgba, photo.width, photo.height, mode));
  }
}
BENCHMARK_CAPTURE(Colours, game_made, pictures::Mode::Game, false)
    ->Name("Pictures/dither_320x200/made")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Colours, game_face, pictures::Mode::Game, true)
    ->Name("Pictures/dither_320x200/face")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Colours, own_made, pictures::Mode::Own, false)
    ->Name("Pictures/own_colours_320x200/made")
    ->Unit(benchmark::kMillisecond);

}  // namespace
