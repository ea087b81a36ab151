// Where screenshots go: the folder --capture-dir names, else a "korvan" folder in the user's
// pictures folder as the XDG user directories name it (XDG_PICTURES_DIR in
// $XDG_CONFIG_HOME/user-dirs.dirs), else ~/Pictures/korvan. Never the game folder (drive C:).
#pragma once

#include <filesystem>
#include <string>

namespace host {

// `given` is the --capture-dir value (empty when not given); `home` is $HOME.
std::filesystem::path CaptureFolder(const std::string& given, const std::string& home,
                                    const std::string& configHome);
// The same from the environment.
std::filesystem::path CaptureFolder(const std::string& given);

// A new file name in `folder` for a screenshot taken now: korvan-YYYYMMDD-HHMMSS.png, with -2,
// -3 ... when that exists. Creates the folder.
std::filesystem::path NewCaptureFile(const std::filesystem::path& folder);

}  // namespace host
