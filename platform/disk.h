// Disk and directory services over INT 21h: current drive and directory, and listings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The 43-byte DOS find record.
struct FindData {
  std::array<uint8_t, 43> bytes{};
  int Attribute() const { return bytes[21]; }
  std::string Name() const;  // the name field up to its first NUL
};

// 1-based list of names: element 0 is unused.
using NameList = std::vector<std::string>;

std::string GetCurrentDrive();
int SelectDrive(const std::string& letter);
std::string GetCurrentDir(const std::string& drive);
int ChangeDir(const std::string& path);
int FindFirstFile(int attributes, const std::string& pattern, FindData& findData);
int FindNextFile(FindData& findData);
int ListDirectory(int mode, const std::string& pattern, NameList& names);
void GetExtendedError();

}  // namespace platform
