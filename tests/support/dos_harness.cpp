// Test harness for the emulated DOS.
#include "tests/support/dos_harness.h"

#include <algorithm>

namespace dostest {

TempDir::~TempDir() {
  std::error_code ec;
  // Restore permissions the tests took away, so that the base can remove everything.
  for (auto it = fs::recursive_directory_iterator(Path(), ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink())
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
}

fs::path TempDir::File(const std::string& relative, const std::string& content) const {
  fs::path p = Path() / relative;
  testsupport::WriteFile(p, content);
  return p;
}

fs::path TempDir::Dir(const std::string& relative) const {
  fs::path p = Path() / relative;
  fs::create_directories(p);
  return p;
}

std::string TempDir::Read(const std::string& relative) const {
  return testsupport::ReadFile(Path() / relative);
}

std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    out.push_back(e.path().lexically_relative(root).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

DosFixture::DosFixture() {
  game = tmp.Dir("game");
  home = tmp.Dir("home");
  outside = tmp.Dir("outside");
  tmp.File("outside/SECRET.TXT", "secret");
}

pc::DosConfig DosFixture::Defaults() const {
  return pc::DefaultDosConfig(game.string(), home.string());
}

void DosFixture::Boot(pc::DosConfig config) {
  dos.reset();
  dos.emplace(memory, std::move(config));
  std::string message = dos->Start();
  ASSERT_EQ(message, "");
}

void DosFixture::BootOn(std::shared_ptr<pc::drives::Drive> drive) {
  pc::DosConfig config;
  config.startDrive = 'C';
  dos.reset();
  dos.emplace(memory, std::move(config));
  dos->Mount('C', std::move(drive));
  std::string message = dos->Start();
  ASSERT_EQ(message, "");
}

Call DosFixture::Int21(pc::Regs r) {
  Call c;
  c.regs = r;
  c.result = dos->Interrupt(c.regs);
  return c;
}

void DosFixture::PutBytes(uint16_t segment, uint16_t offset, const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    memory.Write8(pc::Memory::Linear(segment, static_cast<uint16_t>(offset + i)),
                  static_cast<uint8_t>(bytes[i]));
  }
}

std::string DosFixture::GetBytes(uint16_t segment, uint16_t offset, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out.push_back(static_cast<char>(
        memory.Read8(pc::Memory::Linear(segment, static_cast<uint16_t>(offset + i)))));
  }
  return out;
}

Call DosFixture::WithName(uint16_t ax, const std::string& name, uint16_t cx) {
  PutBytes(pc::kProgramSegment, 0, name + std::string(1, '\0'));
  pc::Regs r;
  r.ax = ax;
  r.cx = cx;
  r.ds = pc::kProgramSegment;
  r.dx = 0;
  return Int21(r);
}

Call DosFixture::Select(char letter) {
  pc::Regs r;
  r.ax = 0x0E00;
  r.dx = static_cast<uint16_t>(letter - 'A');
  return Int21(r);
}

char DosFixture::Current() {
  pc::Regs r;
  r.ax = 0x1900;
  return static_cast<char>('A' + pc::Low(Int21(r).regs.ax));
}

std::optional<std::string> DosFixture::Cwd(int drive, int* error) {
  PutBytes(pc::kProgramSegment, 0x200, std::string(64, 'x'));
  pc::Regs r;
  r.ax = 0x4700;
  r.dx = static_cast<uint16_t>(drive);
  r.ds = pc::kProgramSegment;
  r.si = 0x200;
  Call c = Int21(r);
  if (error) *error = c.Error();
  if (c.result != pc::InterruptResult::Done || c.Carry()) return std::nullopt;
  std::string text = GetBytes(pc::kProgramSegment, 0x200, 64);
  return text.substr(0, text.find('\0'));
}

std::vector<std::pair<std::string, int>> DosFixture::FindAll(const std::string& pattern,
                                                             int attributes, int* error) {
  std::vector<std::pair<std::string, int>> out;
  pc::Regs dta;
  dta.ax = 0x1A00;
  dta.ds = pc::kProgramSegment;
  dta.dx = 0x100;
  Int21(dta);
  Call c = WithName(0x4E00, pattern, static_cast<uint16_t>(attributes));
  while (c.result == pc::InterruptResult::Done && !c.Carry()) {
    std::string record = GetBytes(pc::kProgramSegment, 0x100, 43);
    std::string name = record.substr(30, 13);
    out.emplace_back(name.substr(0, name.find('\0')), static_cast<uint8_t>(record[21]));
    pc::Regs next;
    next.ax = 0x4F00;
    c = Int21(next);
  }
  if (error) *error = c.result == pc::InterruptResult::CriticalError ? -1 : c.Error();
  return out;
}

std::vector<std::string> DosFixture::FindNames(const std::string& pattern, int attributes) {
  std::vector<std::string> out;
  for (const auto& [name, attribute] : FindAll(pattern, attributes)) out.push_back(name);
  return out;
}

int DosFixture::ExtendedError() {
  pc::Regs r;
  r.ax = 0x5900;
  return Int21(r).regs.ax;
}

std::string DosFixture::ReadAll(uint16_t handle, uint16_t count) {
  pc::Regs r;
  r.ax = 0x3F00;
  r.bx = handle;
  r.cx = count;
  r.ds = pc::kProgramSegment;
  r.dx = 0x8000;
  Call c = Int21(r);
  if (c.Carry()) return "<error " + std::to_string(c.regs.ax) + ">";
  return GetBytes(pc::kProgramSegment, 0x8000, c.regs.ax);
}

Call DosFixture::Write(uint16_t handle, const std::string& bytes) {
  PutBytes(pc::kProgramSegment, 0x8000, bytes);
  pc::Regs r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = static_cast<uint16_t>(bytes.size());
  r.ds = pc::kProgramSegment;
  r.dx = 0x8000;
  return Int21(r);
}

Call DosFixture::Close(uint16_t handle) {
  pc::Regs r;
  r.ax = 0x3E00;
  r.bx = handle;
  return Int21(r);
}

Call DosFixture::SeekTo(uint16_t handle, int origin, int32_t offset) {
  pc::Regs r;
  r.ax = static_cast<uint16_t>(0x4200 | origin);
  r.bx = handle;
  auto u = static_cast<uint32_t>(offset);
  r.cx = static_cast<uint16_t>(u >> 16);
  r.dx = static_cast<uint16_t>(u & 0xFFFF);
  return Int21(r);
}

}  // namespace dostest
