// Picture encoding: PilotPicture in the game's run-length picture format, written to the
// temporary file "TEMP.KVT".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/select.h"

namespace app {

inline const std::string kTempFile = "TEMP.KVT";

// Little-endian words whose low two bits give their kind (10 row, 00 column, 01 run, 11 end)
// and the pixel bytes of each run of non-zero pixels.
std::vector<uint8_t> EncodeBytes(const Picture& picture);

// Writes the encoding of PilotPicture to "TEMP.KVT" through channel 1, replacing any earlier
// file so that its length is exactly the encoding's.
void EncodePicture();

}  // namespace app
