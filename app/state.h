// The program's run state in one place: what the pipeline keeps between its stages besides
// its named tables, and the reset that puts every table and variable of the program back to
// its start-up value when a run starts.
#pragma once

#include <cstdint>
#include <vector>

namespace app {

struct PipelineState {
  // The bytes EncodePicture wrote to "TEMP.KVT" in this run; the pilot file gets these only
  // when the file still holds exactly them.
  std::vector<uint8_t> encodedPicture;
  // The error met while the picture was written into the character file, 0 for none.
  int writeError = 0;
};
extern PipelineState Pipeline;

// Resets the pipeline's tables (the decoder's constant and string tables and work buffers,
// GifPalette and its components, FrameSprite, PilotPicture, GamePalette and its components),
// Pipeline, and the state the file dialog shares with the driver. The window kit starts afresh
// in InitWindowKit and the machine services when a machine is attached.
void ResetRunState();

}  // namespace app
