// korvan-decode MODULE FORMAT ADDRESS-SPACE MAX-SIDE: decodes one picture for the host, in a
// process of its own. The host starts it with the picture open as standard input and a pipe as
// standard output. It limits itself before anything of libvips is loaded, opens the decoder module,
// decodes, writes the result and ends; whatever goes wrong below it (an exception, a failed
// allocation, a signal) ends this process only, and the host reports it.
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/vips/channel.h"
#include "host/vips/decoder.h"

namespace {

using vipsmodule::Result;

bool Limit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  return ::setrlimit(resource, &limit) == 0;
}

// The module's entry, or nothing with the reason.
vipsmodule::Entry OpenModule(const char* path, std::string& error) {
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    error = std::string("cannot load the picture decoder ") + path + ": " + (why ? why : "unknown");
    return nullptr;
  }
  using VersionFn = int (*)();
  auto version = reinterpret_cast<VersionFn>(::dlsym(handle, "korvan_decoder_version"));
  auto entry = reinterpret_cast<vipsmodule::Entry>(::dlsym(handle, vipsmodule::kEntryName));
  if (!version || !entry || version() != vipsmodule::kVersion) {
    error = std::string("the picture decoder ") + path + " does not match this program";
    return nullptr;
  }
  return entry;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "korvan-decode is started by korvan, one picture at a time\n");
    return 2;
  }
  // Ends with the host, should the host end first; and by itself a little after the host
  // would have given up on it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::alarm(static_cast<unsigned>(std::ceil(vipsmodule::kHelperSeconds)) + 1);
  // Address space goes to the picture, not to reservations: one malloc arena (each further one
  // reserves 64 MB), and threads with 2 MB stacks rather than 8 MB.
  ::mallopt(M_ARENA_MAX, 1);
  pthread_attr_t threads;
  ::pthread_attr_init(&threads);
  ::pthread_attr_setstacksize(&threads, size_t{2} << 20);
  ::pthread_setattr_default_np(&threads);
  ::pthread_attr_destroy(&threads);
  Result result;
  const int maxSide = std::atoi(argv[4]);
  const unsigned long long space = std::strtoull(argv[3], nullptr, 10);
  if (!Limit(RLIMIT_AS, static_cast<rlim_t>(space)) || !Limit(RLIMIT_CORE, 0)) {
    result.error = "the picture decoder cannot limit itself";
  } else if (const vipsmodule::Entry entry = OpenModule(argv[1], result.error)) {
    vipsmodule::Request request;
    request.fd = STDIN_FILENO;
    request.format = static_cast<vipsmodule::Format>(std::atoi(argv[2]));
    request.maxSide = maxSide;
    entry(request, result);
  }
  // Ended at once: libvips's threads and caches need no winding down in a process that goes.
  ::_exit(WriteAll(STDOUT_FILENO, vipsmodule::EncodeResult(result, maxSide)) ? 0 : 1);
}
