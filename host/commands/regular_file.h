// The commands read only regular files: a pipe, a device or a folder named on the command line
// is refused at once, never waited on.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace host {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

// Opens a regular file for reading, without waiting on whatever else the path may name. Nothing
// when it names anything else (`problem` says what it is) or cannot be opened (`problem` empty,
// errno set).
FilePtr OpenRegularFile(const std::string& path, std::string& problem);

// OpenRegularFile, with `problem` always saying why not: "does not exist", what the path names
// instead, or the system's reason.
FilePtr OpenRegularFileOrSay(const std::string& path, std::string& problem);

}  // namespace host
