// The host of a run on the page that no one sees (the studio's "Write portrait"): the headless
// host's virtual time and key hand-over, as `korvan put` runs the program, with the page
// answering what the screen shows. The program's pauses and waits cost no time of the
// browser's; the page still gets the thread now and then, so it paints and takes events.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/scripts/headless.h"
#include "pc/pc.h"

namespace host::web {

class HiddenHost final : public pc::Host {
 public:
  // The names of the keys (as host::KeyFromName takes them) that answer the screen: its 25
  // text rows, one a line (empty in the graphics mode, which `graphics` says); none yet for
  // nothing to do.
  using Answer = std::function<std::vector<std::string>(const std::string& rows, bool graphics)>;
  explicit HiddenHost(Answer answer);
  HiddenHost(const HiddenHost&) = delete;
  HiddenHost& operator=(const HiddenHost&) = delete;

  double Seconds() override { return headless_.Seconds(); }
  void Poll(pc::Pc& machine, pc::PollKind kind) override;
  void Tone(int /*frequencyHz*/, double /*seconds*/) override {}

  // Ends the run at its next poll with host::Stop{status}.
  void RequestStop(int status) { stop_ = status; }

 private:
  // The text rows for the answer, made again only when a character on the screen changed: the
  // program asks at every look for input, and a pause looks hundreds of times.
  const std::string& Rows(pc::Pc& machine);

  HeadlessHost headless_;
  std::array<uint8_t, pc::kTextRows * pc::kTextColumns> characters_{};
  std::string rows_;
  double lastRest_;  // of the page's clock, in milliseconds
  std::optional<int> stop_;
};

}  // namespace host::web
