// The picture bridge: finds pictures by their first bytes when a folder is listed, and makes
// their GIF87a files when the program opens them, once per version of the picture.
#include "host/picture_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>

#include "host/vips/loader.h"

namespace host {

namespace {

using vipsmodule::Format;

bool Starts(std::span<const uint8_t> head, size_t at, std::string_view text) {
  return head.size() >= at + text.size() &&
         std::equal(text.begin(), text.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; });
}

// The brands of an ISO file-type box that libheif decodes.
bool HeifBrand(std::span<const uint8_t> head, size_t at) {
  for (std::string_view brand : {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs",
                                 "mif1", "msf1", "avif", "avis"}) {
    if (Starts(head, at, brand)) return true;
  }
  return false;
}

bool Heif(std::span<const uint8_t> head) {
  if (!Starts(head, 4, "ftyp") || head.size() < 12) return false;
  if (HeifBrand(head, 8)) return true;
  // Compatible brands follow the major brand and its version, to the end of the box.
  const size_t box = size_t{head[0]} << 24 | size_t{head[1]} << 16 | size_t{head[2]} << 8 | head[3];
  for (size_t at = 16; at + 4 <= std::min(box, head.size()); at += 4) {
    if (HeifBrand(head, at)) return true;
  }
  return false;
}

// Opens a file of the folder for reading: no link may lead out of the folder, and nothing but
// a regular file is read (a pipe put there would otherwise block).
int OpenInFolder(int folderFd, const std::string& name) {
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int fd = static_cast<int>(::syscall(SYS_openat2, folderFd, name.c_str(), &how, sizeof how));
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
    fd =
        ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  }
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

std::vector<uint8_t> Head(int fd) {
  std::vector<uint8_t> head(kPictureHead);
  ssize_t n;
  do {
    n = ::pread(fd, head.data(), head.size(), 0);
  } while (n < 0 && errno == EINTR);
  head.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return head;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<Format> PictureFormat(std::span<const uint8_t> head) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (head.size() >= 8 && std::equal(std::begin(kPng), std::end(kPng), head.begin())) {
    return Format::Png;
  }
  if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
    return Format::Jpeg;
  }
  if (Starts(head, 0, "RIFF") && Starts(head, 8, "WEBP")) return Format::Webp;
  if (head.size() >= 4 &&
      ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
       (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43)))) {
    return Format::Tiff;
  }
  if (Heif(head)) return Format::Heif;
  return std::nullopt;
}

std::string MadeName(const std::string& hostName) {
  const size_t dot = hostName.rfind('.');
  const std::string stem =
      dot == std::string::npos || dot == 0 ? hostName : hostName.substr(0, dot);
  return stem + ".GIF";
}

PictureFiles::PictureFiles(pictures::Mode mode, Notice notice, std::string modulePath)
    : mode_(mode),
      notice_(std::move(notice)),
      loader_(std::make_unique<vipsmodule::Loader>(std::move(modulePath))) {
  if (!notice_) {
    notice_ = [](const std::string& text) { std::cerr << "korvan: " << text << "\n"; };
  }
}

PictureFiles::~PictureFiles() = default;

std::vector<pc::ExtraFile> PictureFiles::Extras(int folderFd,
                                                const std::vector<pc::HostEntry>& real) {
  struct stat folder {};
  if (::fstat(folderFd, &folder) != 0) return {};
  // Names in upper case: a made name must not even differ from a real one in case only, so that
  // the real file keeps its DOS name.
  std::set<std::string> names;
  std::vector<const pc::HostEntry*> files;
  for (const auto& e : real) {
    names.insert(Upper(e.hostName));
    if (!e.directory && e.size >= 8) files.push_back(&e);
  }
  // In name order, so which picture gets a contested name does not depend on the folder's order.
  std::sort(files.begin(), files.end(), [](const pc::HostEntry* a, const pc::HostEntry* b) {
    return a->hostName < b->hostName;
  });
  std::vector<pc::ExtraFile> extras;
  for (const pc::HostEntry* e : files) {
    Sniffed& seen = sniffed_[{folder.st_dev, folder.st_ino, e->hostName}];
    if (seen.size != e->size || seen.modified != e->modified) {
      seen = {e->size, e->modified, std::nullopt};
      ++sniffs_;
      const int fd = OpenInFolder(folderFd, e->hostName);
      if (fd >= 0) {
        FdCloser closer{fd};
        seen.format = PictureFormat(Head(fd));
      }
    }
    if (!seen.format) continue;
    std::string name = MadeName(e->hostName);
    if (names.count(Upper(name))) name = e->hostName + ".GIF";
    if (names.count(Upper(name))) continue;
    names.insert(Upper(name));
    pc::ExtraFile x;
    x.hostName = name;
    x.source = e->hostName;
    x.size = e->size;
    x.modified = e->modified;
    extras.push_back(std::move(x));
  }
  return extras;
}

std::vector<uint8_t> PictureFiles::Refuse(const std::string& name, const std::string& reason) {
  notice_(name + ": " + reason);
  return pictures::BadGif();
}

std::optional<std::vector<uint8_t>> PictureFiles::Produce(int folderFd, const pc::ExtraFile& file) {
  const int fd = OpenInFolder(folderFd, file.source);
  if (fd < 0) return Refuse(file.source, std::string("cannot be opened: ") + std::strerror(errno));
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Refuse(file.source, std::strerror(errno));
  Made& made = made_[{st.st_dev, st.st_ino}];
  if (!made.gif.empty() && made.size == st.st_size && made.modified.tv_sec == st.st_mtim.tv_sec &&
      made.modified.tv_nsec == st.st_mtim.tv_nsec) {
    return made.gif;
  }
  made = {st.st_size, st.st_mtim, {}};
  const std::optional<Format> format = PictureFormat(Head(fd));
  if (!format) {
    made.gif = Refuse(file.source, "is no longer a picture of a known format");
    return made.gif;
  }
  ++decodes_;
  const vipsmodule::Result decoded = loader_->Decode(fd, *format);
  if (decoded.width <= 0) {
    made.gif = Refuse(file.source, decoded.error);
    return made.gif;
  }
  made.gif =
      pictures::EncodeGif(pictures::Convert(decoded.rgba, decoded.width, decoded.height, mode_));
  return made.gif;
}

Program WithPictures(PictureMode mode, Program program) {
  if (mode == PictureMode::Off) return program;
  const pictures::Mode colours =
      mode == PictureMode::Own ? pictures::Mode::Own : pictures::Mode::Game;
  return [colours, program = std::move(program)](pc::Pc& machine) {
    machine.Disk().AddListingProvider(std::make_shared<PictureFiles>(colours));
    return program(machine);
  };
}

}  // namespace host
