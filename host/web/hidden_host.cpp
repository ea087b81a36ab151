// The page's hidden runs: virtual time, keys from the page's answers.
#include "host/web/hidden_host.h"

#include <stdexcept>

#include "host/core/host.h"
#include "host/core/keys.h"
#include "host/web/page.h"
#include "host/web/web_host.h"

namespace host::web {
namespace {

// A run that only computes still gives the browser the thread at least this often.
constexpr double kLongestBusyMs = 25;

}  // namespace

HiddenHost::HiddenHost(Answer answer) : headless_({}), lastRest_(page::Now()) {
  headless_.SetResponder([this, answer = std::move(answer)](pc::Pc& machine) {
    const bool graphics = machine.Vid().GraphicsMode();
    std::vector<Step> steps;
    for (const std::string& name : answer(graphics ? std::string() : Rows(machine), graphics)) {
      const auto key = KeyFromName(name);
      // An answer the program cannot be given ends the run rather than going unsaid.
      if (!key) throw std::invalid_argument("the page answered with no key: " + name);
      Step step;
      step.kind = Step::Kind::Key;
      step.key = *key;
      steps.push_back(step);
    }
    return steps;
  });
}

const std::string& HiddenHost::Rows(pc::Pc& machine) {
  std::array<uint8_t, pc::kTextRows * pc::kTextColumns> characters;
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int column = 0; column < pc::kTextColumns; ++column) {
      characters[row * pc::kTextColumns + column] = pc::Low(machine.Vid().Cell(row, column));
    }
  }
  if (rows_.empty() || characters != characters_) {
    characters_ = characters;
    rows_ = TextRows(machine);
  }
  return rows_;
}

void HiddenHost::Poll(pc::Pc& machine, pc::PollKind kind) {
  if (stop_) throw Stop{*stop_};
  headless_.Poll(machine, kind);
  if (page::Now() - lastRest_ > kLongestBusyMs) {
    page::Rest(0, false);
    lastRest_ = page::Now();
    if (stop_) throw Stop{*stop_};
  }
}

}  // namespace host::web
