// The state the program driver and the dialog share, and the single floppy drive's letter.
#include "dialog/dialog.h"

#include "pc/bios_data.h"
#include "platform/console.h"

namespace dialog {

SharedState Shared;

SingleFloppyGuard::SingleFloppyGuard(const std::string& letter) {
  if (Shared.SingleFloppy == 0 || (letter != "A" && letter != "B")) return;
  kept_ = platform::PeekByte(0, pc::bios::kSingleFloppy);
  platform::PokeByte(0, pc::bios::kSingleFloppy, letter == "A" ? 0 : 1);
  wrote_ = true;
}

void SingleFloppyGuard::Restore() const {
  if (wrote_) platform::PokeByte(0, pc::bios::kSingleFloppy, kept_);
}

}  // namespace dialog
