// korvan: reads the options, picks the front end and runs the program.
//
// The same main is built three times: `korvan` with the headless host only, `korvan-window`
// with the window and `korvan-terminal` with the terminal (KORVAN_HAVE_WINDOW,
// KORVAN_HAVE_TERMINAL). A front end this executable lacks is reached by starting its
// executable from the same folder in this process's place, with the same arguments, so that a
// headless run never loads a display or terminal library.
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>

#include "app/driver.h"
#include "host/bridge/picture_files.h"
#include "host/commands/commands.h"
#include "host/core/host.h"
#include "host/history/store.h"
#include "korvan_version/version.h"

namespace {

#if defined(KORVAN_HAVE_WINDOW)
constexpr const char* kProgramName = "korvan-window";
#elif defined(KORVAN_HAVE_TERMINAL)
constexpr const char* kProgramName = "korvan-terminal";
#else
constexpr const char* kProgramName = "korvan";
#endif

// Set by korvan-window for korvan-terminal when the window could not open: why not.
[[maybe_unused]] constexpr const char* kNoWindowVariable = "KORVAN_NO_WINDOW";

[[maybe_unused]] bool HaveDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

[[maybe_unused]] bool HaveTerminal() {
  return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
}

// The front end's executable beside this one.
[[maybe_unused]] std::filesystem::path FrontEndProgram(const char* name, char** argv) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path(argv[0]) : self).parent_path() / name;
}

// Replaces this process by the front end's executable; returns only when that failed.
[[maybe_unused]] int StartFrontEnd(const char* name, char** argv) {
  const std::filesystem::path program = FrontEndProgram(name, argv);
  execv(program.c_str(), argv);
  std::cerr << "korvan: cannot start the " << (std::strstr(name, "window") ? "window" : "terminal")
            << " front end " << program.string() << ": " << std::strerror(errno) << "\n";
  return 2;
}

int NoScreen(const std::string& windowReason) {
  std::cerr << "korvan: no screen to run on: "
            << (windowReason.empty() ? std::string("no display for a window")
                                     : "no window, as " + windowReason)
            << "; no terminal on standard input and output; for a scripted run use "
               "--headless --keys FILE\n";
  return 2;
}

int Run(const host::HostOptions& options, char** argv) {
  switch (options.frontEnd) {
    case host::FrontEnd::Headless:
      return host::RunHeadless(options);
    case host::FrontEnd::Window:
#ifdef KORVAN_HAVE_WINDOW
      try {
        return host::RunWindow(options);
      } catch (const host::NoDisplay& none) {
        std::cerr << "korvan: cannot open a window: " << none.reason << "\n";
        return 2;
      }
#else
      return StartFrontEnd("korvan-window", argv);
#endif
    case host::FrontEnd::Terminal:
      // As with --window and no display: nothing can run, and nothing did.
      if (!HaveTerminal()) {
        std::cerr << "korvan: cannot run in the terminal: standard input and output are no "
                     "terminal\n";
        return 2;
      }
#ifdef KORVAN_HAVE_TERMINAL
      return host::RunTerminal(options);
#else
      return StartFrontEnd("korvan-terminal", argv);
#endif
    case host::FrontEnd::Auto:
      break;
  }
    // A window when a display answers, else this terminal.
#if defined(KORVAN_HAVE_WINDOW)
  std::string reason = "no DISPLAY or WAYLAND_DISPLAY is set";
  if (HaveDisplay()) {
    try {
      return host::RunWindow(options);
    } catch (const host::NoDisplay& none) {
      reason = none.reason;
    }
  }
  if (!HaveTerminal()) return NoScreen(reason);
  setenv(kNoWindowVariable, reason.c_str(), 1);
  return StartFrontEnd("korvan-terminal", argv);
#elif defined(KORVAN_HAVE_TERMINAL)
  if (HaveTerminal()) return host::RunTerminal(options);
  const char* reason = std::getenv(kNoWindowVariable);
  return NoScreen(reason != nullptr ? reason : "");
#else
  // (A build without the window goes on to the terminal.)
  if (HaveDisplay() && access(FrontEndProgram("korvan-window", argv).c_str(), X_OK) == 0) {
    return StartFrontEnd("korvan-window", argv);
  }
  if (HaveTerminal()) return StartFrontEnd("korvan-terminal", argv);
  return NoScreen("");
#endif
}

}  // namespace

int main(int argc, char** argv) {
#if !defined(KORVAN_HAVE_WINDOW) && !defined(KORVAN_HAVE_TERMINAL)
  // A run of korvan itself is short: its large blocks (the machine's memory, the decoder's
  // tables) come from the heap, which is given back to the system at the end alone, instead of
  // being mapped and unmapped one by one.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 2 << 20);
#endif
  // The commands beside the program's own run.
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "show" || command == "put" || command == "history" || command == "restore") {
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "put") return host::PutCommand(args, app::Run);
#ifdef KORVAN_HAVE_TERMINAL
    if (command == "history") return host::HistoryCommand(args);
    if (command == "restore") return host::RestoreCommand(args);
    return host::ShowCommand(args);
#else
    // The portraits are drawn with the terminal's picture library (restore shows the one it
    // puts back, and history goes with it).
    return StartFrontEnd("korvan-terminal", argv);
#endif
  }
  std::string error;
  auto options = host::ParseOptions(argc, argv, error);
  if (!options) {
    std::cerr << "korvan: " << error << "\nTry 'korvan --help'.\n";
    return 2;
  }
  if (options->help) {
    std::cout << host::UsageText();
    return 0;
  }
  if (options->version) {
    std::cout << kProgramName << " " << KORVAN_VERSION << "\n";
    return 0;
  }
  if (const auto problems = host::CheckPaths(*options); !problems.empty()) {
    for (const std::string& problem : problems) std::cerr << "korvan: " << problem << "\n";
    return 2;
  }
  options->program = host::history::WithHistory(host::history::Wanted(options->noHistory),
                                                host::WithPictures(options->pictures, app::Run));
  try {
    return Run(*options, argv);
  } catch (const std::exception& e) {
    std::cerr << "korvan: " << e.what() << "\n";
    return 1;
  }
}
