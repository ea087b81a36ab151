// The host options shared by every front end, the drive defaults, and the usage text.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>

#include "host/host.h"
#include "host/keyhelp.h"

extern char** environ;

namespace host {
namespace {

std::string Absolute(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(dir, ec);
  return ec ? dir : p.lexically_normal().string();
}

std::string CurrentDir() {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::current_path(ec);
  return ec ? std::string(".") : p.string();
}

// "X=DIR" with a drive letter; the letter comes back in upper case.
bool SplitDrive(const std::string& text, char& letter, std::string& dir) {
  if (text.size() < 3 || text[1] != '=' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  dir = text.substr(2);
  return true;
}

bool Mount(pc::DosConfig& dos, char letter, const std::string& dir, std::string& error) {
  if ((letter == 'A' || letter == 'B') && dos.floppy) {
    error = std::string(1, letter) +
            ": is the floppy drive: give it a diskette with --floppy, or use --no-floppy";
    return false;
  }
  dos.mounts[letter] = Absolute(dir);
  dos.lastDrive = std::max(dos.lastDrive, letter - 'A' + 1);
  return true;
}

bool ParseAdapter(const std::string& name, pc::AdapterKind& kind) {
  static constexpr std::pair<std::string_view, pc::AdapterKind> kNames[] = {
      {"mono", pc::AdapterKind::Mono}, {"cga", pc::AdapterKind::Cga},
      {"ega", pc::AdapterKind::Ega},   {"vga", pc::AdapterKind::Vga},
      {"mcga", pc::AdapterKind::Mcga},
  };
  for (const auto& [n, k] : kNames) {
    if (name == n) {
      kind = k;
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<HostOptions> ParseOptions(int argc, char** argv, std::string& error) {
  HostOptions options;
  const char* home = std::getenv("HOME");
  const bool haveHome = home != nullptr && *home != '\0';
  pc::DosConfig& dos = options.machine.dos;
  dos = pc::DefaultDosConfig(CurrentDir(), haveHome ? Absolute(home) : "");
  if (!haveHome) {
    dos.mounts.erase('D');
  }

  bool frontEndGiven = false;
  bool floppyGiven = false;
  bool noFloppy = false;
  std::map<char, std::string> mountsGiven;
  auto setFrontEnd = [&](FrontEnd f) {
    if (frontEndGiven && options.frontEnd != f) {
      error = "choose one of --headless, --window and --terminal";
      return false;
    }
    frontEndGiven = true;
    options.frontEnd = f;
    return true;
  };

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--headless") {
      if (!setFrontEnd(FrontEnd::Headless)) return std::nullopt;
    } else if (arg == "--window") {
      if (!setFrontEnd(FrontEnd::Window)) return std::nullopt;
    } else if (arg == "--terminal") {
      if (!setFrontEnd(FrontEnd::Terminal)) return std::nullopt;
    } else if (arg == "--keys") {
      if (!value(options.keysFile)) return std::nullopt;
    } else if (arg == "--dump-screen") {
      if (!value(options.dumpFile)) return std::nullopt;
    } else if (arg == "--fast") {
      options.fast = true;
    } else if (arg == "--no-mouse") {
      options.machine.mouse = false;
    } else if (arg == "--adapter") {
      if (!value(v)) return std::nullopt;
      if (!ParseAdapter(v, options.machine.adapter)) {
        error = "unknown adapter '" + v + "' (mono, cga, ega, vga or mcga)";
        return std::nullopt;
      }
    } else if (arg == "--mount" || arg == "--floppy") {
      if (!value(v)) return std::nullopt;
      char letter = 0;
      std::string dir;
      if (!SplitDrive(v, letter, dir)) {
        error = arg + " wants X=DIR, not '" + v + "'";
        return std::nullopt;
      }
      if (arg == "--floppy") {
        if (letter != 'A' && letter != 'B') {
          error = "the floppy drive is A: (or B:), not " + std::string(1, letter) + ":";
          return std::nullopt;
        }
        floppyGiven = true;
        dos.disketteDir = Absolute(dir);
        dos.floppyLetter = letter;
      } else {
        mountsGiven[letter] = dir;
      }
    } else if (arg == "--no-floppy") {
      noFloppy = true;
    } else {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }

  if (!options.keysFile.empty()) {
    if (frontEndGiven && options.frontEnd != FrontEnd::Headless) {
      error = "--keys works only with the headless host";
      return std::nullopt;
    }
    options.frontEnd = FrontEnd::Headless;
  }
  if (noFloppy && floppyGiven) {
    error = "--floppy and --no-floppy exclude each other";
    return std::nullopt;
  }
  if (noFloppy) {
    dos.floppy = false;
    dos.disketteDir.reset();
    options.machine.equipment &= 0xFE;  // bit 0: no floppy drive installed
  }
  if (options.machine.adapter == pc::AdapterKind::Mono) {
    options.machine.equipment |= 0x30;  // initial video mode: 80 x 25 monochrome
  }

  // Scripted runs must not depend on the environment they happen to start in.
  if (options.frontEnd != FrontEnd::Headless) {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      const std::string entry = *e;
      static constexpr std::string_view kMount = "KORVAN_MOUNT_";
      if (entry.starts_with(kMount) && entry.size() > kMount.size() + 2 &&
          entry[kMount.size() + 1] == '=') {
        const char letter =
            static_cast<char>(std::toupper(static_cast<unsigned char>(entry[kMount.size()])));
        if (letter >= 'A' && letter <= 'Z' && !mountsGiven.contains(letter)) {
          mountsGiven[letter] = entry.substr(kMount.size() + 2);
        }
      }
    }
    if (const char* floppy = std::getenv("KORVAN_FLOPPY");
        floppy != nullptr && *floppy != '\0' && !floppyGiven && !noFloppy) {
      dos.disketteDir = Absolute(floppy);
    }
  }
  for (const auto& [letter, dir] : mountsGiven) {
    if (!Mount(dos, letter, dir, error)) {
      return std::nullopt;
    }
  }
  return options;
}

std::string UsageText() {
  return R"(Usage: korvan [OPTIONS]

Puts a picture from a GIF87a file into a pilot's character file, on an emulated PC.

Front ends (default: a window when a display is there, else the terminal):
  --headless           run without a screen, with input from a script (see --keys)
  --window             show the PC screen in a window
  --terminal           show the PC screen in this terminal
  --keys FILE          the input script of a headless run (implies --headless)
  --dump-screen FILE   write the final screen of a headless run to FILE
  --fast               window, terminal: go on at once when the program leaves a picture
                       (otherwise its last frame stays up to 2 seconds, or until a key)

Machine:
  --adapter KIND       video adapter: mono, cga, ega, vga or mcga (default vga)
  --no-mouse           no mouse driver
  --mount X=DIR        drive X: shows the folder DIR (C: is the current folder, D: $HOME)
  --floppy X=DIR       a diskette in the floppy drive (X is A or B), holding the folder DIR
  --no-floppy          no floppy drive at all
  --help               this text

The window and terminal hosts also read KORVAN_MOUNT_X=DIR (any drive letter X) and
KORVAN_FLOPPY=DIR from the environment; options on the command line win.

Exit status: 0 the program ended normally, 1 it ended on a message or an error,
2 bad options or script, 3 a headless script was used up or an await timed out.

)" + KeyHelpText();
}

}  // namespace host
