// Driving a private tmux server from the tests.
#include "tests/host/terminal/tmux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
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

// The test's own session; every command names it, as a second session holds our client.
constexpr const char* kTarget = "=test:";

Tmux::Tmux(int width, int height, const std::string& command, const std::string& socket)
    : socket_(socket) {
  RunCommand({"tmux", "-S", socket_, "-f", "/dev/null", "new-session", "-d", "-s", "test", "-x",
              std::to_string(width), "-y", std::to_string(height), command});
  // A client in control mode: commands in on its input, one block of answer each on its
  // output. It sits in a session of its own, so the test's stays unwatched (a bell in a
  // window nobody looks at is flagged) and keeps its size. Its input is a socket, so that
  // writing to a client that has gone fails instead of raising SIGPIPE.
  int in[2], out[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe for the tmux client");
  }
  client_ = fork();
  if (client_ < 0) throw std::runtime_error("fork failed");
  if (client_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    execlp("tmux", "tmux", "-S", socket_.c_str(), "-C", "new-session", "-s", "hand",
           "exec sleep 86400", nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  toClient_ = in[1];
  fromClient_ = out[0];
  // The new session's own answer, then no more of its output, which would only fill the pipe.
  Answer();
  Command({"refresh-client", "-f", "no-output"});
}

Tmux::~Tmux() {
  try {
    RunCommand({"tmux", "-S", socket_, "kill-server"});
  } catch (...) {
    // A server that cannot be told to stop ends with the test's folder and its socket.
  }
  if (toClient_ >= 0) close(toClient_);
  if (fromClient_ >= 0) close(fromClient_);
  if (paneTty_ >= 0) close(paneTty_);
  if (client_ > 0) {
    kill(client_, SIGTERM);
    waitpid(client_, nullptr, 0);
  }
}

void Tmux::Answer() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (true) {
    // A block ends with %end or %error; notifications of what changed may come between.
    for (size_t end; (end = fromOutput_.find('\n')) != std::string::npos;) {
      const std::string line = fromOutput_.substr(0, end);
      fromOutput_.erase(0, end + 1);
      if (line.starts_with("%end ") || line.starts_with("%error ")) return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fromClient_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return;
    char buffer[4096];
    const ssize_t n = read(fromClient_, buffer, sizeof buffer);
    if (n <= 0) return;  // the client has gone with its server
    fromOutput_.append(buffer, static_cast<size_t>(n));
  }
}

void Tmux::Command(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) {
    // tmux's own quoting: in single quotes all is literal but the quote itself.
    std::string quoted = "'";
    for (char c : w) quoted += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
    line += (line.empty() ? "" : " ") + quoted + "'";
  }
  line += "\n";
  for (size_t done = 0; done < line.size();) {
    const ssize_t n = send(toClient_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
  Answer();
}

bool Tmux::Available() {
  return RunCommand({"sh", "-c", "command -v tmux"}).find("tmux") != std::string::npos;
}

std::vector<std::string> Tmux::On(const std::string& command) const {
  return {"tmux", "-S", socket_, command, "-t", kTarget};
}

std::string Tmux::Capture(bool escapes) const {
  auto args = On("capture-pane");
  args.push_back("-p");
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
  auto args = On("display-message");
  args.insert(args.end(), {"-p", format});
  std::string s = RunCommand(args);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

void Tmux::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> words = {"send-keys", "-t", kTarget};
  words.insert(words.end(), keys.begin(), keys.end());
  Command(words);
}

void Tmux::Bytes(const std::string& bytes) {
  std::vector<std::string> words = {"send-keys", "-t", kTarget, "-H"};
  for (unsigned char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", c);
    words.emplace_back(hex);
  }
  Command(words);
}

void Tmux::Resize(int width, int height) const {
  auto args = On("resize-window");
  args.insert(args.end(), {"-x", std::to_string(width), "-y", std::to_string(height)});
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

bool Tmux::WaitUntilRead(double timeoutSeconds) {
  if (paneTty_ < 0) {
    paneTty_ = open(Format("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (true) {
    int waiting = 0;
    if (paneTty_ >= 0 && ioctl(paneTty_, FIONREAD, &waiting) == 0 && waiting == 0) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool Tmux::WaitForText(const std::string& text, double timeoutSeconds) {
  return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; },
                 timeoutSeconds);
}

}  // namespace host::terminal::testing
