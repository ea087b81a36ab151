// The host options shared by every front end, the drive defaults, and the usage text.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>

#include "host/core/host.h"
#include "host/core/keyhelp.h"
#include "host/core/replace_file.h"
#include "host/core/usage.h"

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

// What the parse keeps besides the options themselves.
struct Parse {
  HostOptions& options;
  std::string& error;
  bool frontEndGiven = false;
  bool floppyGiven = false;
  bool noFloppy = false;
  std::map<char, std::string> mountsGiven;

  bool FrontEndIs(FrontEnd f) {
    if (frontEndGiven && options.frontEnd != f) {
      error = "choose one of --headless, --window and --terminal";
      return false;
    }
    frontEndGiven = true;
    options.frontEnd = f;
    return true;
  }
};

// One row a command-line option: what the usage text, the manual page and the shell
// completions show of it (OptionHelp), and what it does (false with Parse::error on a bad
// value). A new option is one more row here.
struct OptionRow {
  OptionHelp help;
  bool (*apply)(Parse& p, const std::string& value);
};

constexpr std::string_view kFrontEnds =
    "Front ends (default: a window when a display is there, else the terminal)";
constexpr std::string_view kMachine = "Machine";

const OptionRow kOptions[] = {
    {{"--headless", "", kFrontEnds, "run without a screen, with input from a script (see --keys)"},
     [](Parse& p, const std::string&) { return p.FrontEndIs(FrontEnd::Headless); }},
    {{"--window", "", kFrontEnds, "show the PC screen in a window"},
     [](Parse& p, const std::string&) { return p.FrontEndIs(FrontEnd::Window); }},
    {{"--terminal", "", kFrontEnds, "show the PC screen in this terminal"},
     [](Parse& p, const std::string&) { return p.FrontEndIs(FrontEnd::Terminal); }},
    {{"--keys", "FILE", kFrontEnds, "the input script of a headless run (implies --headless)"},
     [](Parse& p, const std::string& v) {
       p.options.keysFile = v;
       return true;
     }},
    {{"--dump-screen", "FILE", kFrontEnds, "write the final screen of a headless run to FILE"},
     [](Parse& p, const std::string& v) {
       p.options.dumpFile = v;
       return true;
     }},
    {{"--record", "FILE", kFrontEnds,
      "window and terminal: write what you do as a headless script to FILE"},
     [](Parse& p, const std::string& v) {
       p.options.recordFile = v;
       return true;
     }},
    {{"--fast", "", kFrontEnds, "window and terminal: no 2-second hold of the last picture frame"},
     [](Parse& p, const std::string&) {
       p.options.fast = true;
       return true;
     }},
    {{"--scale", "MODE", kFrontEnds,
      "window: sharp (fill at 4:3, crisp; default), integer (whole factors) or smooth",
      "sharp integer smooth"},
     [](Parse& p, const std::string& v) {
       static constexpr std::pair<std::string_view, Scaling> kModes[] = {
           {"sharp", Scaling::Sharp}, {"integer", Scaling::Integer}, {"smooth", Scaling::Smooth}};
       for (const auto& [name, mode] : kModes) {
         if (v == name) {
           p.options.scaling = mode;
           return true;
         }
       }
       p.error = "unknown scaling '" + v + "' (sharp, integer or smooth)";
       return false;
     }},
    {{"--capture-dir", "DIR", kFrontEnds,
      "window: F12 saves the screen in DIR (default: the pictures folder's korvan folder)"},
     [](Parse& p, const std::string& v) {
       p.options.captureDir = v;
       return true;
     }},
    {{"--adapter", "KIND", kMachine, "video adapter: mono, cga, ega, vga or mcga (default vga)",
      "mono cga ega vga mcga"},
     [](Parse& p, const std::string& v) {
       if (ParseAdapter(v, p.options.machine.adapter)) return true;
       p.error = "unknown adapter '" + v + "' (mono, cga, ega, vga or mcga)";
       return false;
     }},
    {{"--no-mouse", "", kMachine, "no mouse driver"},
     [](Parse& p, const std::string&) {
       p.options.machine.mouse = false;
       return true;
     }},
    {{"--mount", "X=DIR", kMachine,
      "drive X: shows the folder DIR (C: is the current folder, D: $HOME)"},
     [](Parse& p, const std::string& v) {
       char letter = 0;
       std::string dir;
       if (!SplitDrive(v, letter, dir)) {
         p.error = "--mount wants X=DIR, not '" + v + "'";
         return false;
       }
       if (p.mountsGiven.contains(letter)) {
         p.error = std::string("--mount gives ") + letter + ": twice";
         return false;
       }
       p.mountsGiven[letter] = dir;
       return true;
     }},
    {{"--floppy", "X=DIR", kMachine,
      "a diskette in the floppy drive (X is A or B), holding the folder DIR"},
     [](Parse& p, const std::string& v) {
       char letter = 0;
       std::string dir;
       if (!SplitDrive(v, letter, dir)) {
         p.error = "--floppy wants X=DIR, not '" + v + "'";
         return false;
       }
       if (letter != 'A' && letter != 'B') {
         p.error = "the floppy drive is A: (or B:), not " + std::string(1, letter) + ":";
         return false;
       }
       p.floppyGiven = true;
       p.options.machine.dos.disketteDir = Absolute(dir);
       p.options.machine.dos.floppyLetter = letter;
       return true;
     }},
    {{"--no-floppy", "", kMachine, "no floppy drive at all"},
     [](Parse& p, const std::string&) {
       p.noFloppy = true;
       return true;
     }},
    {{"--pictures", "MODE", kMachine,
      "photos (PNG, JPEG, HEIC, WebP, TIFF) shown as GIF files: face (the\n"
      "                       default) in the game's colours with the largest face under the\n"
      "                       frame where it starts, so Enter alone takes it; game the whole\n"
      "                       photo in the game's colours; own in its own colours; off none",
      "face game own off"},
     [](Parse& p, const std::string& v) {
       static constexpr std::pair<std::string_view, PictureMode> kModes[] = {
           {"face", PictureMode::Face},
           {"game", PictureMode::Game},
           {"own", PictureMode::Own},
           {"off", PictureMode::Off}};
       for (const auto& [name, mode] : kModes) {
         if (v == name) {
           p.options.pictures = mode;
           return true;
         }
       }
       p.error = "--pictures wants face, game, own or off, not '" + v + "'";
       return false;
     }},
    {{"--no-history", "", kMachine,
      "keep no copy of the files a run replaces or deletes (also KORVAN_NO_HISTORY=1)"},
     [](Parse& p, const std::string&) {
       p.options.noHistory = true;
       return true;
     }},
    {{"--help", "", kMachine, "the usage text"},
     [](Parse& p, const std::string&) {
       p.options.help = true;
       return true;
     }},
    {{"--version", "", kMachine, "the version of the program"},
     [](Parse& p, const std::string&) {
       p.options.version = true;
       return true;
     }},
};

constexpr OptionHelp kShowOptions[] = {
    {"--png", "OUT.png", "", "a contact sheet of the portraits as a picture"},
};
constexpr OptionHelp kPutOptions[] = {
    {"--at", "X,Y", "",
     "a GIF87a picture: the frame's top-left corner on the 320 x 200\n"
     "                       screen"},
    {"--crop", "X,Y,WIDTH", "",
     "a photo: the crop in its pixels (upright); the height is\n"
     "                       round(WIDTH x 324 / 355), WIDTH at least 18"},
    {"--face", "N", "", "a photo: the crop around face N (1 the largest, the default)"},
    {"--preview", "OUT.png", "",
     "only write the portrait a run would write, at 1x and 3x beside the\n"
     "                       pilot's own (for a GIF87a picture the program runs on a copy)"},
    {"--convert", "ANSWER", "", "the answer to the convert question", "yes no"},
    {"--black", "ANSWER", "",
     "the answer to the black question; a photo's near-black pixels are\n"
     "                       see-through only with transparent",
     "transparent opaque"},
    {"--no-history", "", "", "keep no copy of the pilot's earlier versions"},
};
constexpr OptionHelp kHistoryOptions[] = {
    {"--png", "OUT.png", "", "a sheet of the kept versions' portraits as a picture"},
};
constexpr CommandHelp kCommands[] = {
    {"show", "FILE.CHR... [--png OUT.png]",
     "the pilots' portraits in this terminal; with --png OUT.png a sheet\n"
     "                       of them as a picture",
     kShowOptions, "CHR"},
    {"put",
     "PICTURE PILOT [--at X,Y | --crop X,Y,WIDTH | --face N] [--preview OUT.png] "
     "[--convert yes|no] [--black transparent|opaque] [--no-history]",
     "the whole job in one command: the program puts PICTURE into the\n"
     "                       pilot file PILOT. A photo is cropped around its largest face (or\n"
     "                       its centre when it has none; --face N, --crop X,Y,WIDTH choose\n"
     "                       another); for a GIF87a picture --at X,Y places the frame's\n"
     "                       top-left corner (default: centred). --preview OUT.png writes the\n"
     "                       portrait a run would write beside the pilot's own instead.\n"
     "                       --convert and --black answer its questions (default: yes,\n"
     "                       transparent); a photo's near-black pixels are see-through only\n"
     "                       with --black transparent",
     kPutOptions, ""},
    {"history", "PILOT [--png OUT.png]",
     "the earlier versions of the pilot file kept in the history, newest\n"
     "                       first: number (1 is the original), time, size, and whether the\n"
     "                       portrait differs from the current one; with --png OUT.png a sheet\n"
     "                       of their portraits as a picture",
     kHistoryOptions, "CHR"},
    {"restore",
     "PILOT [N]",
     "puts version N of the pilot file back (default 1, the original),\n"
     "                       whole or not at all, after keeping the current one in the history,\n"
     "                       and shows its portrait",
     {},
     "CHR"},
};

const OptionRow* FindOption(std::string_view name) {
  if (name == "-h") name = "--help";
  for (const OptionRow& row : kOptions) {
    if (row.help.name == name) return &row;
  }
  return nullptr;
}

// The drives that come from the environment (window and terminal hosts only).
void EnvironmentDrives(Parse& p) {
  pc::DosConfig& dos = p.options.machine.dos;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    static constexpr std::string_view kMount = "KORVAN_MOUNT_";
    if (entry.starts_with(kMount) && entry.size() > kMount.size() + 2 &&
        entry[kMount.size() + 1] == '=') {
      const char letter =
          static_cast<char>(std::toupper(static_cast<unsigned char>(entry[kMount.size()])));
      if (letter >= 'A' && letter <= 'Z' && !p.mountsGiven.contains(letter)) {
        p.mountsGiven[letter] = entry.substr(kMount.size() + 2);
      }
    }
  }
  if (const char* floppy = std::getenv("KORVAN_FLOPPY");
      floppy != nullptr && *floppy != '\0' && !p.floppyGiven && !p.noFloppy) {
    dos.disketteDir = Absolute(floppy);
  }
}

// A folder given to a drive: it must be there and be a folder.
std::string FolderProblem(const std::string& what, const std::string& dir) {
  std::error_code ec;
  const auto status = std::filesystem::status(dir, ec);
  if (!std::filesystem::exists(status)) return what + ": the folder " + dir + " does not exist";
  if (!std::filesystem::is_directory(status)) return what + ": " + dir + " is not a folder";
  if (::access(dir.c_str(), R_OK | X_OK) != 0)
    return what + ": the folder " + dir + " cannot be read";
  return "";
}

// A file the run will write: the file, if it is there, a writable file, and its folder there and
// writable, as the new file is written beside the old one and renamed over it (the folder of
// the file a link leads to; a device or a pipe is written straight).
std::string OutputProblem(const std::string& what, const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  const auto status = std::filesystem::status(p, ec);
  if (std::filesystem::exists(status)) {
    if (std::filesystem::is_directory(status)) return what + " " + path + " is a folder";
    if (::access(p.c_str(), W_OK) != 0) return what + " " + path + " cannot be written";
    if (!std::filesystem::is_regular_file(status) || NamesDescriptor(path)) return "";
    p = std::filesystem::weakly_canonical(p, ec);
  }
  const std::filesystem::path folder = p.parent_path();
  if (!std::filesystem::is_directory(folder, ec)) {
    return what + " " + path + " cannot be written: the folder " + folder.string() +
           " does not exist";
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return what + " " + path + " cannot be written: the folder " + folder.string() +
           " is not writable";
  }
  return "";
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

  Parse p{options, error, false, false, false, {}};
  std::string folder;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--" && !optionsEnded) {
      optionsEnded = true;
      continue;
    }
    const OptionRow* row = optionsEnded ? nullptr : FindOption(arg);
    if (row == nullptr && !arg.empty() && (optionsEnded || arg[0] != '-')) {
      if (!folder.empty()) {
        error = "one folder only: '" + folder + "' and '" + arg + "'";
        return std::nullopt;
      }
      folder = arg;
      continue;
    }
    if (row == nullptr) {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
    std::string value;
    if (!row->help.value.empty()) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      value = argv[++i];
    }
    if (!row->apply(p, value)) return std::nullopt;
  }

  // The folder given is drive C: and the current folder, as the one korvan starts in would be.
  if (!folder.empty()) {
    if (p.mountsGiven.contains('C')) {
      error = "the folder " + folder + " and --mount C= both give drive C:";
      return std::nullopt;
    }
    dos.mounts['C'] = Absolute(folder);
    dos.startDir = dos.mounts['C'];
  }
  if (!options.keysFile.empty()) {
    if (p.frontEndGiven && options.frontEnd != FrontEnd::Headless) {
      error = "--keys works only with the headless host";
      return std::nullopt;
    }
    options.frontEnd = FrontEnd::Headless;
  }
  if (!options.recordFile.empty() && options.frontEnd == FrontEnd::Headless) {
    error = "--record works with the window and terminal hosts, not the headless host";
    return std::nullopt;
  }
  if (p.noFloppy && p.floppyGiven) {
    error = "--floppy and --no-floppy exclude each other";
    return std::nullopt;
  }
  if (p.noFloppy) {
    dos.floppy = false;
    dos.disketteDir.reset();
    options.machine.equipment &= 0xFE;  // bit 0: no floppy drive installed
  }
  if (options.machine.adapter == pc::AdapterKind::Mono) {
    options.machine.equipment |= 0x30;  // initial video mode: 80 x 25 monochrome
  }

  // Scripted runs must not depend on the environment they happen to start in.
  if (options.frontEnd != FrontEnd::Headless) {
    EnvironmentDrives(p);
  }
  for (const auto& [letter, dir] : p.mountsGiven) {
    if (!Mount(dos, letter, dir, error)) {
      return std::nullopt;
    }
  }
  return options;
}

std::vector<std::string> CheckPaths(const HostOptions& options) {
  std::vector<std::string> problems;
  auto note = [&](std::string problem) {
    if (!problem.empty()) problems.push_back(std::move(problem));
  };
  const pc::DosConfig& dos = options.machine.dos;
  for (const auto& [letter, dir] : dos.mounts) {
    note(FolderProblem(std::string("drive ") + letter, dir));
  }
  if (dos.floppy && dos.disketteDir) note(FolderProblem("the diskette", *dos.disketteDir));
  if (!options.keysFile.empty()) {
    std::error_code ec;
    const auto status = std::filesystem::status(options.keysFile, ec);
    if (!std::filesystem::exists(status)) {
      note("the script " + options.keysFile + " does not exist");
    } else if (std::filesystem::is_directory(status)) {
      note("the script " + options.keysFile + " is a folder");
    } else if (::access(options.keysFile.c_str(), R_OK) != 0) {
      note("the script " + options.keysFile + " cannot be read");
    }
  }
  if (!options.dumpFile.empty()) {
    note(OutputProblem("the screen dump", options.dumpFile));
    // In the graphics mode the picture goes beside it.
    note(OutputProblem("the screen dump's picture", options.dumpFile + ".png"));
  }
  if (!options.recordFile.empty()) note(OutputProblem("the record", options.recordFile));
  return problems;
}

std::span<const OptionHelp> Options() {
  static const auto kHelp = [] {
    std::array<OptionHelp, std::size(kOptions)> help;
    for (size_t i = 0; i < help.size(); ++i) help[i] = kOptions[i].help;
    return help;
  }();
  return kHelp;
}

std::span<const CommandHelp> Commands() {
  return kCommands;
}

namespace {

// An option or command on the left, its text from column 24 on.
void UsageLine(std::string& text, std::string left, std::string_view help) {
  left.resize(std::max<size_t>(left.size() + 1, 23), ' ');
  text += left + std::string(help) + "\n";
}

// A command with its arguments up to the first optional one, and what it does.
void CommandLine(std::string& text, const CommandHelp& command) {
  const std::string_view arguments = command.arguments.substr(0, command.arguments.find(" ["));
  UsageLine(text, "  " + std::string(command.name) + " " + std::string(arguments), command.help);
}

std::string OptionWords(const OptionHelp& o) {
  return std::string(o.name) + (o.value.empty() ? "" : " " + std::string(o.value));
}

}  // namespace

std::string CommandUsageText(std::string_view name) {
  // std::find_if, not std::ranges::find: the page's build has a C++ library without the latter.
  const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [name](const CommandHelp& c) { return c.name == name; });
  if (command == std::end(kCommands)) return "";
  std::string text = "Usage: korvan " + std::string(command->name) + " " +
                     std::string(command->arguments) + "\n\n";
  CommandLine(text, *command);
  if (!command->options.empty()) text += "\nOptions:\n";
  for (const OptionHelp& o : command->options) UsageLine(text, "  " + OptionWords(o), o.help);
  return text;
}

std::string UsageText() {
  std::string text = "Usage: korvan [OPTIONS] [FOLDER]\n";
  for (const CommandHelp& command : kCommands) {
    text +=
        "       korvan " + std::string(command.name) + " " + std::string(command.arguments) + "\n";
  }
  text +=
      "\n"
      "Puts a picture from a GIF87a file into a pilot's character file, on an emulated PC.\n"
      "FOLDER (default: the current folder) is drive C: and the current directory.\n";
  std::string_view group;
  for (const OptionRow& row : kOptions) {
    const OptionHelp& o = row.help;
    if (o.group != group) {
      group = o.group;
      text += "\n" + std::string(group) + ":\n";
    }
    UsageLine(text, "  " + OptionWords(o), o.help);
  }
  text += "\nCommands:\n";
  for (const CommandHelp& command : kCommands) {
    CommandLine(text, command);
  }
  text += R"(
The window and terminal hosts also read KORVAN_MOUNT_X=DIR (any drive letter X) and
KORVAN_FLOPPY=DIR from the environment; options on the command line win.
After --, every argument is a folder or file name, even one that starts with -.

Exit status: 0 the program ended normally, 1 it ended on a message or an error,
2 bad options or script, 3 a headless script was used up or an await timed out.
)";
  return text + "\n" + KeyHelpText();
}

}  // namespace host
