// A drive that lives in memory: folders and files of its own, changed only through the drive
// interface or by its owner (Put, MakeFolder). It keeps no host folder, so nothing outside the
// process can see or lock it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/drives/drive.h"

namespace pc::drives {

class MemoryDrive : public Drive {
 public:
  MemoryDrive();
  ~MemoryDrive() override;

  std::unique_ptr<Folder> OpenFolder(const std::string& path) const override;
  const std::string& HostPath() const override;

  // The owner's own access, making the folders a path needs. False when a file stands where a
  // folder should be.
  bool MakeFolder(const std::string& path);
  bool Put(const std::string& path, const std::string& bytes);
  // A file's bytes; nothing when the path names no file.
  std::optional<std::string> Get(const std::string& path) const;

  struct Node;
  struct Clock;

 private:
  // The node a path names, the folders on the way made when `make` says so.
  static std::shared_ptr<Node> Walk(std::shared_ptr<Node> node, Clock& clock,
                                    const std::string& path, bool make);
  std::shared_ptr<Node> Find(const std::string& path) const;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<Node> root_;
};

// A file of no drive that can only be read: the bytes given, listed as modified at `modified`.
std::unique_ptr<File> BytesFile(std::vector<uint8_t> bytes, time_t modified);

}  // namespace pc::drives
