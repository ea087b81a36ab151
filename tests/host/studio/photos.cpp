// Reading PNG and JPEG photos whole, for the studio's tests.
#include "tests/host/studio/photos.h"

#include "tests/support/support.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace studiotest {

namespace {

Picture ReadPng(const std::filesystem::path& file) {
  testsupport::PngPixels read = testsupport::ReadPngPixels(file, 4);
  return {read.width, read.height, std::move(read.bytes)};
}

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

Picture ReadJpeg(const std::filesystem::path& file) {
  // The whole file in memory first, so nothing but the decoder lives across the setjmp.
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.empty()) return {};
  Picture p;
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
  };
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return {};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  p.width = static_cast<int>(info.output_width);
  p.height = static_cast<int>(info.output_height);
  p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = p.rgba.data() + static_cast<size_t>(info.output_scanline) * p.width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return p;
}

}  // namespace

Picture Read(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  return ext == ".png" ? ReadPng(file) : ReadJpeg(file);
}

Picture Plain(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Picture p{width, height, {}};
  p.rgba.reserve(static_cast<size_t>(width) * height * 4);
  for (int i = 0; i < width * height; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, a});
  return p;
}

Picture Shrunk(const Picture& picture, double scale) {
  Picture p{std::max(1, static_cast<int>(std::lround(picture.width * scale))),
            std::max(1, static_cast<int>(std::lround(picture.height * scale))),
            {}};
  p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
  // The pixels of `picture` whose centres fall in [i / scale, (i + 1) / scale).
  auto from = [scale](int i, int size) {
    return std::clamp(static_cast<int>(std::ceil(i / scale - 0.5)), 0, size);
  };
  for (int y = 0; y < p.height; ++y) {
    const int top = from(y, picture.height);
    const int bottom = std::max(from(y + 1, picture.height), top + 1);
    for (int x = 0; x < p.width; ++x) {
      const int left = from(x, picture.width);
      const int right = std::max(from(x + 1, picture.width), left + 1);
      for (int c = 0; c < 4; ++c) {
        long sum = 0;
        for (int yy = top; yy < bottom; ++yy) {
          for (int xx = left; xx < right; ++xx) {
            sum += picture.rgba[(static_cast<size_t>(yy) * picture.width + xx) * 4 + c];
          }
        }
        const long count = static_cast<long>(right - left) * (bottom - top);
        p.rgba[(static_cast<size_t>(y) * p.width + x) * 4 + c] =
            static_cast<uint8_t>((sum + count / 2) / count);
      }
    }
  }
  return p;
}

void Lay(Picture& onto, const Picture& picture, int x, int y) {
  for (int row = 0; row < picture.height; ++row) {
    std::copy_n(&picture.rgba[static_cast<size_t>(row) * picture.width * 4], picture.width * 4,
                &onto.rgba[(static_cast<size_t>(row + y) * onto.width + x) * 4]);
  }
}

}  // namespace studiotest
