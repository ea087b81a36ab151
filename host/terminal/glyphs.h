// Characters the BIOS has drawn on the graphics screen with its 8 x 8 font, recognised again
// so that a question asked in graphics mode stays readable in coarse character cells.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace host::terminal {

struct PictureText {
  int column = 0, row = 0;  // of the 40 x 25 character grid of the graphics screen
  uint8_t code = 0;         // CP437
  uint8_t colour = 0;       // palette index it was drawn in
  friend bool operator==(const PictureText&, const PictureText&) = default;
};

// Every character cell holding exactly a letter, digit or punctuation mark of the font in one
// colour on colour 0, as the BIOS writes characters in mode 13h. Pictures almost never hold
// such a cell by chance; block and line glyphs are left out, as pictures do.
std::vector<PictureText> FindText(std::span<const uint8_t> pixels);

}  // namespace host::terminal
