// Writing pictures as PNG files (screen dumps and screenshots).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// rgb holds width * height pixels of three bytes each, row by row. The PNG file's bytes, or ""
// when the picture cannot be one.
std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgb);

// Replaces `path` whole by the picture as a PNG file. Returns "" on success, else the reason.
std::string SavePng(const std::string& path, int width, int height,
                    const std::vector<uint8_t>& rgb);

// SavePng for callers that only need to know whether it worked.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace host
