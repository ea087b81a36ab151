// The program on a machine: attached for exactly as long as the run lasts, its end turned into
// an exit status.
#include "app/driver.h"
#include "platform/machine.h"

namespace app {
namespace {

class Attachment {
 public:
  explicit Attachment(pc::Pc& machine) { platform::Attach(machine); }
  ~Attachment() { platform::Detach(); }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;
};

}  // namespace

int Run(pc::Pc& machine) {
  const Attachment attachment(machine);
  try {
    Main();
    return 0;
  } catch (const platform::ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace app
