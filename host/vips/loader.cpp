// dlopen of the decoder module, kept open for the rest of the run.
#include "host/vips/loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace vipsmodule {

namespace {

constexpr const char* kModuleName = "korvan-vips.so";

// The running program's folder, with its final slash.
std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  const std::string exe(buffer, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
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

Loader::Loader(std::string modulePath) : path_(std::move(modulePath)) {}

Loader::~Loader() {
  // The module stays mapped: libvips keeps threads and type registrations that outlive any
  // unloading, so it is left for the process's end.
}

bool Loader::Open(std::string& error) {
  if (entry_) return true;
  if (tried_) {
    error = openError_;
    return false;
  }
  tried_ = true;
  const std::string path = path_.empty() ? DefaultModulePath() : path_;
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    openError_ = "cannot load the picture decoder " + path + ": " + (why ? why : "unknown");
    error = openError_;
    return false;
  }
  using VersionFn = int (*)();
  auto version = reinterpret_cast<VersionFn>(::dlsym(handle_, "korvan_decoder_version"));
  auto entry = reinterpret_cast<Entry>(::dlsym(handle_, kEntryName));
  if (!version || !entry || version() != kVersion) {
    openError_ = "the picture decoder " + path + " does not match this program";
    error = openError_;
    return false;
  }
  entry_ = entry;
  return true;
}

Result Loader::Decode(int fd, Format format) {
  Result result;
  if (!Open(result.error)) return result;
  Request request;
  request.fd = fd;
  request.format = format;
  entry_(request, result);
  if (result.width <= 0 && result.error.empty()) result.error = "the picture could not be read";
  return result;
}

}  // namespace vipsmodule
