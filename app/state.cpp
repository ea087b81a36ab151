// The reset of the program's run state.
#include "app/state.h"

#include "app/gif.h"
#include "app/gifcore.h"
#include "app/palette.h"
#include "app/select.h"
#include "dialog/dialog.h"

namespace app {

PipelineState Pipeline;

void ResetRunState() {
  BitValue = {};
  CodeLimit = {};
  PixelMask = {};
  PowerOfTwo = {};
  PrefixTable = {};
  SuffixTable = {};
  OutputStack = {};
  gif::GifWork.data.fill(0);
  gif::GifWork.output.fill(0);
  gif::GifWork.strings.fill(0);
  GifPalette = {};
  GifRed = {};
  GifGreen = {};
  GifBlue = {};
  FrameSprite = {};
  PilotPicture = {};
  GamePalette = {};
  GameRed = {};
  GameGreen = {};
  GameBlue = {};
  Pipeline = {};
  dialog::ResetSharedState();
}

}  // namespace app
