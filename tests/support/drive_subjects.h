// The two kinds of drive, each with its owner's own way in to set it up and look at it, for
// tests that run the same cases on both.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pc/drives/drive.h"
#include "pc/drives/host_folder.h"
#include "pc/drives/memory.h"
#include "tests/support/support.h"

namespace testsupport {

struct DriveSubject {
  virtual ~DriveSubject() = default;
  virtual std::shared_ptr<pc::drives::Drive> Shared() = 0;
  pc::drives::Drive& Get() { return *Shared(); }
  // Paths are host paths below the root, '/' between names.
  virtual void Put(const std::string& path, const std::string& bytes) = 0;
  virtual void MakeFolder(const std::string& path) = 0;
  virtual std::optional<std::string> Bytes(const std::string& path) = 0;
};

struct HostDriveSubject : DriveSubject {
  HostDriveSubject() : drive(pc::drives::HostFolderDrive::Open(tmp.Path().string())) {}
  std::shared_ptr<pc::drives::Drive> Shared() override { return drive; }
  void Put(const std::string& path, const std::string& bytes) override {
    WriteFile(tmp.Path() / path, bytes);
  }
  void MakeFolder(const std::string& path) override {
    std::filesystem::create_directories(tmp.Path() / path);
  }
  std::optional<std::string> Bytes(const std::string& path) override {
    if (!std::filesystem::is_regular_file(tmp.Path() / path)) return std::nullopt;
    return ReadFile(tmp.Path() / path);
  }
  TempDir tmp{"korvan-drive"};
  std::shared_ptr<pc::drives::HostFolderDrive> drive;
};

struct MemoryDriveSubject : DriveSubject {
  std::shared_ptr<pc::drives::Drive> Shared() override { return drive; }
  void Put(const std::string& path, const std::string& bytes) override {
    ASSERT_TRUE(drive->Put(path, bytes));
  }
  void MakeFolder(const std::string& path) override { ASSERT_TRUE(drive->MakeFolder(path)); }
  std::optional<std::string> Bytes(const std::string& path) override { return drive->Get(path); }
  std::shared_ptr<pc::drives::MemoryDrive> drive = std::make_shared<pc::drives::MemoryDrive>();
};

struct DriveKind {
  const char* name;
  std::function<std::unique_ptr<DriveSubject>()> make;
};

inline void PrintTo(const DriveKind& kind, std::ostream* out) {
  *out << kind.name;
}

inline std::vector<DriveKind> DriveKinds() {
  return {{"HostFolder", [] { return std::make_unique<HostDriveSubject>(); }},
          {"Memory", [] { return std::make_unique<MemoryDriveSubject>(); }}};
}

inline std::string DriveKindName(const ::testing::TestParamInfo<DriveKind>& info) {
  return info.param.name;
}

}  // namespace testsupport
