// A tmux server of its own for one test: a pane of a given size running a command, keys and
// raw bytes sent to it, its text and colours read back.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace host::terminal::testing {

// Runs a program (no shell) and returns what it printed on standard output.
std::string RunCommand(const std::vector<std::string>& argv);

// Quotes one word for sh.
std::string ShellQuote(const std::string& word);

class Tmux {
 public:
  // `command` is run by sh in a pane of width x height cells; the server's socket is the file
  // `socket` (in the test's own temporary directory, so it goes with it).
  Tmux(int width, int height, const std::string& command, const std::string& socket);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  static bool Available();

  // The pane's text, lines joined with '\n'; with `escapes` the colours and attributes as SGR
  // sequences too (tmux carries them from one line to the next) and every trailing blank.
  std::string Capture(bool escapes = false) const;
  // One line of the pane's text (0-based).
  std::string Line(int row) const;
  // A tmux format of the pane, e.g. "#{alternate_on}".
  std::string Format(const std::string& format) const;
  // tmux key names (Enter, BTab, C-a, PPage ...). Keys and bytes are in the pane when these
  // return, sent through a client of ours that stays attached: starting a client for each
  // would take a loaded machine long enough to turn a slow double click into a quick one.
  void Keys(const std::vector<std::string>& keys);
  // Raw bytes, exactly as given.
  void Bytes(const std::string& bytes);
  void Resize(int width, int height) const;
  // Waits until the program in the pane has read all the input sent to it, while it keeps
  // its terminal raw (or `timeoutSeconds` pass).
  bool WaitUntilRead(double timeoutSeconds = 15);
  // Waits until `done` holds for the captured text (or `timeoutSeconds` pass); the last
  // capture stays in `last`.
  bool WaitFor(const std::function<bool(const std::string&)>& done, double timeoutSeconds = 15);
  bool WaitForText(const std::string& text, double timeoutSeconds = 15);
  const std::string& last() const { return last_; }

 private:
  // A tmux command line for `command` on the test's pane.
  std::vector<std::string> On(const std::string& command) const;
  // Runs one command through the attached client and waits for tmux to have done it.
  void Command(const std::vector<std::string>& words);
  // Reads the client's output up to the end of the next answer (at most 30 seconds).
  void Answer();
  std::string socket_;
  std::string last_;
  // The attached client in control mode: its pid, our ends of its input and output.
  pid_t client_ = -1;
  int toClient_ = -1, fromClient_ = -1;
  int paneTty_ = -1;        // opened only to count the input waiting in it
  std::string fromOutput_;  // read from the client, not yet looked at
};

}  // namespace host::terminal::testing
