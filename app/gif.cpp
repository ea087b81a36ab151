// The GIF decoder on the machine: opening and checking the file, the switch to graphics, the
// frame sprite, and the decoded image written straight into graphics memory.
#include "app/gif.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>

#include "app/driver.h"
#include "app/gifcore.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace app {

std::array<int32_t, 256> GifPalette{};
std::array<int, 256> GifRed{};
std::array<int, 256> GifGreen{};
std::array<int, 256> GifBlue{};
platform::GraphicsScreen::Sprite FrameSprite;

namespace {

namespace Console = platform::Console;
namespace FileChannel = platform::FileChannel;
namespace GraphicsScreen = platform::GraphicsScreen;

// Read-only, hidden and system files count; directories and volume labels do not.
constexpr int kAnyFile = 7;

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
  NotReadyDrive =
      path.size() >= 2 && path[1] == ':' ? path.substr(0, 1) : platform::GetCurrentDrive();
  // A missing or empty file is "Not found!"; nothing is created and nothing is deleted.
  if (!FileExists(path)) EndWith("Not found!");
  platform::Step([&] { FileChannel::OpenBinary(path, 1); });
  int64_t length = 0;
  platform::Step([&] { length = FileChannel::Length(1); });
  if (length <= 0) EndWith("Not found!");

  // The whole file in one pass; the header checks and the code loop then work in memory.
  FileChannel::Bytes file;
  const int count = static_cast<int>(std::min<int64_t>(length, INT_MAX));
  platform::Step([&] { file = FileChannel::ReadBytesAt(1, 1, count); });
  if (file.size() > static_cast<size_t>(count)) file.resize(count);

  gif::Header header;
  gif::Verdict verdict = gif::ParseHeader(file, header, ProceedWithVersion);
  if (verdict != gif::Verdict::Ok) EndWith(gif::VerdictMessage(verdict));
  GifPalette = header.palette;
  GifRed = header.red;
  GifGreen = header.green;
  GifBlue = header.blue;

  platform::SetErrorHandler(VgaRequiredHandler);
  GraphicsScreen::SetGraphicsMode();
  platform::SetErrorHandler(nullptr);

  GraphicsScreen::DrawBox(0, 0, 70, 53, 15, false);
  GraphicsScreen::CaptureRect(0, 0, 70, 53, FrameSprite);

  GraphicsScreen::Clear();
  GraphicsScreen::DrawBox(0, 0, 319, 199, header.background, true);
  GraphicsScreen::SetPalette(GifPalette);

  auto screen = std::make_unique<gif::Screen>();
  const auto background = static_cast<uint8_t>(header.background);
  screen->fill(background);
  gif::DecodeImage(header, file, *screen);
  // The background is on the screen already; only the image's own pixels are written.
  for (int address = 0; address < gif::kScreenBytes; ++address) {
    if ((*screen)[address] != background) platform::PokeByte(0xA000, address, (*screen)[address]);
  }
  FileChannel::CloseAll();
}

}  // namespace app
