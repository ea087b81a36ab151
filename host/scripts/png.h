// Writing pictures as PNG files (screen dumps and screenshots).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// rgb holds width * height pixels of three bytes each, row by row. Returns false on failure.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace host
