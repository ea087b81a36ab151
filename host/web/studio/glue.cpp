// The page's studio module: the portrait core with its face detector and the pilots' portrait
// reader, called from page.js on bytes it puts into the module's memory. A module of its own,
// so the studio works while the program's larger module is still being compiled.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/commands/portrait.h"
#include "host/studio/studio.h"

namespace {

// The photo the page has put in: its pixels stay the page's (in this module's memory).
studio::Photo photo;
std::vector<studio::Face> faces;
std::string problem;

studio::Portrait Made(int x, int y, int width, int seeThrough) {
  return studio::MakePortrait(photo, studio::CropAt(x, y, width), seeThrough != 0);
}

void CopyOut(const studio::Portrait& portrait, uint8_t* out) {
  for (const auto& row : portrait) out = std::copy(row.begin(), row.end(), out);
}

}  // namespace

extern "C" {

// Takes the photo (RGBA, width x height) and looks for its faces; returns how many it found.
EMSCRIPTEN_KEEPALIVE int studio_photo(const uint8_t* rgba, int width, int height) {
  photo = {{rgba, static_cast<size_t>(width) * static_cast<size_t>(height) * 4}, width, height};
  faces = photo.Whole() ? studio::FindFaces(photo) : std::vector<studio::Face>{};
  return static_cast<int>(faces.size());
}

// The crop around face `face` (from 1; 0 or beyond those found: the centre) into
// out[0..3] as x, y, width, height.
EMSCRIPTEN_KEEPALIVE void studio_framing(int face, int* out) {
  const studio::Framing framing = studio::FrameFace(faces, face, photo.width, photo.height);
  const int values[4] = {framing.crop.x, framing.crop.y, framing.crop.width, framing.crop.height};
  std::memcpy(out, values, sizeof values);
}

EMSCRIPTEN_KEEPALIVE int studio_crop_height(int width) {
  return studio::CropHeight(width);
}
EMSCRIPTEN_KEEPALIVE int studio_largest_crop(int width, int height) {
  return studio::LargestCropWidth(width, height);
}

// Why the crop at (x, y), `width` wide, cannot be taken from the photo, or "".
EMSCRIPTEN_KEEPALIVE const char* studio_crop_problem(int x, int y, int width) {
  problem = studio::CropProblem(studio::CropAt(x, y, width), photo.width, photo.height);
  return problem.c_str();
}

// The portrait of a crop into out (71 x 54 indices, row by row).
EMSCRIPTEN_KEEPALIVE void studio_portrait(int x, int y, int width, int seeThrough, uint8_t* out) {
  CopyOut(Made(x, y, width, seeThrough), out);
}

// The GIF that hands that portrait to the program: its bytes, malloc'ed (the page frees them),
// and their number in *size.
EMSCRIPTEN_KEEPALIVE uint8_t* studio_gif(int x, int y, int width, int seeThrough, int* size) {
  const std::vector<uint8_t> gif = studio::PortraitGif(Made(x, y, width, seeThrough));
  auto* bytes = static_cast<uint8_t*>(std::malloc(gif.size()));
  if (bytes != nullptr) std::memcpy(bytes, gif.data(), gif.size());
  *size = bytes != nullptr ? static_cast<int>(gif.size()) : 0;
  return bytes;
}

// The portrait a character file holds into out (71 x 54 indices); returns "" or what is wrong
// with the file.
EMSCRIPTEN_KEEPALIVE const char* studio_read_pilot(const char* file, int size, uint8_t* out) {
  problem.clear();
  const auto portrait = host::ReadPortrait({file, static_cast<size_t>(size)}, problem);
  if (portrait) {
    for (const auto& row : portrait->pixels) out = std::copy(row.begin(), row.end(), out);
  }
  return problem.c_str();
}

// The colour each palette index shows in as the pilots' portraits are drawn: out[0..1023] as
// RGBA, alpha 0 for a see-through pixel.
EMSCRIPTEN_KEEPALIVE void studio_colours(uint8_t* out) {
  const host::GameColours game = host::TheGameColours();
  for (int index = 0; index < 256; ++index, out += 4) {
    const auto colour = host::PixelColour(static_cast<uint8_t>(index), game);
    out[0] = colour ? (*colour)[0] : 0;
    out[1] = colour ? (*colour)[1] : 0;
    out[2] = colour ? (*colour)[2] : 0;
    out[3] = colour ? 255 : 0;
  }
}

}  // extern "C"
