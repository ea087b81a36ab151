// The program's run state in one place: the pipeline's tables and what it keeps between its
// stages, with their start-up values, and the reset that makes a run start from them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "app/giflzw.h"
#include "app/select.h"
#include "platform/graphics.h"

namespace app {

struct PipelineState {
  // The decoder's constant tables, built by the driver before decoding (BuildDecoderTables).
  gif::DecoderTables decoderTables;
  // The GIF's colours: values red + 256 * green + 65536 * blue, and their 6-bit components, by
  // colour index; entries the file's table does not cover are 0.
  std::array<int32_t, 256> GifPalette{};
  std::array<int, 256> GifRed{};
  std::array<int, 256> GifGreen{};
  std::array<int, 256> GifBlue{};
  // The selection frame: colour 15 on its border, 0 inside.
  platform::GraphicsScreen::Sprite FrameSprite;
  Picture PilotPicture{};
  // The bytes EncodePicture wrote to "TEMP.KVT" in this run; the pilot file gets these only
  // when the file still holds exactly them.
  std::vector<uint8_t> encodedPicture;
  // The error met while the picture was written into the character file, 0 for none.
  int writeError = 0;

  bool operator==(const PipelineState&) const = default;
};
extern PipelineState Pipeline;

// Makes Pipeline and the state the file dialog shares with the driver their start-up values.
// The first run of a process finds them so and changes nothing; a later one puts back what the
// runs before it changed. The game palette is built afresh by each conversion, the decoder's
// work state belongs to each decode, the window kit starts afresh in InitWindowKit and the
// machine services when a machine is attached.
void ResetRunState();

}  // namespace app
