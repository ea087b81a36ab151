// The screenshot folder from the options and the XDG user directories.
#include "host/window/capture_folder.h"

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace host {
namespace {

// The value of XDG_PICTURES_DIR in a user-dirs.dirs file ("$HOME/..." or an absolute path).
std::string PicturesEntry(const std::filesystem::path& file, const std::string& home) {
  std::ifstream in(file);
  std::string line;
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
  while (std::getline(in, line)) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0) continue;
    std::string value = line.substr(start + kKey.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    // An entry that is only $HOME means "no pictures folder" to the XDG tools.
    if (value.empty() || value.front() != '/' || value == home || value == home + "/") return "";
    return value;
  }
  return "";
}

}  // namespace

std::filesystem::path CaptureFolder(const std::string& given, const std::string& home,
                                    const std::string& configHome) {
  if (!given.empty()) return std::filesystem::absolute(given);
  const std::filesystem::path config = configHome.empty() ? std::filesystem::path(home) / ".config"
                                                          : std::filesystem::path(configHome);
  std::string pictures = PicturesEntry(config / "user-dirs.dirs", home);
  if (pictures.empty()) pictures = (std::filesystem::path(home) / "Pictures").string();
  return std::filesystem::path(pictures) / "korvan";
}

std::filesystem::path CaptureFolder(const std::string& given) {
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  return CaptureFolder(given, home != nullptr && *home != '\0' ? home : "/tmp",
                       config != nullptr ? config : "");
}

std::filesystem::path NewCaptureFile(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::filesystem::path file = folder / (std::string("korvan-") + stamp + ".png");
  for (int n = 2; std::filesystem::exists(file, ec); ++n) {
    file = folder / (std::string("korvan-") + stamp + "-" + std::to_string(n) + ".png");
  }
  return file;
}

}  // namespace host
