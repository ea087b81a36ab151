// Opens the picture decoder module at the first need.
#pragma once

#include <string>

#include "host/vips/decoder.h"

namespace vipsmodule {

class Loader {
 public:
  // modulePath empty: beside the running program, else where the build put it.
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

// The module's file where the build puts it.
std::string DefaultModulePath();

}  // namespace vipsmodule
