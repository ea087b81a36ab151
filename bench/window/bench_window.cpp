// korvan-bench-window: what the window host costs while the program waits, and how soon a key
// shows on the screen.
//
//   korvan-bench-window [seconds]
//
// Runs in a real window (under X, or Xvfb), or under whatever SDL_VIDEODRIVER names. Two runs:
//  1. the program itself waiting on its title screen: processor time of the whole process
//     per second of waiting;
//  2. the kit's polling pass (both mouse buttons, the keyboard, the timer) echoing keys that
//     another thread types at random moments: processor use, and the time from each key
//     event to the end of presenting the first frame that shows it.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/driver.h"
#include "host/host.h"
#include "host/window/window_host.h"

namespace {

using host::window::WindowHost;

double CpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return use.ru_utime.tv_sec + use.ru_stime.tv_sec +
         (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

void Push(SDL_Event e) {
  SDL_PushEvent(&e);
}

void PushQuit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  Push(e);
}

// A key as the window system delivers it: the key event and its text.
void PushKey(char letter) {
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.state = SDL_PRESSED;
  down.key.keysym.sym = SDLK_a + (letter - 'a');
  down.key.keysym.scancode = SDL_GetScancodeFromKey(down.key.keysym.sym);
  Push(down);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.text[0] = letter;
  Push(text);
}

pc::Options MachineOptions(const std::filesystem::path& dir) {
  pc::Options options;
  options.dos = pc::DefaultDosConfig(dir.string(), dir.string());
  return options;
}

void TitleScreenWait(double seconds, const std::filesystem::path& dir) {
  WindowHost host;
  pc::Pc machine(host, MachineOptions(dir));
  double startCpu = -1, startTime = 0, endCpu = 0, endTime = 0;
  long polls = 0;
  uint64_t startFrames = 0, endFrames = 0;
  host.SetHook([&](pc::Pc&, pc::PollKind kind) {
    if (kind != pc::PollKind::Keyboard) return;
    const double now = host.Seconds();
    // Measure from a moment after the title screen has been drawn.
    if (startCpu < 0) {
      if (now < 0.5) return;
      startCpu = CpuSeconds();
      startTime = now;
      startFrames = host.FramesPresented();
      return;
    }
    ++polls;
    if (endTime == 0 && now - startTime >= seconds) {
      endCpu = CpuSeconds();
      endTime = now;
      endFrames = host.FramesPresented();
      PushQuit();
    }
  });
  host::RunProgram(machine, app::Run);
  const double wall = endTime - startTime;
  const char* acceleration = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  std::printf("video driver %s, window %d x %d, framebuffer acceleration %s\n",
              SDL_GetCurrentVideoDriver(), host.Output().width, host.Output().height,
              acceleration ? acceleration : "(SDL's choice)");
  std::printf(
      "title screen wait: %.2f%% of one core over %.1f s (%.0f keyboard polls and %.1f frames "
      "a second)\n",
      100.0 * (endCpu - startCpu) / wall, wall, polls / wall, (endFrames - startFrames) / wall);
}

struct Stats {
  double median, p95, max;
};

Stats Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return {0, 0, 0};
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back()};
}

void EventLoopWithKeys(double seconds, const std::filesystem::path& dir) {
  WindowHost host;
  pc::Pc machine(host, MachineOptions(dir));
  machine.Vid().SetCursorShape(6, 7, false);

  std::mutex lock;
  std::vector<double> pushedAt;  // host seconds of each key event
  std::atomic<bool> done{false};
  std::thread typist([&] {
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> pause(0.040, 0.160);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; !done; ++i) {
      {
        std::lock_guard<std::mutex> guard(lock);
        pushedAt.push_back(host.Seconds());
        PushKey(static_cast<char>('a' + i % 26));
      }
      std::this_thread::sleep_for(std::chrono::duration<double>(pause(random)));
    }
  });

  std::vector<double> latencies;
  size_t keysShown = 0;  // keys written into the screen so far
  const double startTime = host.Seconds(), startCpu = CpuSeconds();
  uint64_t presented = host.FramesPresented();
  int column = 0;
  // A frame presented during a call shows every key written before the call.
  auto call = [&](auto&& what) {
    const size_t written = keysShown;
    what();
    if (host.FramesPresented() == presented) return;
    presented = host.FramesPresented();
    std::lock_guard<std::mutex> guard(lock);
    for (size_t k = latencies.size(); k < written && k < pushedAt.size(); ++k) {
      latencies.push_back(host.LastPresentSeconds() - pushedAt[k]);
    }
  };
  try {
    for (;;) {
      // One pass of the kit's loop: left and right button press counts, a key, the timer.
      for (const uint16_t button : {0, 1}) {
        call([&] {
          pc::Regs r;
          r.ax = 5;
          r.bx = button;
          machine.Interrupt(0x33, r);
        });
      }
      std::optional<pc::Keystroke> key;
      call([&] { key = machine.ReadKey(); });
      if (key) {
        machine.Vid().SetCell(10, column, static_cast<uint16_t>(key->ch | 0x1F00));
        column = (column + 1) % 80;
        ++keysShown;
      }
      call([&] { machine.Peek(0x40, 0x6C); });
      if (host.Seconds() - startTime >= seconds) {
        const double wall = host.Seconds() - startTime, cpu = CpuSeconds() - startCpu;
        done = true;
        typist.join();
        const Stats s = Summarise(latencies);
        std::printf(
            "event loop, %zu keys typed: %.2f%% of one core; key event to frame presented: "
            "median %.1f ms, 95%% %.1f ms, worst %.1f ms\n",
            latencies.size(), 100.0 * cpu / wall, s.median * 1000, s.p95 * 1000, s.max * 1000);
        break;
      }
    }
  } catch (...) {
    done = true;
    if (typist.joinable()) typist.join();
    throw;
  }
}

void IdleEventLoop(double seconds, const std::filesystem::path& dir) {
  WindowHost host;
  pc::Pc machine(host, MachineOptions(dir));
  machine.Vid().SetCursorShape(6, 7, false);
  const double startTime = host.Seconds() + 0.5;
  double startCpu = -1;
  long passes = 0;
  for (;;) {
    pc::Regs r;
    r.ax = 5;
    machine.Interrupt(0x33, r);
    r = {};
    r.ax = 5;
    r.bx = 1;
    machine.Interrupt(0x33, r);
    machine.ReadKey();
    machine.Peek(0x40, 0x6C);
    const double now = host.Seconds();
    if (now < startTime) continue;
    if (startCpu < 0) startCpu = CpuSeconds();
    ++passes;
    if (now - startTime >= seconds) {
      std::printf("event loop, no input: %.2f%% of one core (%.0f passes a second)\n",
                  100.0 * (CpuSeconds() - startCpu) / (now - startTime),
                  passes / (now - startTime));
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  char pattern[] = "/tmp/korvan-bench-window-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path dir = pattern;
  int status = 0;
  try {
    TitleScreenWait(seconds, dir);
    IdleEventLoop(seconds, dir);
    EventLoopWithKeys(seconds, dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvan-bench-window: %s\n", e.what());
    status = 1;
  }
  std::filesystem::remove_all(dir);
  return status;
}
