// The pipeline's stages on the emulated PC: decoding onto the graphics screen with its
// palette, the frame moved by scripted keys, the palette questions and the conversion, the
// temporary file and the pilot file update, with drive C: a temporary directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/encode.h"
#include "app/gif.h"
#include "app/gifcore.h"
#include "app/palette.h"
#include "app/pilot.h"
#include "app/select.h"
#include "app/state.h"
#include "pc/drives/host_folder.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "tests/app/gif_builder.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using testgif::Bytes;

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

pc::Options OptionsFor(const fs::path& dir, pc::AdapterKind adapter = pc::AdapterKind::Vga) {
  pc::Options options;
  options.adapter = adapter;
  options.dos.mounts['C'] = dir.string();
  options.dos.startDir = dir.string();
  return options;
}

class Stages : public ::testing::Test {
 protected:
  void SetUp() override { Boot(pc::AdapterKind::Vga); }
  void TearDown() override {
    testsupport::EndStatus([] { platform::FileChannel::CloseAll(); });
    platform::SetErrorHandler(nullptr);
  }
  void Boot(pc::AdapterKind adapter) {
    machine.reset();
    machine = std::make_unique<testsupport::AttachedMachine>(OptionsFor(dir.Path(), adapter));
    ASSERT_EQ(machine->pc.Disk().Start(), "");
    platform::Console::SetTextMode();
    app::BuildDecoderTables();
  }
  pc::Pc& Pc() { return machine->pc; }
  testsupport::VirtualHost& Host() { return machine->host; }
  std::string Row(int row) { return testsupport::ScreenRow(Pc(), row); }
  int Pixel(int x, int y) { return Pc().Mem().Read8(0xA0000 + y * 320 + x); }
  void SetPixel(int x, int y, int v) {
    Pc().Mem().Write8(0xA0000 + y * 320 + x, static_cast<uint8_t>(v));
  }
  // Runs a stage; the status it ended the program with, or nothing when it returned.
  std::optional<int> Run(const std::function<void()>& stage) {
    return testsupport::EndStatus(stage);
  }

  testsupport::TempDir dir;
  std::unique_ptr<testsupport::AttachedMachine> machine;
};

// ---------------------------------------------------------------------------------------------
// Decoding

// The peak of this process's resident memory, in kilobytes (VmHWM).
long PeakMemoryKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST_F(Stages, AHugePictureFileIsReadOnlyAsFarAsTheScreenNeeds) {
  // A picture in its first bytes, then zeros to 1 GiB (a sparse file): the zeros decode as
  // pixels of colour 0 until the screen is full, after about 100 KB of the file.
  testgif::Layout s;
  s.bitsPerPixel = 8;
  s.minCodeSize = 8;
  s.width = 320;
  s.height = 200;
  s.background = 3;
  s.data = testgif::SubBlocks(testgif::PackCodes(testgif::Scheduled({256, 7, 9, 258}, 8)), 255);
  s.trailer = false;
  const fs::path path = dir.Path() / "HUGE.GIF";
  WriteBytes(path, testgif::Build(s));
  fs::resize_file(path, uintmax_t{1} << 30);

  const long before = PeakMemoryKb();
  ASSERT_GT(before, 0);
  ASSERT_EQ(Run([] { app::DecodeGif("C:\\HUGE.GIF"); }), std::nullopt);
  EXPECT_LT(PeakMemoryKb() - before, 64 * 1024) << "kilobytes more at the peak";
  EXPECT_EQ(Pixel(0, 0), 7);
  EXPECT_EQ(Pixel(1, 0), 9);
  EXPECT_EQ(Pixel(2, 0), 7);
  EXPECT_EQ(Pixel(3, 0), 9);
  EXPECT_EQ(Pixel(4, 0), 0);
  EXPECT_EQ(Pixel(319, 199), 0);
}

TEST_F(Stages, DecodedPictureAndPaletteOnTheGraphicsScreen) {
  const fs::path fixture = fs::path(KORVAN_FIXTURES) / "gif" / "c16-160x100-at80x50.gif";
  fs::copy_file(fixture, dir.Path() / "FACE.GIF");
  // The driver appends ".GIF" to a path without a dot; any path DOS knows will do here.
  ASSERT_EQ(Run([] { app::DecodeGif("C:\\FACE.GIF"); }), std::nullopt);

  EXPECT_TRUE(Pc().Vid().GraphicsMode());
  app::gif::Header header;
  auto want = std::make_unique<app::gif::Screen>();
  ASSERT_EQ(app::gif::DecodeBytes(ReadBytes(fixture), header, *want,
                                  [](const std::string&) { return true; }),
            app::gif::Verdict::Ok);
  for (int a = 0; a < 64000; ++a) {
    ASSERT_EQ(Pc().Mem().Read8(0xA0000 + a), (*want)[a]) << "pixel " << a % 320 << "," << a / 320;
  }
  const auto& dac = Pc().Vid().State().dac;
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(dac[i][0], app::Pipeline.GifRed[i]) << i;
    ASSERT_EQ(dac[i][1], app::Pipeline.GifGreen[i]) << i;
    ASSERT_EQ(dac[i][2], app::Pipeline.GifBlue[i]) << i;
    ASSERT_EQ(app::Pipeline.GifPalette[i], header.palette[i]) << i;
  }
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"FACE.GIF"});

  // The frame sprite: exclusive-or with 15 on the border, nothing inside.
  platform::GraphicsScreen::PutSprite(100, 60, app::Pipeline.FrameSprite,
                                      platform::GraphicsScreen::PutMode::ExclusiveOr);
  EXPECT_EQ(Pixel(100, 60), (*want)[60 * 320 + 100] ^ 15);
  EXPECT_EQ(Pixel(170, 113), (*want)[113 * 320 + 170] ^ 15);
  EXPECT_EQ(Pixel(135, 60), (*want)[60 * 320 + 135] ^ 15);
  EXPECT_EQ(Pixel(101, 61), (*want)[61 * 320 + 101]);
  EXPECT_EQ(Pixel(171, 60), (*want)[60 * 320 + 171]);
}

TEST_F(Stages, MissingOrEmptyFileIsNotFoundAndNothingIsCreatedOrDeleted) {
  testsupport::WriteFile(dir.Path() / "EMPTY.GIF", "");
  for (std::string path : {"C:\\NONE.GIF", "C:\\EMPTY.GIF", "C:\\*.GIF", "C:\\NODIR\\X.GIF"}) {
    SCOPED_TRACE(path);
    platform::Console::Clear();
    EXPECT_EQ(Run([&] { app::DecodeGif(path); }), 1);
    EXPECT_EQ(Row(1), "Not found!");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"EMPTY.GIF"});
    EXPECT_EQ(fs::file_size(dir.Path() / "EMPTY.GIF"), 0u);
  }
}

// A not-ready drive while the file is looked for and read: the handler in force decides.
int notReadyCalls = 0;
pc::Pc* notReadyMachine = nullptr;
std::string disketteDir;

void IgnoreNotReady() {
  ++notReadyCalls;
  platform::ResumeNext();
}

void InsertDisketteAndRetry() {
  ++notReadyCalls;
  notReadyMachine->Disk().InsertDiskette(disketteDir);
  platform::Retry();
}

TEST_F(Stages, NotReadyDriveIgnoredIsNotFoundAndRetriedReadsTheFile) {
  fs::create_directory(dir.Path() / "floppy");
  fs::copy_file(fs::path(KORVAN_FIXTURES) / "gif" / "c2-71x54-at10x5.gif",
                dir.Path() / "floppy" / "FACE.GIF");
  notReadyCalls = 0;
  platform::SetErrorHandler(IgnoreNotReady);
  EXPECT_EQ(Run([] { app::DecodeGif("A:\\FACE.GIF"); }), 1);
  EXPECT_GE(notReadyCalls, 1);
  EXPECT_EQ(Row(1), "Not found!");

  Boot(pc::AdapterKind::Vga);
  notReadyCalls = 0;
  notReadyMachine = &Pc();
  disketteDir = (dir.Path() / "floppy").string();
  platform::SetErrorHandler(InsertDisketteAndRetry);
  EXPECT_EQ(Run([] { app::DecodeGif("A:\\FACE.GIF"); }), std::nullopt);
  EXPECT_EQ(notReadyCalls, 1);
  EXPECT_TRUE(Pc().Vid().GraphicsMode());
  app::gif::Header header;
  auto want = std::make_unique<app::gif::Screen>();
  app::gif::DecodeBytes(ReadBytes(dir.Path() / "floppy" / "FACE.GIF"), header, *want,
                        [](const std::string&) { return true; });
  for (int a = 0; a < 64000; ++a) ASSERT_EQ(Pixel(a % 320, a / 320), (*want)[a]) << a;
  EXPECT_EQ(Listing(dir.Path() / "floppy"), std::vector<std::string>{"FACE.GIF"});
}

testgif::Layout SmallLayout() {
  testgif::Layout s;
  s.width = 4;
  s.data = testgif::SubBlocks(testgif::PackCodes({{4, 3}, {1, 3}, {0, 3}, {5, 3}}), 255);
  return s;
}

TEST_F(Stages, HeaderFailuresPrintTheirMessageInTextMode) {
  struct Case {
    const char* what;
    void (*change)(testgif::Layout&);
    std::string message;
  };
  const Case cases[] = {
      {"aspect", [](testgif::Layout& s) { s.aspect = 1; }, "Bad file."},
      {"no separator",
       [](testgif::Layout& s) {
         s.beforeImage = {'!', 1, 0};
       },
       "Bad file."},
      {"local table", [](testgif::Layout& s) { s.imagePacked = 0xC0; },
       "Local colormap encountered."},
      {"interlace", [](testgif::Layout& s) { s.imagePacked = 0x40; }, "Image is interlaced!"},
      {"code size", [](testgif::Layout& s) { s.minCodeSize = 13; }, "Bad file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testgif::Layout s = SmallLayout();
    c.change(s);
    WriteBytes(dir.Path() / "BAD.GIF", testgif::Build(s));
    platform::Console::Clear();
    EXPECT_EQ(Run([] { app::DecodeGif("BAD.GIF"); }), 1);
    EXPECT_FALSE(Pc().Vid().GraphicsMode());
    EXPECT_EQ(Row(1), c.message);
    EXPECT_EQ(Row(2), "");
  }
}

TEST_F(Stages, OtherVersionAsksAndOnlyYGoesOn) {
  testgif::Layout s = SmallLayout();
  s.signature = "GIF89a";
  WriteBytes(dir.Path() / "NEW.GIF", testgif::Build(s));
  struct Case {
    std::string answer;
    std::optional<int> status;
  };
  const Case cases[] = {
      {"y", std::nullopt}, {"Y", std::nullopt}, {"yes", 1}, {"n", 1}, {"", 1}, {" y", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Boot(pc::AdapterKind::Vga);
    Host().Type(c.answer + "\r");
    EXPECT_EQ(Run([] { app::DecodeGif("NEW.GIF"); }), c.status);
    if (c.status) {
      EXPECT_EQ(Row(1), "Warning, the GIF89a protocol is being used.");
      EXPECT_EQ(Row(2), "Proceed anyway(Y/N)?" + c.answer);
    } else {
      EXPECT_TRUE(Pc().Vid().GraphicsMode());
    }
  }
}

TEST_F(Stages, AdapterWithoutTheGraphicsModeEndsWithTheVgaMessage) {
  Boot(pc::AdapterKind::Ega);
  WriteBytes(dir.Path() / "OK.GIF", testgif::Build(SmallLayout()));
  double before = Host().now;
  EXPECT_EQ(Run([] { app::DecodeGif("OK.GIF"); }), 1);
  EXPECT_EQ(Row(1), "Sorry, this program requires a VGA adapter.");
  EXPECT_GE(Host().now - before, 3.0);
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"OK.GIF"});
}

// ---------------------------------------------------------------------------------------------
// Selection and capture

class Selection : public Stages {
 protected:
  void SetUp() override {
    Stages::SetUp();
    testgif::Layout s = SmallLayout();
    s.background = 5;
    WriteBytes(dir.Path() / "P.GIF", testgif::Build(s));
    ASSERT_EQ(Run([] { app::DecodeGif("P.GIF"); }), std::nullopt);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) SetPixel(x, y, (x * 7 + y * 3) & 255);
    }
  }
};

TEST_F(Selection, ArrowsMoveAndClampOtherKeysDoNothingEnterEnds) {
  struct Case {
    int x, y;
    std::vector<uint8_t> scans;  // 0: Enter; 1: Esc; 2: a letter
    int wantX, wantY;
  };
  std::vector<uint8_t> manyRights(260, 77), manyDowns(150, 80);
  const Case cases[] = {
      {0, 0, {75, 72, 0}, 0, 0},       {0, 0, {77, 77, 80, 1, 2, 0}, 2, 1},
      {10, 10, {75, 72, 72, 0}, 9, 8}, {0, 0, manyRights, 249, 0},
      {0, 0, manyDowns, 0, 146},
  };
  for (Case c : cases) {
    if (c.scans.back() != 0) c.scans.push_back(0);
    for (uint8_t k : c.scans) {
      if (k == 0) {
        Host().Type("\r");
      } else if (k == 1) {
        Host().Type("\x1b");
      } else if (k == 2) {
        Host().Type("q");
      } else {
        Host().Extended(k);
      }
    }
    int x = c.x, y = c.y;
    ASSERT_EQ(Run([&] { app::SelectArea(x, y); }), std::nullopt);
    EXPECT_EQ(x, c.wantX);
    EXPECT_EQ(y, c.wantY);
    EXPECT_TRUE(Host().pending.empty());
  }
}

TEST_F(Selection, FrameShowsByExclusiveOrAndLeavesThePictureUnchanged) {
  SetPixel(0, 0, 5);
  SetPixel(1, 1, 6);
  SetPixel(1, 0, 200);
  std::vector<std::array<int, 3>> seen;
  Host().onPoll = [&](pc::Pc&, pc::PollKind kind) {
    if (kind == pc::PollKind::Keyboard) seen.push_back({Pixel(0, 0), Pixel(1, 1), Pixel(1, 0)});
  };
  Host().Extended(77);
  Host().Type("\r");
  int x = 0, y = 0;
  ASSERT_EQ(Run([&] { app::SelectArea(x, y); }), std::nullopt);
  ASSERT_FALSE(seen.empty());
  // While the frame is at (0, 0): border pixels XOR 15, inside unchanged.
  EXPECT_EQ(seen.front(), (std::array<int, 3>{10, 6, 200 ^ 15}));
  // Moved to (1, 0): (0, 0) is outside the frame again, (1, 1) now under its left border.
  EXPECT_EQ(seen.back(), (std::array<int, 3>{5, 6 ^ 15, 200 ^ 15}));
  EXPECT_EQ(Pixel(0, 0), 5);
  EXPECT_EQ(Pixel(1, 1), 6);
  EXPECT_EQ(Pixel(1, 0), 200);

  app::CapturePicture(x, y);
  for (int i = 0; i < 71; ++i) {
    for (int j = 0; j < 54; ++j) ASSERT_EQ(app::Pipeline.PilotPicture[i][j], Pixel(x + i, y + j));
  }
}

// ---------------------------------------------------------------------------------------------
// Palette check and conversion

class Conversion : public Stages {
 protected:
  void SetUp() override {
    Stages::SetUp();
    Host().idleStep = testsupport::VirtualHost::kTick / 64;
    app::Pipeline.GifRed.fill(0);
    app::Pipeline.GifGreen.fill(0);
    app::Pipeline.GifBlue.fill(0);
    Colour(0, 63, 0, 0);      // index 0 not black: red
    Colour(1, 0, 63, 0);      // -> 253
    Colour(50, 63, 63, 0);    // -> 207
    Colour(100, 0, 0, 0);     // -> 208
    Colour(216, 30, 30, 30);  // -> 214
    for (auto& column : app::Pipeline.PilotPicture) column.fill(230);
  }
  static void Colour(int i, int r, int g, int b) {
    app::Pipeline.GifRed[i] = r;
    app::Pipeline.GifGreen[i] = g;
    app::Pipeline.GifBlue[i] = b;
    app::Pipeline.GifPalette[i] = r + 256 * g + 65536 * b;
  }
  static constexpr const char* kQuestion =
      "KORVAN has detected a color not in the KVT palette.  Do you wish to convert? ";
};

TEST_F(Conversion, PictureInTheGameRangeAsksNothing) {
  app::Pipeline.PilotPicture[3][4] = 207;
  app::Pipeline.PilotPicture[5][6] = 214;
  app::Pipeline.PilotPicture[7][8] = 255;
  app::Picture before = app::Pipeline.PilotPicture;
  ASSERT_EQ(Run([] { app::CheckPalette(); }), std::nullopt);
  EXPECT_EQ(app::Pipeline.PilotPicture, before);
  EXPECT_FALSE(Pc().Vid().GraphicsMode());
}

TEST_F(Conversion, RefusalsAskAgainOnlyForTheGreyRamp) {
  // In scan order (columns, then rows within a column): 100, 50, then 216.
  app::Pipeline.PilotPicture[2][0] = 100;
  app::Pipeline.PilotPicture[2][9] = 50;
  app::Pipeline.PilotPicture[40][3] = 216;
  Host().Type("n\rno\r");
  ASSERT_EQ(Run([] { app::CheckPalette(); }), std::nullopt);
  EXPECT_TRUE(Host().pending.empty()) << "asked once only";
  EXPECT_EQ(Row(1), std::string(kQuestion) + "no");
  EXPECT_EQ(app::Pipeline.PilotPicture[2][0], 100);
}

TEST_F(Conversion, ConvertsToNearestGameColoursWithTransparentOrOpaqueBlack) {
  struct Case {
    std::string answer;
    int wantForZero;
  };
  const Case cases[] = {{"t", 0}, {"Transparent", 0}, {"opaque", 240}, {"", 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Boot(pc::AdapterKind::Vga);
    Host().idleStep = testsupport::VirtualHost::kTick / 64;
    for (auto& column : app::Pipeline.PilotPicture) column.fill(1);
    app::Pipeline.PilotPicture[0][0] = 0;
    app::Pipeline.PilotPicture[10][20] = 50;
    app::Pipeline.PilotPicture[70][53] = 100;
    app::Pipeline.PilotPicture[30][30] = 216;
    Host().Type("yes\r" + c.answer + "\r");
    ASSERT_EQ(Run([] { app::CheckPalette(); }), std::nullopt);
    EXPECT_TRUE(Host().pending.empty()) << "no further question";
    EXPECT_EQ(app::Pipeline.PilotPicture[0][0], c.wantForZero);
    EXPECT_EQ(app::Pipeline.PilotPicture[1][0], 253);
    EXPECT_EQ(app::Pipeline.PilotPicture[10][20], 207);
    EXPECT_EQ(app::Pipeline.PilotPicture[70][53], 208);
    EXPECT_EQ(app::Pipeline.PilotPicture[30][30], 214);
    // The screen shows the converted picture with the game palette.
    EXPECT_TRUE(Pc().Vid().GraphicsMode());
    EXPECT_EQ(Pixel(10, 20), 207);
    const auto& dac = Pc().Vid().State().dac;
    EXPECT_EQ(dac[100], (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(dac[232], (std::array<uint8_t, 3>{19, 14, 9}));
  }
}

TEST_F(Conversion, KeyDuringConversionCutsTheRowAndTheCheckAsksAgain) {
  for (auto& column : app::Pipeline.PilotPicture) column.fill(1);
  app::Pipeline.PilotPicture[5][0] = 216;  // row 0, right of where the key cuts it
  app::Pipeline.PilotPicture[5][1] = 216;  // row 1 is converted
  Host().Type("y\ro\rx");
  // The 216 left in row 0 asks again; that question waits for an answer that never comes,
  // and the host stops the run.
  EXPECT_EQ(Run([] { app::CheckPalette(); }), 3);
  // Row 0: converted up to the pixel where the key was seen, unchanged from there on.
  int cut = 0;
  while (cut < 71 && app::Pipeline.PilotPicture[cut][0] == 253) ++cut;
  ASSERT_LT(cut, 5);
  for (int i = cut; i < 71; ++i) {
    EXPECT_EQ(app::Pipeline.PilotPicture[i][0], i == 5 ? 216 : 1)
        << "row 0 keeps its indices: " << i;
  }
  EXPECT_EQ(app::Pipeline.PilotPicture[5][1], 214);
  EXPECT_EQ(app::Pipeline.PilotPicture[0][53], 253);
  // The question asked again can be read: on the text screen, light grey on black.
  EXPECT_FALSE(Pc().Vid().GraphicsMode());
  EXPECT_EQ(Row(1) + " ", kQuestion);
  EXPECT_EQ(Pc().Mem().Read8(0xB8000 + 1), 0x07);
}

// ---------------------------------------------------------------------------------------------
// Temporary file and pilot file

TEST_F(Stages, EncodingReplacesAnEarlierLongerTemporaryFile) {
  testsupport::WriteFile(dir.Path() / "TEMP.KVT", std::string(20000, 'x'));
  for (auto& column : app::Pipeline.PilotPicture) column.fill(0);
  app::Pipeline.PilotPicture[3][3] = 9;
  ASSERT_EQ(Run([] { app::EncodePicture(); }), std::nullopt);
  EXPECT_EQ(ReadBytes(dir.Path() / "TEMP.KVT"), app::EncodeBytes(app::Pipeline.PilotPicture));
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"TEMP.KVT"});
}

// A character file of our own making: counting bytes, the tournament byte at 1560 and an old
// picture behind it, then more game data.
Bytes CharacterFile(int tournament, size_t size = 4000) {
  Bytes file(size);
  for (size_t i = 0; i < size; ++i) file[i] = static_cast<uint8_t>(i * 31 + 7);
  if (size > 1560) file[1560] = static_cast<uint8_t>(tournament);
  return file;
}

class PilotUpdate : public Stages {
 protected:
  void SetUp() override {
    Stages::SetUp();
    for (auto& column : app::Pipeline.PilotPicture) column.fill(0);
    app::Pipeline.PilotPicture[0][0] = 210;
    picture = app::EncodeBytes(app::Pipeline.PilotPicture);
    WriteBytes(dir.Path() / "TEMP.KVT", picture);
    // What this run encoded, as EncodePicture notes it.
    app::Pipeline.encodedPicture = picture;
  }
  Bytes picture;
};

TEST_F(PilotUpdate, WritesThePictureFromOffset1560AndKeepsEverythingElse) {
  const Bytes old = CharacterFile(2);
  WriteBytes(dir.Path() / "JOHN_SMI.CHR", old);
  Host().Type("JOHN SMITH\r");
  ASSERT_EQ(Run([] { app::UpdatePilotFile(); }), std::nullopt);

  Bytes now = ReadBytes(dir.Path() / "JOHN_SMI.CHR");
  Bytes want = old;
  std::copy(picture.begin(), picture.end(), want.begin() + 1560);
  EXPECT_EQ(now, want);
  EXPECT_EQ(now[1560], 2);
  EXPECT_EQ(ReadBytes(dir.Path() / "JOHN_SMI.BAK"), old);
  EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"JOHN_SMI.BAK", "JOHN_SMI.CHR"}));
  EXPECT_EQ(Row(2), "Enter name of character as it appears in KVT: JOHN SMITH");
  EXPECT_EQ(Row(3), "Backing up JOHN_SMI.CHR...");
  EXPECT_EQ(Row(4), "Replacing pilot picture...");
  EXPECT_EQ(Row(6), "Done.");
}

TEST_F(PilotUpdate, GrowsAShortFileAndRefusesNamesWithADot) {
  const Bytes old = CharacterFile(2, 1600);
  WriteBytes(dir.Path() / "ABCDEFGH.CHR", old);
  Host().Type("AB.C\rABCDEFGH.CHR\r");
  ASSERT_EQ(Run([] { app::UpdatePilotFile(); }), std::nullopt);
  EXPECT_EQ(Row(3), "Do not include extention.");
  Bytes now = ReadBytes(dir.Path() / "ABCDEFGH.CHR");
  ASSERT_EQ(now.size(), 1560 + picture.size());
  EXPECT_TRUE(std::equal(old.begin(), old.begin() + 1560, now.begin()));
  EXPECT_TRUE(std::equal(picture.begin(), picture.end(), now.begin() + 1560));
}

TEST_F(PilotUpdate, ShorterPictureLeavesTheOldTailBehindItsEnd) {
  Bytes old = CharacterFile(2);
  WriteBytes(dir.Path() / "P.CHR", old);
  Host().Type("P\r");
  ASSERT_EQ(Run([] { app::UpdatePilotFile(); }), std::nullopt);
  Bytes now = ReadBytes(dir.Path() / "P.CHR");
  ASSERT_EQ(now.size(), old.size());
  EXPECT_TRUE(std::equal(old.begin() + 1560 + picture.size(), old.end(),
                         now.begin() + 1560 + picture.size()));
}

TEST_F(PilotUpdate, FailuresLeaveTheCharacterFileUnchanged) {
  struct Case {
    const char* what;
    std::string answer;
    Bytes file;  // written as P.CHR when not empty
    std::string message;
    int row;
  };
  const Case cases[] = {
      {"missing file", "NOBODY", {}, "Invalid file name.", 3},
      {"empty answer", "", {}, "Invalid file name.", 3},
      {"other tournament", "P", CharacterFile(1),
       "Pilot must be in North American tournament to change picture.", 1},
      {"too short for the byte", "P", CharacterFile(2, 1560),
       "Pilot must be in North American tournament to change picture.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Boot(pc::AdapterKind::Vga);
    fs::remove(dir.Path() / "P.CHR");
    fs::remove(dir.Path() / "P.BAK");
    if (!c.file.empty()) WriteBytes(dir.Path() / "P.CHR", c.file);
    Host().Type(c.answer + "\r");
    EXPECT_EQ(Run([] { app::UpdatePilotFile(); }), 1);
    EXPECT_EQ(Row(c.row), c.message);
    if (!c.file.empty()) {
      EXPECT_EQ(ReadBytes(dir.Path() / "P.CHR"), c.file);
    }
    EXPECT_EQ(ReadBytes(dir.Path() / "TEMP.KVT"), picture);
  }
}

TEST_F(PilotUpdate, FailedBackupStopsBeforeTheCharacterFileIsTouched) {
  const Bytes old = CharacterFile(2);
  WriteBytes(dir.Path() / "P.CHR", old);
  // A directory where the backup should go: the copy cannot be made.
  fs::create_directory(dir.Path() / "P.BAK");
  Host().Type("P\r");
  EXPECT_EQ(Run([] { app::UpdatePilotFile(); }), 1);
  EXPECT_EQ(Row(4),
            "Backup failed: P.BAK is not a copy of P.CHR. The character file was not "
            "changed.");
  EXPECT_EQ(ReadBytes(dir.Path() / "P.CHR"), old);
}

TEST_F(PilotUpdate, ATemporaryFileThisRunDidNotWriteStopsBeforeThePilotIsTouched) {
  struct Case {
    const char* what;
    std::optional<Bytes> temp;  // TEMP.KVT as another run left it; nothing: removed
  };
  Bytes longer = picture;
  longer.push_back(7);
  Bytes other = picture;
  other[6] ^= 1;
  const Case cases[] = {
      {"another picture", other}, {"longer", longer}, {"empty", Bytes{}}, {"removed", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Boot(pc::AdapterKind::Vga);
    const Bytes old = CharacterFile(2);
    WriteBytes(dir.Path() / "P.CHR", old);
    fs::remove(dir.Path() / "TEMP.KVT");
    if (c.temp) WriteBytes(dir.Path() / "TEMP.KVT", *c.temp);
    Host().Type("P\r");
    EXPECT_EQ(Run([] { app::UpdatePilotFile(); }), 1);
    // Broken at a blank to fit the screen.
    EXPECT_EQ(Row(5),
              "TEMP.KVT does not hold the picture this run made; another run may be using this");
    EXPECT_EQ(Row(6), "folder. P.CHR is unchanged.");
    EXPECT_EQ(ReadBytes(dir.Path() / "P.CHR"), old);
    EXPECT_EQ(fs::exists(dir.Path() / "TEMP.KVT"), c.temp.has_value());
  }
}

TEST_F(PilotUpdate, FailedWriteSaysThePilotIsUnchangedAndNotDone) {
  const Bytes old = CharacterFile(2);
  struct Case {
    const char* what;
    long long room;  // bytes the disk takes before it is full; -1 no limit
    bool readOnly;
    const char* error;
  };
  // A read-only file opens for reading only: the backup and the check pass, the write fails.
  // A disk with room for the backup but not for the new pilot fails the write; either way the
  // character file keeps its old bytes.
  const Case cases[] = {
      {"read-only file", -1, true, "Permission denied"},
      {"disk full after the backup", static_cast<long long>(old.size()) + 10, false, "Disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Boot(pc::AdapterKind::Vga);
    fs::remove(dir.Path() / "P.BAK");
    WriteBytes(dir.Path() / "P.CHR", old);
    WriteBytes(dir.Path() / "TEMP.KVT", picture);
    if (c.readOnly) {
      fs::permissions(dir.Path() / "P.CHR", fs::perms::owner_read, fs::perm_options::replace);
    }
    Host().Type("P\r");
    pc::drives::InjectDiskFull(c.room);
    auto status = Run([] { app::UpdatePilotFile(); });
    pc::drives::InjectDiskFull(-1);
    fs::permissions(dir.Path() / "P.CHR", fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(status, 1);
    std::string screen = testsupport::ScreenText(Pc());
    EXPECT_EQ(screen.find("Done."), std::string::npos) << screen;
    EXPECT_NE(screen.find(std::string("Writing the picture failed (") + c.error +
                          "). P.CHR is unchanged."),
              std::string::npos)
        << screen;
    EXPECT_EQ(ReadBytes(dir.Path() / "P.BAK"), old);
    EXPECT_EQ(ReadBytes(dir.Path() / "P.CHR"), old);
    EXPECT_EQ(ReadBytes(dir.Path() / "TEMP.KVT"), picture);
  }
}

}  // namespace
