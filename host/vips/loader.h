// Opens the picture decoder module at the first need.
#pragma once

#include <string>

#include "host/vips/decoder.h"

namespace vipsmodule {

class Loader {
 public:
  // modulePath empty: DefaultModulePath().
  explicit Loader(std::string modulePath = {});
  ~Loader();
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  // Decodes through the module, opening it first if need be. A module that cannot be opened
  // gives a result with its reason.
  Result Decode(int fd, Format format);
  bool Loaded() const { return entry_ != nullptr; }

 private:
  bool Open(std::string& error);
  std::string path_;
  void* handle_ = nullptr;
  Entry entry_ = nullptr;
  std::string openError_;
  bool tried_ = false;
};

// A file that comes with the programs, such as the module: in lib/korvan/ of an installed
// tree (beside its bin/), or else beside the running program; empty when neither holds it.
std::string InstalledFile(const std::string& name);

// The module's file: where InstalledFile finds it, else where the build put it.
std::string DefaultModulePath();

}  // namespace vipsmodule
