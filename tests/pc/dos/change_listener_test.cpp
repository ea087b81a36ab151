// The DOS tells its listener of each file the program has finished changing, and of nothing
// else: a write-back (the web page's) then copies exactly those files out.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/interrupt.h"
#include "tests/pc/dos/services_harness.h"

namespace dostest {
namespace {

using platform::FileChannel::RunShell;

class ChangeListener : public ServicesFixture {
 protected:
  ChangeListener() {
    OnError([] { platform::ResumeNext(); });
    machine->Disk().OnFileChanged([this](int folder, const std::string& name) {
      // The folder is open while we are told: what it holds now can be read through it.
      const int fd = ::openat(folder, name.c_str(), O_RDONLY);
      std::string bytes = "(gone)";
      if (fd >= 0) {
        char buffer[64] = {};
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        bytes.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
        ::close(fd);
      }
      told.push_back(name + "=" + bytes);
    });
  }
  Call Int21(pc::Regs r) {
    Call c;
    c.result = machine->Interrupt(0x21, r);
    c.regs = r;
    return c;
  }
  Call WithName(uint16_t ax, const std::string& name) {
    machine->Mem().WriteBlock(
        pc::Memory::Linear(pc::kProgramSegment, 0),
        std::span(reinterpret_cast<const uint8_t*>(name.c_str()), name.size() + 1));
    pc::Regs r{};
    r.ax = ax;
    r.ds = pc::kProgramSegment;
    r.dx = 0;
    return Int21(r);
  }
  void Write(uint16_t handle, const std::string& bytes) {
    machine->Mem().WriteBlock(
        pc::Memory::Linear(pc::kProgramSegment, 0x8000),
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    pc::Regs r{};
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = static_cast<uint16_t>(bytes.size());
    r.ds = pc::kProgramSegment;
    r.dx = 0x8000;
    ASSERT_FALSE(Int21(r).Carry());
  }
  void Close(uint16_t handle) {
    pc::Regs r{};
    r.ax = 0x3E00;
    r.bx = handle;
    ASSERT_FALSE(Int21(r).Carry());
  }
  std::vector<std::string> told;
};

TEST_F(ChangeListener, EachFinishedChangeIsToldOnceAtItsEnd) {
  tmp.File("game/ACE.CHR", "pilot");
  // Created and written: told at the close, with the bytes already in place.
  const Call made = WithName(0x3C00, "TEMP.KVT");
  ASSERT_FALSE(made.Carry());
  Write(made.regs.ax, "pic");
  EXPECT_TRUE(told.empty()) << "nothing before the close";
  Close(made.regs.ax);
  EXPECT_EQ(told, (std::vector<std::string>{"TEMP.KVT=pic"}));

  // Opened, read and closed without a write: nothing changed, nothing told.
  told.clear();
  const Call read = WithName(0x3D02, "ACE.CHR");
  ASSERT_FALSE(read.Carry());
  Close(read.regs.ax);
  EXPECT_TRUE(told.empty());

  // The backup COPY: told once, when the copy is in place.
  RunShell("COPY ACE.CHR ACE.BAK >NUL");
  EXPECT_EQ(told, (std::vector<std::string>{"ACE.BAK=pilot"}));

  // Written in place: told at the close.
  told.clear();
  const Call pilot = WithName(0x3D02, "ACE.CHR");
  ASSERT_FALSE(pilot.Carry());
  Write(pilot.regs.ax, "PI");
  Close(pilot.regs.ax);
  EXPECT_EQ(told, (std::vector<std::string>{"ACE.CHR=PIlot"}));

  // Deleted: told, and the file is gone.
  told.clear();
  ASSERT_FALSE(WithName(0x4100, "TEMP.KVT").Carry());
  EXPECT_EQ(told, (std::vector<std::string>{"TEMP.KVT=(gone)"}));

  // A delete that fails tells nothing.
  told.clear();
  EXPECT_TRUE(WithName(0x4100, "NOSUCH.KVT").Carry());
  EXPECT_TRUE(told.empty());
}

}  // namespace
}  // namespace dostest
