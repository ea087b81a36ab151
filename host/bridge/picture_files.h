// The picture bridge: every PNG, JPEG, HEIF, WebP or TIFF file in a folder of the DOS drives is
// shown beside the real files as a GIF87a file the program can open, made when it is opened.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/core/host.h"
#include "host/pictures/pictures.h"
#include "host/vips/decoder.h"
#include "pc/dos/listing.h"

namespace vipsmodule {
class Loader;
}

namespace host {

// The format a file's first bytes announce; nothing for a GIF, a text or anything else.
std::optional<vipsmodule::Format> PictureFormat(std::span<const uint8_t> head);
// The kind of a picture KORVAN does not read ("SVG", "PDF", "JPEG XL"), told by its first
// bytes (up to kForeignHead of them), for the reason a refusal gives; nothing for anything else.
std::optional<std::string> ForeignPicture(std::span<const uint8_t> head);
inline constexpr size_t kForeignHead = 512;
// How many first bytes PictureFormat looks at.
inline constexpr size_t kPictureHead = 32;

// The name a made file is listed under: the picture's name with ".GIF" for its extension
// ("Holiday photo.jpg" -> "Holiday photo.GIF", which DOS shows as HOLIDA~1.GIF).
std::string MadeName(const std::string& hostName);

class PictureFiles : public pc::ListingProvider {
 public:
  // Where the reasons for pictures that could not be made go (standard error by default, held
  // back to the program's end when standard error is a terminal).
  using Notice = std::function<void(const std::string&)>;
  explicit PictureFiles(pictures::Mode mode, Notice notice = {}, std::string modulePath = {});
  ~PictureFiles() override;

  std::vector<pc::ExtraFile> Extras(int folderFd, const std::vector<pc::HostEntry>& real) override;
  std::optional<std::vector<uint8_t>> Produce(int folderFd, const pc::ExtraFile& file) override;

  // Photos with a face made as the whole screen with the default crop around the largest face
  // where the frame starts (FaceScreenGif); those without one as the others are.
  void FrameFaces(bool on) { faces_ = on; }

  // Called while a picture is being made, a few times a second (see vipsmodule::Loader).
  void WhileDecoding(std::function<void()> waiting) { waiting_ = std::move(waiting); }

  // How many pictures were decoded, and how many files were looked at for their first bytes.
  int Decodes() const { return decodes_; }
  int Sniffs() const { return sniffs_; }

 private:
  std::vector<uint8_t> Refuse(const std::string& name, const std::string& reason);

  pictures::Mode mode_;
  bool faces_ = false;
  Notice notice_;
  std::unique_ptr<vipsmodule::Loader> loader_;
  std::function<void()> waiting_;
  // What a file's first bytes said, while its size and time stay: by folder, then name.
  struct Sniffed {
    uint64_t size = 0;
    time_t modified = 0;
    std::optional<vipsmodule::Format> format;
  };
  std::map<std::pair<dev_t, ino_t>, std::unordered_map<std::string, Sniffed>> sniffed_;
  // The GIF made from a picture, while the picture's size and time stay: by file.
  struct Made {
    off_t size = 0;
    timespec modified{};
    std::vector<uint8_t> gif;
  };
  std::map<std::pair<dev_t, ino_t>, Made> made_;
  int decodes_ = 0;
  int sniffs_ = 0;
};

// The program with the picture bridge attached to its machine's DOS (nothing for Off).
Program WithPictures(PictureMode mode, Program program);

}  // namespace host
