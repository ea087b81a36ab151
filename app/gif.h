// The GIF decoder on the machine: the file through FileChannel, the picture on the graphics
// screen with its own palette, and the colours and frame sprite the later stages use.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/graphics.h"

namespace app {

// The GIF's colours: values red + 256 * green + 65536 * blue, and their 6-bit components, by
// colour index; entries the file's table does not cover are 0.
extern std::array<int32_t, 256> GifPalette;
extern std::array<int, 256> GifRed;
extern std::array<int, 256> GifGreen;
extern std::array<int, 256> GifBlue;

// The selection frame: colour 15 on its border, 0 inside.
extern platform::GraphicsScreen::Sprite FrameSprite;

// Reads and checks the file and draws its image on the graphics screen; on any failure prints
// its message on the text screen and ends the program. The decoder's constant tables must
// have been built (BuildDecoderTables).
void DecodeGif(const std::string& path);

}  // namespace app
