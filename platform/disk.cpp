// The disk and directory routines: current drive and directory, and listings, over INT 21h.
#include "platform/disk.h"

#include <array>

#include "pc/dos/dos.h"
#include "pc/pc.h"
#include "platform/interrupt.h"
#include "platform/machine.h"

namespace platform {

namespace {

constexpr int kCarry = 1;
constexpr int kPathNotFound = 3;
constexpr int kInvalidDrive = 15;
constexpr int kNoMoreFiles = 18;
constexpr int kNameField = 30;
constexpr int kNameLength = 13;

namespace buffer = pc::dosbuffer;

uint32_t At(uint16_t offset) {
  return pc::Memory::Linear(pc::kProgramSegment, offset);
}

void PutBytes(uint16_t offset, const uint8_t* bytes, size_t count) {
  auto& memory = Machine().Mem();
  for (size_t i = 0; i < count; ++i) memory.Write8(At(offset) + static_cast<uint32_t>(i), bytes[i]);
}

void GetBytes(uint16_t offset, uint8_t* bytes, size_t count) {
  const auto& memory = Machine().Mem();
  for (size_t i = 0; i < count; ++i) bytes[i] = memory.Read8(At(offset) + static_cast<uint32_t>(i));
}

void Dos() {
  int number = 0x21;
  SoftwareInterrupt(number, InRegs, OutRegs);
}

bool Failed() {
  return OutRegs.flags & kCarry;
}

int Upper(char c) {
  return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : static_cast<unsigned char>(c);
}

// Names go to DOS as a NUL-ended copy in the program's segment.
void PassName(const std::string& text) {
  // DOS reads at most 128 bytes of a name; a longer one is cut there and has no NUL.
  std::string copy = text.substr(0, 128);
  if (copy.size() < 128) copy.push_back('\0');
  PutBytes(buffer::kName, reinterpret_cast<const uint8_t*>(copy.data()), copy.size());
  InRegs.ds = pc::kProgramSegment;
  InRegs.dx = buffer::kName;
}

// The find record travels through the program's own transfer area, so the caller's buffer
// keeps the search state between calls whatever other DOS calls happen in between.
void SetTransferArea(const FindData& findData) {
  PutBytes(buffer::kFindRecord, findData.bytes.data(), findData.bytes.size());
  InRegs.ax = 0x1A00;
  InRegs.ds = pc::kProgramSegment;
  InRegs.dx = buffer::kFindRecord;
  Dos();
}

void TakeRecord(FindData& findData) {
  GetBytes(buffer::kFindRecord, findData.bytes.data(), findData.bytes.size());
}

}  // namespace

std::string FindData::Name() const {
  std::string name;
  for (int i = kNameField; i < kNameField + kNameLength && bytes[i] != 0; ++i) {
    name.push_back(static_cast<char>(bytes[i]));
  }
  return name;
}

std::string GetCurrentDrive() {
  InRegs.ax = 0x1900;
  Dos();
  int drive = OutRegs.ax & 0xFF;
  if (drive > 25) return "-1";
  return std::string(1, static_cast<char>('A' + drive));
}

int SelectDrive(const std::string& letter) {
  int upper = letter.empty() ? 0 : Upper(letter[0]);
  int d = upper - 'A';
  if (d < 0 || d > 25) return -2;
  InRegs.ax = 0x0E00;
  InRegs.dx = static_cast<uint16_t>(d);  // 0..25
  Dos();
  int drives = OutRegs.ax & 0xFF;
  if (GetCurrentDrive() != std::string(1, static_cast<char>(upper))) return -1;
  return drives;
}

std::string GetCurrentDir(const std::string& drive) {
  int d = 0;
  if (!drive.empty()) {
    d = Upper(drive[0]) - 'A' + 1;
    if (d < 0 || d > 26) return "-1";
  }
  InRegs.ax = 0x4700;
  InRegs.dx = static_cast<uint16_t>(d);  // 0..26
  InRegs.ds = pc::kProgramSegment;
  InRegs.si = buffer::kDirectory;
  Dos();
  if (Failed()) {
    GetExtendedError();
    return OutRegs.ax == kInvalidDrive ? "-2" : "-3";
  }
  std::array<uint8_t, buffer::kDirectoryLength> bytes{};
  GetBytes(buffer::kDirectory, bytes.data(), bytes.size());
  std::string path;
  for (uint8_t c : bytes) {
    if (c == 0) break;
    path.push_back(static_cast<char>(c));
  }
  return "\\" + path;
}

int ChangeDir(const std::string& path) {
  InRegs.ax = 0x3B00;
  PassName(path);
  Dos();
  if (!Failed()) return 0;
  GetExtendedError();
  return OutRegs.ax == kPathNotFound ? -1 : -2;
}

int FindFirstFile(int attributes, const std::string& pattern, FindData& findData) {
  SetTransferArea(findData);
  InRegs.ax = 0x4E00;
  InRegs.cx = static_cast<uint16_t>(attributes & 0xFFFF);
  PassName(pattern);
  Dos();
  if (Failed()) return OutRegs.ax;
  TakeRecord(findData);
  return 0;
}

int FindNextFile(FindData& findData) {
  for (int i = kNameField; i < kNameField + kNameLength; ++i) findData.bytes[i] = ' ';
  SetTransferArea(findData);
  InRegs.ax = 0x4F00;
  Dos();
  if (Failed()) return OutRegs.ax;
  TakeRecord(findData);
  return 0;
}

int ListDirectory(int mode, const std::string& pattern, NameList& names) {
  int attributes = 0, keepMask = 0, keepValue = 0;
  switch (mode) {
    case 1:  // directories that are neither read-only, hidden nor system
      attributes = 16;
      keepMask = 23;
      keepValue = 16;
      break;
    case 2:  // files that are not read-only
      attributes = 0;
      keepMask = 1;
      keepValue = 0;
      break;
    case 3:  // everything
      attributes = 63;
      break;
    default:
      return -1;
  }
  FindData findData;
  auto kept = [&] { return (findData.Attribute() & keepMask) == keepValue; };
  // A failing find-first: nothing there, no such path, or anything else.
  auto firstFailure = [] {
    GetExtendedError();
    if (OutRegs.ax == kNoMoreFiles) return -2;
    if (OutRegs.ax == kPathNotFound) return -5;
    return -6;
  };
  auto endedCleanly = [] {
    GetExtendedError();
    return OutRegs.ax == kNoMoreFiles;
  };

  if (FindFirstFile(attributes, pattern, findData) != 0) return firstFailure();
  int count = 0;
  do {
    if (kept()) ++count;
  } while (FindNextFile(findData) == 0);
  if (!endedCleanly()) return -6;
  if (count == 0) return -2;

  names.assign(count + 1, std::string());
  findData = FindData{};
  if (FindFirstFile(attributes, pattern, findData) != 0) return firstFailure();
  int stored = 0;
  do {
    if (!kept() || stored == count) continue;
    std::string name;
    for (int i = kNameField; i < kNameField + kNameLength && findData.bytes[i] != 0; ++i) {
      name.push_back(static_cast<char>(findData.bytes[i]));
    }
    if (mode == 3) name.insert(name.begin(), static_cast<char>(findData.Attribute()));
    names[++stored] = name;
  } while (FindNextFile(findData) == 0);
  if (!endedCleanly()) return -6;
  return stored > 0 ? count : -2;
}

void GetExtendedError() {
  InRegs.ax = 0x5900;
  InRegs.bx = 0;
  Dos();
}

}  // namespace platform
