// korvan-bench-picture-memory FILE MODE: makes the GIF of one picture as the DOS drives do when
// it is opened (MODE game or own), and prints its peak memory in KiB. Run by the
// picture benchmarks as a process of its own, so nothing else counts.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "host/bridge/picture_files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korvan-bench-picture-memory FILE game|own\n");
    return 2;
  }
  const std::string path = argv[1];
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return 1;
  const pictures::Mode mode =
      std::strcmp(argv[2], "own") == 0 ? pictures::Mode::Own : pictures::Mode::Game;
  bool failed = false;
  host::PictureFiles bridge(mode, [&failed](const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    failed = true;
  });
  pc::ExtraFile file;
  file.source = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto gif = bridge.Produce(folderFd, file);
  ::close(folderFd);
  if (!gif || failed) return 1;
  // The high-water mark of this program's own memory (getrusage would count the memory of the
  // process that started it too, which it keeps across exec), or of the decoding helper it
  // started, whichever is higher: the helper holds the picture while it is decoded.
  rusage helper{};
  ::getrusage(RUSAGE_CHILDREN, &helper);
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) {
      std::printf("%ld\n", std::max(std::strtol(line.c_str() + 6, nullptr, 10), helper.ru_maxrss));
      return 0;
    }
  }
  return 1;
}
