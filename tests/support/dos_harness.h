// A temporary host tree and a bare Dos on its own memory, with helpers that issue INT 21h calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/drives/drive.h"
#include "pc/pc.h"
#include "tests/support/support.h"

namespace dostest {

namespace fs = std::filesystem;

// DOS error codes, written out here so that the tests do not take them from the code under test.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInvalidAccess = 12;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kNoMoreFiles = 18;

// The shared temporary directory, with the permissions the tests take away given back before
// it is removed.
class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("korvan-dos") {}
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Creates a file (and its folders) below the directory.
  fs::path File(const std::string& relative, const std::string& content = "") const;
  fs::path Dir(const std::string& relative) const;
  std::string Read(const std::string& relative) const;
};

// Every entry (relative path) below a directory, to see that nothing else was touched.
std::vector<std::string> Tree(const fs::path& root);

struct Call {
  pc::Regs regs;
  pc::InterruptResult result = pc::InterruptResult::Done;
  bool Carry() const { return regs.flags & pc::kCarryFlag; }
  int Error() const { return Carry() ? regs.ax : 0; }
};

class DosFixture : public ::testing::Test {
 protected:
  // C: is `game` (the start folder), D: is `home`; the floppy is empty.
  DosFixture();
  void Boot(pc::DosConfig config);
  // C: is `drive` (the start drive, at its root), without other drives; the floppy is empty.
  void BootOn(std::shared_ptr<pc::drives::Drive> drive);
  pc::DosConfig Defaults() const;

  Call Int21(pc::Regs r);
  // Functions taking an ASCIIZ name at DS:DX (put at 1000:0000).
  Call WithName(uint16_t ax, const std::string& name, uint16_t cx = 0);
  Call Select(char letter);
  char Current();
  // Function 47h; nullopt and the error on failure.
  std::optional<std::string> Cwd(int drive, int* error = nullptr);
  Call ChDir(const std::string& path) { return WithName(0x3B00, path); }
  // All names (with attributes) find-first/next give for a pattern; the final error in *error.
  std::vector<std::pair<std::string, int>> FindAll(const std::string& pattern, int attributes,
                                                   int* error = nullptr);
  std::vector<std::string> FindNames(const std::string& pattern, int attributes = 0x16);
  int ExtendedError();
  // Handle calls.
  Call Open(const std::string& name, uint8_t access) {
    return WithName(static_cast<uint16_t>(0x3D00 | access), name);
  }
  Call Create(const std::string& name) { return WithName(0x3C00, name); }
  std::string ReadAll(uint16_t handle, uint16_t count);
  Call Write(uint16_t handle, const std::string& bytes);
  Call Close(uint16_t handle);
  Call SeekTo(uint16_t handle, int origin, int32_t offset);

  void PutBytes(uint16_t segment, uint16_t offset, const std::string& bytes);
  std::string GetBytes(uint16_t segment, uint16_t offset, size_t count);

  TempDir tmp;
  fs::path game, home, outside;
  pc::Memory memory;
  std::optional<pc::Dos> dos;
};

}  // namespace dostest
