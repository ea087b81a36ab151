// The manual page and the completion scripts from the host core's tables.
#include "host/docs/docs.h"

#include <cctype>
#include <string>
#include <utility>

#include "host/core/keyhelp.h"
#include "host/core/usage.h"

namespace host::docs {
namespace {

// The usage text breaks long help lines with an indent; elsewhere the text flows.
std::string Flowing(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\n') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Text for roff: backslashes and minus signs escaped, no line starting as a request.
std::string Roff(std::string_view text) {
  std::string out;
  for (const char c : Flowing(text)) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string Where(unsigned fronts) {
  if ((fronts & kHelpEvery) == kHelpEvery) return "";
  std::string names;
  for (const auto& [front, name] :
       {std::pair{kHelpWindow, "window"}, std::pair{kHelpTerminal, "terminal"},
        std::pair{kHelpWeb, "web page"}}) {
    if ((fronts & front) == 0) continue;
    names += names.empty() ? "(" : ", ";
    names += name;
  }
  return names + ")";
}

std::string OptionItem(const OptionHelp& o) {
  std::string item = ".TP\n.B " + Roff(o.name);
  if (!o.value.empty()) item = ".TP\n.BI \"" + Roff(o.name) + " \" " + Roff(o.value);
  return item + "\n" + Roff(o.help) + "\n";
}

constexpr std::string_view kDescription = R"(.SH DESCRIPTION
.B korvan
puts a picture of your own into a pilot's character file of the game KVT.
You pick a GIF87a picture (320 x 200, 256 colours) in a file browser, place a 71 x 54 frame
over the part you want, let the program check and convert its colours to the game's palette,
type the pilot's name, and the program backs up the character file and writes the new portrait
into it.
.PP
It is a full\-screen PC program: it runs on an emulated PC of its own, shown in a window
.RB ( korvan\-window )
or in a text terminal
.RB ( korvan\-terminal ),
and works on your own files through emulated DOS drives:
.I FOLDER
(by default the folder korvan starts in) is drive C: and the current directory, your home
folder is D:.
.B korvan
starts the window when a display answers, else runs in the terminal; a headless run
.RB ( \-\-keys )
needs neither.
The pilot file, its .BAK backup and the temporary TEMP.KVT are written in drive C:.
Photos (PNG, JPEG, HEIC, WebP, TIFF) on the drives show as GIF files already dithered to the
game's colours.
Each is made by a program of its own,
.BR korvan\-decode ,
which may take 512 MB and 5 seconds; a photo of more than 100 million pixels, a JPEG of more
than 100 scans, or one whose decoding would hold more than 256 MB is refused before it is
decoded, and opens as a file the program calls "Bad file."; the reason goes to standard error.
)";

constexpr std::string_view kTail = R"(.SH ENVIRONMENT
.TP
.BI KORVAN_MOUNT_ X = DIR
drive X: shows the folder DIR (window and terminal; options on the command line win)
.TP
.BI KORVAN_FLOPPY= DIR
a diskette in the floppy drive holding the folder DIR (window and terminal)
.TP
.B KORVAN_GRAPHICS
terminal: kitty, sixel or symbols, how the picture is drawn
.TP
.BR DISPLAY ", " WAYLAND_DISPLAY
where the window opens; without either the program runs in the terminal
.SH EXIT STATUS
.TP
.B 0
the program ended normally after its last stage
.TP
.B 1
it ended on a message or an error
.TP
.B 2
bad options or a bad script: nothing ran
.TP
.B 3
a headless script was used up, or an await was not met, while the program still waited for
input
.SH FILES
.TP
.I lib/korvan/korvan\-vips.so
beside the programs' bin folder: the picture decoder
.TP
.I lib/korvan/korvan\-decode
beside it: the program that runs the picture decoder, once for each photo
)";

// --- bash ---

enum class ValueKind { None, File, Folder, Choices, DriveFolder };

ValueKind KindOf(const OptionHelp& o) {
  if (!o.choices.empty()) return ValueKind::Choices;
  if (o.value == "DIR") return ValueKind::Folder;
  if (o.value == "X=DIR") return ValueKind::DriveFolder;
  if (o.value == "FILE" || o.value.ends_with(".png")) return ValueKind::File;
  return ValueKind::None;
}

// The replies of `lists` (compgen calls), one a line: unlike COMPREPLY=($(...)), which splits
// at blanks and expands globs, a file name such as "Holiday photo.jpg" stays one reply.
std::string Reply(const std::string& lists) {
  return "mapfile -t COMPREPLY < <(" + lists + ")";
}
std::string ReplyMore(const std::string& lists) {
  return "mapfile -t -O \"${#COMPREPLY[@]}\" COMPREPLY < <(" + lists + ")";
}

// The `case $prev` arms that complete an option's value.
std::string BashValueArms(std::span<const OptionHelp> options, const std::string& indent) {
  std::string arms;
  for (const OptionHelp& o : options) {
    const std::string name = indent + std::string(o.name);
    switch (KindOf(o)) {
      case ValueKind::File:
        arms += name + ") " + Reply("compgen -f -- \"$cur\"") + "; return ;;\n";
        break;
      case ValueKind::Folder:
        arms += name + ") " + Reply("compgen -d -- \"$cur\"") + "; return ;;\n";
        break;
      case ValueKind::Choices:
        arms += name + ") " + Reply("compgen -W \"" + std::string(o.choices) + "\" -- \"$cur\"") +
                "; return ;;\n";
        break;
      case ValueKind::DriveFolder:
      case ValueKind::None:
        if (!o.value.empty()) arms += name + ") return ;;\n";
        break;
    }
  }
  return arms;
}

std::string Names(std::span<const OptionHelp> options) {
  std::string names;
  for (const OptionHelp& o : options) names += (names.empty() ? "" : " ") + std::string(o.name);
  return names;
}

// --- zsh ---

// Text inside single quotes and an _arguments description: quotes, brackets and colons
// escaped.
std::string ZshText(std::string_view text) {
  std::string out;
  for (const char c : Flowing(text)) {
    if (c == '\'') {
      out += "'\\''";
    } else if (c == '[' || c == ']' || c == ':') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

std::string ZshSpec(const OptionHelp& o) {
  std::string entry = "'" + std::string(o.name) + "[" + ZshText(o.help) + "]";
  switch (KindOf(o)) {
    case ValueKind::File:
      entry += ":" + ZshText(o.value) + ":_files";
      break;
    case ValueKind::Folder:
      entry += ":" + ZshText(o.value) + ":_files -/";
      break;
    case ValueKind::Choices:
      entry += ":" + ZshText(o.value) + ":(" + std::string(o.choices) + ")";
      break;
    case ValueKind::DriveFolder:
    case ValueKind::None:
      if (!o.value.empty()) entry += ":" + ZshText(o.value) + ": ";
      break;
  }
  return entry + "'";
}

// A pilot's file in any case of its extension: *.chr, *.CHR, *.Chr.
std::string BashPattern(std::string_view extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    pattern += '[';
    pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    pattern += ']';
  }
  return pattern;
}

}  // namespace

std::string ManPage(std::string_view version, std::string_view date) {
  std::string page = ".\\\" Written by korvan-docs from the program's own tables.\n";
  page += ".TH KORVAN 1 \"" + std::string(date) + "\" \"korvan " + std::string(version) +
          "\" \"User Commands\"\n";
  page +=
      ".SH NAME\nkorvan, korvan\\-window, korvan\\-terminal \\- put a picture of your own "
      "into a KVT pilot's character file\n";
  page += ".SH SYNOPSIS\n.B korvan\n.RI [ OPTIONS ]\n.RI [ FOLDER ]\n";
  for (const CommandHelp& command : Commands()) {
    page += ".br\n.B korvan " + Roff(command.name) + "\n" + Roff(command.arguments) + "\n";
  }
  page += kDescription;
  page += ".SH OPTIONS\n";
  std::string_view group;
  for (const OptionHelp& o : Options()) {
    if (o.group != group) {
      group = o.group;
      page += ".SS " + Roff(group) + "\n";
    }
    page += OptionItem(o);
  }
  page += ".SH COMMANDS\n";
  for (const CommandHelp& command : Commands()) {
    page += ".TP\n\\fBkorvan " + Roff(command.name) + "\\fR " + Roff(command.arguments) + "\n" +
            Roff(command.help) + "\n.RS\n";
    for (const OptionHelp& o : command.options) page += OptionItem(o);
    page += ".RE\n";
  }
  page += ".SH KEYS\n";
  auto keys = [&](const char* heading, std::span<const KeyHelp> list) {
    page += std::string(".SS ") + heading + "\n";
    for (const KeyHelp& k : list) page += ".TP\n.B " + Roff(k.keys) + "\n" + Roff(k.meaning) + "\n";
  };
  keys("In the program", ProgramKeys());
  keys("On the picture", FrameKeys());
  page += ".SS Around the program\n";
  for (const KeyHelp& k : HostKeys()) {
    page += ".TP\n.B " + Roff(k.keys) + "\n" + Roff(k.meaning) +
            (k.fronts == kHelpEvery ? "" : " " + Roff(Where(k.fronts))) + "\n";
  }
  page += kTail;
  return page;
}

std::string BashCompletion() {
  std::string commands;
  std::string commandArms;
  for (const CommandHelp& command : Commands()) {
    const std::string name(command.name);
    commands += (commands.empty() ? "" : " ") + name;
    const std::string files = command.files.empty()
                                  ? "compgen -f -- \"$cur\""
                                  : "compgen -f -X '!" + BashPattern(command.files) +
                                        "' -- \"$cur\"; compgen -d -- \"$cur\"";
    commandArms += "      " + name + ")\n        case $prev in\n" +
                   BashValueArms(command.options, "          ") +
                   "        esac\n        case $cur in\n          -*) " +
                   Reply("compgen -W \"" + Names(command.options) + "\" -- \"$cur\"") +
                   " ;;\n          *) " + Reply(files) + " ;;\n        esac\n        return ;;\n";
  }
  std::string script =
      "# bash completion for korvan, korvan-window and korvan-terminal (written by the build)\n"
      "_korvan() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  # A command is the first word; its own options and files follow it.\n"
      "  if [ \"$COMP_CWORD\" -gt 1 ]; then\n"
      "    case ${COMP_WORDS[1]} in\n";
  script += commandArms;
  script +=
      "    esac\n"
      "  fi\n"
      "  # X=DIR: bash splits the word at '=', so the folder is completed after it.\n"
      "  if [ \"$prev\" = \"=\" ] && [ \"$COMP_CWORD\" -ge 3 ]; then\n"
      "    case ${COMP_WORDS[COMP_CWORD-3]} in\n"
      "      --mount|--floppy) " +
      Reply("compgen -d -- \"$cur\"") +
      "; return ;;\n"
      "    esac\n"
      "  fi\n"
      "  case $prev in\n";
  script += BashValueArms(Options(), "    ");
  script +=
      "  esac\n"
      "  case $cur in\n"
      "    -*) " +
      Reply("compgen -W \"" + Names(Options()) + "\" -- \"$cur\"") +
      " ;;\n"
      "    *)\n"
      "      # The first word may be a command; any word that is no option, the folder.\n"
      "      [ \"$COMP_CWORD\" -eq 1 ] && " +
      Reply("compgen -W \"" + commands + "\" -- \"$cur\"") +
      "\n"
      "      " +
      ReplyMore("compgen -d -- \"$cur\"") +
      " ;;\n"
      "  esac\n"
      "}\n"
      "complete -o filenames -F _korvan korvan korvan-window korvan-terminal\n";
  return script;
}

std::string ZshCompletion() {
  std::string script =
      "#compdef korvan korvan-window korvan-terminal\n"
      "# zsh completion for korvan (written by the build)\n"
      "local -a options\n"
      "options=(\n";
  for (const OptionHelp& o : Options()) script += "  " + ZshSpec(o) + "\n";
  script += ")\n";
  script += "if (( CURRENT > 2 )); then\n  case $words[2] in\n";
  std::string commands;
  for (const CommandHelp& command : Commands()) {
    const std::string name(command.name);
    // The help's first part names it well enough in a list of matches.
    const std::string help = Flowing(command.help);
    commands += " '" + name + ":" + ZshText(help.substr(0, help.find(';'))) + "'";
    script += "    " + name + ")\n      shift words\n      (( CURRENT-- ))\n      _arguments";
    for (const OptionHelp& o : command.options) script += " " + ZshSpec(o);
    script += command.files.empty()
                  ? " '*:file:_files'"
                  : " '*:pilot file:_files -g \"*.(#i)" + std::string(command.files) + "\"'";
    script += "\n      return ;;\n";
  }
  script += "  esac\nfi\n";
  script += "local -a commands\ncommands=(" + commands + ")\n";
  script +=
      "local state\n"
      "_arguments $options '1:: :->first'\n"
      "if [[ $state == first ]]; then\n"
      "  _describe -t commands command commands\n"
      "  _files -/\n"
      "fi\n";
  return script;
}

}  // namespace host::docs
