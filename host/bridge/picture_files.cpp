// The picture bridge: finds pictures by their first bytes when a folder is listed, and makes
// their GIF87a files when the program opens them, once per version of the picture.
#include "host/bridge/picture_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <unordered_set>

#include "host/bridge/studio_photo.h"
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

// Opens a file of the folder for reading: the name is taken in the folder itself, a link is
// followed only inside the folder, and nothing but a regular file is read (a pipe put there
// would otherwise block).
//
// With noAtime (a glance at the first bytes while listing) the file's access time is left as
// it is where the system allows that (files of the user's own), so listing a folder of fresh
// photos writes nothing back to the disk; noAtime is cleared when the system refuses.
int OpenInFolder(int folderFd, const std::string& name, std::atomic<bool>* noAtime = nullptr) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const bool keepAtime = noAtime != nullptr && noAtime->load(std::memory_order_relaxed);
  int fd = ::openat(folderFd, name.c_str(), kFlags | O_NOFOLLOW | (keepAtime ? O_NOATIME : 0));
  if (fd < 0 && keepAtime && errno == EPERM) {
    noAtime->store(false, std::memory_order_relaxed);
    fd = ::openat(folderFd, name.c_str(), kFlags | O_NOFOLLOW);
  }
  if (fd < 0 && errno == ELOOP) {
    // A link: followed only while it stays inside the folder.
    open_how how{};
    how.flags = kFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    fd = static_cast<int>(::syscall(SYS_openat2, folderFd, name.c_str(), &how, sizeof how));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) errno = ELOOP;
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

// The first bytes of a file, up to kPictureHead, in place; how many there were.
size_t ReadHead(int fd, std::array<uint8_t, kPictureHead>& head) {
  ssize_t n;
  do {
    n = ::pread(fd, head.data(), head.size(), 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

std::vector<uint8_t> Head(int fd) {
  std::array<uint8_t, kPictureHead> head;
  return {head.begin(), head.begin() + static_cast<std::ptrdiff_t>(ReadHead(fd, head))};
}

// Names hashed and compared as their upper case (ASCII letters only, as DOS folds them).
char Folded(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

struct FoldedHash {
  size_t operator()(std::string_view text) const {
    size_t h = 14695981039346656037ull;
    for (char c : text) h = (h ^ static_cast<unsigned char>(Folded(c))) * 1099511628211ull;
    return h;
  }
};

struct FoldedEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return Folded(x) == Folded(y);
           });
  }
};

bool FoldedEndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && FoldedEqual{}(text.substr(text.size() - end.size()), end);
}

constexpr size_t kSniffThreads = 8;

// Reasons go to standard error. When that is the terminal a front end may be drawing on, they
// wait for the end of the program, when the terminal is itself again.
std::vector<std::string>& Deferred() {
  static std::vector<std::string> lines;
  return lines;
}

void StandardError(const std::string& text) {
  const std::string line = "korvan: " + text + "\n";
  if (::isatty(STDERR_FILENO) == 0) {
    std::cerr << line << std::flush;
    return;
  }
  if (Deferred().empty()) {
    std::atexit([] {
      for (const std::string& l : Deferred()) std::fputs(l.c_str(), stderr);
    });
  }
  Deferred().push_back(line);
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

std::optional<std::string> ForeignPicture(std::span<const uint8_t> head) {
  if (Starts(head, 0, "%PDF-")) return "PDF";
  static constexpr uint8_t kJxlBox[] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' '};
  if ((head.size() >= 2 && head[0] == 0xFF && head[1] == 0x0A) ||
      (head.size() >= 8 && std::equal(std::begin(kJxlBox), std::end(kJxlBox), head.begin()))) {
    return "JPEG XL";
  }
  // An SVG file is XML whose first element is svg, after a declaration, comments or a
  // document type.
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  const size_t start = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (start == std::string_view::npos || text[start] != '<') return std::nullopt;
  if (text.substr(start).starts_with("<svg") ||
      (text.substr(start).starts_with("<?xml") && text.find("<svg") != std::string_view::npos)) {
    return "SVG";
  }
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
  if (!notice_) notice_ = StandardError;
}

PictureFiles::~PictureFiles() = default;

std::vector<pc::ExtraFile> PictureFiles::Extras(int folderFd,
                                                const std::vector<pc::HostEntry>& real) {
  struct stat folder {};
  if (::fstat(folderFd, &folder) != 0) return {};
  // Names compared regardless of case: a made name must not even differ from a real one in
  // case only, so that the real file keeps its DOS name. The set holds views of the real names
  // and of the made ones (extras is reserved for every file first, so none of them moves).
  std::unordered_set<std::string_view, FoldedHash, FoldedEqual> names;
  names.reserve(real.size() * 2);
  std::vector<const pc::HostEntry*> files;
  for (const auto& e : real) {
    // Files named as GIFs are shown as they are; the rest are told by their first bytes.
    if (!e.directory && e.size >= 8 && !FoldedEndsWith(e.hostName, ".GIF")) files.push_back(&e);
    names.insert(e.hostName);
  }
  // In name order, so which picture gets a contested name does not depend on the folder's order.
  std::sort(files.begin(), files.end(), [](const pc::HostEntry* a, const pc::HostEntry* b) {
    return a->hostName < b->hostName;
  });
  auto& seenHere = sniffed_[{folder.st_dev, folder.st_ino}];
  std::vector<Sniffed*> seen(files.size());
  std::vector<size_t> unknown;
  for (size_t i = 0; i < files.size(); ++i) {
    Sniffed& s = seenHere[files[i]->hostName];
    if (s.size != files[i]->size || s.modified != files[i]->modified) {
      s = {files[i]->size, files[i]->modified, std::nullopt};
      unknown.push_back(i);
    }
    seen[i] = &s;
  }
  sniffs_ += static_cast<int>(unknown.size());
  // Each file's first bytes are read apart from the others: many at once are read by several
  // threads, so that a folder of photos lists about as fast as one of GIFs.
  std::vector<std::optional<Format>> formats(unknown.size());
  std::atomic<bool> noAtime{true};
  // The files are taken a few at a time by whichever thread is free, so a thread the system
  // holds back for a while does not hold up the listing.
  std::atomic<size_t> next{0};
  auto sniff = [&] {
    constexpr size_t kBatch = 16;
    for (;;) {
      const size_t from = next.fetch_add(kBatch, std::memory_order_relaxed);
      if (from >= unknown.size()) return;
      for (size_t k = from; k < std::min(from + kBatch, unknown.size()); ++k) {
        const int fd = OpenInFolder(folderFd, files[unknown[k]]->hostName, &noAtime);
        if (fd < 0) continue;
        FdCloser closer{fd};
        std::array<uint8_t, kPictureHead> head;
        formats[k] = PictureFormat(std::span<const uint8_t>(head.data(), ReadHead(fd, head)));
      }
    }
  };
  // The number of cores is read from the system each time it is asked: only a folder large
  // enough for threads asks.
  size_t threads = std::min<size_t>(kSniffThreads, unknown.size() / 128);
  if (threads > 1)
    threads = std::min<size_t>(threads, std::max(1u, std::thread::hardware_concurrency()));
  if (threads > 1) {
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) {
      pool.emplace_back([&sniff] {
        // A table of descriptors of its own (a copy, the folder's included), so the opens and
        // closes of the threads do not all wait for the one table's lock.
        ::unshare(CLONE_FILES);
        sniff();
      });
    }
    sniff();
    for (std::thread& worker : pool) worker.join();
  } else {
    sniff();
  }
  for (size_t k = 0; k < unknown.size(); ++k) seen[unknown[k]]->format = formats[k];

  std::vector<pc::ExtraFile> extras;
  extras.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!seen[i]->format) continue;
    const pc::HostEntry* e = files[i];
    std::string name = MadeName(e->hostName);
    if (names.count(name)) name = e->hostName + ".GIF";
    if (names.count(name)) continue;
    pc::ExtraFile& x = extras.emplace_back();
    x.hostName = std::move(name);
    x.source = e->hostName;
    x.size = e->size;
    x.modified = e->modified;
    names.insert(x.hostName);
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
  if (faces_) {
    if (auto framed = FaceScreenGif(DecodeStudioPhoto(*loader_, fd, *format, waiting_))) {
      made.gif = std::move(*framed);
      return made.gif;
    }
  }
  const vipsmodule::Result decoded = loader_->Decode(fd, *format, waiting_);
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
  const bool faces = mode == PictureMode::Face;
  return [colours, faces, program = std::move(program)](pc::Pc& machine) {
    auto bridge = std::make_shared<PictureFiles>(colours);
    bridge->FrameFaces(faces);
    // The front end keeps answering while a picture is made, and can end the run then.
    bridge->WhileDecoding([&machine] { machine.HostPort().Busy(machine); });
    machine.Disk().AddListingProvider(std::move(bridge));
    return program(machine);
  };
}

}  // namespace host
