// The files of the page's drive C:: what was there at the start of a run, and which files the
// run changed (those are offered as downloads at its end).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace host::web {

// Every regular file below a folder: its path relative to the folder ('/' between parts) and
// a digest of its bytes.
struct FileMark {
  uintmax_t size = 0;
  uint64_t digest = 0;
  bool operator==(const FileMark&) const = default;
};
using Snapshot = std::map<std::string, FileMark>;

Snapshot TakeSnapshot(const std::filesystem::path& root);
// The files of `after` that are new or differ from `before`, in path order. Files that
// were there and are gone are not listed: there is nothing to offer for them.
std::vector<std::string> ChangedFiles(const Snapshot& before, const Snapshot& after);

// Moves the folder `from` with everything below it to `to`, which must be missing or an empty
// folder (a run's drive takes the built-in demo folder this way: each run has its own).
void MoveTree(const std::filesystem::path& from, const std::filesystem::path& to);

// The path of the folder open as `fd` (through /proc/self/fd, which the page's file system has
// too); empty when it cannot be told.
std::string FolderPath(int fd);

// 64-bit FNV-1a of the bytes.
uint64_t Digest(const std::string& bytes);

}  // namespace host::web
