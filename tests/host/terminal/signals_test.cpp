// The terminal host's signals, each in a child process of its own whose standard output is a
// pipe: what it writes to give the terminal back, and how it ends.
#include "host/terminal/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace host::terminal {
namespace {

struct Ending {
  std::string written;  // what reached standard output
  int exitStatus = -1;  // when it exited
  int signal = 0;       // when a signal ended it
};

// Runs `child` in a child process with the restore bytes "BACK" armed and the handlers in
// place; the child exits with `child`'s result.
Ending RunChild(const std::function<int()>& child) {
  int pipeEnds[2];
  EXPECT_EQ(pipe(pipeEnds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    // Crash signals reach the default action afterwards, not a sanitizer's report.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, SIG_DFL);
    SetRestoreBytes("BACK");
    ArmRestore(true);
    InstallSignals();
    _exit(child());
  }
  close(pipeEnds[1]);
  Ending e;
  char buffer[256];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    e.written.append(buffer, static_cast<size_t>(n));
  }
  close(pipeEnds[0]);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status)) e.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

TEST(TerminalSignals, EachEndingGivesTheTerminalBackOnce) {
  struct Case {
    const char* what;
    std::function<int()> child;
    Ending expected;
  };
  const std::vector<Case> cases = {
      {"a stop signal is only noted; the run stops at its next poll",
       [] {
         raise(SIGTERM);
         return StopSignal() == SIGTERM && StopSignal() == SIGTERM ? 5 : 6;
       },
       {"", 5, 0}},
      {"a second stop signal before the run took the first one ends at once",
       [] {
         raise(SIGINT);
         raise(SIGHUP);
         return 6;
       },
       {"BACK", 128 + SIGHUP, 0}},
      {"a crash: the terminal back, then the signal's own ending",
       [] {
         raise(SIGSEGV);
         return 6;
       },
       {"BACK", -1, SIGSEGV}},
      {"an abort", []() -> int { std::abort(); }, {"BACK", -1, SIGABRT}},
      {"a crash after the host gave the terminal back writes nothing",
       [] {
         ArmRestore(false);
         raise(SIGBUS);
         return 6;
       },
       {"", -1, SIGBUS}},
      {"handlers taken away: a stop signal ends the process as it would have",
       [] {
         RemoveSignals();
         raise(SIGTERM);
         return 6;
       },
       {"", -1, SIGTERM}},
      {"a resize is noted once",
       [] {
         raise(SIGWINCH);
         const bool first = TakeResized(), second = TakeResized();
         return first && !second ? 5 : 6;
       },
       {"", 5, 0}},
  };
  for (const Case& c : cases) {
    const Ending e = RunChild(c.child);
    EXPECT_EQ(e.written, c.expected.written) << c.what;
    EXPECT_EQ(e.exitStatus, c.expected.exitStatus) << c.what;
    EXPECT_EQ(e.signal, c.expected.signal) << c.what;
  }
}

TEST(TerminalSignals, RestoreBytesAreKeptUpToTheirRoom) {
  const std::string longer(600, 'x');
  SetRestoreBytes(longer);
  EXPECT_EQ(RestoreBytes().size(), 512u);
  SetRestoreBytes("abc");
  EXPECT_EQ(RestoreBytes(), "abc");
  SetRestoreBytes("");
}

}  // namespace
}  // namespace host::terminal
