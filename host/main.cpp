// korvan: reads the options, picks the front end and runs the program.
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/driver.h"
#include "app/palette.h"
#include "host/commands/commands.h"
#include "host/host.h"

namespace {

bool HaveDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

[[maybe_unused]] int Unavailable(const char* what) {
  std::cerr << "korvan: this korvan was built without the " << what << " front end\n";
  return 2;
}

int Run(const host::HostOptions& options) {
  switch (options.frontEnd) {
    case host::FrontEnd::Headless:
      return host::RunHeadless(options);
    case host::FrontEnd::Window:
#ifdef KORVAN_HAVE_WINDOW
      return host::RunWindow(options);
#else
      return Unavailable("window");
#endif
    case host::FrontEnd::Terminal:
#ifdef KORVAN_HAVE_TERMINAL
      return host::RunTerminal(options);
#else
      return Unavailable("terminal");
#endif
    case host::FrontEnd::Auto:
      break;
  }
#ifdef KORVAN_HAVE_WINDOW
  if (HaveDisplay()) {
    return host::RunWindow(options);
  }
#endif
#ifdef KORVAN_HAVE_TERMINAL
  if (isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0) {
    return host::RunTerminal(options);
  }
#endif
  std::cerr << "korvan: no screen to run on: " << (HaveDisplay() ? "" : "no display for a window, ")
            << "no terminal on standard input and output; for a scripted run use "
               "--headless --keys FILE\n";
  return 2;
}

// The game palette where the program defines it, for `korvan show`.
host::GameColours GameColours() {
  app::BuildGamePalette();
  host::GameColours colours{};
  for (size_t k = 0; k < colours.size(); ++k) {
    colours[k] = {static_cast<uint8_t>(app::GameRed[k]), static_cast<uint8_t>(app::GameGreen[k]),
                  static_cast<uint8_t>(app::GameBlue[k])};
  }
  return colours;
}

}  // namespace

int main(int argc, char** argv) {
  // The commands beside the program's own run.
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "show" || command == "put") {
    const std::vector<std::string> args(argv + 2, argv + argc);
    return command == "show" ? host::ShowCommand(args, GameColours())
                             : host::PutCommand(args, app::Run);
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
  if (const auto problems = host::CheckPaths(*options); !problems.empty()) {
    for (const std::string& problem : problems) std::cerr << "korvan: " << problem << "\n";
    return 2;
  }
  options->program = app::Run;
  try {
    return Run(*options);
  } catch (const std::exception& e) {
    std::cerr << "korvan: " << e.what() << "\n";
    return 1;
  }
}
