// Stand-in for the DOS services until their implementation lands: every call does nothing.
#include "pc/dos.h"

namespace pc {

class DosState {
 public:
  DosConfig config;
};

Dos::Dos(Memory&, DosConfig config) : state_(std::make_unique<DosState>()) {
  state_->config = std::move(config);
}
Dos::~Dos() = default;
std::string Dos::Start() {
  return {};
}
InterruptResult Dos::Interrupt(Regs&) {
  return InterruptResult::Done;
}
std::optional<std::string> Dos::Environment(const std::string&) const {
  return std::nullopt;
}
void Dos::InsertDiskette(const std::string&) {}
void Dos::EjectDiskette() {}
void Dos::Mount(char, const std::string&) {}
const DosConfig& Dos::Config() const {
  return state_->config;
}

}  // namespace pc
