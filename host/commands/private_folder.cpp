// put's private folder: made and locked, the picture streamed in, and removed on the way out,
// from a signal handler too (so its removal uses system calls only).
#include "host/commands/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace host {
namespace {

constexpr std::string_view kPrefix = "korvan-put-";

// An unlocked folder of another run is left alone while it is this recent (seconds): its run
// may have made it and not yet locked it.
constexpr time_t kSettled = 60;

// The signals whose default ends the process and after which code can still run. (A trap or a
// refused system call goes on after its handler returns, so those two are not taken.)
constexpr std::array kEnding = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                                SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                                SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};

// This run's folder while it lives: its descriptor (-1 once removed) and its path.
std::atomic<int> gFolder{-1};
char gPath[4096];
struct sigaction gWas[NSIG];
bool gTaken[NSIG];

// Empties the folder open as `fd`, and the folders in it, with system calls only. Entries
// removed while the folder is read can make a read skip some, so it is read again until
// nothing is left or nothing more can go.
void Empty(int fd, int depth) {
  alignas(dirent64) char buffer[4096];
  for (;;) {
    if (::lseek(fd, 0, SEEK_SET) < 0) return;
    int seen = 0, removed = 0;
    for (ssize_t n; (n = ::getdents64(fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        ++seen;
        if (::unlinkat(fd, name, 0) == 0) {
          ++removed;
        } else if (errno == EISDIR && depth < 8) {
          const int inner = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (inner >= 0) {
            Empty(inner, depth + 1);
            ::close(inner);
          }
          if (::unlinkat(fd, name, AT_REMOVEDIR) == 0) ++removed;
        }
      }
    }
    if (seen == 0 || removed == 0) return;
  }
}

// Removes this run's folder, once, whoever asks first.
void RemoveNow() {
  const int fd = gFolder.exchange(-1);
  if (fd < 0) return;
  Empty(fd, 0);
  ::rmdir(gPath);
}

bool Fault(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
}

void OnSignal(int signal, siginfo_t* info, void*) {
  const int saved = errno;
  RemoveNow();
  ::sigaction(signal, &gWas[signal], nullptr);
  errno = saved;
  // A fault comes back by itself to what was there before, as the faulting instruction runs
  // again; any other signal is sent again, to arrive once this returns.
  if (!Fault(signal) || info == nullptr || info->si_code <= 0) ::raise(signal);
}

void TakeSignals() {
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (const int s : kEnding) sigaddset(&action.sa_mask, s);
  for (const int s : kEnding) {
    struct sigaction was {};
    if (::sigaction(s, nullptr, &was) != 0) continue;
    // A signal the user has us ignore (nohup) stays ignored, and one that something else
    // handles stays its own, but for a fault: it comes back to that handler after ours (a
    // sanitizer's report, say).
    const bool handled = (was.sa_flags & SA_SIGINFO) != 0 || was.sa_handler != SIG_DFL;
    if (was.sa_handler == SIG_IGN || (handled && !Fault(s))) continue;
    gWas[s] = was;
    gTaken[s] = ::sigaction(s, &action, nullptr) == 0;
  }
}

// Holds the ending signals back while it lives, so that one cannot come between the folder's
// making and its being known to the handler.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kEnding) sigaddset(&set, s);
    ::pthread_sigmask(SIG_BLOCK, &set, &was_);
  }
  ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &was_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t was_;
};

void GiveBackSignals() {
  for (const int s : kEnding) {
    if (gTaken[s]) ::sigaction(s, &gWas[s], nullptr);
    gTaken[s] = false;
  }
}

// Removes the folders of runs that ended without removing theirs: ours, not locked (so their
// run is gone) and not changed for a while. Each is emptied through the descriptor that was
// checked, so nothing put in its place is touched.
void RemoveLeftOvers(const std::string& base) {
  const int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  std::vector<std::string> names;
  if (DIR* list = ::fdopendir(::dup(dir))) {
    for (const dirent* e; (e = ::readdir(list)) != nullptr;) {
      if (std::string_view(e->d_name).starts_with(kPrefix)) names.emplace_back(e->d_name);
    }
    ::closedir(list);
  }
  const time_t now = std::time(nullptr);
  for (const std::string& name : names) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && now - st.st_mtime > kSettled &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      Empty(fd, 0);
      ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    }
    ::close(fd);
  }
  ::close(dir);
}

std::string Reason(int error) {
  return std::strerror(error);
}

}  // namespace

PictureFile::PictureFile(const std::string& path) : file_(OpenRegularFileOrSay(path, problem_)) {
  if (!file_) return;
  struct stat st {};
  if (::fstat(Fd(), &st) != 0) {
    problem_ = "cannot be read: " + Reason(errno);
  } else if (st.st_size > kMostPicture) {
    problem_ = "is larger than 256 MB, which no picture the program can use is";
  } else if (const off_t hole = ::lseek(Fd(), 0, SEEK_HOLE); hole >= 0 && hole < st.st_size) {
    problem_ = "has holes in it (a sparse file), which no picture has";
  }
  size_ = st.st_size;
}

std::vector<uint8_t> PictureFile::Head(size_t most) const {
  std::vector<uint8_t> head(most);
  ssize_t n = 0;
  do {
    n = ::pread(Fd(), head.data(), head.size(), 0);
  } while (n < 0 && errno == EINTR);
  head.resize(static_cast<size_t>(std::max<ssize_t>(n, 0)));
  return head;
}

PrivateFolder::PrivateFolder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  RemoveLeftOvers(base);
  static const bool atExit = std::atexit(RemoveNow) == 0;
  (void)atExit;
  TakeSignals();
  const HeldSignals held;
  std::string pattern = base + "/" + std::string(kPrefix) + "XXXXXX";
  if (pattern.size() >= sizeof gPath) {
    problem_ = "cannot make a private folder in " + base + ": " + Reason(ENAMETOOLONG);
    return;
  }
  if (::mkdtemp(pattern.data()) == nullptr) {
    problem_ = "cannot make a private folder in " + base + ": " + Reason(errno);
    return;
  }
  fd_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) {
    problem_ = "cannot open the private folder " + pattern + ": " + Reason(errno);
    ::rmdir(pattern.c_str());
    return;
  }
  // Held while this process lives, and let go by the system however it ends: the mark of a
  // folder still in use. (Where the file system cannot lock it, it is never taken for left.)
  ::flock(fd_, LOCK_EX | LOCK_NB);
  std::memcpy(gPath, pattern.c_str(), pattern.size() + 1);
  gFolder.store(fd_);
  path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
  RemoveNow();
  GiveBackSignals();
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// Writes all of data to out; 0 or the error.
int WriteAllTo(int out, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t w = ::write(out, data + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : ENOSPC;
    done += static_cast<size_t>(w);
  }
  return 0;
}

}  // namespace

std::string PrivateFolder::CopyIn(const PictureFile& picture, const std::string& name) const {
  const int out =
      ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return Reason(errno);
  std::vector<char> buffer(65536);
  int error = 0;
  // Only as far as the length it had when it was checked, should it grow meanwhile.
  for (off_t at = 0; at < picture.Size() && error == 0;) {
    const size_t want = static_cast<size_t>(
        std::min<off_t>(picture.Size() - at, static_cast<off_t>(buffer.size())));
    const ssize_t n = ::pread(picture.Fd(), buffer.data(), want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    error = WriteAllTo(out, buffer.data(), static_cast<size_t>(n));
    at += n;
  }
  return Finish(out, name, error);
}

std::string PrivateFolder::WriteIn(const std::string& name,
                                   const std::vector<uint8_t>& bytes) const {
  const int out =
      ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return Reason(errno);
  return Finish(out, name,
                WriteAllTo(out, reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string PrivateFolder::MakeFolder(const std::string& name) const {
  return ::mkdirat(fd_, name.c_str(), 0700) == 0 ? "" : Reason(errno);
}

std::string PrivateFolder::Finish(int out, const std::string& name, int error) const {
  if (::close(out) != 0 && error == 0) error = errno;
  if (error == 0) return "";
  ::unlinkat(fd_, name.c_str(), 0);
  return Reason(error);
}

}  // namespace host
