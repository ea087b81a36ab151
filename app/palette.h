// Palette check and colour conversion: pixels outside the game's picture colours, and their
// conversion to the nearest game colour with an optional transparent black.
#pragma once

#include <array>
#include <cstdint>

namespace app {

// The game palette: entries 0..206 are 0, 207..255 the game colours. Rebuilt by
// BuildGamePalette each time the conversion runs.
extern std::array<int32_t, 256> GamePalette;
extern std::array<int, 256> GameRed;
extern std::array<int, 256> GameGreen;
extern std::array<int, 256> GameBlue;

void BuildGamePalette();

// Whether a pixel value makes the check ask: always for 215..223, below 207 only until the
// question has been asked once.
bool AsksAbout(int value, bool asked);

// The nearest candidate (207..214, then 224..255) by |red| + |green| + |blue| / 3 rounded;
// equal distances go to the lower index. Needs BuildGamePalette.
int NearestGameColour(int red, int green, int blue);

void CheckPalette();
void ConvertColours();

}  // namespace app
