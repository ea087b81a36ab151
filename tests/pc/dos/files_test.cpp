// FileChannel over the emulated DOS: channels, positions, errors and their trapping.
#include <sys/stat.h>

#include "platform/files.h"
#include "tests/pc/dos/services_harness.h"

namespace dostest {
namespace {

namespace FileChannel = platform::FileChannel;
using Bytes = FileChannel::Bytes;

Bytes B(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

class Files : public ServicesFixture {
 protected:
  Files() {
    tmp.File("game/PILOT.CHR", "0123456789");
    tmp.File("game/LOCKED.CHR", "locked");
    ::chmod((game / "LOCKED.CHR").c_str(), 0444);
    tmp.Dir("game/PICS");
    OnError([] { platform::ResumeNext(); });
  }
  std::vector<int>& Errors() { return CurrentTrap().numbers; }
};

TEST_F(Files, OpenBinaryCreatesAMissingFile) {
  FileChannel::OpenBinary("temp.kvt", 1);
  EXPECT_EQ(FileChannel::Length(1), 0);
  FileChannel::Close(1);
  EXPECT_TRUE(fs::exists(game / "TEMP.KVT"));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Files, PositionsCountFromOneAndTheEndIsNoError) {
  FileChannel::OpenBinary("PILOT.CHR", 2);
  EXPECT_EQ(FileChannel::ReadBytesAt(2, 1, 3), B("012"));
  EXPECT_EQ(FileChannel::ReadBytes(2, 2), B("34"));
  // Past the end: as many bytes as asked for, and the position still moves.
  EXPECT_EQ(FileChannel::ReadBytesAt(2, 9, 4).size(), 4u);
  EXPECT_EQ(FileChannel::Length(2), 10);
  FileChannel::WriteBytes(2, B("AB"));  // at position 13: the file grows to 14
  EXPECT_EQ(FileChannel::Length(2), 14);
  FileChannel::WriteBytesAt(2, 3, B("xy"));
  FileChannel::WriteBytes(2, Bytes{});
  EXPECT_EQ(FileChannel::Length(2), 14);
  FileChannel::CloseAll();
  std::string content = tmp.Read("game/PILOT.CHR");
  EXPECT_EQ(content.substr(0, 10), "01xy456789");
  EXPECT_EQ(content.substr(12), "AB");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Files, LargeTransfersGoThroughInChunks) {
  Bytes big(100000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + i / 300);
  FileChannel::OpenBinary("BIG.DAT", 1);
  FileChannel::WriteBytes(1, big);
  EXPECT_EQ(FileChannel::Length(1), 100000);
  EXPECT_EQ(FileChannel::ReadBytesAt(1, 1, 100000), big);
  FileChannel::Close(1);
  EXPECT_EQ(fs::file_size(game / "BIG.DAT"), 100000u);
}

TEST_F(Files, FailuresRaiseTheirErrorNumbers) {
  struct Case {
    const char* what;
    std::function<void()> run;
    int error;
  };
  const Case cases[] = {
      {"input of a missing file", [] { FileChannel::OpenInput("NONE.CHR", 1); }, 53},
      {"input of a bare extension", [] { FileChannel::OpenInput(".CHR", 1); }, 64},
      {"input of an empty name", [] { FileChannel::OpenInput("", 1); }, 64},
      {"input of a forbidden name", [] { FileChannel::OpenInput("A+B.CHR", 1); }, 64},
      {"input of a wildcard", [] { FileChannel::OpenInput("*.CHR", 1); }, 64},
      {"input in a missing folder", [] { FileChannel::OpenInput("NOWHERE\\A.CHR", 1); }, 76},
      {"input of a folder", [] { FileChannel::OpenInput("PICS", 1); }, 70},
      {"binary in a missing folder", [] { FileChannel::OpenBinary("NOWHERE\\A.CHR", 1); }, 76},
      {"binary over a folder", [] { FileChannel::OpenBinary("PICS", 1); }, 70},
      {"delete a missing file", [] { FileChannel::DeleteFile("NONE.CHR"); }, 53},
      {"delete a read-only file", [] { FileChannel::DeleteFile("LOCKED.CHR"); }, 70},
      {"delete a bad name", [] { FileChannel::DeleteFile("A|B"); }, 64},
      {"read a closed channel", [] { FileChannel::ReadBytes(3, 1); }, 52},
      {"write a closed channel", [] { FileChannel::WriteBytes(3, B("x")); }, 52},
      {"channel 0", [] { FileChannel::OpenBinary("PILOT.CHR", 0); }, 52},
      {"channel 256", [] { FileChannel::OpenInput("PILOT.CHR", 256); }, 52},
      {"seek to 0",
       [] {
         FileChannel::OpenBinary("PILOT.CHR", 1);
         FileChannel::Seek(1, 0);
       },
       63},
      {"channel already open",
       [] {
         FileChannel::OpenBinary("PILOT.CHR", 1);
         FileChannel::OpenInput("PILOT.CHR", 1);
       },
       55},
      {"write a read-only file",
       [] {
         FileChannel::OpenBinary("LOCKED.CHR", 1);
         EXPECT_EQ(FileChannel::ReadBytes(1, 6), B("locked"));
         FileChannel::WriteBytes(1, B("x"));
       },
       70},
  };
  auto before = Tree(tmp.Path());
  for (const auto& c : cases) {
    Errors().clear();
    platform::Step(c.run);
    EXPECT_EQ(Errors(), std::vector<int>{c.error}) << c.what;
    FileChannel::CloseAll();
  }
  EXPECT_EQ(Tree(tmp.Path()), before);
  EXPECT_EQ(tmp.Read("game/LOCKED.CHR"), "locked");
}

TEST_F(Files, NotReadyRetriedAndSkipped) {
  // Retry: the handler puts the diskette in, and the same operation goes on.
  int calls = 0;
  OnError([&] {
    if (++calls == 2) machine->Disk().InsertDiskette(floppy.string());
    platform::Retry();
  });
  platform::Step([] {
    FileChannel::OpenBinary("A:\\TEMP.KVT", 1);
    FileChannel::WriteBytes(1, B("data"));
    FileChannel::Close(1);
  });
  EXPECT_EQ(Errors(), (std::vector<int>{71, 71}));
  EXPECT_EQ(tmp.Read("floppy/TEMP.KVT"), "data");

  // The diskette leaves while a file is open: the write raises 71, ResumeNext skips it.
  Errors().clear();
  OnError([] { platform::ResumeNext(); });
  FileChannel::OpenBinary("B:\\TEMP.KVT", 2);
  machine->Disk().EjectDiskette();
  platform::Step([] { FileChannel::WriteBytesAt(2, 1, B("gone")); });
  EXPECT_EQ(Errors(), std::vector<int>{71});
  EXPECT_EQ(tmp.Read("floppy/TEMP.KVT"), "data");
  // Outside a step the operation simply gives up.
  Errors().clear();
  FileChannel::OpenInput("A:\\TEMP.KVT", 3);
  FileChannel::ReadBytes(3, 1);
  EXPECT_EQ(Errors(), (std::vector<int>{71, 52}));
}

TEST_F(Files, AFailedPositionMovesNoBytes) {
  // Outside a step the handler's ResumeNext makes the whole operation give up.
  FileChannel::OpenBinary("PILOT.CHR", 1);
  FileChannel::ReadBytes(1, 4);
  FileChannel::WriteBytesAt(1, 0, B("XX"));
  FileChannel::WriteBytesAt(1, -5, B("YY"));
  EXPECT_EQ(FileChannel::ReadBytesAt(1, 0, 2), Bytes{});
  FileChannel::CloseAll();
  EXPECT_EQ(Errors(), (std::vector<int>{63, 63, 63}));
  EXPECT_EQ(tmp.Read("game/PILOT.CHR"), "0123456789");
}

TEST_F(Files, UntrappedErrorEndsTheProgram) {
  platform::SetErrorHandler(nullptr);
  try {
    FileChannel::OpenInput("NONE.CHR", 1);
    ADD_FAILURE() << "the program went on";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
}

}  // namespace
}  // namespace dostest
