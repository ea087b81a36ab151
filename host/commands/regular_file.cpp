// Opening a file only once it is known to be a regular one.
#include "host/commands/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

FilePtr OpenRegularFile(const std::string& path, std::string& problem) {
  // O_NONBLOCK: opening a pipe returns at once instead of waiting for a writer; it is refused
  // below before anything is read from it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    problem.clear();  // errno says why
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = S_ISDIR(st.st_mode)    ? "is a folder, not a file"
              : S_ISFIFO(st.st_mode) ? "is a pipe, not a file"
                                     : "is not a regular file";
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FilePtr file(::fdopen(fd, "rb"));
  if (!file) {
    problem = std::strerror(errno);
    ::close(fd);
  }
  return file;
}

FilePtr OpenRegularFileOrSay(const std::string& path, std::string& problem) {
  FilePtr file = OpenRegularFile(path, problem);
  if (!file && problem.empty()) {
    problem =
        errno == ENOENT ? "does not exist" : "cannot be read: " + std::string(std::strerror(errno));
  }
  return file;
}

}  // namespace host
