// The PNG writer of the static `korvan` image, which holds no copy of libpng or zlib: the
// picture goes to korvan-terminal beside it (SavePngFromInput), which saves it with the shared
// libraries, so the bytes written are the same as every other program's.
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "host/scripts/png.h"

extern char** environ;

namespace host {
namespace {

std::string Helper() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "korvan-terminal";
}

}  // namespace

std::string EncodePng(int, int, const std::vector<uint8_t>&) {
  return "";
}

std::string SavePng(const std::string& path, int width, int height,
                    const std::vector<uint8_t>& rgb) {
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3) {
    return "the picture cannot be encoded";
  }
  const std::string helper = Helper();
  // A socket rather than a pipe: a helper that ends early is no signal to us (MSG_NOSIGNAL).
  int pixels[2], answer[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pixels) != 0)
    return std::strerror(errno);
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, answer) != 0) {
    std::string why = std::strerror(errno);
    ::close(pixels[0]);
    ::close(pixels[1]);
    return why;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pixels[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, answer[1], STDOUT_FILENO);
  std::string w = std::to_string(width), h = std::to_string(height);
  std::vector<char*> argv = {const_cast<char*>(helper.c_str()),
                             const_cast<char*>(kSavePngCommand),
                             const_cast<char*>(path.c_str()),
                             w.data(),
                             h.data(),
                             nullptr};
  pid_t pid = -1;
  const int error =
      helper.empty() ? ENOENT
                     : ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pixels[1]);
  ::close(answer[1]);
  std::string why;
  if (error != 0) {
    why = "cannot start " + helper + ": " + std::strerror(error);
  } else {
    for (size_t sent = 0; sent < rgb.size();) {
      const ssize_t n = ::send(pixels[0], rgb.data() + sent, rgb.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(pixels[0], SHUT_WR);
    char buffer[512];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      why.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) && why.empty()) {
      why = helper + " could not save it";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) why.clear();
  }
  ::close(pixels[0]);
  ::close(answer[0]);
  return why;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  return SavePng(path, width, height, rgb).empty();
}

}  // namespace host
