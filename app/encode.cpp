// Picture encoding into the game's run-length format, and the temporary file.
#include "app/encode.h"

#include "app/state.h"
#include "platform/files.h"

namespace app {

namespace {

void Word(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

int RowWord(int y) {
  return 4 * y + 2;
}
int ColumnWord(int x) {
  return 4 * x;
}
int RunWord(int n) {
  return 4 * n + 1;
}
constexpr int kEndWord = 7;

}  // namespace

std::vector<uint8_t> EncodeBytes(const Picture& picture) {
  std::vector<uint8_t> out;
  for (int y = 0; y < kPictureHeight; ++y) {
    Word(out, RowWord(y));
    int x = 0;
    bool firstRun = true;
    for (;;) {
      int start = x;
      while (start < kPictureWidth && picture[start][y] == 0) ++start;
      if (start == kPictureWidth) {
        // A row without opaque pixels still gets its column word 71 and an empty run.
        if (firstRun) {
          Word(out, ColumnWord(kPictureWidth));
          Word(out, RunWord(0));
        }
        break;
      }
      int end = start;
      while (end < kPictureWidth && picture[end][y] != 0) ++end;
      // A run right after the row word starts at column 0 without a column word.
      if (!(firstRun && start == 0)) Word(out, ColumnWord(start));
      Word(out, RunWord(end - start));
      for (int i = start; i < end; ++i) out.push_back(static_cast<uint8_t>(picture[i][y]));
      firstRun = false;
      x = end;
    }
  }
  Word(out, kEndWord);
  Word(out, 0);
  return out;
}

void EncodePicture() {
  namespace FileChannel = platform::FileChannel;
  Pipeline.encodedPicture = EncodeBytes(Pipeline.PilotPicture);
  const std::vector<uint8_t>& bytes = Pipeline.encodedPicture;
  // Opening never truncates, so the file is made to exist, deleted and made afresh.
  FileChannel::OpenBinary(kTempFile, 1);
  FileChannel::Close(1);
  FileChannel::DeleteFile(kTempFile);
  FileChannel::OpenBinary(kTempFile, 1);
  FileChannel::WriteBytes(1, bytes);
  FileChannel::Close(1);
}

}  // namespace app
