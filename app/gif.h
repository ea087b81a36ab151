// The GIF decoder on the machine: the file through FileChannel, the picture on the graphics
// screen with its own palette, and the colours and frame sprite the later stages use.
#pragma once

#include <string>

namespace app {

// Reads and checks the file and draws its image on the graphics screen, leaving the GIF's
// colours and the frame sprite in Pipeline; on any failure prints its message on the text
// screen and ends the program. The decoder's constant tables must have been built.
void DecodeGif(const std::string& path);

}  // namespace app
