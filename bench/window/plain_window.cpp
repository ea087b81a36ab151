// korvan-bench-window-peer: the least a window showing a blinking text cursor can cost, the
// yardstick korvan-bench-window sets the program's own window beside. A 720 x 400 window with a
// software surface; it sleeps in SDL_WaitEventTimeout until the cursor's next change (8.75 a
// second) and then redraws the cursor's cell alone.
//
//   korvan-bench-window-peer   (ends when its window is closed or on SIGTERM)
#include <SDL.h>

#include <cstdint>

namespace {

constexpr int kWidth = 720, kHeight = 400;
constexpr int kCellWidth = 9, kCellHeight = 16;
// Where a program's cursor would wait on its title: row 24, column 1.
constexpr int kCursorColumn = 1, kCursorRow = 24;
// The cursor's two scan lines at the foot of the cell, as a text screen draws them.
constexpr int kCursorTop = 14, kCursorLines = 2;
constexpr double kChangesPerSecond = 8.75;

void DrawCell(SDL_Surface* surface, bool cursorOn) {
  const SDL_Rect cell{kCursorColumn * kCellWidth, kCursorRow * kCellHeight, kCellWidth,
                      kCellHeight};
  const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  const Uint32 grey = SDL_MapRGB(surface->format, 0xAA, 0xAA, 0xAA);
  SDL_FillRect(surface, &cell, black);
  if (cursorOn) {
    const SDL_Rect lines{cell.x, cell.y + kCursorTop, kCellWidth, kCursorLines};
    SDL_FillRect(surface, &lines, grey);
  }
}

}  // namespace

int main(int, char**) {
  // The window's own surface in memory, not a texture of a renderer (with its threads).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    SDL_Log("korvan-bench-window-peer: %s", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("korvan-bench-window-peer", SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight, 0);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!surface) {
    SDL_Log("korvan-bench-window-peer: %s", SDL_GetError());
    return 1;
  }
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window);

  const Uint64 frequency = SDL_GetPerformanceFrequency();
  const auto period = static_cast<Uint64>(static_cast<double>(frequency) / kChangesPerSecond);
  Uint64 next = SDL_GetPerformanceCounter() + period;
  bool cursorOn = true;
  DrawCell(surface, cursorOn);
  for (;;) {
    const Uint64 now = SDL_GetPerformanceCounter();
    if (now >= next) {
      cursorOn = !cursorOn;
      DrawCell(surface, cursorOn);
      const SDL_Rect cell{kCursorColumn * kCellWidth, kCursorRow * kCellHeight, kCellWidth,
                          kCellHeight};
      SDL_UpdateWindowSurfaceRects(window, &cell, 1);
      next += period;
      if (next <= now) next = now + period;  // held back: the next change from now on
      continue;
    }
    const auto waitMs = static_cast<int>((next - now) * 1000 / frequency) + 1;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, waitMs) == 0) continue;
    do {
      if (event.type == SDL_QUIT) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
      }
      if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        SDL_UpdateWindowSurface(window);
      }
    } while (SDL_PollEvent(&event));
  }
}
