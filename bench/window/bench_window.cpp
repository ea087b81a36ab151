// korvan-bench-window: the real program in its window, measured from outside as a user meets
// it, the X server included.
//
//   korvan-bench-window [seconds]
//
// Starts `korvan-window --window` (the build's own) in a demo folder of its own on the display
// in DISPLAY, or on an Xvfb of its own when DISPLAY is not set. Then:
//  1. waiting: processor time of the whole korvan process (every thread) and its wake-ups
//     (context switches of every thread) per second, on the title screen (text cursor
//     blinking) and in the file dialog's drives list (nothing moving); on the title screen
//     beside korvan-bench-window-peer over the same seconds, a plain window that only blinks a
//     cursor, and the ratio of the two;
//  2. key to screen: keys typed through XTEST (Down and Up in the drives list, at random
//     moments) and the time from sending each to the X server's damage report for korvan's
//     window (XDamage): the program's own redraw, the window host and the server's share.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void SleepFor(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

pid_t Spawn(const std::vector<std::string>& args, const fs::path& dir,
            const std::vector<std::pair<std::string, std::string>>& env) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
  for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Processor time (user + system, every thread) and context switches (voluntary and not, every
// thread) of a process so far.
struct Usage {
  double cpuSeconds = 0;
  long switches = 0;
  int threads = 0;
};

Usage UsageOf(pid_t pid) {
  Usage u;
  const long ticks = sysconf(_SC_CLK_TCK);
  const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(tasks, ec)) {
    ++u.threads;
    // The scheduler's own count in nanoseconds where the system keeps it; else clock ticks,
    // too coarse for a few seconds of a process that mostly sleeps.
    std::ifstream schedstat(task.path() / "schedstat");
    if (double ns = 0; schedstat >> ns) {
      u.cpuSeconds += ns / 1e9;
    } else {
      std::ifstream stat(task.path() / "stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const auto close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(text.substr(close + 2));
      std::string field;
      // Fields from the state on: utime and stime are the 12th and 13th of them.
      for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12 || i == 13) u.cpuSeconds += std::stod(field) / static_cast<double>(ticks);
      }
    }
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("voluntary_ctxt_switches:") ||
          line.starts_with("nonvoluntary_ctxt_switches:")) {
        u.switches += std::stol(line.substr(line.find(':') + 1));
      }
    }
  }
  return u;
}

// The top-level window whose _NET_WM_PID is `pid`.
std::optional<Window> FindWindow(Display* display, pid_t pid) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
  if (pidAtom == None) return std::nullopt;
  std::vector<Window> todo = {DefaultRootWindow(display)};
  while (!todo.empty()) {
    const Window w = todo.back();
    todo.pop_back();
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr) {
      const long found = items == 1 ? *reinterpret_cast<long*>(data) : -1;
      XFree(data);
      if (found == pid) return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, w, &root, &parent, &children, &count) != 0) {
      for (unsigned int i = 0; i < count; ++i) todo.push_back(children[i]);
      if (children != nullptr) XFree(children);
    }
  }
  return std::nullopt;
}

class DamageWatch {
 public:
  DamageWatch(Display* display, Window window) : display_(display) {
    int error = 0;
    XDamageQueryExtension(display, &event_, &error);
    damage_ = XDamageCreate(display, window, XDamageReportNonEmpty);
    XSync(display, False);
  }
  // Waits up to `seconds` for the next damage report; true when one came. Reports already in
  // are taken first when `fresh` is false.
  bool Wait(double seconds) {
    const auto start = Clock::now();
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == event_ + XDamageNotify) {
          XDamageSubtract(display_, damage_, None, None);
          XFlush(display_);
          return true;
        }
      }
      const double left = seconds - Since(start);
      if (left <= 0) return false;
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, std::max(1, static_cast<int>(left * 1000)));
    }
  }
  // Takes every report already in or coming within `quiet` seconds of the last, for at most
  // `longest` seconds (a blinking cursor never stops).
  void Settle(double quiet, double longest = 2.0) {
    const auto start = Clock::now();
    while (Wait(quiet) && Since(start) < longest) {
    }
  }

 private:
  Display* display_;
  int event_ = 0;
  ::Damage damage_ = 0;
};

void Key(Display* display, KeySym sym, bool ctrl = false) {
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  const KeyCode code = XKeysymToKeycode(display, sym);
  if (ctrl) XTestFakeKeyEvent(display, control, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (ctrl) XTestFakeKeyEvent(display, control, False, CurrentTime);
  XFlush(display);
}

void Waiting(const char* what, pid_t pid, double seconds) {
  const Usage before = UsageOf(pid);
  SleepFor(seconds);
  const Usage after = UsageOf(pid);
  std::printf("waiting, %s: %.2f%% of a core, %.1f wake-ups a second, %d threads\n", what,
              100 * (after.cpuSeconds - before.cpuSeconds) / seconds,
              static_cast<double>(after.switches - before.switches) / seconds, after.threads);
}

// Both processes over the same seconds, so that whatever else the machine does weighs on both.
void WaitingBeside(const char* what, pid_t pid, pid_t peer, double seconds) {
  const Usage before = UsageOf(pid), peerBefore = UsageOf(peer);
  SleepFor(seconds);
  const Usage after = UsageOf(pid), peerAfter = UsageOf(peer);
  const double cpu = after.cpuSeconds - before.cpuSeconds;
  const double peerCpu = peerAfter.cpuSeconds - peerBefore.cpuSeconds;
  std::printf("waiting, %s: %.2f%% of a core, %.1f wake-ups a second, %d threads\n", what,
              100 * cpu / seconds, static_cast<double>(after.switches - before.switches) / seconds,
              after.threads);
  std::printf(
      "  beside the plain window: %.2f%% of a core, %.1f wake-ups a second; korvan %.2f "
      "times its processor time\n",
      100 * peerCpu / seconds,
      static_cast<double>(peerAfter.switches - peerBefore.switches) / seconds,
      peerCpu > 0 ? cpu / peerCpu : 0.0);
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(std::lround(p * static_cast<double>(v.size() - 1)))];
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const fs::path korvan = fs::path(KORVAN_WINDOW_BINARY);
  const fs::path demo =
      fs::temp_directory_path() / ("korvan-bench-window-" + std::to_string(getpid()));
  fs::create_directories(demo / "home");

  pid_t xvfb = 0;
  std::string displayName = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  if (displayName.empty()) {
    displayName = ":" + std::to_string(90 + getpid() % 100);
    xvfb = Spawn({"Xvfb", displayName, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {}, {});
    SleepFor(1.0);
  }
  Display* display = nullptr;
  for (int i = 0; i < 50 && display == nullptr; ++i) {
    display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) SleepFor(0.1);
  }
  if (display == nullptr) {
    std::fprintf(stderr, "korvan-bench-window: no display at %s\n", displayName.c_str());
    if (xvfb != 0) kill(xvfb, SIGTERM);
    return 2;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor) ||
      !XDamageQueryExtension(display, &event, &error)) {
    std::fprintf(stderr, "korvan-bench-window: the display lacks XTEST or DAMAGE\n");
    return 2;
  }

  const pid_t program = Spawn({korvan.string(), "--window", "--no-mouse", "--mount", "D=home"},
                              demo, {{"DISPLAY", displayName}, {"HOME", (demo / "home").string()}});
  std::optional<Window> window;
  const auto start = Clock::now();
  while (!window && Since(start) < 10) {
    SleepFor(0.05);
    window = FindWindow(display, program);
  }
  if (!window) {
    std::fprintf(stderr, "korvan-bench-window: korvan's window did not appear\n");
    kill(program, SIGTERM);
    if (xvfb != 0) kill(xvfb, SIGTERM);
    return 1;
  }
  std::printf("korvan-window %s on %s, %.0f s a measurement\n", korvan.c_str(), displayName.c_str(),
              seconds);
  const pid_t peer = Spawn({KORVAN_WINDOW_PEER}, {}, {{"DISPLAY", displayName}});
  std::optional<Window> peerWindow;
  const auto peerStart = Clock::now();
  while (!peerWindow && Since(peerStart) < 10) {
    SleepFor(0.05);
    peerWindow = FindWindow(display, peer);
  }
  DamageWatch damage(display, *window);
  XSetInputFocus(display, *window, RevertToParent, CurrentTime);
  damage.Settle(1.0);

  if (peerWindow) {
    WaitingBeside("title screen", program, peer, seconds);
  } else {
    std::fprintf(stderr, "korvan-bench-window: the plain window did not appear\n");
    Waiting("title screen", program, seconds);
  }
  kill(peer, SIGTERM);
  waitpid(peer, nullptr, 0);
  Key(display, XK_space);  // on to the file dialog
  damage.Settle(1.0);
  Key(display, XK_Page_Up, true);  // Ctrl+PgUp: the drives list
  damage.Settle(1.0);
  Waiting("file dialog", program, seconds);

  std::mt19937 random(7);
  std::uniform_real_distribution<double> pause(0.05, 0.25);
  std::vector<double> latencies;
  const Usage before = UsageOf(program);
  const auto typing = Clock::now();
  for (int i = 0; Since(typing) < seconds; ++i) {
    SleepFor(pause(random));
    damage.Settle(0.0);
    const auto sent = Clock::now();
    Key(display, i % 2 == 0 ? XK_Down : XK_Up);
    if (damage.Wait(1.0)) latencies.push_back(Since(sent) * 1000);
  }
  const Usage after = UsageOf(program);
  const double typed = Since(typing);
  if (!latencies.empty()) {
    std::printf(
        "key to screen (XTEST to XDamage): %zu keys, median %.2f ms, 90%% %.2f ms, worst %.2f "
        "ms; %.2f%% of a core while typing\n",
        latencies.size(), Percentile(latencies, 0.5), Percentile(latencies, 0.9),
        Percentile(latencies, 1.0), 100 * (after.cpuSeconds - before.cpuSeconds) / typed);
  } else {
    std::printf("key to screen: no key showed\n");
  }

  kill(program, SIGTERM);
  waitpid(program, nullptr, 0);
  XCloseDisplay(display);
  if (xvfb != 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  std::error_code ec;
  fs::remove_all(demo, ec);
  (void)self;
  return latencies.empty() ? 1 : 0;
}
