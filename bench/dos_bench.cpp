// A folder of 20,000 pictures with long host names, listed the way the file dialog lists it:
// the machine starts in the folder (its DOS names are made), the files list is read through the
// real DOS calls (find first and next for "*.GIF", twice, as ListDirectory counts then stores)
// and sorted. "Cold" is a fresh machine each time; "Again" lists the same folder once more in
// a running machine, from its listing cache.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "pc/pc.h"
#include "platform/disk.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 20000;

class QuietHost : public pc::Host {
 public:
  double Seconds() override { return seconds_ += 0.001; }
  void Poll(pc::Pc&, pc::PollKind) override {}
  void Tone(int, double) override {}

 private:
  double seconds_ = 0;
};

// The folder, made once for the whole program.
const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / ("korvan-bench-dos-" + std::to_string(::getpid()));
    fs::create_directories(dir / "home");
    for (int i = 0; i < kFiles; ++i) {
      std::ofstream(dir / ("Portrait of a pilot, number " + std::to_string(i) + ".gif")) << "GIF";
    }
    std::atexit([] { fs::remove_all(Folder()); });
    return dir;
  }();
  return folder;
}

std::unique_ptr<pc::Pc> StartMachine(QuietHost& host) {
  pc::Options options;
  options.dos = pc::DefaultDosConfig(Folder().string(), (Folder() / "home").string());
  auto machine = std::make_unique<pc::Pc>(host, options);
  if (!machine->Disk().Start().empty()) return nullptr;
  return machine;
}

// The dialog's files list: ListDirectory then SortNames.
size_t FilesList() {
  std::vector<std::string> names;
  int n = platform::ListDirectory(2, "*.GIF", names);
  dialog::SortNames(names);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void BM_FilesListOfALargeFolderCold(benchmark::State& state) {
  Folder();
  QuietHost host;
  for (auto _ : state) {
    auto machine = StartMachine(host);
    if (!machine) {
      state.SkipWithError("the machine did not start");
      return;
    }
    platform::Attach(*machine);
    size_t n = FilesList();
    platform::Detach();
    if (n != kFiles) state.SkipWithError("not every file was listed");
  }
  state.counters["files"] = kFiles;
}
BENCHMARK(BM_FilesListOfALargeFolderCold)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FilesListOfALargeFolderAgain(benchmark::State& state) {
  Folder();
  QuietHost host;
  auto machine = StartMachine(host);
  if (!machine) {
    state.SkipWithError("the machine did not start");
    return;
  }
  platform::Attach(*machine);
  FilesList();
  for (auto _ : state) {
    benchmark::DoNotOptimize(FilesList());
  }
  platform::Detach();
}
BENCHMARK(BM_FilesListOfALargeFolderAgain)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
