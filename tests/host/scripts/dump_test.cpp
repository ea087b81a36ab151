// Screen dumps: UTF-8 text and hex attributes in text mode, a PNG through the palette in the
// graphics mode.
#include "host/scripts/dump.h"

#include <gtest/gtest.h>
#include <png.h>

#include "tests/support/support.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

TEST(ScreenDump, TextCellsAsUtf8AndAttributesAsHex) {
  testsupport::VirtualHost h{testsupport::VirtualHost::Clock::Still};
  pc::Pc machine(h, pc::Options{});
  machine.Vid().SetCell(0, 0, pc::Word(0x1F, 0xC9));  // double-line corner
  machine.Vid().SetCell(0, 1, pc::Word(0x9F, 'A'));
  machine.Vid().SetCell(24, 79, pc::Word(0x70, 0xB2));  // dark shade
  TempDir dir;
  std::string error;
  ASSERT_TRUE(host::WriteDump(machine, (dir.Path() / "d.txt").string(), error)) << error;
  const std::string dump = ReadFile(dir.Path() / "d.txt");
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = dump.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(dump.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0].substr(0, 4), "\u2554A");
  EXPECT_EQ(lines[24].substr(lines[24].size() - 3), "\u2593");
  EXPECT_EQ(lines[25], "");
  EXPECT_EQ(lines[26].substr(0, 6), "1F9F07");
  EXPECT_EQ(lines[26].size(), 160u);
  EXPECT_EQ(lines[50].substr(156), "0770");
}

TEST(ScreenDump, GraphicsModeNamesThePictureWrittenBesideIt) {
  testsupport::VirtualHost h{testsupport::VirtualHost::Clock::Still};
  pc::Pc machine(h, pc::Options{});
  ASSERT_TRUE(machine.Vid().SetMode(0x13));
  machine.Vid().State().dac[200] = {63, 32, 0};
  machine.Mem().Write8(pc::Memory::Linear(0xA000, 5 * 320 + 7), 200);
  TempDir dir;
  const std::string path = (dir.Path() / "screen.txt").string();
  std::string error;
  ASSERT_TRUE(host::WriteDump(machine, path, error)) << error;
  EXPECT_EQ(ReadFile(path), "graphics mode: screen.txt.png\n");

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (path + ".png").c_str()));
  image.format = PNG_FORMAT_RGB;
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  const size_t at = (5 * 320 + 7) * 3;
  EXPECT_EQ(rgb[at], 255);
  EXPECT_EQ(rgb[at + 1], 130);  // 32 of 63
  EXPECT_EQ(rgb[at + 2], 0);
  const auto& black = machine.Vid().State().dac[0];
  EXPECT_EQ(rgb[0], black[0] * 255 / 63);
}

}  // namespace
