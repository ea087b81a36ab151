// Palette check and colour conversion over PilotPicture, shown on the graphics screen.
#include "app/palette.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "app/gifcore.h"
#include "app/state.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/interrupt.h"

namespace app {

std::array<int32_t, 256> GamePalette{};
std::array<int, 256> GameRed{};
std::array<int, 256> GameGreen{};
std::array<int, 256> GameBlue{};

namespace {

namespace Console = platform::Console;
namespace GraphicsScreen = platform::GraphicsScreen;

constexpr int kFirstGameColour = 207;
constexpr int kGraphicsMode = 0x13;  // 320 x 200 with 256 colours

char FirstLetter(const std::string& answer) {
  return answer.empty() ? '\0'
                        : static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
}

bool Candidate(int index) {
  return (index >= 207 && index <= 214) || index >= 224;
}

}  // namespace

void BuildGamePalette() {
  GamePalette.fill(0);
  GameRed.fill(0);
  GameGreen.fill(0);
  GameBlue.fill(0);
  for (int k = kFirstGameColour; k <= 255; ++k) {
    int32_t value = kStoredValues[kGameColoursAt + k - kFirstGameColour];
    GamePalette[k] = value;
    GameBlue[k] = value / 65536;
    GameGreen[k] = (value - GameBlue[k] * 65536) / 256;
    GameRed[k] = value - GameBlue[k] * 65536 - GameGreen[k] * 256;
  }
}

bool AsksAbout(int value, bool asked) {
  return (value >= 215 && value <= 223) || (value < 207 && !asked);
}

int NearestGameColour(int red, int green, int blue) {
  int best = 0;
  int bestDistance = 32767;
  for (int k = kFirstGameColour; k <= 255; ++k) {
    if (!Candidate(k)) continue;
    // The blue term divided by 3 and rounded to the nearest whole number.
    int distance = std::abs(GameRed[k] - red) + std::abs(GameGreen[k] - green) +
                   (std::abs(GameBlue[k] - blue) + 1) / 3;
    if (distance < bestDistance) {
      best = k;
      bestDistance = distance;
    }
  }
  return best;
}

void CheckPalette() {
  bool asked = false;
  for (int i = 0; i < kPictureWidth; ++i) {
    for (int j = 0; j < kPictureHeight; ++j) {
      if (!AsksAbout(Pipeline.PilotPicture[i][j], asked)) continue;
      // After a conversion cut short by a key the graphics screen is still on, and its game
      // palette shows the console's colours as black: the question is asked on the text
      // screen, where it can be read.
      int columns = 0, page = 0, mode = 0;
      platform::GetVideoMode(columns, page, mode);
      if (mode == kGraphicsMode) Console::SetTextMode();
      Console::Clear();
      std::string answer = Console::InputLine(
          "KORVAN has detected a color not in the KVT palette.  Do you wish to convert? ");
      if (FirstLetter(answer) == 'Y') ConvertColours();
      asked = true;
    }
  }
}

void ConvertColours() {
  BuildGamePalette();
  Console::Clear();
  const bool transparent =
      FirstLetter(Console::InputLine("Treat black as transparent or opaque")) == 'T';
  GraphicsScreen::SetGraphicsMode();
  GraphicsScreen::SetPalette(Pipeline.GifPalette);
  for (int j = 0; j < kPictureHeight; ++j) {
    for (int i = 0; i < kPictureWidth; ++i) {
      GraphicsScreen::SetPixel(i, j, Pipeline.PilotPicture[i][j]);
    }
  }

  // The nearest game colour of each GIF colour, found when the colour is first met (-1
  // before).
  std::array<int, 256> nearest;
  nearest.fill(-1);
  for (int j = 0; j < kPictureHeight; ++j) {
    for (int i = 0; i < kPictureWidth; ++i) {
      const int c = GraphicsScreen::ReadPixel(i, j) & 255;
      int index = 0;
      if (!(transparent && c == 0)) {
        if (nearest[c] < 0) {
          nearest[c] =
              NearestGameColour(Pipeline.GifRed[c], Pipeline.GifGreen[c], Pipeline.GifBlue[c]);
        }
        index = nearest[c];
      }
      // A key cuts the row short: this pixel and those right of it keep their index.
      if (Console::KeyTaken()) break;
      GraphicsScreen::SetPixel(i, j, index);
    }
  }

  GraphicsScreen::SetPalette(GamePalette);
  for (int i = 0; i < kPictureWidth; ++i) {
    for (int j = 0; j < kPictureHeight; ++j) {
      Pipeline.PilotPicture[i][j] = GraphicsScreen::ReadPixel(i, j);
    }
  }
}

}  // namespace app
