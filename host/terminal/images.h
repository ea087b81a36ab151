// Kitty and sixel images of the graphics screen, written here rather than by chafa so that a
// picture goes over the line once and a moving selection frame costs only what it changes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host::terminal {

// Pixels in 8-bit RGB, three bytes a pixel, row after row.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  friend bool operator==(const RgbImage&, const RgbImage&) = default;
};

// ---- Kitty ----------------------------------------------------------------------------------

inline constexpr int kKittyPictureId = 1, kKittyChangesId = 2;

// Sends `pixels` (three or four bytes a pixel) compressed with zlib as kitty image `id`, shown
// at the cursor over `columns` x `rows` cells at layer `z`; the cursor stays where it is and
// the terminal sends no answer.
std::string KittyImage(int id, int width, int height, std::span<const uint8_t> pixels, int channels,
                       int columns, int rows, int z);
// Takes image `id` and its data away.
std::string KittyDelete(int id);

// ---- Sixel ----------------------------------------------------------------------------------

// The sixel image of `image` (at most 256 colours are kept apart; more share the nearest),
// drawn from the cursor's cell. With `drawn`, only the pixels it marks are drawn; the others
// stay as the terminal shows them.
std::string SixelImage(const RgbImage& image, const std::vector<bool>* drawn = nullptr);

// ---- What the terminal shows ----------------------------------------------------------------

// Keeps what the terminal holds of the picture and gives the bytes that bring it up to date.
// Both images cover `columns` x `rows` cells from the top-left one, each cell a whole number of
// the image's pixels.
class KittyScreen {
 public:
  // `plain` is the picture without its selection frame, `shown` the picture as it should look.
  // The plain picture is sent when it differs from the one the terminal has; the difference to
  // `shown` goes as a second image, transparent but for the pixels that differ, over the cells
  // they fall in.
  std::string Update(const RgbImage& plain, const RgbImage& shown, int columns, int rows);
  // The terminal lost its images (erased, resized).
  void Forget();

 private:
  RgbImage plain_;
  int columns_ = 0, rows_ = 0;
  bool changesShown_ = false;
  int changesColumn_ = 0, changesRow_ = 0;
  std::vector<uint8_t> changes_;  // the RGBA pixels of the changes image as sent
};

class SixelScreen {
 public:
  // Sends `shown` whole when the terminal has nothing of it, else the cells that changed, as
  // few rectangles of whole cells.
  std::string Update(const RgbImage& shown, int columns, int rows);
  void Forget();

 private:
  RgbImage shown_;
  int columns_ = 0, rows_ = 0;
};

}  // namespace host::terminal
