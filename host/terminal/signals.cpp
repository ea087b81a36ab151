// Signal handlers of the terminal host and the terminal's emergency restore.
#include "host/terminal/signals.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace host::terminal {
namespace {

volatile sig_atomic_t gStopSignal = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gArmed = 0;
char gRestoreBytes[512];
size_t gRestoreLength = 0;
termios gOriginalModes{};
bool gHaveModes = false;

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction gSavedStop[3], gSavedCrash[5], gSavedWinch;
bool gInstalled = false;

void OnStopSignal(int sig) {
  if (gStopSignal != 0) {
    // The program has not come back to poll since the first one: leave at once.
    EmergencyRestore();
    _exit(128 + sig);
  }
  gStopSignal = sig;
}

void OnCrashSignal(int sig) {
  EmergencyRestore();
  for (size_t i = 0; i < kCrashSignals.size(); ++i) {
    if (kCrashSignals[i] == sig) sigaction(sig, &gSavedCrash[i], nullptr);
  }
  // The signal is blocked while this runs: raised again, it reaches the previous handler as
  // soon as this one returns, whether it came from a fault (which would repeat anyway) or was
  // sent from outside.
  raise(sig);
}

void OnResize(int) {
  gResized = 1;
}

}  // namespace

void SaveModes() {
  gHaveModes = tcgetattr(STDIN_FILENO, &gOriginalModes) == 0;
}

void RestoreModes() {
  if (gHaveModes) tcsetattr(STDIN_FILENO, TCSANOW, &gOriginalModes);
}

void InstallSignals() {
  if (gInstalled) return;
  gInstalled = true;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnStopSignal;
  for (size_t i = 0; i < kStopSignals.size(); ++i) sigaction(kStopSignals[i], &sa, &gSavedStop[i]);
  sa.sa_handler = OnCrashSignal;
  for (size_t i = 0; i < kCrashSignals.size(); ++i) {
    sigaction(kCrashSignals[i], &sa, &gSavedCrash[i]);
  }
  sa.sa_handler = OnResize;
  sigaction(SIGWINCH, &sa, &gSavedWinch);
}

void RemoveSignals() {
  if (!gInstalled) return;
  gInstalled = false;
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], &gSavedStop[i], nullptr);
  }
  for (size_t i = 0; i < kCrashSignals.size(); ++i) {
    sigaction(kCrashSignals[i], &gSavedCrash[i], nullptr);
  }
  sigaction(SIGWINCH, &gSavedWinch, nullptr);
}

void SetRestoreBytes(std::string_view bytes) {
  // Not while a handler might read them half changed.
  const sig_atomic_t armed = gArmed;
  gArmed = 0;
  gRestoreLength = std::min(bytes.size(), sizeof gRestoreBytes);
  std::memcpy(gRestoreBytes, bytes.data(), gRestoreLength);
  gArmed = armed;
}

std::string_view RestoreBytes() {
  return {gRestoreBytes, gRestoreLength};
}

void ArmRestore(bool armed) {
  gArmed = armed ? 1 : 0;
}

void EmergencyRestore() {
  if (!gArmed) return;
  gArmed = 0;
  if (gRestoreLength > 0) {
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, gRestoreBytes, gRestoreLength);
  }
  RestoreModes();
}

int StopSignal() {
  return gStopSignal;
}

void ClearStopSignal() {
  gStopSignal = 0;
}

bool TakeResized() {
  if (gResized == 0) return false;
  gResized = 0;
  return true;
}

}  // namespace host::terminal
