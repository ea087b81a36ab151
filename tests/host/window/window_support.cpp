// Golden pictures, SDL events, and SDL without a display for every window test.
#include "tests/host/window/window_support.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/scripts/png.h"

namespace windowtest {
namespace {

// Before any test starts SDL: no display and no sound card are needed (a user's own choice
// of drivers, to watch the tests, is kept). The dummy video driver rather than the offscreen
// one, which loads graphics libraries that leak on unloading.
[[maybe_unused]] const bool kSdlDrivers = [] {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}();

std::string GoldenPath(const std::string& name) {
  return std::string(KORVAN_FIXTURES) + "/window/" + name + ".png";
}

}  // namespace

std::optional<host::window::Frame> ReadPng(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  struct Cleanup {
    png_structp* png;
    png_infop* info;
    ~Cleanup() { png_destroy_read_struct(png, info, nullptr); }
  } cleanup{&png, &info};
  if (!info) return std::nullopt;
  host::window::Frame frame;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) return std::nullopt;
  png_init_io(png, file.get());
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_palette_to_rgb(png);
  png_set_strip_alpha(png);
  png_read_update_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB) return std::nullopt;
  frame.width = static_cast<int>(png_get_image_width(png, info));
  frame.height = static_cast<int>(png_get_image_height(png, info));
  frame.rgb.resize(size_t(frame.width) * frame.height * 3);
  for (int y = 0; y < frame.height; ++y) rows.push_back(&frame.rgb[size_t(y) * frame.width * 3]);
  png_read_image(png, rows.data());
  return frame;
}

testing::AssertionResult MatchesGolden(const host::window::Frame& frame, const std::string& name) {
  const std::string path = GoldenPath(name);
  if (const char* update = std::getenv("KORVAN_UPDATE_GOLDEN"); update && *update == '1') {
    host::WritePng(path, frame.width, frame.height, frame.rgb);
    return testing::AssertionFailure() << "wrote " << path;
  }
  const auto golden = ReadPng(path);
  if (!golden) return testing::AssertionFailure() << "cannot read " << path;
  if (golden->width != frame.width || golden->height != frame.height) {
    return testing::AssertionFailure()
           << name << ": " << frame.width << " x " << frame.height
           << " pixels, the golden picture has " << golden->width << " x " << golden->height;
  }
  size_t differing = 0, first = 0;
  for (size_t p = 0; p < frame.rgb.size() / 3; ++p) {
    if (std::memcmp(&frame.rgb[p * 3], &golden->rgb[p * 3], 3) != 0 && differing++ == 0) {
      first = p;
    }
  }
  if (differing == 0) return testing::AssertionSuccess();
  const int x = static_cast<int>(first % frame.width), y = static_cast<int>(first / frame.width);
  auto result = testing::AssertionFailure();
  result << name << ": " << differing << " pixels differ; the first at (" << x << ", " << y << ")";
  if (frame.width == 640) result << ", text cell row " << y / 16 + 1 << " column " << x / 8 + 1;
  return result << " (rerun with KORVAN_UPDATE_GOLDEN=1 to rewrite the picture)";
}

SDL_Event KeyDown(SDL_Keycode key, uint16_t modifiers) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  e.key.keysym.mod = modifiers;
  return e;
}

SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}

SDL_Event MouseButton(bool down, uint8_t button, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return e;
}

}  // namespace windowtest
