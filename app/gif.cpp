// The GIF decoder on the machine: opening, checking and decoding the file, the switch to
// graphics, the frame sprite, and the decoded image written into graphics memory by rows.
#include "app/gif.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "app/driver.h"
#include "app/gifcore.h"
#include "app/state.h"
#include "dialog/dialog.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace app {

namespace {

namespace Console = platform::Console;
namespace FileChannel = platform::FileChannel;
namespace GraphicsScreen = platform::GraphicsScreen;

// Read-only, hidden and system files count; directories and volume labels do not.
constexpr int kAnyFile = 7;
// The file is read in pieces of this many bytes, at least a whole header.
constexpr int kPieceBytes = 32768;
static_assert(kPieceBytes >= static_cast<int>(gif::kLongestHeader));

[[noreturn]] void EndWith(const std::string& message) {
  if (!message.empty()) Console::PrintLine(message);
  FileChannel::CloseAll();
  platform::EndProgram(1);
}

// Whether the path names an existing file, found without opening it: opening would create a
// missing file. A name with wildcards names no single file. An ignored not-ready drive
// leaves the answer at "no".
bool FileExists(const std::string& path) {
  if (path.find_first_of("*?") != std::string::npos) return false;
  int result = -1;
  platform::FindData found;
  platform::Step([&] { result = platform::FindFirstFile(kAnyFile, path, found); });
  return result == 0;
}

bool ProceedWithVersion(const std::string& signature) {
  Console::PrintLine("Warning, the " + signature + " protocol is being used.");
  std::string answer = Console::InputRawLine("Proceed anyway(Y/N)?");
  std::transform(answer.begin(), answer.end(), answer.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return answer == "Y";
}

}  // namespace

void DecodeGif(const std::string& path) {
  // A not-ready window while the file is read names the picture's drive, not the drive the
  // file dialog touched last.
  dialog::Shared.NotReadyDrive =
      path.size() >= 2 && path[1] == ':' ? path.substr(0, 1) : platform::GetCurrentDrive();
  // A missing or empty file is "Not found!"; nothing is created and nothing is deleted.
  if (!FileExists(path)) EndWith("Not found!");
  platform::Step([&] { FileChannel::OpenBinary(path, 1); });
  int64_t length = 0;
  platform::Step([&] { length = FileChannel::Length(1); });
  if (length <= 0) EndWith("Not found!");

  // The file is read in pieces, only as far as decoding needs it, and the whole decoding is
  // done here in text mode, where the not-ready window can be seen and IGNORE is offered. A
  // read skipped by IGNORE ends the file there.
  int64_t nextPosition = 1;
  FileChannel::Bytes piece;
  const auto readPiece = [&] {
    piece.clear();
    const int64_t left = length - (nextPosition - 1);
    if (left <= 0) return;
    const int count = static_cast<int>(std::min<int64_t>(left, kPieceBytes));
    platform::Step([&] { piece = FileChannel::ReadBytesAt(1, nextPosition, count); });
    if (piece.size() > static_cast<size_t>(count)) piece.resize(count);
    nextPosition += count;
  };
  readPiece();

  gif::Header header;
  // The first piece holds every byte the header checks can read.
  gif::Verdict verdict = gif::ParseHeader(piece, header, ProceedWithVersion);
  if (verdict != gif::Verdict::Ok) EndWith(gif::VerdictMessage(verdict));
  Pipeline.GifPalette = header.palette;
  Pipeline.GifRed = header.red;
  Pipeline.GifGreen = header.green;
  Pipeline.GifBlue = header.blue;

  // The decoder paints every pixel of it, the background around the image included.
  const std::unique_ptr<gif::Screen> screen(new gif::Screen);
  bool first = true;
  // The work state lives for this one decode; nothing of it is cleared before it is used.
  const auto work = std::make_unique<gif::DecoderWork>();
  gif::DecodeImage(
      header, Pipeline.decoderTables,
      [&]() -> std::span<const uint8_t> {
        if (first) {
          first = false;
          if (header.dataStart < piece.size()) {
            return std::span<const uint8_t>(piece).subspan(header.dataStart);
          }
        }
        readPiece();
        return piece;
      },
      *screen, *work);
  FileChannel::CloseAll();

  platform::SetErrorHandler(VgaRequiredHandler);
  GraphicsScreen::SetGraphicsMode();
  platform::SetErrorHandler(nullptr);

  GraphicsScreen::DrawBox(0, 0, 70, 53, 15, false);
  GraphicsScreen::CaptureRect(0, 0, 70, 53, Pipeline.FrameSprite);

  GraphicsScreen::Clear();
  GraphicsScreen::DrawBox(0, 0, 319, 199, header.background, true);
  GraphicsScreen::SetPalette(Pipeline.GifPalette);

  // The decoded picture goes into graphics memory a row at a time.
  for (int y = 0; y < gif::kScreenBytes / gif::kScreenWidth; ++y) {
    GraphicsScreen::PutPixelRow(
        0, y, std::span<const uint8_t>(*screen).subspan(y * gif::kScreenWidth, gif::kScreenWidth));
  }
}

}  // namespace app
