// Drawing the text and graphics screens into RGB frames.
#include "host/render/render.h"

#include <algorithm>
#include <cmath>

#include "pc/bios_data.h"

namespace host::window {
namespace {

struct Rgb {
  uint8_t r, g, b;
};

Rgb DacColour(const pc::VideoState& video, uint8_t index) {
  const auto& e = video.dac[index];
  return {Expand6(e[0]), Expand6(e[1]), Expand6(e[2])};
}

void Put(std::vector<uint8_t>& rgb, size_t pixel, Rgb c) {
  rgb[pixel * 3] = c.r;
  rgb[pixel * 3 + 1] = c.g;
  rgb[pixel * 3 + 2] = c.b;
}

uint32_t TextPageBase(const pc::Memory& memory) {
  return pc::Memory::Linear(pc::kTextSegment, memory.Read16(pc::bios::kPageOffset));
}

// The shape is given in the lines of an 8-line character box, as the program sets it; the
// 16-line box of the VGA stretches it the way its BIOS does (6..7 becomes 13..14). Returns
// false when no line shows (start below stop hides the cursor on a VGA).
bool CursorLines(const pc::VideoState& video, int& first, int& last) {
  int start = video.cursorStart & 0x1F, stop = video.cursorStop & 0x1F;
  if (start > stop) return false;
  if (stop < 8) {
    stop = stop * 2;
    start = start == 0 ? 0 : std::min(start * 2 + 1, stop);
  }
  first = std::min(start, kGlyphHeight - 1);
  last = std::min(stop, kGlyphHeight - 1);
  return true;
}

bool CursorOnScreen(const pc::VideoState& video) {
  int first = 0, last = 0;
  return video.cursorVisible && video.cursorRow < pc::kTextRows &&
         video.cursorColumn < pc::kTextColumns && CursorLines(video, first, last);
}

void DrawCell(Frame& frame, int cell, uint16_t word, const std::array<Rgb, 16>& colours,
              const pc::VideoState& video, BlinkPhase phase, TextFont font) {
  const int row = cell / pc::kTextColumns, col = cell % pc::kTextColumns;
  const auto ch = static_cast<uint8_t>(word & 0xFF), attr = static_cast<uint8_t>(word >> 8);
  const bool blinks = video.blink && (attr & 0x80);
  const Rgb bg = colours[video.blink ? (attr >> 4) & 7 : attr >> 4];
  const Rgb fg = blinks && !phase.textOn ? bg : colours[attr & 15];
  const int width = GlyphWidth(font);
  for (int y = 0; y < kGlyphHeight; ++y) {
    const unsigned bits = GlyphRow(font, ch, y);
    size_t pixel = size_t(row * kGlyphHeight + y) * frame.width + col * width;
    for (int x = 0; x < width; ++x, ++pixel) {
      Put(frame.rgb, pixel, bits & (1u << (width - 1 - x)) ? fg : bg);
    }
  }
}

void DrawText(Frame& frame, RenderMemo* memo, const pc::Memory& memory, const pc::VideoState& video,
              BlinkPhase phase, TextFont font) {
  const int cellWidth = GlyphWidth(font);
  const int kWidth = pc::kTextColumns * cellWidth, kHeight = pc::kTextRows * kGlyphHeight;
  std::array<Rgb, 16> colours{};
  std::array<uint8_t, 48> colourBytes{};
  for (int c = 0; c < 16; ++c) {
    colours[c] = DacColour(video, video.attributePalette[c] & 63);
    colourBytes[c * 3] = colours[c].r;
    colourBytes[c * 3 + 1] = colours[c].g;
    colourBytes[c * 3 + 2] = colours[c].b;
  }
  const bool resized = frame.width != kWidth || frame.height != kHeight;
  if (resized)
    frame = Frame{kWidth, kHeight, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 3)};
  const bool full = memo == nullptr || !memo->valid || resized || memo->blink != video.blink ||
                    memo->colours != colourBytes;
  const std::optional<CursorBox> cursor =
      phase.cursorOn ? CursorAt(memory, video, font) : std::nullopt;
  const int cursorCell = cursor ? video.cursorRow * pc::kTextColumns + video.cursorColumn : -1;

  const uint32_t base = TextPageBase(memory);
  for (int cell = 0; cell < pc::kTextColumns * pc::kTextRows; ++cell) {
    const uint16_t word = memory.Read16(base + cell * 2u);
    const bool blinks = video.blink && (word & 0x8000);
    const bool draw = full || word != memo->cells[cell] || cell == memo->cursorCell ||
                      cell == cursorCell || (blinks && memo->textOn != phase.textOn);
    if (draw) DrawCell(frame, cell, word, colours, video, phase, font);
    if (memo != nullptr) memo->cells[cell] = word;
  }

  if (cursor) {
    // A copy of the box: GCC's optimiser otherwise takes its fields for maybe unset.
    const CursorBox box = *cursor;
    for (int y = box.y; y < box.y + box.height; ++y) {
      size_t pixel = size_t(y) * kWidth + box.x;
      for (int x = 0; x < box.width; ++x, ++pixel) Put(frame.rgb, pixel, {box.r, box.g, box.b});
    }
  }
  if (memo != nullptr) {
    memo->valid = true;
    memo->blink = video.blink;
    memo->textOn = phase.textOn;
    memo->colours = colourBytes;
    memo->cursorCell = cursorCell;
  }
}

Frame RenderGraphics(const pc::Memory& memory, const pc::VideoState& video) {
  constexpr int kPixels = pc::kGraphicsWidth * pc::kGraphicsHeight;
  Frame frame{pc::kGraphicsWidth, pc::kGraphicsHeight, std::vector<uint8_t>(size_t{kPixels} * 3)};
  std::array<Rgb, 256> colours{};
  for (int i = 0; i < 256; ++i) colours[i] = DacColour(video, static_cast<uint8_t>(i));
  const uint32_t base = pc::Memory::Linear(pc::kGraphicsSegment, 0);
  for (int p = 0; p < kPixels; ++p) Put(frame.rgb, p, colours[memory.Read8(base + p)]);
  return frame;
}

bool Graphics(const pc::VideoState& video) {
  return video.mode == 0x13;
}

}  // namespace

BlinkPhase PhaseAt(double seconds) {
  const auto frame = static_cast<int64_t>(std::floor(std::max(seconds, 0.0) * kRefreshHz));
  return {(frame / kCursorHalfPeriod) % 2 == 0, (frame / kTextHalfPeriod) % 2 == 0};
}

double NextPhaseChange(double seconds) {
  const auto frame = static_cast<int64_t>(std::floor(std::max(seconds, 0.0) * kRefreshHz));
  const int64_t next = (frame / kCursorHalfPeriod + 1) * kCursorHalfPeriod;
  return static_cast<double>(next) / kRefreshHz;
}

std::optional<CursorBox> CursorAt(const pc::Memory& memory, const pc::VideoState& video,
                                  TextFont font) {
  int first = 0, last = 0;
  if (Graphics(video) || !CursorOnScreen(video)) return std::nullopt;
  CursorLines(video, first, last);
  const int cellWidth = GlyphWidth(font);
  const uint32_t cell = video.cursorRow * pc::kTextColumns + video.cursorColumn;
  const auto attr = static_cast<uint8_t>(memory.Read16(TextPageBase(memory) + cell * 2) >> 8);
  // The cursor takes the foreground colour of the cell it is in.
  const Rgb fg = DacColour(video, video.attributePalette[attr & 15] & 63);
  return CursorBox{video.cursorColumn * cellWidth,
                   video.cursorRow * kGlyphHeight + first,
                   cellWidth,
                   last - first + 1,
                   fg.r,
                   fg.g,
                   fg.b};
}

Frame RenderScreen(const pc::Memory& memory, const pc::VideoState& video, BlinkPhase phase,
                   TextFont font) {
  if (Graphics(video)) return RenderGraphics(memory, video);
  Frame frame;
  DrawText(frame, nullptr, memory, video, phase, font);
  return frame;
}

void UpdateFrame(Frame& frame, RenderMemo& memo, const pc::Memory& memory,
                 const pc::VideoState& video, BlinkPhase phase, TextFont font) {
  if (Graphics(video)) {
    frame = RenderGraphics(memory, video);
    memo.valid = false;
    return;
  }
  DrawText(frame, &memo, memory, video, phase, font);
}

Frame RenderScreen(pc::Pc& machine, BlinkPhase phase, TextFont font) {
  return RenderScreen(machine.Mem(), machine.Vid().State(), phase, font);
}

ScreenInputs CaptureInputs(const pc::Memory& memory, const pc::VideoState& video) {
  ScreenInputs in;
  auto& b = in.bytes;
  if (Graphics(video)) {
    constexpr size_t kPixels = pc::kGraphicsWidth * pc::kGraphicsHeight;
    b.resize(1 + kPixels + video.dac.size() * 3);
    b[0] = video.mode;
    memory.ReadBlock(pc::Memory::Linear(pc::kGraphicsSegment, 0),
                     std::span<uint8_t>(b).subspan(1, kPixels));
    size_t at = 1 + kPixels;
    for (const auto& e : video.dac) {
      for (uint8_t c : e) b[at++] = c;
    }
    return in;
  }
  constexpr size_t kPageBytes = pc::kTextColumns * pc::kTextRows * 2;
  // mode, page, blink bit, the 16 colours, cursor place and shape
  b.resize(1 + kPageBytes + 1 + 16 * 3 + 4);
  b[0] = video.mode;
  memory.ReadBlock(TextPageBase(memory), std::span<uint8_t>(b).subspan(1, kPageBytes));
  size_t at = 1 + kPageBytes;
  b[at++] = video.blink;
  for (uint8_t p : video.attributePalette) {
    for (uint8_t c : video.dac[p & 63]) b[at++] = c;
  }
  in.usesCursorBlink = CursorOnScreen(video);
  if (in.usesCursorBlink) {
    b[at++] = video.cursorRow;
    b[at++] = video.cursorColumn;
    b[at++] = video.cursorStart;
    b[at++] = video.cursorStop;
  }
  if (video.blink) {
    for (size_t i = 1; i < kPageBytes; i += 2) in.usesTextBlink |= (b[1 + i] & 0x80) != 0;
  }
  return in;
}

}  // namespace host::window
