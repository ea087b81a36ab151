// Helpers of the window tests: golden pictures and SDL events.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/render/render.h"

namespace windowtest {

// Reads an 8-bit RGB (or RGBA, alpha dropped) PNG file.
std::optional<host::window::Frame> ReadPng(const std::string& path);

// Compares a frame with the golden picture tests/fixtures/window/<name>.png. With
// KORVAN_UPDATE_GOLDEN=1 in the environment the picture is written instead (and the test
// fails, so that a rewrite is never taken for a pass).
testing::AssertionResult MatchesGolden(const host::window::Frame& frame, const std::string& name);

SDL_Event KeyDown(SDL_Keycode key, uint16_t modifiers = KMOD_NONE);
SDL_Event Text(const char* utf8);
// A mouse button (SDL_BUTTON_LEFT, ...) going down or up at (x, y) in the window.
SDL_Event MouseButton(bool down, uint8_t button, int x, int y);

// Sets environment variables for one test (and the children it starts) and puts them back.
class Environment {
 public:
  void Set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    Apply(name, value);
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Apply(it->first, it->second);
  }

 private:
  static void Apply(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace windowtest
