// Pilot file update: name question, test-open, backup with its check, tournament byte, and
// the byte-exact write of the encoded picture.
#include "app/pilot.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "app/driver.h"
#include "app/encode.h"
#include "app/state.h"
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
// Files are compared this many bytes at a time.
constexpr int kPieceBytes = 32768;
constexpr int kScreenColumns = 80;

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

// Prints the text broken at blanks into lines that fit the screen's width, from the cursor.
void PrintWrapped(const std::string& text) {
  int room = kScreenColumns - Console::CursorColumn() + 1;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    const size_t wanted = line.empty() ? word.size() : line.size() + 1 + word.size();
    if (!line.empty() && wanted > static_cast<size_t>(room)) {
      Console::PrintLine(line);
      room = kScreenColumns;
      line.clear();
    }
    // A word longer than a whole line is cut where the line ends.
    while (word.size() > static_cast<size_t>(room)) {
      Console::PrintLine(word.substr(0, room));
      word.erase(0, room);
      room = kScreenColumns;
    }
    line = line.empty() ? word : line + " " + word;
  }
  Console::PrintLine(line);
}

[[noreturn]] void EndWith(const std::string& message) {
  PrintWrapped(message);
  FileChannel::CloseAll();
  platform::EndProgram(1);
}

// Whether two open channels hold the same bytes, compared a piece at a time.
bool SameContents(int first, int second) {
  const int64_t length = FileChannel::Length(first);
  if (FileChannel::Length(second) != length) return false;
  for (int64_t done = 0; done < length;) {
    const int count = static_cast<int>(std::min<int64_t>(length - done, kPieceBytes));
    if (FileChannel::ReadBytesAt(first, done + 1, count) !=
        FileChannel::ReadBytesAt(second, done + 1, count)) {
      return false;
    }
    done += count;
  }
  return true;
}

// Whether a file exists under its own name, found without opening it: opening would create it.
bool Exists(const std::string& name) {
  platform::FindData found;
  if (platform::FindFirstFile(kAnyFile, name, found) != 0) return false;
  return Upper(found.Name()) == Upper(FileNamePart(name));
}

// The backup exists under its own name and holds exactly the character file's bytes.
bool BackupMatches(const std::string& name, const std::string& backup) {
  if (!Exists(backup)) return false;
  FileChannel::OpenBinary(backup, 1);
  FileChannel::OpenBinary(name, 2);
  const bool same = SameContents(1, 2);
  FileChannel::CloseAll();
  return same;
}

// Whether the temporary file holds exactly `bytes`: another run in the same folder may have
// written its own picture there, or removed it.
bool TempFileHolds(const std::vector<uint8_t>& bytes) {
  if (!Exists(kTempFile)) return false;
  FileChannel::OpenBinary(kTempFile, 1);
  bool same = FileChannel::Length(1) == static_cast<int64_t>(bytes.size());
  if (same && !bytes.empty()) {
    same = FileChannel::ReadBytesAt(1, 1, static_cast<int>(bytes.size())) == bytes;
  }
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
  Pipeline.writeError = platform::ErrorNumber();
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
  if (!TempFileHolds(Pipeline.encodedPicture)) {
    EndWith(kTempFile + " does not hold the picture this run made; another run may be using " +
            "this folder. " + name + " is unchanged.");
  }
  // The bytes just checked are the ones written, so nothing can come between.
  Pipeline.writeError = 0;
  platform::SetErrorHandler(WriteFailedHandler);
  platform::Step([&] {
    FileChannel::OpenBinary(name, 2);
    FileChannel::WriteBytesAt(2, kPictureOffset + 1, Pipeline.encodedPicture);
  });
  // Closing makes the write final, and can fail too.
  platform::Step([] { FileChannel::CloseAll(); });
  // A failed write must not pass for "Done.". Whether the character file kept its old bytes
  // is told by comparing it with the backup, which held them.
  bool unchanged = false;
  if (Pipeline.writeError != 0) {
    platform::Step([&] { unchanged = BackupMatches(name, backup); });
    platform::Step([] { FileChannel::CloseAll(); });
  }
  platform::SetErrorHandler(nullptr);
  if (Pipeline.writeError != 0) {
    const std::string failed =
        "Writing the picture failed (" + platform::ErrorMessage(Pipeline.writeError) + "). ";
    if (unchanged) EndWith(failed + name + " is unchanged.");
    EndWith(failed + name + " may be damaged; " + backup + " holds the old pilot.");
  }

  Console::PrintLine();
  Console::PrintLine("Done.");
  Console::Sleep(3);
  FileChannel::CloseAll();
  FileChannel::DeleteFile(kTempFile);
}

}  // namespace app
