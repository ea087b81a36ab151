// The GIF file's header: the checks the program makes on it, in the order it reads the bytes,
// up to the first sub-block's length byte of the image data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace app::gif {

// How the header checks came out; every verdict but Ok ends the program.
enum class Verdict { Ok, Declined, BadFile, LocalColormap, Interlaced };

// The text printed for a verdict ("" for Ok and for a declined version question).
std::string VerdictMessage(Verdict verdict);

struct Header {
  std::string signature;
  int bitsPerPixel = 0;
  int background = 0;
  int aspect = 0;
  std::array<int32_t, 256> palette{};
  std::array<int, 256> red{}, green{}, blue{};
  int left = 0, top = 0, width = 0, height = 0, rightEdge = 0;
  int minCodeSize = 0;
  int firstBlockLength = 0;
  size_t dataStart = 0;  // offset of the first byte after the first sub-block's length byte
};

// The most bytes the header checks read: signature, screen descriptor, a colour table of 256
// entries, separator, image descriptor, minimum code size and the first length byte.
inline constexpr size_t kLongestHeader = 6 + 7 + 3 * 256 + 1 + 9 + 1 + 1;

// Asked when the signature is not "GIF87a"; true goes on.
using VersionQuestion = std::function<bool(const std::string& signature)>;

// Checks the file's header in the order the program reads it, up to and including the first
// sub-block's length byte. Bytes past the end of the file read as 0.
Verdict ParseHeader(std::span<const uint8_t> file, Header& header, const VersionQuestion& ask);

}  // namespace app::gif
