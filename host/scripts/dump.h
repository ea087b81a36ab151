// The screen dump: the text screen as UTF-8 lines and its attributes as hex, or, in the
// graphics mode, a line naming the PNG picture written beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace host {

// The 25 rows of the active text page, each mapped from CP437 to UTF-8 and ended by "\n".
std::string DumpTextBlock(pc::Pc& machine);
// The 25 rows of attributes, 80 bytes each as two upper-case hex digits with nothing between.
std::string DumpAttributeBlock(pc::Pc& machine);
// The whole dump of the text mode: text block, an empty line, attribute block.
std::string DumpText(pc::Pc& machine);
// The 320 x 200 picture through the DAC, three bytes a pixel (for WritePng).
std::vector<uint8_t> GraphicsRgb(pc::Pc& machine);

// Writes the dump to `path`; in the graphics mode the file holds the single line
// "graphics mode: NAME.png" and the picture goes to path + ".png". Returns false and fills
// `error` on failure.
bool WriteDump(pc::Pc& machine, const std::string& path, std::string& error);

}  // namespace host
