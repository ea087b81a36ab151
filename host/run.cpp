// Running the program on an attached machine and turning the way it ended into an exit status.
#include <iostream>

#include "app/driver.h"
#include "host/host.h"
#include "platform/machine.h"

namespace host {
namespace {

// The services use the machine for exactly as long as the run lasts.
class Attachment {
 public:
  explicit Attachment(pc::Pc& machine) { platform::Attach(machine); }
  ~Attachment() { platform::Detach(); }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;
};

}  // namespace

int RunProgram(pc::Pc& machine) {
  if (const std::string problem = machine.Disk().Start(); !problem.empty()) {
    std::cerr << "korvan: " << problem << "\n";
    return 2;
  }
  Attachment attachment(machine);
  try {
    app::Main();
    return 0;
  } catch (const platform::ProgramEnd& end) {
    return end.status;
  } catch (const Stop& stop) {
    return stop.status;
  }
}

}  // namespace host
