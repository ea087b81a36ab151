// The readers of a picture's cost: the item boxes of a HEIF file and the markers of a JPEG
// file, read with bounds checked at every step, since the bytes are anyone's.
#include "host/vips/probe.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace vipsmodule {

namespace {

constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();

uint64_t Times(uint64_t a, uint64_t b) {
  return a != 0 && b > kMost / a ? kMost : a * b;
}

constexpr uint32_t FourCc(const char (&text)[5]) {
  return uint32_t{static_cast<uint8_t>(text[0])} << 24 |
         uint32_t{static_cast<uint8_t>(text[1])} << 16 |
         uint32_t{static_cast<uint8_t>(text[2])} << 8 | uint32_t{static_cast<uint8_t>(text[3])};
}

// Big-endian fields read one after another; a read past the end marks the whole reading failed
// and gives zeros.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Take(size_t size) {
    if (size > 8 || size > Left()) {
      failed_ = true;
      at_ = bytes_.size();
      return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value = value << 8 | bytes_[at_ + i];
    at_ += size;
    return value;
  }
  uint32_t Take32() { return static_cast<uint32_t>(Take(4)); }
  std::span<const uint8_t> Bytes(size_t size) {
    if (size > Left()) {
      failed_ = true;
      at_ = bytes_.size();
      return {};
    }
    at_ += size;
    return bytes_.subspan(at_ - size, size);
  }
  std::span<const uint8_t> Rest() { return Bytes(Left()); }
  size_t Left() const { return bytes_.size() - at_; }
  bool Failed() const { return failed_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  bool failed_ = false;
};

// The start of a box: its whole size with the header (0 when it runs to the end of what holds
// it), its type and the header's own length (8, or 16 with a 64-bit size).
struct BoxHeader {
  uint64_t size = 0;
  uint32_t type = 0;
  uint64_t length = 8;
};

BoxHeader TakeBoxHeader(Cursor& c) {
  BoxHeader box;
  box.size = c.Take32();
  box.type = c.Take32();
  if (box.size == 1) {
    box.size = c.Take(8);
    box.length = 16;
  }
  return box;
}

// The boxes one after another in `bytes`, each given to `each` with its type and contents;
// false when one does not fit.
template <typename Each>
bool ForEachBox(std::span<const uint8_t> bytes, Each each) {
  Cursor c(bytes);
  while (c.Left() > 0) {
    const BoxHeader box = TakeBoxHeader(c);
    const uint64_t size = box.size == 0 ? box.length + c.Left() : box.size;
    if (c.Failed() || size < box.length || size - box.length > c.Left()) return false;
    each(box.type, c.Bytes(static_cast<size_t>(size - box.length)));
  }
  return true;
}

// A full box's version (its flags are not needed here); the cursor is left after them.
uint8_t Version(Cursor& c) {
  const auto version = static_cast<uint8_t>(c.Take(1));
  c.Take(3);
  return version;
}

struct Extent64 {
  uint64_t offset = 0, length = 0;
};

constexpr uint64_t kKeptExtents = 16;

struct Item {
  uint32_t type = 0;
  Extent stated;                // its ispe property, if it has one
  std::vector<uint32_t> tiles;  // the items a grid or an overlay is made of
  int method = 0;               // where its data lies: 0 the file, 1 the meta box's idat
  std::vector<Extent64> data;
  bool located = false;
};

class Heif {
 public:
  Heif(const ReadAt& read, std::span<const uint8_t> meta) : read_(read), meta_(meta) {}

  std::optional<Extent> Largest(std::string& error) {
    Cursor c(meta_);
    Version(c);
    using Reader = bool (Heif::*)(std::span<const uint8_t>);
    static constexpr std::pair<uint32_t, Reader> kReaders[] = {
        {FourCc("iinf"), &Heif::ItemInfos},
        {FourCc("iloc"), &Heif::Locations},
        {FourCc("iref"), &Heif::References},
        {FourCc("iprp"), &Heif::Properties},
    };
    const bool boxes = ForEachBox(c.Rest(), [this](uint32_t type, std::span<const uint8_t> body) {
      if (type == FourCc("idat")) idat_ = body;
      for (const auto& [box, reader] : kReaders) {
        if (type == box) ok_ &= (this->*reader)(body);
      }
    });
    if (!boxes || !ok_ || c.Failed()) {
      error = "its item boxes cannot be read";
      return std::nullopt;
    }
    Extent largest;
    for (const auto& entry : items_) {
      const std::optional<Extent> made = Made(entry.first, 0, error);
      if (!made) return std::nullopt;
      if (made->Pixels() > largest.Pixels()) largest = *made;
    }
    return largest;
  }

 private:
  Item& At(uint32_t id) { return items_[id]; }

  bool ItemInfos(std::span<const uint8_t> body) {
    Cursor c(body);
    const uint8_t version = Version(c);
    c.Take(version == 0 ? 2 : 4);
    if (c.Failed()) return false;
    return ForEachBox(c.Rest(), [this](uint32_t type, std::span<const uint8_t> entry) {
      if (type != FourCc("infe")) return;
      Cursor e(entry);
      const uint8_t v = Version(e);
      // Versions 0 and 1 name no item type: such items are no images a decoder makes.
      if (v < 2) return;
      const auto id = static_cast<uint32_t>(e.Take(v == 2 ? 2 : 4));
      e.Take(2);  // protection index
      const uint32_t itemType = e.Take32();
      if (e.Failed()) {
        ok_ = false;
        return;
      }
      At(id).type = itemType;
    });
  }

  bool Locations(std::span<const uint8_t> body) {
    Cursor c(body);
    const uint8_t version = Version(c);
    if (version > 2) return false;
    const auto sizes = static_cast<uint16_t>(c.Take(2));
    const size_t offsetSize = sizes >> 12, lengthSize = (sizes >> 8) & 15;
    const size_t baseSize = (sizes >> 4) & 15, indexSize = version > 0 ? sizes & 15 : 0;
    const uint64_t count = c.Take(version < 2 ? 2 : 4);
    for (uint64_t i = 0; i < count && !c.Failed(); ++i) {
      Item& item = At(static_cast<uint32_t>(c.Take(version < 2 ? 2 : 4)));
      if (version > 0) item.method = static_cast<int>(c.Take(2) & 15);
      c.Take(2);  // data reference
      const uint64_t base = c.Take(baseSize);
      const uint64_t extents = c.Take(2);
      item.data.clear();
      item.located = true;
      // Only the first few extents are ever read (a description's first bytes); the others
      // are passed over at once, since with fields of no size they take no bytes at all.
      const uint64_t kept = std::min<uint64_t>(extents, kKeptExtents);
      for (uint64_t k = 0; k < kept && !c.Failed(); ++k) {
        c.Take(indexSize);
        const uint64_t offset = c.Take(offsetSize);
        const uint64_t length = c.Take(lengthSize);
        if (offset > kMost - base) return false;
        item.data.push_back({base + offset, length});
      }
      c.Bytes(static_cast<size_t>(
          Times(extents - kept, uint64_t{indexSize + offsetSize + lengthSize})));
    }
    return !c.Failed();
  }

  bool References(std::span<const uint8_t> body) {
    Cursor c(body);
    const size_t idSize = Version(c) == 0 ? 2 : 4;
    if (c.Failed()) return false;
    return ForEachBox(c.Rest(), [this, idSize](uint32_t type, std::span<const uint8_t> ref) {
      Cursor r(ref);
      const auto from = static_cast<uint32_t>(r.Take(idSize));
      const uint64_t count = r.Take(2);
      std::vector<uint32_t> to;
      for (uint64_t k = 0; k < count && !r.Failed(); ++k) {
        to.push_back(static_cast<uint32_t>(r.Take(idSize)));
      }
      if (r.Failed()) {
        ok_ = false;
        return;
      }
      if (type == FourCc("dimg")) At(from).tiles = std::move(to);
    });
  }

  bool Properties(std::span<const uint8_t> body) {
    std::vector<std::optional<Extent>> sizes;  // by property, in the order of ipco
    std::vector<std::pair<uint32_t, size_t>> associations;
    const bool boxes = ForEachBox(body, [&](uint32_t type, std::span<const uint8_t> box) {
      if (type == FourCc("ipco")) {
        ok_ &= ForEachBox(box, [&](uint32_t property, std::span<const uint8_t> contents) {
          std::optional<Extent> size;
          if (property == FourCc("ispe")) {
            Cursor p(contents);
            Version(p);
            const uint32_t width = p.Take32();
            const uint32_t height = p.Take32();
            if (p.Failed()) ok_ = false;
            size = Extent{width, height};
          }
          sizes.push_back(size);
        });
      } else if (type == FourCc("ipma")) {
        Cursor a(box);
        const uint8_t version = a.Take(1) & 0xFF;
        const uint64_t flags = a.Take(3);
        const uint64_t entries = a.Take(4);
        for (uint64_t i = 0; i < entries && !a.Failed(); ++i) {
          const auto id = static_cast<uint32_t>(a.Take(version < 1 ? 2 : 4));
          const uint64_t count = a.Take(1);
          for (uint64_t k = 0; k < count && !a.Failed(); ++k) {
            const uint64_t index = (flags & 1) ? a.Take(2) & 0x7FFF : a.Take(1) & 0x7F;
            associations.emplace_back(id, static_cast<size_t>(index));
          }
        }
        if (a.Failed()) ok_ = false;
      }
    });
    for (const auto& [id, index] : associations) {
      // Index 0 is no property; one past the list is a fault libheif refuses as well.
      if (index == 0) continue;
      if (index > sizes.size()) return false;
      if (sizes[index - 1]) At(id).stated = *sizes[index - 1];
    }
    return boxes;
  }

  // The first bytes of an item's data, as far as `into` holds.
  bool ItemData(const Item& item, std::span<uint8_t> into, size_t& got) {
    got = 0;
    for (const Extent64& e : item.data) {
      if (got == into.size()) break;
      const uint64_t want =
          e.length == 0 ? into.size() - got : std::min<uint64_t>(e.length, into.size() - got);
      std::span<uint8_t> piece = into.subspan(got, static_cast<size_t>(want));
      size_t n = 0;
      if (item.method == 0) {
        n = read_(e.offset, piece);
      } else if (item.method == 1) {
        if (e.offset > idat_.size()) return false;
        n = std::min<size_t>(piece.size(), idat_.size() - static_cast<size_t>(e.offset));
        std::copy_n(idat_.begin() + static_cast<std::ptrdiff_t>(e.offset), n, piece.begin());
      } else {
        return false;
      }
      got += n;
      if (n < piece.size()) break;
    }
    return true;
  }

  // The largest image the decoder makes for an item: what it states, and for a grid or an
  // overlay its canvas, and for a grid its tiles laid out. Each item is worked out once, so a
  // tile used many times costs nothing more.
  std::optional<Extent> Made(uint32_t id, int depth, std::string& error) {
    if (const auto known = made_.find(id); known != made_.end()) return known->second;
    if (depth > kMaxDepth || !making_.insert(id).second) {
      error = depth > kMaxDepth ? "its images are nested too deeply"
                                : "its images are made of each other";
      return std::nullopt;
    }
    std::optional<Extent> largest = MadeOnce(id, depth, error);
    making_.erase(id);
    if (largest) made_[id] = *largest;
    return largest;
  }

  std::optional<Extent> MadeOnce(uint32_t id, int depth, std::string& error) {
    const Item& item = At(id);
    Extent largest = item.stated;
    auto consider = [&largest](Extent e) {
      if (e.Pixels() > largest.Pixels()) largest = e;
    };
    const bool grid = item.type == FourCc("grid");
    if (!grid && item.type != FourCc("iovl")) return largest;
    std::array<uint8_t, 16> bytes{};
    size_t got = 0;
    if (!item.located || !ItemData(item, bytes, got)) {
      error = "the data of its image " + std::to_string(id) + " cannot be found";
      return std::nullopt;
    }
    Cursor c(std::span<const uint8_t>(bytes.data(), got));
    c.Take(1);  // version
    const size_t fieldSize = (c.Take(1) & 1) ? 4 : 2;
    uint64_t rows = 0, columns = 0;
    if (grid) {
      rows = c.Take(1) + 1;
      columns = c.Take(1) + 1;
    } else {
      c.Take(8);  // the canvas's fill colour
    }
    const uint64_t width = c.Take(fieldSize);
    const uint64_t height = c.Take(fieldSize);
    if (c.Failed()) {
      error = "the description of its image " + std::to_string(id) + " is cut short";
      return std::nullopt;
    }
    consider({width, height});
    if (grid) {
      Extent tile;
      for (uint32_t t : item.tiles) {
        const std::optional<Extent> made = Made(t, depth + 1, error);
        if (!made) return std::nullopt;
        tile.width = std::max(tile.width, made->width);
        tile.height = std::max(tile.height, made->height);
      }
      consider({Times(columns, tile.width), Times(rows, tile.height)});
    }
    return largest;
  }

  static constexpr int kMaxDepth = 16;
  const ReadAt& read_;
  std::span<const uint8_t> meta_;
  std::span<const uint8_t> idat_;
  std::map<uint32_t, Item> items_;
  std::map<uint32_t, Extent> made_;
  std::set<uint32_t> making_;
  bool ok_ = true;
};

// The item boxes are read whole, as the decoder reads them; larger ones are refused.
constexpr uint64_t kMaxMeta = 16 << 20;

// Up to `length` bytes from `offset`, fewer at the file's end; read a block at a time, so that a
// length the file does not have costs nothing.
std::vector<uint8_t> ReadUpTo(const ReadAt& read, uint64_t offset, uint64_t length) {
  std::vector<uint8_t> bytes;
  constexpr size_t kBlock = 1 << 16;
  while (bytes.size() < length) {
    const size_t at = bytes.size();
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock, length - at));
    bytes.resize(at + want);
    const size_t got = read(offset + at, std::span<uint8_t>(bytes).subspan(at));
    bytes.resize(at + got);
    if (got < want) break;
  }
  return bytes;
}

}  // namespace

ReadAt ReadFromDescriptor(int fd) {
  return [fd](uint64_t offset, std::span<uint8_t> into) {
    size_t got = 0;
    while (got < into.size() && offset + got <= uint64_t{std::numeric_limits<off_t>::max()}) {
      const ssize_t n =
          ::pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    return got;
  };
}

ReadAt ReadFromBytes(std::span<const uint8_t> bytes) {
  return [bytes](uint64_t offset, std::span<uint8_t> into) {
    if (offset >= bytes.size()) return size_t{0};
    const size_t n = std::min<size_t>(into.size(), bytes.size() - static_cast<size_t>(offset));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
    return n;
  };
}

std::optional<Extent> HeifLargestImage(const ReadAt& read, std::string& error) {
  uint64_t at = 0;
  for (int boxes = 0; boxes < 4096; ++boxes) {
    std::array<uint8_t, 16> head{};
    const size_t got = read(at, head);
    if (got < 8) break;
    Cursor c(std::span<const uint8_t>(head.data(), got));
    const auto [size, type, header] = TakeBoxHeader(c);
    if (c.Failed() || (size != 0 && size < header)) break;
    if (type == FourCc("meta")) {
      const uint64_t length = size == 0 ? kMaxMeta + 1 : size - header;
      if (length > kMaxMeta && size != 0) {
        error = "its item boxes take more than 16 MB";
        return std::nullopt;
      }
      const std::vector<uint8_t> meta = ReadUpTo(read, at + header, std::min(length, kMaxMeta));
      if (size != 0 && meta.size() != length) break;
      return Heif(read, meta).Largest(error);
    }
    if (size == 0 || size > kMost - at) break;
    at += size;
  }
  error = "it has no item boxes";
  return std::nullopt;
}

namespace {

// A file's bytes one at a time, read in blocks; a skip past the block moves on without reading.
class Stream {
 public:
  explicit Stream(const ReadAt& read) : read_(read) {}
  int Next() {
    if (at_ == filled_ && !Fill()) return -1;
    return block_[at_++];
  }
  void Skip(uint64_t count) {
    const size_t here = static_cast<size_t>(std::min<uint64_t>(count, filled_ - at_));
    at_ += here;
    if (count == here) return;
    offset_ += filled_;
    offset_ = count - here > kMost - offset_ ? kMost : offset_ + (count - here);
    filled_ = at_ = 0;
  }

 private:
  bool Fill() {
    offset_ += filled_;
    filled_ = read_(offset_, block_);
    at_ = 0;
    return filled_ > 0;
  }
  const ReadAt& read_;
  std::array<uint8_t, 1 << 16> block_{};
  uint64_t offset_ = 0;
  size_t filled_ = 0, at_ = 0;
};

// The code of the marker that follows an FF already read, past any fill bytes.
int MarkerAfterFf(Stream& in) {
  int marker = in.Next();
  while (marker == 0xFF) marker = in.Next();
  return marker;
}

bool Standalone(int marker) {
  return marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7);
}

}  // namespace

int JpegScans(const ReadAt& read, int most) {
  Stream in(read);
  if (in.Next() != 0xFF || in.Next() != 0xD8) return 0;
  int scans = 0;
  int marker = -1;  // one already read, when the data of a scan ended at it
  while (scans <= most) {
    if (marker < 0) {
      // Between segments anything but a marker is skipped, as decoders do.
      int byte = in.Next();
      while (byte >= 0 && byte != 0xFF) byte = in.Next();
      if (byte < 0) break;
      marker = MarkerAfterFf(in);
    }
    if (marker < 0 || marker == 0xD9) break;
    const int code = marker;
    marker = -1;
    if (code == 0x00 || Standalone(code)) continue;
    const int high = in.Next(), low = in.Next();
    if (low < 0 || (high << 8 | low) < 2) break;
    in.Skip(static_cast<uint64_t>((high << 8 | low) - 2));
    if (code != 0xDA) continue;
    ++scans;
    // The entropy-coded data runs to the first marker that is neither a stuffed zero nor a
    // restart.
    for (int byte = in.Next(); byte >= 0; byte = in.Next()) {
      if (byte != 0xFF) continue;
      const int next = MarkerAfterFf(in);
      if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) {
        marker = next;
        break;
      }
    }
    if (marker < 0) break;
  }
  return scans;
}

}  // namespace vipsmodule
