// The reset of the program's run state.
#include "app/state.h"

#include "app/gifcore.h"
#include "dialog/dialog.h"

namespace app {

PipelineState Pipeline;

namespace {

// Whether a run has started in this process: before that the state is as the process made it.
bool runStarted = false;

}  // namespace

void BuildDecoderTables() {
  gif::BuildDecoderTables(Pipeline.decoderTables);
}

void ResetRunState() {
  if (runStarted) {
    Pipeline = {};
    dialog::Shared = {};
  }
  runStarted = true;
}

}  // namespace app
