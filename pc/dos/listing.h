// The seam through which files a drive does not hold can join a folder's DOS listing: what a
// drive lists beside its own files.
//
// The emulated DOS keeps one listing per folder, shared by every DOS call: the folder is
// read once per change, and its entries get their 8.3 names in one pass. A ListingProvider
// (registered with Dos::AddListingProvider) is asked for extra files each time a folder is
// read, with the folder's real entries; each extra file then appears in directory searches
// beside the real ones, gets its DOS name in the same pass (a real host name always wins over
// an extra one of the same name), and opens for reading only: its bytes are made by the
// provider at open time, from the folder's host descriptor (open the real files through openat
// on that handle, never by a path; -1 for a drive without host folders, which then gets none).
// Writing, creating over or deleting an extra file is refused with "access denied".
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "pc/drives/drive.h"

namespace pc {

// A file a provider adds to a folder's listing.
struct ExtraFile {
  std::string hostName;  // the long name it is shown under (DOS sees its 8.3 alias)
  std::string source;    // the provider's own note of where it comes from (a real host name)
  uint64_t size = 0;     // the size listed; the bytes made at open may differ
  time_t modified = 0;
};

class ListingProvider {
 public:
  virtual ~ListingProvider() = default;
  // The extra files of a folder, computed from its real entries (whose first bytes it may read
  // through folderFd, as Produce does); called once per reading.
  virtual std::vector<ExtraFile> Extras(int folderFd, const std::vector<HostEntry>& real) = 0;
  // The bytes of an extra file, made from the folder open as folderFd; nothing when it cannot
  // be made (the open then fails with "access denied").
  virtual std::optional<std::vector<uint8_t>> Produce(int folderFd, const ExtraFile& file) = 0;
};

}  // namespace pc
