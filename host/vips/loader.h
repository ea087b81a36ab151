// Decodes pictures through the decoding helper: one process of its own for each picture,
// started from its file beside the decoder module, limited in memory and in time, and ended
// when the run that waits for it ends.
#pragma once

#include <functional>
#include <string>

#include "host/vips/decoder.h"

namespace vipsmodule {

class Loader {
 public:
  // modulePath empty: DefaultModulePath(). The helper is the file HelperPath names beside it.
  explicit Loader(std::string modulePath = {});

  // Called while the helper works, a few times a second: a front end keeps its window or
  // terminal alive here and may end the run by throwing, which ends the helper too.
  using Waiting = std::function<void()>;

  // Decodes the picture open as fd, fitted to the screen or at most maxSide pixels on its longer
  // side (Request::maxSide). A helper that cannot be started, takes too long, fails or gives a
  // broken result gives a result with its reason.
  Result Decode(int fd, Format format, const Waiting& waiting = {}, int maxSide = 0);

  // What the helper may take (kHelperAddressSpace and kHelperSeconds unless changed).
  void SetLimits(uint64_t addressSpace, double seconds) {
    addressSpace_ = addressSpace;
    seconds_ = seconds;
  }
  // How many helpers were started.
  int Started() const { return started_; }

 private:
  std::string modulePath_;
  uint64_t addressSpace_ = kHelperAddressSpace;
  double seconds_ = kHelperSeconds;
  int started_ = 0;
};

// A file that comes with the programs, such as the module: in lib/korvan/ of an installed
// tree (beside its bin/), or else beside the running program; empty when neither holds it.
std::string InstalledFile(const std::string& name);

// The module's file: where InstalledFile finds it, else where the build put it.
std::string DefaultModulePath();
// The decoding helper's file, beside the module.
std::string HelperPath(const std::string& modulePath);

}  // namespace vipsmodule
