// korvan-bench-terminal: what the terminal front end writes and costs, measured in a pseudo
// terminal of 100 x 30 cells of 10 x 20 pixels.
//
//   korvan-bench-terminal [arrows]
//
//  1. The frame screen: a 320 x 200 picture of 256 colours with the selection frame drawn over
//     it by exclusive-or and moved one pixel for each arrow key, shown as kitty images, sixels
//     and symbols: the bytes of the first picture, the bytes written for each arrow, and the
//     time from writing the key to the last byte of the answer.
//  2. korvan itself waiting (its title screen, then its file dialog): processor use and
//     wake-ups (voluntary context switches) a second, and the bytes it writes meanwhile; then
//     the time from an arrow key in the drives list to the last byte of the moved highlight.
//
// Times include the reader's side of the pseudo terminal; a key counts as answered when the
// front end has been quiet for 100 ms, which is left out of the time.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "host/terminal/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kColumns = 100, kRows = 30, kCellWidth = 10, kCellHeight = 20;

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// ---- The frame screen, run by the front end in the child --------------------------------------

constexpr int kWidth = 320, kHeight = 200, kFrameWidth = 71, kFrameHeight = 54;

void XorFrame(pc::Pc& pc, int x0, int y0) {
  auto& m = pc.Mem();
  const uint32_t base = uint32_t{pc::kGraphicsSegment} * 16;
  auto flip = [&](int x, int y) {
    const uint32_t at = base + static_cast<uint32_t>(y * kWidth + x);
    m.Write8(at, static_cast<uint8_t>(m.Read8(at) ^ 15));
  };
  for (int i = 0; i < kFrameWidth; ++i) {
    flip(x0 + i, y0);
    flip(x0 + i, y0 + kFrameHeight - 1);
  }
  for (int j = 1; j < kFrameHeight - 1; ++j) {
    flip(x0, y0 + j);
    flip(x0 + kFrameWidth - 1, y0 + j);
  }
  pc.Vid().MarkChanged();
}

int FrameScreen(pc::Pc& pc) {
  pc::Regs r{};
  r.ax = 0x0013;
  pc.Interrupt(0x10, r);
  auto& video = pc.Vid().State();
  // A sky of twenty blue bands over a ground of many browns and greens, roughly how a
  // scanned portrait's 256 colours spread.
  for (int i = 0; i < 256; ++i) {
    if (i < 20) {
      video.dac[static_cast<size_t>(i)] = {
          static_cast<uint8_t>(10 + i), static_cast<uint8_t>(20 + i), static_cast<uint8_t>(40 + i)};
    } else {
      video.dac[static_cast<size_t>(i)] = {static_cast<uint8_t>(i % 64),
                                           static_cast<uint8_t>((i * 7) % 48),
                                           static_cast<uint8_t>((i * 13) % 32)};
    }
  }
  auto& m = pc.Mem();
  const uint32_t base = uint32_t{pc::kGraphicsSegment} * 16;
  uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t c;
      if (y < 80) {
        c = static_cast<uint8_t>(y / 4);
      } else {
        seed = seed * 1103515245 + 12345;
        c = static_cast<uint8_t>(20 + ((x / 6 + y / 5) * 11 + (seed >> 28)) % 236);
      }
      m.Write8(base + static_cast<uint32_t>(y * kWidth + x), c);
    }
  }
  int x = 124, y = 73;
  XorFrame(pc, x, y);
  while (true) {
    const auto key = pc.ReadKey();
    if (!key) continue;
    if (key->ch == 'q') return 0;
    XorFrame(pc, x, y);
    if (key->scan == 0x4D) x = std::min(x + 1, kWidth - kFrameWidth);
    if (key->scan == 0x4B) x = std::max(x - 1, 0);
    if (key->scan == 0x50) y = std::min(y + 1, kHeight - kFrameHeight);
    if (key->scan == 0x48) y = std::max(y - 1, 0);
    XorFrame(pc, x, y);
  }
}

// ---- The parent's side of the pseudo terminal ------------------------------------------------

struct Child {
  pid_t pid = -1;
  int master = -1;
};

Child Spawn(const std::vector<std::pair<std::string, std::string>>& env,
            const std::function<void()>& body) {
  winsize ws{};
  ws.ws_row = kRows;
  ws.ws_col = kColumns;
  ws.ws_xpixel = kColumns * kCellWidth;
  ws.ws_ypixel = kRows * kCellHeight;
  Child c;
  c.pid = forkpty(&c.master, nullptr, nullptr, &ws);
  if (c.pid < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (c.pid == 0) {
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    body();
    _exit(0);
  }
  return c;
}

struct Answer {
  size_t bytes = 0;
  double last = 0;  // seconds from the start to the last byte
};

// Reads until the child has been quiet for `quiet` seconds (or `limit` pass).
Answer ReadUntilQuiet(int master, double quiet, double limit = 5) {
  Answer a;
  const auto start = Clock::now();
  double lastByte = 0;
  char buffer[65536];
  while (Since(start) < limit) {
    const double wait = lastByte > 0 || a.bytes > 0 ? lastByte + quiet - Since(start) : limit;
    pollfd p{master, POLLIN, 0};
    const int r = poll(&p, 1, std::max(0, static_cast<int>(wait * 1000)));
    if (r <= 0) {
      if (a.bytes > 0) break;
      continue;
    }
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    a.bytes += static_cast<size_t>(n);
    lastByte = Since(start);
  }
  a.last = lastByte;
  return a;
}

void Write(int master, const std::string& bytes) {
  [[maybe_unused]] const ssize_t n = write(master, bytes.data(), bytes.size());
}

void Finish(Child& c) {
  kill(c.pid, SIGTERM);
  ReadUntilQuiet(c.master, 0.2, 1);
  int status = 0;
  waitpid(c.pid, &status, 0);
  close(c.master);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void FrameBenchmark(const std::string& mode, int arrows) {
  Child c = Spawn({{"TERM", "xterm-256color"}, {"KORVAN_GRAPHICS", mode}, {"LANG", "C.UTF-8"}}, [] {
    host::HostOptions options;
    options.frontEnd = host::FrontEnd::Terminal;
    options.machine.mouse = false;
    host::terminal::Run(options, FrameScreen);
  });
  const Answer first = ReadUntilQuiet(c.master, 0.5, 10);
  std::vector<double> bytes, times;
  const char* keys[] = {"\x1b[C", "\x1b[B", "\x1b[D", "\x1b[A"};
  for (int i = 0; i < arrows; ++i) {
    Write(c.master, keys[(i / 5) % 4]);
    const Answer a = ReadUntilQuiet(c.master, 0.1);
    bytes.push_back(static_cast<double>(a.bytes));
    times.push_back(a.last * 1000);
  }
  double total = 0;
  for (double b : bytes) total += b;
  std::printf(
      "%-8s first picture %8zu bytes; per arrow: median %7.0f, mean %7.0f bytes; "
      "key to last byte: median %5.1f ms, max %5.1f ms\n",
      mode.c_str(), first.bytes, Median(bytes), total / std::max(1, arrows), Median(times),
      *std::max_element(times.begin(), times.end()));
  Finish(c);
}

// Processor seconds and voluntary context switches of a process so far.
std::pair<double, long> Usage(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::vector<std::string> f;
  for (std::string s; fields >> s;) f.push_back(s);
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double cpu = f.size() > 12 ? (std::stod(f[11]) + std::stod(f[12])) / ticks : 0;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  long switches = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) switches = std::stol(line.substr(24));
  }
  return {cpu, switches};
}

void Waiting(const Child& c, const char* what, double seconds) {
  const auto [cpu0, switches0] = Usage(c.pid);
  const Answer a = ReadUntilQuiet(c.master, seconds + 1, seconds);
  const auto [cpu1, switches1] = Usage(c.pid);
  std::printf("waiting, %-13s %5.2f%% of a core, %5.1f wake-ups a second, %zu bytes written\n",
              what, 100 * (cpu1 - cpu0) / seconds,
              static_cast<double>(switches1 - switches0) / seconds, a.bytes);
}

void KorvanBenchmark(double seconds, int keys) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("korvan-bench-terminal-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  Child c = Spawn({{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, [&] {
    if (chdir(dir.c_str()) != 0) _exit(2);
    execl(KORVAN_BINARY, KORVAN_BINARY, "--terminal", static_cast<char*>(nullptr));
    _exit(2);
  });
  ReadUntilQuiet(c.master, 1.0, 10);
  Waiting(c, "title screen:", seconds);
  Write(c.master, " ");
  ReadUntilQuiet(c.master, 1.0, 10);
  Waiting(c, "file dialog:", seconds);
  // Ctrl+PgUp makes the drives list current; Down and Up move its highlight.
  Write(c.master, "\x1b[5;5~");
  ReadUntilQuiet(c.master, 0.3);
  std::vector<double> times, bytes;
  for (int i = 0; i < keys; ++i) {
    Write(c.master, i % 2 == 0 ? "\x1b[B" : "\x1b[A");
    const Answer a = ReadUntilQuiet(c.master, 0.1);
    times.push_back(a.last * 1000);
    bytes.push_back(static_cast<double>(a.bytes));
  }
  std::printf(
      "drives list: key to last byte of the moved highlight: median %5.2f ms, max %5.2f ms "
      "(%0.f bytes)\n",
      Median(times), *std::max_element(times.begin(), times.end()), Median(bytes));
  Finish(c);
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int arrows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  std::printf("terminal of %d x %d cells of %d x %d pixels\n", kColumns, kRows, kCellWidth,
              kCellHeight);
  for (const char* mode : {"kitty", "sixel", "symbols"}) FrameBenchmark(mode, arrows);
  KorvanBenchmark(5, 20);
  return 0;
}
