// Pilot file update: the pilot's name, the backup, the tournament check and the new picture
// written into the character file from offset 1560.
#pragma once

#include <string>

namespace app {

inline constexpr int kPictureOffset = 1560;
inline constexpr int kTournamentNorthAmerica = 2;

// The answer cut to 8 characters with blanks turned into "_".
std::string PilotBaseName(const std::string& answer);

// The interpreter's command that copies `from` to `to` with its output sent to NUL, each name
// in double quotes so that the interpreter takes it as one name. Empty when a name holds a
// double quote and so cannot be handed over safely.
std::string BackupCommand(const std::string& from, const std::string& to);

// Asks for the name, backs up and checks the character file, and writes "TEMP.KVT" into it.
// Returns after "Done."; ends the program on every failure.
void UpdatePilotFile();

// Installed while the picture is written: notes the error and goes on after the write.
void WriteFailedHandler();

}  // namespace app
