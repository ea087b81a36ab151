// Kitty and sixel images of the graphics screen, and what changed since the last one.
#include "host/terminal/images.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>

namespace host::terminal {
namespace {

// Turns RGB pixels into kitty and sixel escape sequences and works out how little has to be sent
// when the picture changes. For kitty, the pixels are deflated, put into base64 and cut into
// chunks; for sixel, the colours get registers first and the image then goes out in bands of six
// rows. KittyScreen and SixelScreen keep a copy of what was last sent and compare it with the new
// image cell by cell. They update that copy while building the bytes, so the returned string has
// to reach the terminal whole and in order. After the terminal loses its images, Forget must come
// before the next Update.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Kitty takes the payload of one command in pieces of at most this many base64 characters.
constexpr size_t kKittyChunk = 4096;

// Three bytes make a 24-bit number that is read as four 6-bit indices. One or two bytes left over
// are padded with zero bits and '=': the single byte 0xFF gives indices 63 and 48, so "/w==".
std::string Base64(std::span<const uint8_t> data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kBase64[(v >> s) & 63];
  }
  if (i < data.size()) {
    uint32_t v = uint32_t{data[i]} << 16;
    if (i + 1 < data.size()) v |= uint32_t{data[i + 1]} << 8;
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < data.size() ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::vector<uint8_t> Deflate(std::span<const uint8_t> data) {
  // compressBound gives the worst-case length, so the buffer is large enough for any input.
  // compress2 reads `size` as the capacity and writes back the length used, which the resize below
  // needs.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

// Takes cells counted from 0, while the terminal counts from 1: row 0, column 0 becomes ESC [1;1H.
std::string Cursor(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// A rectangle of cells.
struct Cells {
  int column = 0, row = 0, columns = 0, rows = 0;
};

// Whether the pixels of cell (column, row) differ between two images of one size.
bool CellDiffers(const RgbImage& a, const RgbImage& b, int cellWidth, int cellHeight, int column,
                 int row) {
  // Both images must have the same size, as one offset serves for both. In a 320-pixel-wide image
  // with 8 x 8 cells, column 2 of row 1 starts at byte 8 * 960 + 16 * 3 = 7728.
  const size_t stride = static_cast<size_t>(a.width) * 3;
  const size_t length = static_cast<size_t>(cellWidth) * 3;
  for (int y = row * cellHeight; y < (row + 1) * cellHeight; ++y) {
    const size_t at = static_cast<size_t>(y) * stride + static_cast<size_t>(column * cellWidth) * 3;
    if (!std::equal(a.rgb.begin() + static_cast<std::ptrdiff_t>(at),
                    a.rgb.begin() + static_cast<std::ptrdiff_t>(at + length),
                    b.rgb.begin() + static_cast<std::ptrdiff_t>(at))) {
      return true;
    }
  }
  return false;
}

// The smallest rectangle of the cells where two images of one size differ.
std::optional<Cells> ChangedCells(const RgbImage& a, const RgbImage& b, int cellWidth,
                                  int cellHeight, int columns, int rows) {
  // With different sizes the same offset means different pixels, so the cells cannot be compared
  // and the whole grid counts as changed.
  if (a.width != b.width || a.height != b.height) return Cells{0, 0, columns, rows};
  // The bounds start inside out, so the first differing cell sets all four, and c1 is still -1 if
  // none differs. Differences at column 3, row 2 and column 5, row 4 give a box of 3 x 3 cells
  // from column 3, row 2.
  int c0 = columns, c1 = -1, r0 = rows, r1 = -1;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      if (!CellDiffers(a, b, cellWidth, cellHeight, c, r)) continue;
      c0 = std::min(c0, c);
      c1 = std::max(c1, c);
      r0 = std::min(r0, r);
      r1 = std::max(r1, r);
    }
  }
  if (c1 < 0) return std::nullopt;
  return Cells{c0, r0, c1 - c0 + 1, r1 - r0 + 1};
}

// The rectangle must lie inside the image; nothing is clamped here.
RgbImage Crop(const RgbImage& image, int x, int y, int width, int height) {
  RgbImage out{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height) * 3)};
  for (int row = 0; row < height; ++row) {
    const auto from = image.rgb.begin() + static_cast<std::ptrdiff_t>(
                                              (static_cast<size_t>(y + row) * image.width + x) * 3);
    std::copy_n(
        from, width * 3,
        out.rgb.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(row) * width * 3));
  }
  return out;
}

}  // namespace

std::string KittyImage(int id, int width, int height, std::span<const uint8_t> pixels, int channels,
                       int columns, int rows, int z) {
  const std::string payload = Base64(Deflate(pixels));
  std::string out;
  // The test for 0 lets one command go out even when the payload is empty. A payload of 10000
  // characters goes as 4096, 4096 and 1808, with m=1, m=1 and m=0.
  for (size_t at = 0; at == 0 || at < payload.size(); at += kKittyChunk) {
    const bool more = at + kKittyChunk < payload.size();
    out += "\x1b_G";
    // Only the first piece describes the image; the later ones carry just `m` and more data. C=1
    // keeps the cursor in place and q=2 silences the terminal's answers, which would otherwise
    // arrive among the input.
    if (at == 0) {
      out += "a=T,f=" + std::to_string(channels == 4 ? 32 : 24) +
             ",o=z,s=" + std::to_string(width) + ",v=" + std::to_string(height) +
             ",i=" + std::to_string(id) + ",c=" + std::to_string(columns) +
             ",r=" + std::to_string(rows) + ",z=" + std::to_string(z) + ",C=1,q=2,";
    }
    out += more ? "m=1;" : "m=0;";
    out.append(payload, at, kKittyChunk);
    out += "\x1b\\";
  }
  return out;
}

std::string KittyDelete(int id) {
  return "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\";
}

namespace {

uint32_t PackedRgb(const RgbImage& image, size_t i) {
  return uint32_t{image.rgb[i * 3]} << 16 | uint32_t{image.rgb[i * 3 + 1]} << 8 |
         image.rgb[i * 3 + 2];
}

// The register among `colours` nearest to `c`.
int NearestRegister(uint32_t c, const std::vector<uint32_t>& colours) {
  int best = 0;
  // -1 means nothing has been compared yet. The distance is the sum of the squared channel
  // differences, and on a tie the lower register stays.
  long bestDistance = -1;
  for (size_t k = 0; k < colours.size(); ++k) {
    const long dr = long((c >> 16) & 255) - long((colours[k] >> 16) & 255);
    const long dg = long((c >> 8) & 255) - long((colours[k] >> 8) & 255);
    const long db = long(c & 255) - long(colours[k] & 255);
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(k);
    }
  }
  return best;
}

// The image's colours in sixel registers: each pixel's register, -1 where it is not drawn.
struct Registers {
  std::vector<uint32_t> colours;  // in the order they first appear, at most 256
  std::vector<int> index;
};

Registers AssignRegisters(const RgbImage& image, const std::vector<bool>* drawn) {
  Registers out;
  std::map<uint32_t, int> registers;
  out.index.resize(static_cast<size_t>(image.width * image.height));
  for (size_t i = 0; i < out.index.size(); ++i) {
    // Pixels left out take no register, so a small change to a colourful picture spends registers
    // only on the colours it draws. `drawn` needs one entry for each pixel.
    if (drawn != nullptr && !(*drawn)[i]) {
      out.index[i] = -1;
      continue;
    }
    const uint32_t c = PackedRgb(image, i);
    auto found = registers.find(c);
    if (found == registers.end()) {
      // Registers go to the first 256 colours in reading order. A later colour is not entered in
      // the map, so each of its pixels searches for the nearest register again.
      if (out.colours.size() >= 256) {
        out.index[i] = NearestRegister(c, out.colours);  // out of registers
        continue;
      }
      found = registers.emplace(c, static_cast<int>(out.colours.size())).first;
      out.colours.push_back(c);
    }
    out.index[i] = found->second;
  }
  return out;
}

// The start of the image and its colour definitions; P2=1: pixels left out stay as they are.
std::string SixelHeader(const RgbImage& image, const std::vector<uint32_t>& colours) {
  std::string out =
      "\x1bP0;1;0q\"1;1;" + std::to_string(image.width) + ";" + std::to_string(image.height);
  // Sixel colour channels run from 0 to 100. Adding 127 before the division rounds to the nearest:
  // 170 becomes 17127 / 255 = 67.
  auto percent = [](uint32_t v) { return std::to_string((v * 100 + 127) / 255); };
  for (size_t k = 0; k < colours.size(); ++k) {
    out += "#" + std::to_string(k) + ";2;" + percent((colours[k] >> 16) & 255) + ";" +
           percent((colours[k] >> 8) & 255) + ";" + percent(colours[k] & 255);
  }
  return out;
}

void AppendRun(std::string& out, int count, char sixel) {
  if (count <= 0) return;
  // A repeat takes at least three characters, such as "!4~", so it is shorter than the plain run
  // only from four on.
  if (count >= 4) {
    out += "!" + std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<size_t>(count), sixel);
  }
}

// One colour's sixels across a band, run-length coded; empty columns at the end are not sent.
void AppendColourRow(std::string& out, std::span<const uint8_t> bits) {
  size_t end = bits.size();
  while (end > 0 && bits[end - 1] == 0) --end;
  int count = 0;
  char last = 0;
  for (size_t x = 0; x < end; ++x) {
    // A sixel is 63 plus six bits, from '?' for none to '~' for all. Bits 5, the first and third
    // rows from the top, give 68, 'D'.
    const char c = static_cast<char>(63 + bits[x]);
    // `last` starts as 0, which no sixel equals, so the first column always opens a run; the flush
    // before it has a count of 0 and adds nothing.
    if (c != last) {
      AppendRun(out, count, last);
      last = c;
      count = 0;
    }
    ++count;
  }
  AppendRun(out, count, last);
}

// The six rows from `y0` (fewer at the bottom): one row of sixels for each colour in them.
void AppendBand(std::string& out, const Registers& registers, int width, int y0, int y1) {
  // One pass marks the colours that occur in this band, so the slower pass below runs for those
  // alone and not for all 256.
  std::vector<char> present(registers.colours.size());
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < width; ++x) {
      const int k = registers.index[static_cast<size_t>(y * width + x)];
      if (k >= 0) present[static_cast<size_t>(k)] = 1;
    }
  }
  std::vector<uint8_t> bits(static_cast<size_t>(width));
  bool first = true;
  for (size_t k = 0; k < registers.colours.size(); ++k) {
    if (!present[k]) continue;
    for (int x = 0; x < width; ++x) {
      uint8_t b = 0;
      for (int y = y0; y < y1; ++y) {
        if (registers.index[static_cast<size_t>(y * width + x)] == static_cast<int>(k)) {
          b |= static_cast<uint8_t>(1 << (y - y0));
        }
      }
      bits[static_cast<size_t>(x)] = b;
    }
    // '$' goes back to the left edge of the same band, so the next colour is laid over the ones
    // before it. It stands between colours only.
    if (!first) out += '$';
    first = false;
    out += "#" + std::to_string(k);
    AppendColourRow(out, bits);
  }
}

}  // namespace

std::string SixelImage(const RgbImage& image, const std::vector<bool>* drawn) {
  // Registers are assigned over the whole image first, because the header defines every colour
  // before the bands use them. A height of 200 makes 34 bands, the last with two rows, and '-'
  // moves down from one to the next.
  const Registers registers = AssignRegisters(image, drawn);
  std::string out = SixelHeader(image, registers.colours);
  for (int band = 0; band * 6 < image.height; ++band) {
    if (band > 0) out += '-';
    AppendBand(out, registers, image.width, band * 6, std::min(image.height, band * 6 + 6));
  }
  out += "\x1b\\";
  return out;
}

// Works with two layers: the picture at layer 0 and, above it, a mostly transparent image of the
// differences. `plain_` is the picture the terminal really holds, which may be older than `plain`
// while small changes are carried by the upper layer.
std::string KittyScreen::Update(const RgbImage& plain, const RgbImage& shown, int columns,
                                int rows) {
  std::string out;
  // The inner maximum keeps a count of 0 from dividing by zero, the outer one keeps a cell at
  // least one pixel wide.
  const int cellWidth = std::max(1, plain.width / std::max(1, columns));
  const int cellHeight = std::max(1, plain.height / std::max(1, rows));
  bool send = plain.width != plain_.width || plain.height != plain_.height || columns != columns_ ||
              rows != rows_;
  if (!send && plain != plain_) {
    // A new picture, or the frame where it could not be told from the picture: while what
    // changed stays small, it goes over the picture the terminal has.
    const std::optional<Cells> changed =
        ChangedCells(plain_, shown, cellWidth, cellHeight, columns, rows);
    // The picture is sent again only when the box covers more than a quarter of the grid: of 40 x
    // 25 cells, a box of 250 still goes on top and one of 251 does not.
    send = changed && changed->columns * changed->rows * 4 > columns * rows;
  }
  if (send) {
    // The changes image was made against the old picture, so it has to go when that picture is
    // replaced.
    if (changesShown_) out += KittyDelete(kKittyChangesId);
    out += KittyDelete(kKittyPictureId) + "\x1b[1;1H" +
           KittyImage(kKittyPictureId, plain.width, plain.height, plain.rgb, 3, columns, rows, 0);
    plain_ = plain;
    columns_ = columns;
    rows_ = rows;
    changesShown_ = false;
  }
  // The cells where what shows differs from the picture the terminal has.
  const std::optional<Cells> box =
      ChangedCells(plain_, shown, cellWidth, cellHeight, columns, rows);
  // The terminal's picture already looks as it should, so a changes image left on top would now
  // show something outdated.
  if (!box) {
    if (changesShown_) out += KittyDelete(kKittyChangesId);
    changesShown_ = false;
    return out;
  }
  const int width = box->columns * cellWidth, height = box->rows * cellHeight;
  // Starts as zeros, so a pixel skipped below keeps alpha 0 and lets the picture show through.
  std::vector<uint8_t> rgba(static_cast<size_t>(width * height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t from =
          (static_cast<size_t>(box->row * cellHeight + y) * static_cast<size_t>(plain_.width) +
           static_cast<size_t>(box->column * cellWidth + x)) *
          3;
      uint8_t* to = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4];
      if (std::equal(&shown.rgb[from], &shown.rgb[from] + 3, &plain_.rgb[from])) continue;
      std::copy_n(&shown.rgb[from], 3, to);
      to[3] = 255;
    }
  }
  // The same pixels at the same place are already on the screen, so a frame that has not moved
  // costs no bytes.
  if (changesShown_ && changesColumn_ == box->column && changesRow_ == box->row &&
      rgba == changes_) {
    return out;
  }
  // The delete must come before the new image: both use the same id, so the other way round it
  // would take the new one away.
  if (changesShown_) out += KittyDelete(kKittyChangesId);
  out += Cursor(box->row, box->column) +
         KittyImage(kKittyChangesId, width, height, rgba, 4, box->columns, box->rows, 1);
  changesShown_ = true;
  changesColumn_ = box->column;
  changesRow_ = box->row;
  changes_ = std::move(rgba);
  return out;
}

void KittyScreen::Forget() {
  // An empty picture differs in size from the next real one, which forces a full send. Clearing
  // `changesShown_` also stops Update from deleting an image that is gone; the changes' position
  // can stay, as it is read only while that flag is set.
  plain_ = {};
  columns_ = rows_ = 0;
  changesShown_ = false;
  changes_.clear();
}

std::string SixelScreen::Update(const RgbImage& shown, int columns, int rows) {
  if (shown == shown_ && columns == columns_ && rows == rows_) return {};
  // True on the first call and after Forget too, as the stored size is then 0 x 0. Past this test
  // the sizes match, which CellDiffers relies on.
  const bool whole = shown.width != shown_.width || shown.height != shown_.height ||
                     columns != columns_ || rows != rows_;
  const int cellWidth = std::max(1, shown.width / std::max(1, columns));
  const int cellHeight = std::max(1, shown.height / std::max(1, rows));
  std::string out;
  if (!whole) {
    // Runs of changed cells on each row; a run the row below repeats grows downwards.
    std::vector<Cells> done, open;
    // Counts the changed cells themselves, not the rectangles, to choose between pieces and a
    // whole image below.
    int changed = 0;
    for (int r = 0; r < rows; ++r) {
      std::vector<Cells> runs;
      for (int c = 0; c < columns; ++c) {
        if (!CellDiffers(shown_, shown, cellWidth, cellHeight, c, r)) continue;
        ++changed;
        if (!runs.empty() && runs.back().column + runs.back().columns == c) {
          ++runs.back().columns;
        } else {
          runs.push_back({c, r, 1, 1});
        }
      }
      std::vector<Cells> next;
      for (Cells run : runs) {
        // A run joins a rectangle only if it has the same first column and width. Columns 3 to 5
        // changed on rows 2, 3 and 4 become one rectangle of 3 x 3 cells.
        auto above = std::find_if(open.begin(), open.end(), [&](const Cells& o) {
          return o.column == run.column && o.columns == run.columns;
        });
        if (above != open.end()) {
          run.row = above->row;
          run.rows = above->rows + 1;
          // Whatever is still in `open` after the row's runs have taken theirs did not continue,
          // so it is finished and moves to `done`.
          open.erase(above);
        }
        next.push_back(run);
      }
      done.insert(done.end(), open.begin(), open.end());
      open = std::move(next);
    }
    // Rectangles that reach the last row have no row below to close them.
    done.insert(done.end(), open.begin(), open.end());
    // Much changed: one image is shorter than many.
    if (changed * 2 <= columns * rows) {
      for (const Cells& c : done) {
        // Only the pixels that differ: the others stay as the terminal has them.
        const int x0 = c.column * cellWidth, y0 = c.row * cellHeight;
        const RgbImage now = Crop(shown, x0, y0, c.columns * cellWidth, c.rows * cellHeight);
        // Cut to the same size as `now`, so that one index means the same pixel in both.
        const RgbImage was = Crop(shown_, x0, y0, now.width, now.height);
        std::vector<bool> differs(static_cast<size_t>(now.width * now.height));
        for (size_t i = 0; i < differs.size(); ++i) {
          differs[i] = !std::equal(&now.rgb[i * 3], &now.rgb[i * 3] + 3, &was.rgb[i * 3]);
        }
        out += Cursor(c.row, c.column) + SixelImage(now, &differs);
      }
      // The grid size needs no update here, since this path is taken only when it has not changed.
      shown_ = shown;
      return out;
    }
  }
  // Without a `drawn` mask every pixel is painted, so nothing of the earlier image remains within
  // this one's area.
  out = "\x1b[1;1H" + SixelImage(shown);
  shown_ = shown;
  columns_ = columns;
  rows_ = rows;
  return out;
}

void SixelScreen::Forget() {
  // The empty image makes the next Update with a real picture send it whole.
  shown_ = {};
  columns_ = rows_ = 0;
}

}  // namespace host::terminal
