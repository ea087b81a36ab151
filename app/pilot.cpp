// Pilot file update: name question, test-open, backup with its check, tournament byte, and
// the byte-exact write of the encoded picture.
#include "app/pilot.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "app/driver.h"
#include "app/encode.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace app {

namespace {

namespace Console = platform::Console;
namespace FileChannel = platform::FileChannel;

constexpr int kAnyFile = 7;  // read-only, hidden and system files too

int writeError = 0;

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The file name part of a name that may carry a drive or directory.
std::string FileNamePart(const std::string& name) {
  size_t cut = name.find_last_of("\\:/");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

[[noreturn]] void EndWith(const std::string& message) {
  Console::PrintLine(message);
  FileChannel::CloseAll();
  platform::EndProgram(1);
}

FileChannel::Bytes WholeFile(int channel) {
  int64_t length = FileChannel::Length(channel);
  int count = static_cast<int>(std::min<int64_t>(length, INT_MAX));
  FileChannel::Bytes bytes =
      count > 0 ? FileChannel::ReadBytesAt(channel, 1, count) : FileChannel::Bytes{};
  if (bytes.size() > static_cast<size_t>(count)) bytes.resize(count);
  return bytes;
}

// The backup exists under its own name and holds exactly the character file's bytes. Found
// first without opening it, as opening would create it.
bool BackupMatches(const std::string& name, const std::string& backup) {
  platform::FindData found;
  if (platform::FindFirstFile(kAnyFile, backup, found) != 0) return false;
  if (Upper(found.Name()) != Upper(FileNamePart(backup))) return false;
  FileChannel::OpenBinary(backup, 1);
  FileChannel::OpenBinary(name, 2);
  bool same = WholeFile(1) == WholeFile(2);
  FileChannel::CloseAll();
  return same;
}

}  // namespace

std::string PilotBaseName(const std::string& answer) {
  std::string base = answer.substr(0, 8);
  std::replace(base.begin(), base.end(), ' ', '_');
  return base;
}

std::string BackupCommand(const std::string& from, const std::string& to) {
  if (from.find('"') != std::string::npos || to.find('"') != std::string::npos) return "";
  return "COPY \"" + from + "\" \"" + to + "\" >NUL";
}

void WriteFailedHandler() {
  writeError = platform::ErrorNumber();
  platform::ResumeNext();
}

void UpdatePilotFile() {
  std::string base;
  for (;;) {
    Console::PrintLine();
    base = PilotBaseName(Console::InputLine("Enter name of character as it appears in KVT: "));
    if (base.find('.') == std::string::npos) break;
    Console::PrintLine("Do not include extention.");
  }
  const std::string name = base + ".CHR";
  const std::string backup = base + ".BAK";

  platform::SetErrorHandler(InvalidNameHandler);
  FileChannel::OpenInput(name, 1);
  FileChannel::CloseAll();
  platform::SetErrorHandler(nullptr);

  Console::PrintLine("Backing up " + name + "...");
  const std::string command = BackupCommand(name, backup);
  if (!command.empty()) FileChannel::RunShell(command);
  // Without a good copy the character file is not touched: it may be the only one.
  if (!BackupMatches(name, backup)) {
    EndWith("Backup failed: " + backup + " is not a copy of " + name +
            ". The character file was not changed.");
  }

  FileChannel::OpenBinary(name, 2);
  // A file too short to hold the byte is no pilot of that tournament either.
  bool inTournament = false;
  if (FileChannel::Length(2) > kPictureOffset) {
    FileChannel::Bytes tournament = FileChannel::ReadBytesAt(2, kPictureOffset + 1, 1);
    inTournament = !tournament.empty() && tournament[0] == kTournamentNorthAmerica;
  }
  if (!inTournament) {
    Console::SetTextMode();
    Console::Clear();
    Console::PrintLine("Pilot must be in North American tournament to change picture.");
    platform::EndProgram(1);
  }

  Console::PrintLine("Replacing pilot picture...");
  FileChannel::CloseAll();
  writeError = 0;
  platform::SetErrorHandler(WriteFailedHandler);
  platform::Step([&] {
    FileChannel::OpenBinary(kTempFile, 1);
    FileChannel::OpenBinary(name, 2);
    FileChannel::Bytes picture = WholeFile(1);
    FileChannel::WriteBytesAt(2, kPictureOffset + 1, picture);
  });
  platform::Step([] { FileChannel::CloseAll(); });
  platform::SetErrorHandler(nullptr);
  // A failed write must not pass for "Done.": the character file may now be half written.
  if (writeError != 0) {
    EndWith("Writing the picture failed (" + platform::ErrorMessage(writeError) + "). " + backup +
            " holds the old pilot.");
  }

  Console::PrintLine();
  Console::PrintLine("Done.");
  Console::Sleep(3);
  FileChannel::CloseAll();
  FileChannel::DeleteFile(kTempFile);
}

}  // namespace app
