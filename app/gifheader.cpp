// The GIF header checks, made one byte at a time as the program reads them.
#include "app/gifheader.h"

namespace app::gif {

std::string VerdictMessage(Verdict verdict) {
  switch (verdict) {
    case Verdict::BadFile:
      return "Bad file.";
    case Verdict::LocalColormap:
      return "Local colormap encountered.";
    case Verdict::Interlaced:
      return "Image is interlaced!";
    case Verdict::Ok:
    case Verdict::Declined:
      break;
  }
  return "";
}

namespace {

// Reads the header one byte at a time; past the end every byte is 0.
struct HeaderReader {
  std::span<const uint8_t> file;
  size_t pos = 0;
  int Byte() { return pos < file.size() ? file[pos++] : (pos++, 0); }
  int Word() {
    int low = Byte();
    return low + 256 * Byte();
  }
};

}  // namespace

Verdict ParseHeader(std::span<const uint8_t> file, Header& h, const VersionQuestion& ask) {
  h = Header{};
  HeaderReader in{file};
  for (int i = 0; i < 6; ++i) h.signature.push_back(static_cast<char>(in.Byte()));
  if (h.signature != "GIF87a" && !ask(h.signature)) return Verdict::Declined;

  in.Word();  // logical screen width and height are not used
  in.Word();
  int packed = in.Byte();
  h.background = in.Byte();
  h.aspect = in.Byte();
  h.bitsPerPixel = (packed & 7) + 1;
  if (h.aspect != 0) return Verdict::BadFile;

  // The table is read whether or not the packed byte announces one.
  for (int i = 0; i < (1 << h.bitsPerPixel); ++i) {
    h.red[i] = in.Byte() / 4;
    h.green[i] = in.Byte() / 4;
    h.blue[i] = in.Byte() / 4;
    h.palette[i] = h.red[i] + 256 * h.green[i] + 65536 * h.blue[i];
  }
  if (in.Byte() != ',') return Verdict::BadFile;

  h.left = in.Word();
  h.top = in.Word();
  h.width = in.Word();
  h.height = in.Word();
  h.rightEdge = h.left + h.width - 1;
  int imagePacked = in.Byte();
  if (imagePacked & 0x80) return Verdict::LocalColormap;
  if (imagePacked & 0x40) return Verdict::Interlaced;

  // Sizes outside 1..12 would index the code tables out of range.
  h.minCodeSize = in.Byte();
  if (h.minCodeSize < 1 || h.minCodeSize > 12) return Verdict::BadFile;
  h.firstBlockLength = in.Byte();
  h.dataStart = in.pos;
  return Verdict::Ok;
}

}  // namespace app::gif
