// Folder listings: what DOS knows of a folder is read once per change and shared by every call,
// the drive's own entries and the extra files of the providers named in one pass.
#include <algorithm>
#include <cerrno>
#include <string_view>
#include <unordered_set>

#include "pc/dos/state.h"
#include "pc/drives/memory.h"

namespace pc {

using namespace dosimpl;

namespace {

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A folder changed so shortly before it was read that a change just after the reading might
// carry the same time stamp: such a listing is read once more at its next use.
constexpr long kRacyNanoseconds = 20'000'000;

// A file system that stamps whole seconds (a FAT disk in two-second steps, the web page's file
// system) gives a change later in the same second or two the very same stamp: a stamp without
// a fraction may be that coarse.
constexpr int64_t kCoarseNanoseconds = 2'000'000'000;

bool Racy(const timespec& stamp, const timespec& readAt) {
  int64_t s = static_cast<int64_t>(readAt.tv_sec) - stamp.tv_sec;
  int64_t ns = s * 1'000'000'000 + (readAt.tv_nsec - stamp.tv_nsec);
  const int64_t window = kRacyNanoseconds + (stamp.tv_nsec == 0 ? kCoarseNanoseconds : 0);
  // A stamp well in the future was set by hand, not by a change racing the reading.
  return ns < window && ns > -1'000'000'000;
}

std::vector<std::pair<std::string, uint64_t>> SortedNameNodes(const drives::Folder& folder) {
  auto names = folder.NameNodes();
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void DosState::ReadListing(drives::Folder& folder, Listing& listing) {
  ::clock_gettime(CLOCK_REALTIME, &listing.readAt);
  // Before the entries: a change between the two readings then shows at the next check.
  listing.nameNodes = SortedNameNodes(folder);
  listing.entries.clear();
  listing.byDosName.clear();
  listing.extras.clear();
  listing.extraProvider.clear();
  std::vector<HostEntry> real = folder.Entries();
  std::erase_if(real, [](const HostEntry& e) { return WorkFile(e.hostName); });
  std::vector<std::string> hostNames;
  // Views of the names in hostNames, which is reserved for every name first so none moves.
  std::vector<std::vector<ExtraFile>> offered;
  size_t total = real.size();
  for (auto& provider : providers) {
    offered.push_back(provider->Extras(folder.Descriptor(), real));
    total += offered.back().size();
  }
  hostNames.reserve(total);
  std::unordered_set<std::string_view> taken;
  taken.reserve(total);
  for (const auto& e : real) {
    hostNames.push_back(e.hostName);
    taken.insert(hostNames.back());
  }
  for (size_t p = 0; p < offered.size(); ++p) {
    for (auto& extra : offered[p]) {
      if (extra.hostName.empty() || extra.hostName.find('/') != std::string::npos ||
          WorkFile(extra.hostName) || taken.count(extra.hostName)) {
        continue;
      }
      listing.extras.push_back(std::move(extra));
      listing.extraProvider.push_back(p);
      hostNames.push_back(listing.extras.back().hostName);
      taken.insert(hostNames.back());
    }
  }
  listing.names.Update(hostNames);
  auto add = [&](const std::string& name, bool directory, uint64_t size, time_t modified,
                 int extra) {
    Entry e;
    e.hostName = name;
    e.dosName = listing.names.DosName(name).value_or(name);
    // Only what the user can read matters to the listing: a file we may not write is still
    // listed as an ordinary file, and writing to it is refused when it is tried.
    e.attribute = directory ? kDirectory : 0;
    if (name[0] == '.') e.attribute |= kHidden;
    e.size = size > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
    e.extra = extra;
    Stamp(modified, e.time, e.date);
    listing.entries.push_back(std::move(e));
  };
  for (const auto& e : real) add(e.hostName, e.directory, e.size, e.modified, -1);
  for (size_t i = 0; i < listing.extras.size(); ++i) {
    const auto& x = listing.extras[i];
    add(x.hostName, false, x.size, x.modified, static_cast<int>(i));
  }
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const Entry& a, const Entry& b) { return a.dosName < b.dosName; });
  listing.byDosName.reserve(listing.entries.size());
  for (size_t i = 0; i < listing.entries.size(); ++i) {
    listing.byDosName.emplace(listing.entries[i].dosName, i);
  }
  listing.valid = true;
  listing.dirty = false;
}

Listing* DosState::ListingOf(drives::Folder& folder) {
  drives::Status st;
  if (!folder.Stat(st) || st.type != drives::Status::Type::Folder) return nullptr;
  Listing& listing = listings[{st.device, st.node}];
  const bool sameStamps = listing.valid && !listing.dirty &&
                          SameTime(listing.modified, st.modified) &&
                          SameTime(listing.changed, st.changed);
  bool upToDate =
      sameStamps && !Racy(st.modified, listing.readAt) && !Racy(st.changed, listing.readAt);
  if (sameStamps && !upToDate) {
    // A change so close after the stamp might not have moved it; what such a change does to a
    // folder shows in its names and what they name, read again at a fraction of the cost.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (SortedNameNodes(folder) == listing.nameNodes) {
      listing.readAt = now;
      upToDate = true;
    }
  }
  if (!upToDate) {
    ReadListing(folder, listing);
    listing.modified = st.modified;
    listing.changed = st.changed;
  }
  return &listing;
}

Listing* DosState::Folder(int drive, const std::string& hostDir,
                          std::unique_ptr<drives::Folder>& folder) {
  drives::Drive* disk = Disk(drive);
  folder = disk ? disk->OpenFolder(hostDir) : nullptr;
  if (!folder) return nullptr;
  return ListingOf(*folder);
}

void DosState::Changed(const drives::Folder& folder) {
  uint64_t device = 0, node = 0;
  if (!folder.Identity(device, node)) return;
  auto it = listings.find({device, node});
  if (it != listings.end()) it->second.dirty = true;
}

const Entry* DosState::Lookup(const Listing& listing, const std::string& dosName) {
  auto it = listing.byDosName.find(dosName);
  return it == listing.byDosName.end() ? nullptr : &listing.entries[it->second];
}

std::unique_ptr<drives::File> DosState::OpenEntry(const drives::Folder& folder,
                                                  const Listing& listing, const Entry& entry,
                                                  drives::Access access) {
  if (entry.extra < 0) return folder.Open(entry.hostName, access);
  const auto& extra = listing.extras[static_cast<size_t>(entry.extra)];
  auto& provider = providers[listing.extraProvider[static_cast<size_t>(entry.extra)]];
  if (access != drives::Access::Read) {
    errno = EACCES;
    return nullptr;
  }
  auto bytes = provider->Produce(folder.Descriptor(), extra);
  if (!bytes) {
    errno = EACCES;
    return nullptr;
  }
  return drives::BytesFile(std::move(*bytes), extra.modified);
}

}  // namespace pc
