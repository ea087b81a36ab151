// The whole job through the korvan binary: a GIF chosen in the dialog, the frame moved, the
// colours converted with black transparent, and the picture written into a pilot file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/encode.h"
#include "app/gifcore.h"
#include "app/palette.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(Run, GifBecomesThePilotPicture) {
  testsupport::TempDir dir;
  const fs::path fixture = fs::path(KORVAN_FIXTURES) / "gif" / "c256-320x200.gif";
  fs::copy_file(fixture, dir.Path() / "FACE.GIF");
  Bytes old(4000);
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i * 31 + 7);
  old[1560] = 2;
  {
    std::ofstream out(dir.Path() / "P.CHR", std::ios::binary);
    out.write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
  }

  auto result = testsupport::RunHeadless(dir.Path(), R"(
await Press any key
key Enter
await FACE.GIF
dclick 9 13
await graphics
key Right 3
key Down 2
key Enter
await Do you wish to convert
type y
key Enter
await Treat black
type t
key Enter
await Enter name of character
type P
key Enter
await Done.
)");
  ASSERT_EQ(result.status, 0) << result.errors;

  // What the picture must be: the decoded screen under the frame at (3, 2), each pixel
  // matched to its nearest game colour, index 0 kept.
  app::gif::Header header;
  auto screen = std::make_unique<app::gif::Screen>();
  ASSERT_EQ(app::gif::DecodeBytes(Read(fixture), header, *screen,
                                  [](const std::string&) { return true; }),
            app::gif::Verdict::Ok);
  app::BuildGamePalette();
  app::Picture picture{};
  for (int i = 0; i < 71; ++i) {
    for (int j = 0; j < 54; ++j) {
      int c = (*screen)[(2 + j) * 320 + 3 + i];
      picture[i][j] =
          c == 0 ? 0 : app::NearestGameColour(header.red[c], header.green[c], header.blue[c]);
    }
  }
  const Bytes encoded = app::EncodeBytes(picture);

  Bytes now = Read(dir.Path() / "P.CHR");
  Bytes want = old;
  if (want.size() < 1560 + encoded.size()) want.resize(1560 + encoded.size());
  std::copy(encoded.begin(), encoded.end(), want.begin() + 1560);
  EXPECT_EQ(now, want);
  EXPECT_EQ(Read(dir.Path() / "P.BAK"), old);
  EXPECT_FALSE(fs::exists(dir.Path() / "TEMP.KVT"));
}

}  // namespace
