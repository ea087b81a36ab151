// The lock that keeps a second run out of a folder already in use.
#include "pc/drives/lock.h"

#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pc::drives {

namespace {

// The user owning a process, as its /proc folder says; -1 when it cannot be told. (The web
// page has no other processes to ask about.)
[[maybe_unused]] long long ProcessUser(int pid) {
  struct stat st {};
  std::string path = "/proc/" + std::to_string(pid);
  if (::stat(path.c_str(), &st) != 0) return -1;
  return st.st_uid;
}

}  // namespace

std::string UserName(long long user) {
  std::string number = std::to_string(user);  // not const: returned, so moved
  if (user < 0 || user >= static_cast<long long>(static_cast<uid_t>(-1))) return number;
  // The entry's texts live in the buffer; a system whose entries are longer than the first
  // guess says so (ERANGE), and the buffer grows.
  std::vector<char> buffer(1024);
  for (;;) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int error =
        ::getpwuid_r(static_cast<uid_t>(user), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_name == nullptr || *found->pw_name == '\0') {
      return number;
    }
    return std::string(found->pw_name) + " (" + number + ")";
  }
}

int LockHolder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  // Lines such as "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; waiting requests carry
  // "->" and hold nothing.
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, file;
    if (!(fields >> number >> kind >> mode >> access >> pid >> file)) continue;
    if (kind != "FLOCK" || file != id) continue;
    char* end = nullptr;
    long value = std::strtol(pid.c_str(), &end, 10);
    if (end != pid.c_str() && *end == '\0' && value > 0) return static_cast<int>(value);
  }
  return -1;
}

std::string LockFolder(int folderFd, const std::string& shown) {
#ifdef __EMSCRIPTEN__
  // The web page's in-memory file system is seen by the page's one run only.
  (void)folderFd, (void)shown;
  return {};
#else
  for (int tries = 0; tries < 10; ++tries) {
    if (::flock(folderFd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      return "Cannot lock the folder " + shown + " (" + std::strerror(errno) +
             "): its file system keeps no locks, so a second run could not be kept out of it.";
    }
    // The holder may be gone again before it is looked up: then the lock is tried once more.
    int pid = LockHolder(folderFd);
    if (pid < 0) continue;
    long long user = ProcessUser(pid);
    return "The folder " + shown + " is in use by process " + std::to_string(pid) +
           (user >= 0 ? " of user " + UserName(user) : std::string()) +
           "; only one run at a time may work in a folder.";
  }
  return "The folder " + shown + " is in use by another process; only one run at a time may work " +
         "in a folder.";
#endif
}

}  // namespace pc::drives
