// Driving a private tmux server from the tests.
#include "tests/terminal/tmux.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace host::terminal::testing {

std::string RunCommand(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

std::string ShellQuote(const std::string& word) {
  std::string q = "'";
  for (char c : word) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

Tmux::Tmux(int width, int height, const std::string& command, const std::string& socket)
    : socket_(socket) {
  RunCommand({"tmux", "-S", socket_, "-f", "/dev/null", "new-session", "-d", "-x",
              std::to_string(width), "-y", std::to_string(height), command});
}

Tmux::~Tmux() {
  try {
    RunCommand({"tmux", "-S", socket_, "kill-server"});
  } catch (...) {
    // A server that cannot be told to stop ends with the test's folder and its socket.
  }
}

bool Tmux::Available() {
  return RunCommand({"sh", "-c", "command -v tmux"}).find("tmux") != std::string::npos;
}

std::vector<std::string> Tmux::Base() const {
  return {"tmux", "-S", socket_};
}

std::string Tmux::Capture(bool escapes) const {
  auto args = Base();
  args.insert(args.end(), {"capture-pane", "-p"});
  // With colours, keep trailing blanks: their background is part of the picture.
  if (escapes) args.insert(args.end(), {"-e", "-N"});
  return RunCommand(args);
}

std::string Tmux::Line(int row) const {
  std::istringstream in(Capture());
  std::string line;
  for (int i = 0; i <= row && std::getline(in, line); ++i) {
  }
  return line;
}

std::string Tmux::Format(const std::string& format) const {
  auto args = Base();
  args.insert(args.end(), {"display-message", "-p", format});
  std::string s = RunCommand(args);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

void Tmux::Keys(const std::vector<std::string>& keys) const {
  auto args = Base();
  args.push_back("send-keys");
  args.insert(args.end(), keys.begin(), keys.end());
  RunCommand(args);
}

void Tmux::Bytes(const std::string& bytes) const {
  auto args = Base();
  args.insert(args.end(), {"send-keys", "-H"});
  for (unsigned char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", c);
    args.emplace_back(hex);
  }
  RunCommand(args);
}

void Tmux::Resize(int width, int height) const {
  auto args = Base();
  args.insert(args.end(),
              {"resize-window", "-x", std::to_string(width), "-y", std::to_string(height)});
  RunCommand(args);
}

bool Tmux::WaitFor(const std::function<bool(const std::string&)>& done, double timeoutSeconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (true) {
    last_ = Capture();
    if (done(last_)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Tmux::WaitForText(const std::string& text, double timeoutSeconds) {
  return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; },
                 timeoutSeconds);
}

}  // namespace host::terminal::testing
