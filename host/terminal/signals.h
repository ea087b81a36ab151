// The terminal given back however a run ends: the signals the terminal host catches, and what
// it writes and resets when it has to leave without curses' help. Everything a signal handler
// touches lives here.
#pragma once

#include <string_view>

namespace host::terminal {

// Keeps the terminal's modes as they are now, to be put back by RestoreModes or by an ending
// on a signal.
void SaveModes();
void RestoreModes();

// Catches SIGINT, SIGTERM and SIGHUP (asking the run to stop: StopSignal), SIGWINCH (TakeResized)
// and the crash signals (the terminal given back, then the signal goes on to what handled it
// before). A second stop signal before the run has taken the first one gives the terminal
// back and ends the process at once with 128 + the signal.
void InstallSignals();
// Puts back the handlers InstallSignals replaced.
void RemoveSignals();

// The bytes an ending on a signal writes to standard output (at most 512 are kept), and
// whether they are due: armed while the terminal is in the host's hands.
void SetRestoreBytes(std::string_view bytes);
std::string_view RestoreBytes();
void ArmRestore(bool armed);
// Writes the restore bytes and puts the modes back, once, with async-signal-safe calls only.
void EmergencyRestore();

// The stop signal caught (0: none), and forgetting it for a new run.
int StopSignal();
void ClearStopSignal();
// Whether the terminal changed size since the last call.
bool TakeResized();

}  // namespace host::terminal
