// Reading PNG and JPEG photos whole, for the studio's tests.
#include "tests/studio/photos.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace studiotest {

namespace {

Picture ReadPng(const std::filesystem::path& file) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) return p;
  image.format = PNG_FORMAT_RGBA;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgba.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr) == 0) p = {};
  png_image_free(&image);
  return p;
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

}  // namespace studiotest
