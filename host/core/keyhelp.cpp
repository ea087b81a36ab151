// The key lists and the forms they are shown in.
#include "host/core/keyhelp.h"

#include <algorithm>

namespace host {
namespace {

constexpr KeyHelp kProgramKeys[] = {
    {"Tab, Shift+Tab", "next, previous item of the window (also Right, Left)"},
    {"Ctrl+PgUp", "next window: path, drives, dirs, files lists"},
    {"Up, Down, PgUp, PgDn", "move in a list (Home, End: its first, last line)"},
    {"Enter", "press the button, take the line, keep the frame"},
    {"Esc", "cancel; leave a text field"},
    {"arrows on the picture", "move the 71 x 54 frame, then Enter"},
    {"Ctrl+Y", "clear a text field (Ins: insert or overwrite)"},
    {"Ctrl+A", "about the window kit"},
    {"mouse", "click, double-click a line, drag a frame or a corner"},
};

constexpr KeyHelp kFrameKeys[] = {
    {"Left, Right, Up, Down", "move the 71 x 54 frame by one pixel"},
    {"Enter", "keep the part inside the frame"},
    {"any key, picture held", "go on before the last picture's 2 seconds are up"},
};

constexpr KeyHelp kHostKeys[] = {
    {"F1", "this help; the next key closes it", kHelpEvery},
    {"Shift+PgUp/Dn, wheel", "show the rows above, below (under 25 rows)", kHelpTerminal},
    {"F2", "Ctrl+PgUp, which browsers keep for themselves", kHelpWeb},
    {"Alt+Enter", "full screen on and off", kHelpWindow | kHelpWeb},
    {"F12", "save the screen as a PNG picture", kHelpWindow},
    {"closing the window", "ends the program", kHelpWindow},
    {"Ctrl+C", "ends the program", kHelpTerminal},
    {"KORVAN_GRAPHICS=", "kitty, sixel or symbols: how the picture is drawn", kHelpTerminal},
};

constexpr int kKeysColumn = 23;  // where the meanings start in the overlay and --help

std::string Line(const KeyHelp& k, int indent) {
  std::string line(static_cast<size_t>(indent), ' ');
  line += k.keys;
  line.resize(std::max(line.size() + 1, static_cast<size_t>(indent + kKeysColumn)), ' ');
  line += k.meaning;
  return line;
}

std::string Fronts(unsigned fronts) {
  if ((fronts & kHelpEvery) == kHelpEvery) return "";
  std::string names;
  auto add = [&](KeyHelpFront f, const char* name) {
    if ((fronts & f) == 0) return;
    if (!names.empty()) names += ", ";
    names += name;
  };
  add(kHelpWindow, "window");
  add(kHelpTerminal, "terminal");
  add(kHelpWeb, "web");
  return names;
}

}  // namespace

std::span<const KeyHelp> ProgramKeys() {
  return kProgramKeys;
}

std::span<const KeyHelp> FrameKeys() {
  return kFrameKeys;
}

std::span<const KeyHelp> HostKeys() {
  return kHostKeys;
}

std::vector<std::string> KeyHelpLines(KeyHelpFront front, KeyHelpScreen screen, int rows) {
  const bool picture = screen == KeyHelpScreen::Picture;
  std::vector<std::string> lines = {"KORVAN keys", "",
                                    picture ? "On the picture:" : "In the program:"};
  for (const KeyHelp& k : picture ? FrameKeys() : ProgramKeys()) lines.push_back(Line(k, 1));
  lines.push_back("");
  lines.push_back("Around it:");
  for (const KeyHelp& k : kHostKeys) {
    if ((k.fronts & front) != 0) lines.push_back(Line(k, 1));
  }
  lines.push_back("");
  lines.push_back("Press any key to go on.");
  // A short terminal: every key stays, the spacing and the title give way.
  if (static_cast<int>(lines.size()) > rows) std::erase(lines, std::string());
  if (static_cast<int>(lines.size()) > rows) lines.erase(lines.begin());
  return lines;
}

std::string KeyHelpText() {
  std::string text = "Keys of the program:\n";
  for (const KeyHelp& k : kProgramKeys) text += Line(k, 2) + "\n";
  text += "\nKeys on the picture:\n";
  for (const KeyHelp& k : kFrameKeys) text += Line(k, 2) + "\n";
  text += "\nKeys of the front ends:\n";
  for (const KeyHelp& k : kHostKeys) {
    std::string line = Line(k, 2);
    if (const std::string where = Fronts(k.fronts); !where.empty()) line += " (" + where + ")";
    text += line + "\n";
  }
  return text;
}

std::string KeyHelpMarkdown() {
  std::string text;
  auto table = [&](const char* heading, std::span<const KeyHelp> keys) {
    text += std::string("| Key | ") + heading + " |\n|---|---|\n";
    for (const KeyHelp& k : keys) {
      text += "| " + std::string(k.keys) + " | " + std::string(k.meaning) + " |\n";
    }
    text += "\n";
  };
  table("In the program", kProgramKeys);
  table("On the picture", kFrameKeys);
  text += "| Key | Around the program | Where |\n|---|---|---|\n";
  for (const KeyHelp& k : kHostKeys) {
    const std::string where = Fronts(k.fronts);
    text += "| " + std::string(k.keys) + " | " + std::string(k.meaning) + " | " +
            (where.empty() ? "everywhere" : where) + " |\n";
  }
  return text;
}

}  // namespace host
