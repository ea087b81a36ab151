// Starting the decoding helper and waiting for it: the picture is handed over as its standard
// input, the result comes back through a pipe, and the helper is ended however the wait ends.
#include "host/vips/loader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

#include "host/vips/channel.h"

namespace vipsmodule {

namespace {

constexpr const char* kModuleName = "korvan-vips.so";
constexpr const char* kHelperName = "korvan-decode";

// How often the waiting front end is given a turn.
constexpr auto kWaitingGap = std::chrono::milliseconds(50);

using Clock = std::chrono::steady_clock;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The running program's folder, with its final slash.
std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return FolderOf(std::string(buffer, static_cast<size_t>(n)));
}

struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// The helper's process: killed and waited for when the scope is left before it ended.
class Process {
 public:
  ~Process() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_t& Pid() { return pid_; }
  // Whether it has ended, and how.
  bool Ended(int& status) {
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }

 private:
  pid_t pid_ = -1;
};

std::string Ending(int status) {
  if (WIFSIGNALED(status)) {
    return std::string("the picture decoder stopped: ") + ::strsignal(WTERMSIG(status));
  }
  return "the picture decoder failed (status " + std::to_string(WEXITSTATUS(status)) + ")";
}

// Starts the helper with the picture as its standard input and `out` as its standard output,
// its standard error thrown away (a terminal front end may be drawing there), nothing else of
// ours open, every signal as the system has it, and in a process group of its own, so that
// Ctrl+C in a terminal reaches the host alone, which then ends it.
int Spawn(pid_t& pid, const std::vector<std::string>& args, int picture, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, picture, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return error;
}

// Reads what the helper writes until it has ended, giving the waiting front end its turns;
// the reason when the wait fails (the helper is then ended by `process` going out of scope).
std::string Collect(Process& process, int readFd, int endedFd, double seconds,
                    const Loader::Waiting& waiting, size_t most, std::vector<uint8_t>& bytes,
                    int& status) {
  const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(seconds));
  Clock::time_point nextTurn = Clock::now() + kWaitingGap;
  bool reading = true, running = true;
  while (reading || running) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      std::ostringstream limit;
      limit << seconds;
      return "took too long to decode (more than " + limit.str() + " seconds)";
    }
    if (waiting && now >= nextTurn) {
      waiting();
      nextTurn = Clock::now() + kWaitingGap;
    }
    pollfd fds[2];
    nfds_t count = 0;
    if (reading) fds[count++] = {readFd, POLLIN, 0};
    if (running && endedFd >= 0) fds[count++] = {endedFd, POLLIN, 0};
    Clock::time_point until = waiting ? std::min(deadline, nextTurn) : deadline;
    // Without a descriptor for the process's end, its end is looked for every few milliseconds.
    if (running && endedFd < 0 && !reading) {
      until = std::min(until, now + std::chrono::milliseconds(5));
    }
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (::poll(fds, count, static_cast<int>(std::max<int64_t>(rest.count(), 0))) < 0 &&
        errno != EINTR) {
      return std::string("cannot wait for the picture decoder: ") + std::strerror(errno);
    }
    if (reading && fds[0].revents != 0) {
      uint8_t block[1 << 16];
      const ssize_t n = ::read(readFd, block, sizeof block);
      if (n > 0) {
        bytes.insert(bytes.end(), block, block + n);
        if (bytes.size() > most) {
          return "the picture decoder gave a result that does not fit";
        }
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        reading = false;
      }
    }
    if (running && process.Ended(status)) running = false;
  }
  return {};
}

}  // namespace

std::string InstalledFile(const std::string& name) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  // An installed tree keeps the programs in bin/ and their files in lib/korvan/; a build
  // tree keeps them beside the programs.
  const size_t up = folder.rfind('/', folder.size() - 2);
  const std::string tree = up == std::string::npos ? std::string() : folder.substr(0, up + 1);
  for (const std::string& candidate : {tree + "lib/korvan/" + name, folder + name}) {
    if (::access(candidate.c_str(), R_OK) == 0) return candidate;
  }
  return {};
}

std::string DefaultModulePath() {
  std::string found = InstalledFile(kModuleName);
  return found.empty() ? std::string(KORVAN_VIPS_MODULE) : found;
}

std::string HelperPath(const std::string& modulePath) {
  // Only ever an absolute path: a relative one would be looked up in the current folder, which
  // is the user's game folder.
  const std::string folder = FolderOf(modulePath);
  return folder.starts_with('/') ? folder + kHelperName : std::string();
}

Loader::Loader(std::string modulePath) : modulePath_(std::move(modulePath)) {}

Result Loader::Decode(int fd, Format format, const Waiting& waiting, int maxSide) {
  Result result;
  if (maxSide < 0 || maxSide > kMaxSide) {
    result.error =
        "the picture decoder cannot give a picture " + std::to_string(maxSide) + " pixels long";
    return result;
  }
  const std::string module = modulePath_.empty() ? DefaultModulePath() : modulePath_;
  const std::string helper = HelperPath(module);
  if (helper.empty()) {
    result.error = "the picture decoder " + module + " is not named by an absolute path";
    return result;
  }
  if (::access(helper.c_str(), X_OK) != 0) {
    result.error = "cannot start the picture decoder " + helper + ": " + std::strerror(errno);
    return result;
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    result.error = std::string("cannot start the picture decoder: ") + std::strerror(errno);
    return result;
  }
  Descriptor readEnd(ends[0]), writeEnd(ends[1]);
  // Both above the standard descriptors, so that making them the helper's 0 and 1 cannot put
  // one over the other.
  Descriptor picture(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
  Descriptor out(::fcntl(writeEnd.fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
  if (picture.fd < 0 || out.fd < 0) {
    result.error = std::string("cannot start the picture decoder: ") + std::strerror(errno);
    return result;
  }
  Process process;
  const int error = Spawn(process.Pid(),
                          {helper, module, std::to_string(static_cast<int>(format)),
                           std::to_string(addressSpace_), std::to_string(maxSide)},
                          picture.fd, out.fd);
  writeEnd.Close();
  out.Close();
  picture.Close();
  if (error != 0) {
    process.Pid() = -1;
    result.error = "cannot start the picture decoder " + helper + ": " + std::strerror(error);
    return result;
  }
  ++started_;
  Descriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, process.Pid(), 0)));

  std::vector<uint8_t> bytes;
  int status = 0;
  result.error = Collect(process, readEnd.fd, ended.fd, seconds_, waiting, MaxResultBytes(maxSide),
                         bytes, status);
  if (!result.error.empty()) return result;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.error = Ending(status);
    return result;
  }
  std::string why;
  std::optional<Result> decoded = DecodeResult(bytes, why, maxSide);
  if (!decoded) {
    result.error = why;
    return result;
  }
  result = std::move(*decoded);
  if (result.width <= 0 && result.error.empty()) result.error = "the picture could not be read";
  return result;
}

}  // namespace vipsmodule
