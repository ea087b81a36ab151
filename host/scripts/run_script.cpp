// A scripted run of the program with the headless host, and its screen dump at the end. Apart
// from the host itself, which the page's hidden runs use without dumps.
#include <algorithm>
#include <iostream>

#include "host/scripts/dump.h"
#include "host/scripts/headless.h"

namespace host {

int RunScript(std::vector<Step> script, const HostOptions& options) {
  HeadlessHost host(std::move(script));
  pc::Pc machine(host, options.machine);
  int status = 1;
  try {
    status = RunProgram(machine, options.program);
  } catch (const std::exception& e) {
    std::cerr << "korvan: " << e.what() << "\n";
    status = 1;
  }
  if (status != 2 && !options.dumpFile.empty()) {
    std::string error;
    if (!WriteDump(machine, options.dumpFile, error)) {
      std::cerr << "korvan: " << error << "\n";
      if (status == 0) status = 1;
    }
  }
  return status;
}

int RunHeadless(const HostOptions& options) {
  std::string text, error;
  if (!options.keysFile.empty() && !ReadScriptFile(options.keysFile, text, error)) {
    std::cerr << "korvan: " << error << "\n";
    return 2;
  }
  auto script = ParseScript(text, error);
  if (!script) {
    // Every bad line, each under the script's name.
    size_t at = 0;
    while (at < error.size()) {
      const size_t end = std::min(error.find('\n', at), error.size());
      std::cerr << "korvan: " << options.keysFile << ": " << error.substr(at, end - at) << "\n";
      at = end + 1;
    }
    return 2;
  }
  return RunScript(std::move(*script), options);
}

}  // namespace host
