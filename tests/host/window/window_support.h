// Helpers of the window tests: golden pictures and SDL events.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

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

}  // namespace windowtest
