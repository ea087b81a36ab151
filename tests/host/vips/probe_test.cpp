// The readers of a picture's cost on files built here box by box and marker by marker: the
// largest image a HEIF file's items make whatever their size fields say, and a JPEG's scans.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "host/vips/probe.h"

namespace {

using vipsmodule::Extent;
using Bytes = std::vector<uint8_t>;

void Put(Bytes& b, uint64_t value, int size) {
  for (int i = size - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Text(const char* text) {
  return Bytes(text, text + std::char_traits<char>::length(text));
}

Bytes Box(const char* type, const Bytes& payload) {
  Bytes b;
  Put(b, 8 + payload.size(), 4);
  return Cat({b, Text(type), payload});
}

Bytes FullBox(const char* type, int version, uint32_t flags, const Bytes& payload) {
  Bytes b;
  Put(b, static_cast<uint32_t>(version) << 24 | flags, 4);
  return Box(type, Cat({b, payload}));
}

// An item of a HEIF file as the test builds it.
struct Item {
  uint16_t id = 1;
  const char* type = "hvc1";
  std::optional<Extent> stated;
  std::vector<uint16_t> tiles;
  Bytes data;           // a grid's or an overlay's description
  bool inIdat = true;   // else in the mdat box after the item boxes
  bool located = true;  // listed in iloc
  int extents = 1;      // the data's extent, then empty ones
};

Bytes Grid(int rows, int columns, uint32_t width, uint32_t height, bool wide = false) {
  Bytes b = {0, static_cast<uint8_t>(wide ? 1 : 0), static_cast<uint8_t>(rows - 1),
             static_cast<uint8_t>(columns - 1)};
  Put(b, width, wide ? 4 : 2);
  Put(b, height, wide ? 4 : 2);
  return b;
}

Bytes Overlay(uint32_t width, uint32_t height) {
  Bytes b = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put(b, width, 2);
  Put(b, height, 2);
  return b;
}

// A HEIF file of the items; `property` past the list when badProperty is set.
Bytes Heif(const std::vector<Item>& items, bool badProperty = false) {
  auto meta = [&](uint64_t mdatAt) {
    Bytes infe, refs, ipco, ipma, iloc, idat;
    uint16_t properties = 0;
    Put(ipma, items.size(), 4);
    Bytes locations;
    uint16_t located = 0;
    uint64_t inMdat = 0;
    for (const Item& item : items) {
      Bytes e;
      Put(e, item.id, 2);
      Put(e, 0, 2);
      infe = Cat({infe, FullBox("infe", 2, 0, Cat({e, Text(item.type), Bytes{0}}))});
      if (!item.tiles.empty()) {
        Bytes r;
        Put(r, item.id, 2);
        Put(r, item.tiles.size(), 2);
        for (uint16_t t : item.tiles) Put(r, t, 2);
        refs = Cat({refs, Box("dimg", r)});
      }
      Put(ipma, item.id, 2);
      if (item.stated) {
        Bytes p;
        Put(p, item.stated->width, 4);
        Put(p, item.stated->height, 4);
        ipco = Cat({ipco, FullBox("ispe", 0, 0, p)});
        ++properties;
        ipma.push_back(1);
        ipma.push_back(static_cast<uint8_t>(badProperty ? properties + 5 : properties));
      } else {
        ipma.push_back(0);
      }
      if (item.data.empty() || !item.located) continue;
      ++located;
      Put(locations, item.id, 2);
      Put(locations, item.inIdat ? 1 : 0, 2);
      Put(locations, 0, 2);
      Put(locations, static_cast<uint64_t>(item.extents), 2);
      Put(locations, item.inIdat ? idat.size() : mdatAt + inMdat, 4);
      Put(locations, item.data.size(), 4);
      for (int k = 1; k < item.extents; ++k) Put(locations, 0, 8);
      if (item.inIdat) {
        idat = Cat({idat, item.data});
      } else {
        inMdat += item.data.size();
      }
    }
    Bytes count, pitm;
    Put(count, items.size(), 2);
    Put(pitm, items.front().id, 2);
    Bytes ilocHead = {0x44, 0x00};
    Put(ilocHead, located, 2);
    Bytes hdlr(4, 0);
    hdlr = Cat({hdlr, Text("pict"), Bytes(13, 0)});
    return FullBox("meta", 0, 0,
                   Cat({FullBox("hdlr", 0, 0, hdlr), FullBox("pitm", 0, 0, pitm),
                        FullBox("iinf", 0, 0, Cat({count, infe})), FullBox("iref", 0, 0, refs),
                        Box("iprp", Cat({Box("ipco", ipco), FullBox("ipma", 0, 0, ipma)})),
                        FullBox("iloc", 1, 0, Cat({ilocHead, locations})), Box("idat", idat)}));
  };
  const Bytes ftyp = Box("ftyp", Cat({Text("heic"), Bytes(4, 0), Text("mif1heic")}));
  Bytes mdat;
  for (const Item& item : items) {
    if (!item.inIdat && item.located) mdat = Cat({mdat, item.data});
  }
  const uint64_t mdatAt = ftyp.size() + meta(0).size() + 8;
  return Cat({ftyp, meta(mdatAt), Box("mdat", mdat)});
}

std::vector<uint16_t> Times(int count, uint16_t id) {
  return std::vector<uint16_t>(static_cast<size_t>(count), id);
}

const Extent kTile{512, 512};

TEST(HeifLargestImage, EveryImageCountsAtTheLargestSizeTheDecoderWouldMake) {
  struct Case {
    const char* name;
    std::vector<Item> items;
    Extent want;
  };
  const Case cases[] = {
      {"a plain image at its stated size", {{1, "hvc1", Extent{4000, 3000}, {}, {}}}, {4000, 3000}},
      {"an honest grid",
       {{1, "grid", Extent{1024, 1024}, Times(4, 2), Grid(2, 2, 1024, 1024)},
        {2, "hvc1", kTile, {}, {}}},
       {1024, 1024}},
      {"a grid whose canvas is larger than its stated size",
       {{1, "grid", Extent{320, 200}, Times(961, 2), Grid(31, 31, 15872, 15872)},
        {2, "hvc1", kTile, {}, {}}},
       {15872, 15872}},
      {"a grid whose tiles lay out larger than its canvas",
       {{1, "grid", Extent{320, 200}, Times(961, 2), Grid(31, 31, 320, 200)},
        {2, "hvc1", kTile, {}, {}}},
       {15872, 15872}},
      {"a grid with 32-bit sizes",
       {{1, "grid", Extent{320, 200}, Times(4, 2), Grid(2, 2, 20000, 20000, true)},
        {2, "hvc1", kTile, {}, {}}},
       {20000, 20000}},
      {"a grid described in the file's data, not in the item boxes",
       {{1, "grid", Extent{320, 200}, Times(961, 2), Grid(31, 31, 15872, 15872), false},
        {2, "hvc1", kTile, {}, {}}},
       {15872, 15872}},
      {"an overlay's canvas",
       {{1, "iovl", Extent{320, 200}, {2, 2}, Overlay(12000, 9000)}, {2, "hvc1", kTile, {}, {}}},
       {12000, 9000}},
      {"an image larger than the primary one (its alpha, say)",
       {{1, "hvc1", Extent{320, 200}, {}, {}}, {2, "hvc1", Extent{20000, 10000}, {}, {}}},
       {20000, 10000}},
      {"an item of many extents before the one that counts",
       {{1, "grid", Extent{1024, 1024}, Times(4, 2), Grid(2, 2, 1024, 1024), true, true, 40},
        {2, "hvc1", kTile, {}, {}},
        {3, "iovl", Extent{320, 200}, {2}, Overlay(12000, 9000)}},
       {12000, 9000}},
      {"a grid of grids",
       {{1, "grid", Extent{320, 200}, Times(4, 2), Grid(2, 2, 320, 200)},
        {2, "grid", Extent{320, 200}, Times(4, 3), Grid(2, 2, 320, 200)},
        {3, "hvc1", Extent{6000, 6000}, {}, {}}},
       {24000, 24000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Heif(c.items);
    std::string error;
    const std::optional<Extent> got =
        vipsmodule::HeifLargestImage(vipsmodule::ReadFromBytes(file), error);
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(got->width, c.want.width);
    EXPECT_EQ(got->height, c.want.height);
  }
}

TEST(HeifLargestImage, WhatCannotBeReadIsAReasonNotAGuess) {
  Item grid{1, "grid", Extent{320, 200}, Times(4, 2), Grid(2, 2, 20000, 20000)};
  const Item tile{2, "hvc1", kTile, {}, {}};
  Item unlocated = grid;
  unlocated.located = false;
  Item cut = grid;
  cut.data.resize(5);
  const Bytes good = Heif({grid, tile});
  Bytes noMeta = Box("ftyp", Cat({Text("heic"), Bytes(4, 0), Text("mif1heic")}));
  Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  struct Case {
    const char* name;
    Bytes file;
    const char* reason;
  };
  const Case cases[] = {
      {"a grid whose data is not located", Heif({unlocated, tile}), "cannot be found"},
      {"a grid description cut short", Heif({cut, tile}), "cut short"},
      {"grids made of each other",
       Heif({{1, "grid", Extent{320, 200}, {2}, Grid(1, 1, 320, 200)},
             {2, "grid", Extent{320, 200}, {1}, Grid(1, 1, 320, 200)}}),
       "made of each other"},
      {"a property that is not there", Heif({grid, tile}, true), "cannot be read"},
      {"no item boxes", noMeta, "no item boxes"},
      {"item boxes cut short", truncated, "no item boxes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(vipsmodule::HeifLargestImage(vipsmodule::ReadFromBytes(c.file), error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// JPEG segments: a marker with its length, and entropy-coded data as it comes.
Bytes Segment(uint8_t marker, const Bytes& payload) {
  Bytes b = {0xFF, marker};
  Put(b, payload.size() + 2, 2);
  return Cat({b, payload});
}

const Bytes kSoi = {0xFF, 0xD8}, kEoi = {0xFF, 0xD9};
const Bytes kScanHeader = {1, 1, 0, 0, 63, 0};

Bytes Scan(const Bytes& data) {
  return Cat({Segment(0xDA, kScanHeader), data});
}

TEST(JpegScans, EachStartOfScanIsCountedAndNothingElse) {
  const Bytes stuffed = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xD7, 0x78};
  Bytes many = kSoi;
  for (int i = 0; i < 2000; ++i) many = Cat({many, Scan(stuffed)});
  many = Cat({many, kEoi});
  struct Case {
    const char* name;
    Bytes file;
    int want;
  };
  const Case cases[] = {
      {"two scans whose data holds stuffed bytes and restarts",
       Cat({kSoi, Segment(0xDB, Bytes(65, 1)), Scan(stuffed), Segment(0xC4, Bytes(20, 2)),
            Scan(stuffed), kEoi}),
       2},
      {"scan markers inside an APP segment are its data",
       Cat({kSoi, Segment(0xE1, {0xFF, 0xDA, 0x00, 0x08, 0xFF, 0xDA}), Scan(stuffed), kEoi}), 1},
      {"fill bytes before a marker", Cat({kSoi, Bytes{0xFF, 0xFF, 0xFF}, Scan(stuffed), kEoi}), 1},
      {"nothing after the end of the image",
       Cat({kSoi, Scan(stuffed), kEoi, Scan(stuffed), Scan(stuffed)}), 1},
      {"a file cut inside a scan", Cat({kSoi, Scan(stuffed), Scan({1, 2})}), 2},
      {"2,000 scans are counted as far as one over the most", many, 101},
      {"not a JPEG", Cat({Bytes{0, 0}, Scan(stuffed)}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vipsmodule::JpegScans(vipsmodule::ReadFromBytes(c.file), 100), c.want);
  }
}

}  // namespace
