// Fuzz target for the headless script parser: any bytes are a script or a list of bad lines,
// and every input step it makes writes a line that reads back as the same step.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Compiled into this target so that the fuzzer's coverage instrumentation sees the parser.
#include "host/scripts/headless.cpp"  // NOLINT(bugprone-suspicious-include)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto script = host::ParseScript(text, error);
  if (!script) {
    if (error.empty() || error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  for (const host::Step& step : *script) {
    if (step.line < 1 || step.row < 1 || step.row > 25 || step.column < 1 || step.column > 80) {
      std::abort();
    }
    if (!host::IsInput(step.kind)) continue;
    const std::string line = host::ScriptLineOf(step);
    if (line[0] == '#') continue;  // a key with no name in scripts
    const auto again = host::ParseScript(line, error);
    if (!again || again->size() != 1) std::abort();
    const host::Step& back = again->front();
    if (back.kind != step.kind || back.key.ch != step.key.ch || back.key.scan != step.key.scan ||
        back.X() != step.X() || back.Y() != step.Y() || back.button != step.button ||
        (step.kind == host::Step::Kind::Click && back.clicks != step.clicks)) {
      std::abort();
    }
  }
  return 0;
}
