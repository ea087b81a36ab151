// Screen dumps of the headless host (and of anything else that wants a picture of the screen).
#include "host/scripts/dump.h"

#include <cstdio>
#include <filesystem>

#include "host/core/cp437.h"
#include "host/core/replace_file.h"
#include "host/scripts/png.h"

namespace host {
namespace {

constexpr int kRows = pc::kTextRows, kColumns = pc::kTextColumns;
constexpr uint32_t kWidth = pc::kGraphicsWidth, kHeight = pc::kGraphicsHeight;

}  // namespace

std::string DumpTextBlock(pc::Pc& machine) {
  std::string out;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      out += Cp437ToUtf8(pc::Low(machine.Vid().Cell(row, column)));
    }
    out += '\n';
  }
  return out;
}

std::string DumpAttributeBlock(pc::Pc& machine) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const uint8_t a = pc::High(machine.Vid().Cell(row, column));
      out += kHex[a >> 4];
      out += kHex[a & 15];
    }
    out += '\n';
  }
  return out;
}

std::string DumpText(pc::Pc& machine) {
  return DumpTextBlock(machine) + "\n" + DumpAttributeBlock(machine);
}

std::vector<uint8_t> GraphicsRgb(pc::Pc& machine) {
  const auto& dac = machine.Vid().State().dac;
  std::vector<uint8_t> rgb;
  rgb.reserve(kWidth * kHeight * 3);
  const uint32_t base = pc::Memory::Linear(pc::kGraphicsSegment, 0);
  for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
    for (uint8_t component : dac[machine.Mem().Read8(base + i)]) {
      // 6-bit DAC levels to 8 bits: 63 becomes 255.
      rgb.push_back(static_cast<uint8_t>(component << 2 | component >> 4));
    }
  }
  return rgb;
}

bool WriteDump(pc::Pc& machine, const std::string& path, std::string& error) {
  std::string contents;
  if (machine.Vid().GraphicsMode()) {
    const std::string picture = path + ".png";
    if (const std::string why = SavePng(picture, kWidth, kHeight, GraphicsRgb(machine));
        !why.empty()) {
      error = "cannot write " + picture + ": " + why;
      return false;
    }
    contents = "graphics mode: " + std::filesystem::path(picture).filename().string() + "\n";
  } else {
    contents = DumpText(machine);
  }
  if (const std::string why = ReplaceFile(path, contents); !why.empty()) {
    error = "cannot write " + path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace host
