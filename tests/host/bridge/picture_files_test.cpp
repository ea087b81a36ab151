// The picture bridge on the emulated DOS: pictures of other formats listed beside the real files
// as made GIF87a files, named like every other alias, made once when opened, never written, and
// bad pictures given to the program as a short file it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>

#include "app/gifcore.h"
#include "gamecolours/gamecolours.h"
#include "host/bridge/picture_files.h"
#include "tests/support/dos_harness.h"

namespace {

using dostest::kAccessDenied;
using dostest::kFileNotFound;
namespace fs = std::filesystem;
using Format = vipsmodule::Format;

// The trailing slash matters: Fixture and the golden-file test append a bare file name to this.
const std::string kPictures = KORVAN_FIXTURES "/pictures/";

// The bytes come back as a string, zeros included, so tests can cut, patch or extend a picture
// before putting it on the drive.
std::string Fixture(const std::string& name) {
  return testsupport::ReadFile(kPictures + name);
}

// What the program's own decoder made of a file. The screen is held by pointer, so a Decoded can
// be moved but not copied; its pixels are read as (*d.screen)[y * 320 + x].
struct Decoded {
  app::gif::Verdict verdict;
  app::gif::Header header;
  std::unique_ptr<app::gif::Screen> screen = std::make_unique<app::gif::Screen>();
};

// Judges a made file with the decoder of the program that will read it, rather than with a second
// GIF library. Header and screen are filled through references, so look at the verdict before
// trusting either. The callback answers false each time it is asked.
Decoded DecodeWithProgram(const std::string& file) {
  app::BuildDecoderTables();
  Decoded d;
  const std::vector<uint8_t> bytes(file.begin(), file.end());
  d.verdict =
      app::gif::DecodeBytes(bytes, d.header, *d.screen, [](const std::string&) { return false; });
  return d;
}

// Starts the machine only when a test calls Attach, so that the test can lay out its files first
// and choose the colour mode and the decoder module.
class PictureFiles : public dostest::DosFixture {
 protected:
  // Boot has to come first, because the provider is added to the DOS it sets up. The bridge is
  // shared with that DOS and also kept here, so tests can read its counters; its notice callback
  // captures this fixture.
  void Attach(pictures::Mode mode = pictures::Mode::Game, const std::string& modulePath = {}) {
    Boot(Defaults());
    bridge = std::make_shared<host::PictureFiles>(
        mode, [this](const std::string& text) { notices.push_back(text); }, modulePath);
    dos->AddListingProvider(bridge);
  }
  // Reads in pieces of 0x8000 bytes until one comes back empty, so a file longer than a single
  // piece is still read whole. A failed open is recorded as a test failure and gives an empty
  // string, and no handle is left to close.
  std::string OpenAndRead(const std::string& name) {
    dostest::Call c = Open(name, 0);
    EXPECT_FALSE(c.Carry()) << name << ": error " << c.Error();
    if (c.Carry()) return {};
    std::string bytes, piece;
    while (!(piece = ReadAll(c.regs.ax, 0x8000)).empty()) bytes += piece;
    Close(c.regs.ax);
    return bytes;
  }
  std::shared_ptr<host::PictureFiles> bridge;
  std::vector<std::string> notices;
};

TEST(PictureFormat, TheFirstBytesTellTheFormat) {
  struct Case {
    std::string head;
    std::optional<Format> want;
  };
  // Heads with zero bytes need their length spelled out, or the string would end at the first
  // zero. The literals are split before "ftyp" because f is a hex digit: "\x18f" would be read as
  // one escape. The length 0x18 is the 24 bytes of the whole box.
  const Case cases[] = {
      {"\x89PNG\r\n\x1a\n....", Format::Png},
      {"\xFF\xD8\xFF\xE0..JFIF", Format::Jpeg},
      {std::string("RIFF\x10\0\0\0WEBPVP8L", 16), Format::Webp},
      {std::string("II*\0\x08\0\0\0", 8), Format::Tiff},
      {std::string("MM\0*\0\0\0\x08", 8), Format::Tiff},
      {std::string("\0\0\0\x18"
                   "ftypheic\0\0\0\0mif1heic",
                   24),
       Format::Heif},
      // A major brand of its own, HEIF among the compatible ones.
      {std::string("\0\0\0\x18"
                   "ftypabcd\0\0\0\0mif1heic",
                   24),
       Format::Heif},
      {std::string("\0\0\0\x14"
                   "ftypisom\0\0\0\0mp41",
                   20),
       std::nullopt},  // a video
      {std::string("GIF87a\x40\x01\xC8\0", 10), std::nullopt},
      {std::string("GIF89a\x40\x01\xC8\0", 10), std::nullopt},
      {"red green blue\n", std::nullopt},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), std::nullopt},
      {"\x89PNG", std::nullopt},  // cut short
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> head(c.head.begin(), c.head.end());
    EXPECT_EQ(host::PictureFormat(head), c.want) << c.head;
  }
}

// The counterpart of PictureFormat: it names kinds that are recognised but not converted. No value
// is expected both for a readable picture such as PNG and for something that is no picture. An XML
// declaration alone is not enough, and neither is <svg> in the middle of plain text.
TEST(PictureFormat, PicturesOfKindsNotReadAreToldForTheReason) {
  struct Case {
    std::string head;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "SVG"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\">\n<svg>", "SVG"},
      {"\xEF\xBB\xBF  \n<svg>", "SVG"},
      {"%PDF-1.7\n", "PDF"},
      {std::string("\xFF\x0A\xFA", 3), "JPEG XL"},
      {std::string("\0\0\0\x0CJXL \r\n\x87\n", 12), "JPEG XL"},
      {"<?xml version=\"1.0\"?><note>not a picture</note>", std::nullopt},
      {"<html><body>", std::nullopt},
      {"plain text that mentions <svg> later", std::nullopt},
      {"\x89PNG\r\n\x1a\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const std::vector<uint8_t> head(c.head.begin(), c.head.end());
    EXPECT_EQ(host::ForeignPicture(head), c.want);
  }
}

// Only the last extension is replaced, so archive.tar.tiff keeps its ".tar", and a leading dot
// belongs to the name instead of starting an extension. The result may still be a long name; the
// short alias, such as HOLIDA~1.GIF, is given when it is listed.
TEST(PictureFormat, MadeNamesTakeTheGifExtension) {
  EXPECT_EQ(host::MadeName("FACE.PNG"), "FACE.GIF");
  EXPECT_EQ(host::MadeName("Holiday photo.jpg"), "Holiday photo.GIF");
  EXPECT_EQ(host::MadeName("archive.tar.tiff"), "archive.tar.GIF");
  EXPECT_EQ(host::MadeName("noextension"), "noextension.GIF");
  EXPECT_EQ(host::MadeName(".hidden"), ".hidden.GIF");
}

TEST_F(PictureFiles, PicturesAreListedAsGifsBesideTheRealFilesWithoutDecoding) {
  tmp.File("game/FACE.PNG", Fixture("face.png"));
  tmp.File("game/Holiday photo.jpg", Fixture("turned.jpg"));
  tmp.File("game/scan.tif", Fixture("face.tif"));
  tmp.File("game/phone.heic", Fixture("face.heic"));
  tmp.File("game/web.webp", Fixture("face.webp"));
  tmp.File("game/REAL.GIF", "GIF87a real");
  tmp.File("game/notes.txt", Fixture("rgb.txt"));
  tmp.File("game/fake.png", "just some text, no picture at all");
  tmp.File("game/moving.png", "GIF89a, a GIF under a PNG's name");
  tmp.Dir("game/album.png");
  Attach();
  int error = 0;
  const auto found = FindAll("*.GIF", 0x16, &error);
  // The list is compared whole, so an extra entry fails as well as a missing one. fake.png and
  // moving.png are left out by their contents in spite of their extension, and album.png because
  // it is a folder.
  const std::vector<std::pair<std::string, int>> want = {{"FACE.GIF", 0},  {"HOLIDA~1.GIF", 0},
                                                         {"PHONE.GIF", 0}, {"REAL.GIF", 0},
                                                         {"SCAN.GIF", 0},  {"WEB.GIF", 0}};
  EXPECT_EQ(found, want);
  // The pictures themselves are still there under their own names.
  const auto all = FindNames("*.*", 0);
  EXPECT_NE(std::find(all.begin(), all.end(), "FACE.PNG"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "FAKE.PNG"), all.end());
  EXPECT_EQ(bridge->Decodes(), 0) << "listing decoded a picture";
  EXPECT_TRUE(notices.empty());
  // The real GIF is what it was.
  EXPECT_EQ(OpenAndRead("REAL.GIF"), "GIF87a real");
}

TEST_F(PictureFiles, PicturesOnTheDisketteAndInSubfoldersAreShownToo) {
  tmp.File("floppy/PILOT.JPG", Fixture("turned.jpg"));
  tmp.File("game/PICS/FACE.PNG", Fixture("face.png"));
  Attach();
  dos->InsertDiskette((tmp.Path() / "floppy").string());
  EXPECT_EQ(FindNames("A:\\*.GIF"), std::vector<std::string>{"PILOT.GIF"});
  EXPECT_EQ(FindNames("C:\\PICS\\*.GIF"), std::vector<std::string>{"FACE.GIF"});
  EXPECT_EQ(OpenAndRead("A:\\PILOT.GIF").substr(0, 6), "GIF87a");
  EXPECT_EQ(OpenAndRead("C:\\PICS\\FACE.GIF").substr(0, 6), "GIF87a");
  // One bridge serves both drives, so the two opens add up in one counter. The diskette goes in
  // after Attach, which shows that folders mounted later are covered too.
  EXPECT_EQ(bridge->Decodes(), 2);
}

// Three files compete for FACE.GIF: the real one and those made from face.png and face.jpg. The
// exact aliases of the made ones are left open; they need only begin with FACE and open as GIFs.
TEST_F(PictureFiles, ATakenNameGivesTheMadeFileAnAliasAndTheRealOneKeepsIt) {
  tmp.File("game/face.png", Fixture("face.png"));
  tmp.File("game/face.gif", "GIF87a the real face");
  tmp.File("game/face.jpg", Fixture("turned.jpg"));
  Attach();
  const auto names = FindNames("*.GIF");
  ASSERT_EQ(names.size(), 3u) << testing::PrintToString(names);
  EXPECT_EQ(names[0], "FACE.GIF");
  EXPECT_EQ(OpenAndRead("FACE.GIF"), "GIF87a the real face");
  for (size_t i = 1; i < names.size(); ++i) {
    EXPECT_EQ(names[i].substr(0, 4), "FACE") << names[i];
    EXPECT_EQ(OpenAndRead(names[i]).substr(0, 6), "GIF87a");
  }
}

TEST_F(PictureFiles, OpeningMakesAGameColouredGifOnceWhileThePictureStaysTheSame) {
  tmp.File("game/FACE.PNG", Fixture("face.png"));
  Attach();
  const std::string made = OpenAndRead("FACE.GIF");
  const Decoded d = DecodeWithProgram(made);
  ASSERT_EQ(d.verdict, app::gif::Verdict::Ok);
  EXPECT_EQ(d.header.background, 208);
  // Goes over the whole screen, so the border around the picture must keep to the usable colours
  // as well.
  for (size_t a = 0; a < d.screen->size(); ++a) {
    ASSERT_TRUE(gamecolours::Usable((*d.screen)[a])) << "pixel " << a;
  }
  // Centred: the face's 115 x 72 in the middle, the background around it.
  EXPECT_EQ(d.header.left, 102);
  // The offsets are half of what is left of a 320 x 200 screen, rounded down: (320 - 115) / 2
  // gives 102 and (200 - 72) / 2 gives 64.
  EXPECT_EQ(d.header.top, 64);
  EXPECT_EQ(d.header.width, 115);
  EXPECT_EQ(d.header.height, 72);
  EXPECT_EQ(bridge->Decodes(), 1);
  // Equal bytes alone could come from a second, identical decoding; the unchanged counter below
  // shows that the first result was kept.
  EXPECT_EQ(OpenAndRead("FACE.GIF"), made);
  EXPECT_EQ(bridge->Decodes(), 1) << "made again though the picture did not change";

  // A new version of the picture (another size and time) is made afresh.
  tmp.File("game/FACE.PNG", Fixture("face.png") + "trailing bytes");
  ::utimensat(AT_FDCWD, (game / "FACE.PNG").c_str(), nullptr, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(OpenAndRead("FACE.GIF").substr(0, 6), "GIF87a");
  EXPECT_EQ(bridge->Decodes(), 2);
}

TEST_F(PictureFiles, TheMadeGifEqualsItsGoldenFile) {
  tmp.File("game/FACE.PNG", Fixture("face.png"));
  Attach();
  const std::string made = OpenAndRead("FACE.GIF");
  // With the variable set, the golden file is rewritten first and then compared with itself, so
  // such a run passes whatever the picture looks like. Look at the new file before keeping it.
  if (std::getenv("KORVAN_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(kPictures + "face-game.gif", std::ios::binary) << made;
  }
  // EXPECT_TRUE on the comparison keeps a mismatch from printing two binary files into the log.
  EXPECT_TRUE(made == Fixture("face-game.gif"))
      << "the made GIF differs from tests/fixtures/pictures/face-game.gif (set "
         "KORVAN_UPDATE_GOLDEN=1 to write it anew after a deliberate change)";
}

TEST_F(PictureFiles, OwnColoursKeepIndexZeroForTheBackground) {
  tmp.File("game/FACE.PNG", Fixture("face.png"));
  Attach(pictures::Mode::Own);
  const Decoded d = DecodeWithProgram(OpenAndRead("FACE.GIF"));
  ASSERT_EQ(d.verdict, app::gif::Verdict::Ok);
  EXPECT_EQ(d.header.background, 0);
  EXPECT_EQ(d.header.palette[0], 0);
  // Counts index 0 only inside the picture's rectangle, columns 102 to 216 and rows 64 to 135.
  // Outside it index 0 is the background, as the first pixel of the screen shows below.
  int zeros = 0;
  for (int y = 64; y < 64 + 72; ++y) {
    for (int x = 102; x < 102 + 115; ++x) zeros += (*d.screen)[y * 320 + x] == 0;
  }
  EXPECT_EQ(zeros, 0) << "the picture uses index 0";
  EXPECT_EQ((*d.screen)[0], 0);
}

// Tries each way to change a made file: opening it for more than reading, creating over it,
// deleting it by name, and writing through a read handle. Each refusal must leave the source
// picture's bytes alone.
TEST_F(PictureFiles, MadeFilesRefuseEveryChangeAndTheSourceStaysAsItWas) {
  const std::string png = Fixture("face.png");
  tmp.File("game/FACE.PNG", png);
  Attach();
  EXPECT_EQ(Open("FACE.GIF", 1).Error(), kAccessDenied);
  EXPECT_EQ(Open("FACE.GIF", 2).Error(), kAccessDenied);
  EXPECT_EQ(Create("FACE.GIF").Error(), kAccessDenied);
  EXPECT_EQ(WithName(0x4100, "FACE.GIF").Error(), kAccessDenied);
  // Opened for reading, a write through the handle is refused too.
  dostest::Call c = Open("FACE.GIF", 0);
  ASSERT_FALSE(c.Carry());
  EXPECT_TRUE(Write(c.regs.ax, "XXXX").Carry());
  Close(c.regs.ax);
  EXPECT_EQ(tmp.Read("game/FACE.PNG"), png);
  // The made file exists only in the emulated listing; nothing by that name may appear in the host
  // folder, even after the attempts above.
  EXPECT_FALSE(fs::exists(game / "FACE.GIF"));
  EXPECT_EQ(FindNames("FACE.GIF"), std::vector<std::string>{"FACE.GIF"});
}

TEST_F(PictureFiles, BadPicturesOpenAsAShortFileTheProgramRefusesAndSayWhy) {
  const std::string png = Fixture("face.png");
  // A PNG header announcing 20000 x 20000 pixels, with its check sum mended.
  std::string huge = png;
  // Width and height are the first eight bytes of the IHDR data, at offset 16, high byte first:
  // 0x4E20 is 20000. Together that is 400 million pixels, over the 100 million named in the
  // expected notice.
  huge.replace(16, 8, std::string("\0\0\x4E\x20\0\0\x4E\x20", 8));
  // A PNG chunk's check sum covers its type and data but not its length: 4 + 13 = 17 bytes from
  // offset 12. It is stored right after them, at offset 29.
  const std::string crcInput = huge.substr(12, 17);
  // The usual CRC-32, bit by bit: start with all ones, use the reflected polynomial, invert at the
  // end. With a wrong sum the picture could be refused for that instead of for its size.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : crcInput) {
    crc ^= ch;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  crc ^= 0xFFFFFFFFu;
  // Stored high byte first, as PNG wants: the shifts are 24, 16, 8 and 0.
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  struct Case {
    const char* file;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"CUT.PNG", png.substr(0, png.size() / 2), "CUT.PNG: "},
      {"HUGE.PNG", huge, "100 million"},
      {"BROKEN.JPG", "\xFF\xD8\xFF\xE0 nothing like a JPEG follows", "BROKEN.JPG: "},
  };
  for (const Case& c : cases) tmp.File(std::string("game/") + c.file, c.bytes);
  Attach();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Cleared for each file, so that the count of one below belongs to this picture alone.
    notices.clear();
    std::string name = c.file;
    name.replace(name.size() - 3, 3, "GIF");
    const std::string made = OpenAndRead(name);
    EXPECT_FALSE(made.empty()) << "an empty file would read as \"Not found!\"";
    const Decoded d = DecodeWithProgram(made);
    EXPECT_EQ(app::gif::VerdictMessage(d.verdict), "Bad file.");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(c.reason), std::string::npos) << notices[0];
  }
}

TEST_F(PictureFiles, APictureReplacedByTextBeforeItIsOpenedIsRefused) {
  tmp.File("game/FACE.PNG", Fixture("face.png"));
  Attach();
  EXPECT_EQ(FindNames("FACE.GIF"), std::vector<std::string>{"FACE.GIF"});
  // Same size and time as the listing saw, but no longer a picture.
  const fs::path path = game / "FACE.PNG";
  // Size and times are noted before the rewrite and put back after it. A check by size and time
  // alone then sees no change, so only a fresh look at the bytes can tell that the picture is
  // gone.
  struct stat before {};
  ::stat(path.c_str(), &before);
  std::string text(static_cast<size_t>(before.st_size), 'x');
  tmp.File("game/FACE.PNG", text);
  // utimensat takes the access time first and the modification time second.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  const std::string made = OpenAndRead("FACE.GIF");
  EXPECT_EQ(app::gif::VerdictMessage(DecodeWithProgram(made).verdict), "Bad file.");
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(PictureFiles, EachFileIsLookedAtOnceWhileItStaysTheSame) {
  for (int i = 0; i < 5; ++i) tmp.File("game/P" + std::to_string(i) + ".PNG", Fixture("face.png"));
  Attach();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(FindNames("*.GIF").size(), 5u);
  const int first = bridge->Sniffs();
  EXPECT_EQ(first, 5);
  // A new file makes the folder be read again; only the new one is looked at.
  tmp.File("game/NEW.TXT", "a new text file");
  EXPECT_EQ(FindNames("*.GIF").size(), 5u);
  // The text file counts as looked at too, since its contents are what rule it out. The five
  // pictures are not read again, so the counter goes from 5 to 6.
  EXPECT_EQ(bridge->Sniffs(), first + 1);
  EXPECT_EQ(Open("NOPE.GIF", 0).Error(), kFileNotFound);
}

TEST_F(PictureFiles, ListingLeavesThePicturesAccessTimesAsTheyWere) {
  // Enough files for the first bytes to be read by several threads; each file's access time
  // lies before its change, so a reading would set it on any usual mount.
  const std::string png = Fixture("face.png").substr(0, 64);
  std::vector<fs::path> files;
  for (int i = 0; i < 300; ++i)
    files.push_back(tmp.File("game/photo " + std::to_string(i) + ".png", png));
  // Sets only the access time, to seven days ago; UTIME_OMIT leaves the modification time as the
  // writing of the file set it.
  const timespec past[2] = {{std::time(nullptr) - 7 * 86400, 0}, {0, UTIME_OMIT}};
  std::vector<timespec> before;
  for (const auto& f : files) {
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), past, 0), 0);
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    // Taken from stat rather than from the value asked for, so the comparison is with what the
    // file system really stored. Calling stat does not itself change an access time.
    before.push_back(st.st_atim);
  }
  Attach();
  EXPECT_EQ(FindNames("*.GIF").size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    struct stat st {};
    ASSERT_EQ(::stat(files[i].c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, before[i].tv_sec) << files[i];
  }
}

// A front end that ends the run while a picture is made (its window closed) ends the decoding
// helper; the drive goes on working, and the picture is made afresh at the next open.
TEST_F(PictureFiles, ARunEndedWhileAPictureIsMadeEndsTheHelperAndLeavesTheDriveWorking) {
  tmp.File("game/FACE.PNG", Fixture("face.png"));
  // A stand-in helper beside a stand-in module: the first one waits, the next says nothing.
  const fs::path helper = tmp.File("decoder/korvan-decode",
                                   "#!/bin/sh\n"
                                   "here=$(dirname \"$0\")\n"
                                   "[ -e \"$here/ran\" ] && exit 0\n"
                                   "touch \"$here/ran\"; exec sleep 60\n");
  fs::permissions(helper, fs::perms::owner_all);
  Attach(pictures::Mode::Game, tmp.File("decoder/korvan-vips.so", "").string());
  int turns = 0;
  bridge->WhileDecoding([&turns] {
    if (++turns == 2) throw host::Stop{1};
  });
  EXPECT_THROW(Open("FACE.GIF", 0), host::Stop);
  EXPECT_EQ(turns, 2);
  errno = 0;
  // waitpid would give 0 for a child still running and its process number for one ended but not
  // collected. Only -1 with ECHILD means that no child is left; errno is cleared first so that an
  // older value cannot pass for it.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "the helper is ended and reaped";
  EXPECT_EQ(errno, ECHILD);

  // Takes the throwing callback away before the second open. The helper now finds its "ran" marker
  // and exits at once without output, which must give the short bad GIF and a notice instead of an
  // exception.
  bridge->WhileDecoding({});
  const std::vector<uint8_t> bad = pictures::BadGif();
  EXPECT_EQ(OpenAndRead("FACE.GIF"), std::string(bad.begin(), bad.end()));
  // One notice in all: the attempt that was stopped adds none, though it does count as a decoding
  // below.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "FACE.PNG: the picture decoder gave no result");
  EXPECT_EQ(bridge->Decodes(), 2);
}

}  // namespace
