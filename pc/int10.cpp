// INT 10h: the video BIOS services the program and the front ends rely on.
#include "pc/pc.h"

namespace pc {

namespace {

constexpr uint8_t kCursorHiddenBit = 0x20;  // CH bit 5 of function 01h
constexpr uint8_t kEgaInfoRequest = 0x10;   // BL of function 12h for EGA information
constexpr uint8_t kDisplayCombinationOk = 0x1A;
constexpr uint8_t kVgaColourDisplay = 0x08, kMcgaDigitalColourDisplay = 0x0A;
constexpr uint8_t kEgaMemory256K = 0x03;
constexpr uint8_t kEgaSwitches = 0x09;  // switch settings of an enhanced colour display

void SetLow(uint16_t& reg, uint8_t value) {
  reg = Word(High(reg), value);
}
void SetHigh(uint16_t& reg, uint8_t value) {
  reg = Word(value, Low(reg));
}

}  // namespace

void Pc::Int10(Regs& r) {
  Video& video = video_;
  VideoState& s = video.State();
  const uint8_t ah = High(r.ax), al = Low(r.ax);
  switch (ah) {
    case 0x00:  // set mode (bit 7 of AL only asks to keep memory, which mode 3 does anyway)
      if ((al & 0x7F) != s.mode && video.CanShow(al & 0x7F)) host_.ModeChanging(*this, al & 0x7F);
      mouse_.Undraw();
      video.SetMode(al & 0x7F);
      mouse_.Redraw();
      break;
    case 0x01:  // cursor shape
      video.SetCursorShape(High(r.cx), Low(r.cx), (High(r.cx) & kCursorHiddenBit) == 0);
      break;
    case 0x02:  // cursor position (page 0 is the only page)
      video.SetCursor(High(r.dx), Low(r.dx));
      break;
    case 0x03:  // read cursor position and shape
      r.dx = Word(s.cursorRow, s.cursorColumn);
      r.cx = Word(static_cast<uint8_t>(s.cursorStart | (s.cursorVisible ? 0 : kCursorHiddenBit)),
                  s.cursorStop);
      break;
    case 0x06:
    case 0x07:
      video.Scroll(ah == 0x06, al, High(r.bx), High(r.cx), Low(r.cx), High(r.dx), Low(r.dx));
      break;
    case 0x08:  // character and attribute at the cursor (text mode)
      if (!video.GraphicsMode())
        r.ax = video.Cell(s.cursorRow, s.cursorColumn);
      else
        r.ax = 0;
      break;
    case 0x09:    // character and attribute, CX times, cursor not moved
    case 0x0A: {  // character only
      int row = s.cursorRow, column = s.cursorColumn;
      for (uint32_t n = 0; n < r.cx && row < kTextRows; ++n) {
        uint8_t attribute = Low(r.bx);
        if (ah == 0x0A && !video.GraphicsMode()) attribute = High(video.Cell(row, column));
        video.WriteChar(row, column, al, attribute);
        if (++column >= video.Columns()) {
          column = 0;
          ++row;
        }
      }
      break;
    }
    case 0x0E:  // teletype
      if (al == 7)
        Tone(800, 0.25);
      else
        video.Teletype(al, Low(r.bx));
      break;
    case 0x0F:  // current mode
      r.ax = Word(static_cast<uint8_t>(video.Columns()), s.mode);
      SetHigh(r.bx, 0);
      break;
    case 0x10:
      Int10Palette(r);
      break;
    case 0x12:  // alternate select: EGA information
      if (Low(r.bx) == kEgaInfoRequest) {
        switch (s.kind) {
          case AdapterKind::Cga:  // no EGA BIOS: nothing answers
            break;
          case AdapterKind::Mono:
            r.bx = Word(1, kEgaMemory256K);
            r.cx = Word(0, kEgaSwitches);
            break;
          default:
            r.bx = Word(0, kEgaMemory256K);
            r.cx = Word(0, kEgaSwitches);
            break;
        }
      }
      break;
    case 0x1A:  // display combination: known to VGA and MCGA BIOSes only
      if (al == 0x00) {
        if (s.kind == AdapterKind::Vga) {
          SetLow(r.ax, kDisplayCombinationOk);
          r.bx = kVgaColourDisplay;
        } else if (s.kind == AdapterKind::Mcga) {
          SetLow(r.ax, kDisplayCombinationOk);
          r.bx = kMcgaDigitalColourDisplay;
        }
      }
      break;
    default:
      break;
  }
}

void Pc::Int10Palette(Regs& r) {
  VideoState& s = video_.State();
  const bool canPalette =
      s.kind == AdapterKind::Ega || s.kind == AdapterKind::Vga || s.kind == AdapterKind::Mcga;
  const bool hasDac = s.kind == AdapterKind::Vga || s.kind == AdapterKind::Mcga;
  auto component = [](uint8_t v) { return static_cast<uint8_t>(v & 0x3F); };
  switch (Low(r.ax)) {
    case 0x00:  // one palette register
      if (canPalette && Low(r.bx) < 16) s.attributePalette[Low(r.bx)] = component(High(r.bx));
      break;
    case 0x03:  // blink or bright backgrounds
      if (canPalette) s.blink = Low(r.bx) != 0;
      break;
    case 0x07:  // read one palette register
      if (hasDac && Low(r.bx) < 16) SetHigh(r.bx, s.attributePalette[Low(r.bx)]);
      return;
    case 0x10:  // one DAC register
      if (hasDac) {
        s.dac[Low(r.bx)] = {component(High(r.dx)), component(High(r.cx)), component(Low(r.cx))};
      }
      break;
    case 0x12:  // a block of DAC registers from ES:DX, three bytes each
      if (hasDac) {
        uint16_t offset = r.dx;
        for (uint32_t n = 0; n < r.cx; ++n) {
          auto& entry = s.dac[(r.bx + n) & 0xFF];
          for (auto& c : entry) {
            c = component(memory_.Read8(Memory::Linear(r.es, offset)));
            ++offset;
          }
        }
      }
      break;
    case 0x15:  // read one DAC register
      if (hasDac) {
        const auto& entry = s.dac[Low(r.bx)];
        r.dx = Word(entry[0], Low(r.dx));
        r.cx = Word(entry[1], entry[2]);
      }
      return;
    case 0x17:  // read a block of DAC registers into ES:DX
      if (hasDac) {
        uint16_t offset = r.dx;
        for (uint32_t n = 0; n < r.cx; ++n) {
          for (uint8_t c : s.dac[(r.bx + n) & 0xFF]) {
            memory_.Write8(Memory::Linear(r.es, offset), c);
            ++offset;
          }
        }
      }
      return;
    default:
      return;
  }
  video_.MarkChanged();
}

}  // namespace pc
