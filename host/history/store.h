// The history: every version of a file that a run replaced or deleted, kept outside the folder
// it lay in, so that no version of a pilot is ever lost.
//
// $XDG_DATA_HOME/korvan/history (default ~/.local/share/korvan/history) holds one folder per
// game folder, named by the folder's device, inode and (where the file system keeps one) birth
// time, with the folder's path beside the versions for people to read. Each version's bytes are
// stored once by their SHA-256 in objects/, and the index `versions` lists each version with its
// name, time and size, oldest first. Every file of the history is written whole or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "pc/drives/drive.h"

namespace host::history {

struct Version {
  std::string name;   // its host name in the game folder
  int64_t time = 0;   // its modification time (seconds since 1970)
  uint64_t size = 0;  // bytes
  std::string digest;
  // The first version ever kept of its name: never pruned, not counted against the budget.
  bool original = false;
  bool operator==(const Version&) const = default;
};

// At most this many versions of one name, and this many bytes of versions per game folder
// (originals aside); the oldest go first.
inline constexpr size_t kMostPerName = 100;
inline constexpr uint64_t kBudget = 64ull << 20;

// The index file's text, and back (nothing for a text that is no index).
std::string FormatIndex(const std::vector<Version>& versions);
std::optional<std::vector<Version>> ParseIndex(const std::string& text);
// The versions that stay after pruning, in their order.
std::vector<Version> Prune(std::vector<Version> versions);

// Where the history lies below: $XDG_DATA_HOME, else ~/.local/share; empty when neither can be
// told.
std::string DataHome();

class Store : public pc::drives::History {
 public:
  using Warn = std::function<void(const std::string&)>;
  // The history below `dataHome` (in its korvan/history). `warn` hears, once per store, why a
  // version could not be kept.
  Store(std::string dataHome, Warn warn);

  void Keep(const pc::drives::Folder& folder, const std::string& hostName,
            pc::drives::File& old) override;
  // Keep, for those who must know: an empty text, or why the version could not be kept.
  std::string TryKeep(const pc::drives::Folder& folder, const std::string& hostName,
                      pc::drives::File& old);

  // The versions kept of the game folder open as `folder`, oldest first, read without making
  // or changing anything: none when it has no history yet; nothing, with `error` saying why,
  // when its history cannot be read or is no history (edited by hand?).
  std::optional<std::vector<Version>> Versions(const pc::drives::Folder& folder,
                                               std::string& error) const;
  // A kept version's bytes, checked against its digest and size.
  std::optional<std::string> Bytes(const pc::drives::Folder& folder, const Version& version,
                                   std::string& error) const;

 private:
  // The game folder's own history folder, and its objects folder in `objects`, opened without
  // following a link anywhere below the data home; made where missing when `make`. -1 when
  // they cannot be opened (`error` says why) or are not there and not to be made (`error`
  // empty). `made` (when given) tells whether the game folder's history folder was made now.
  int OpenHistory(const pc::drives::Folder& folder, bool make, int& objects, std::string& error,
                  bool* made = nullptr) const;
  static std::optional<std::vector<Version>> ReadIndex(int mine, std::string& error);
  std::string dataHome_;
  Warn warn_;
  bool warned_ = false;
};

// The history is off with --no-history or KORVAN_NO_HISTORY=1 in the environment.
bool Wanted(bool noHistoryOption);
// The program with every run's replaced and deleted files kept in the history (nothing when
// not `on`).
Program WithHistory(bool on, Program program);

}  // namespace host::history
