// The PNG writer of the static `korvan` image, which links no picture library of its own: the
// runs that write PNG files (a final screen dump, put) are started as korvan-terminal in its
// place (see main.cpp), so nothing here is reached by them.
#include "host/scripts/png.h"

namespace host {

std::string EncodePng(int, int, const std::vector<uint8_t>&) {
  return "";
}

std::string SavePng(const std::string&, int, int, const std::vector<uint8_t>&) {
  return "this program writes no PNG files (korvan-terminal does)";
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  return SavePng(path, width, height, rgb).empty();
}

}  // namespace host
