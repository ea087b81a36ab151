// What every front end shares: the host options, running the program on an emulated PC, and
// how a front end stops a run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace host {

enum class FrontEnd { Auto, Headless, Window, Terminal };

// How the window stretches the PC screen: sharp (the default) fills the window at 4:3 with crisp
// pixels (a whole-factor enlargement, then a smooth last step), integer uses whole factors of
// 640 x 480 only, smooth blends from the screen's own pixels.
enum class Scaling { Sharp, Integer, Smooth };

// Pictures of other formats on the DOS drives: made GIFs in the game's colours (Face: a photo
// with a face framed around it, where the frame starts; Game: the whole photo), in their own
// colours, or none.
enum class PictureMode { Face, Game, Own, Off };

// The program a front end runs: on the machine from start to end, giving its exit status.
using Program = std::function<int(pc::Pc&)>;

struct HostOptions {
  FrontEnd frontEnd = FrontEnd::Auto;
  pc::Options machine;     // adapter, mouse, drives
  std::string keysFile;    // headless: the input script
  std::string dumpFile;    // headless: where the final screen goes
  std::string recordFile;  // window and terminal: where the script of what the user did goes
  Scaling scaling = Scaling::Sharp;  // window: --scale
  bool fast = false;       // window, terminal: no picture hold on leaving the graphics mode
  bool noHistory = false;  // keep no old versions in the history
  PictureMode pictures = PictureMode::Face;
  std::string captureDir;  // window: where F12 screenshots go (empty: the pictures folder)
  bool help = false;
  bool version = false;
  Program program;  // set by main, not by an option
};

// Parses the command line (and KORVAN_* environment variables for the drives). On a bad
// option returns nothing and fills `error`.
std::optional<HostOptions> ParseOptions(int argc, char** argv, std::string& error);
std::string UsageText();
// The usage of a command beside the program's run (`korvan put --help`): its arguments, what it
// does and its options, from the same table as UsageText; "" for no such command.
std::string CommandUsageText(std::string_view name);
// Every problem with the folders and files the options name (a drive that is not a folder, a
// dump that cannot be written, ...), found before anything runs; empty when all is well.
std::vector<std::string> CheckPaths(const HostOptions& options);

// Thrown by a front end's Poll to end the run at once with this exit status.
struct Stop {
  int status;
};

// Thrown by RunWindow before anything ran when no display can be reached (or SDL would only
// draw off screen); `reason` says why, for the user.
struct NoDisplay {
  std::string reason;
};

// Starts the machine's DOS, runs the program on it to its end and returns the exit status: the
// program's own, the status of a Stop, or 2 when the drives could not be set up.
int RunProgram(pc::Pc& machine, const Program& program);

int RunHeadless(const HostOptions& options);
int RunWindow(const HostOptions& options);    // only with KORVAN_HAVE_WINDOW
int RunTerminal(const HostOptions& options);  // only with KORVAN_HAVE_TERMINAL

}  // namespace host
