// korvan history and korvan restore: the kept versions of a pilot file, listed with how their
// portraits compare with the current one, and one of them put back. Both hold the pilot folder's
// run lock, so no run of the program changes the file or its history meanwhile.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "host/commands/commands.h"
#include "host/history/store.h"
#include "host/scripts/png.h"
#include "pc/drives/host_folder.h"

namespace host {
namespace {

using history::Version;

// The names the DOS gives its working files, so that one left by a killed restore goes with
// the next run in the folder.
constexpr std::string_view kWorkPrefix = ".korvan-work-";

// A pilot file and its kept versions, with its folder's lock held.
struct Pilot {
  std::string given;  // as the command line names it
  std::string name;   // its host name in its folder
  std::shared_ptr<pc::drives::HostFolderDrive> drive;
  std::unique_ptr<pc::drives::Folder> folder;
  std::unique_ptr<history::Store> store;
  std::vector<Version> versions;       // of its name, oldest first: version N is versions[N-1]
  std::optional<std::string> current;  // its bytes now; nothing when there is no such file
  pc::drives::Status status;           // of the current file
};

// Reads a whole file of the drive; nothing (errno set) when it cannot be read.
std::optional<std::string> ReadAll(pc::drives::File& file) {
  std::string bytes;
  char piece[65536];
  for (;;) {
    const long n = file.ReadAt(piece, sizeof piece, bytes.size());
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(piece, static_cast<size_t>(n));
  }
}

// Opens the pilot's folder, takes its lock and reads what is kept of it. Nothing, after saying
// why on standard error, when the pilot is unknown, the folder is in use or its history cannot
// be read.
std::optional<Pilot> OpenPilot(const std::string& command, const std::string& given) {
  const std::string say = "korvan " + command + ": ";
  Pilot p;
  p.given = given;
  const std::filesystem::path path(given);
  p.name = path.filename().string();
  const std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
  if (p.name.empty() || p.name == "." || p.name == "..") {
    std::cerr << say << given << ": name a pilot file (FILE.CHR)\n";
    return std::nullopt;
  }
  p.drive = pc::drives::HostFolderDrive::Open(dir);
  if (p.drive) p.folder = p.drive->OpenFolder("");
  if (!p.folder) {
    std::cerr << say << given << ": unknown pilot (its folder " << dir
              << " cannot be opened: " << std::strerror(errno) << ")\n";
    return std::nullopt;
  }
  if (const std::string refused = p.folder->Hold(p.drive->HostPath()); !refused.empty()) {
    std::cerr << say << refused << "\n";
    return std::nullopt;
  }
  if (p.folder->Look(p.name, false, p.status)) {
    std::unique_ptr<pc::drives::File> file;
    if (p.status.type == pc::drives::Status::Type::File) {
      file = p.folder->Open(p.name, pc::drives::Access::Read);
    }
    if (file) p.current = ReadAll(*file);
    if (!p.current) {
      std::cerr << say << given << ": is no pilot file that can be read\n";
      return std::nullopt;
    }
  }
  p.store = std::make_unique<history::Store>(history::DataHome(), history::Store::Warn{});
  std::string error;
  const auto all = p.store->Versions(*p.folder, error);
  if (!all) {
    std::cerr << say << "the history of " << p.drive->HostPath() << " cannot be read: " << error
              << "; nothing was changed\n";
    return std::nullopt;
  }
  for (const Version& v : *all) {
    if (v.name == p.name) p.versions.push_back(v);
  }
  if (p.versions.empty() && !p.current) {
    std::cerr << say << given << ": unknown pilot (no such file, and no version of it kept)\n";
    return std::nullopt;
  }
  return p;
}

// The bytes of version n (from 1); nothing, after saying why, when they cannot be read back.
std::optional<std::string> VersionBytes(const std::string& command, const Pilot& p, size_t n) {
  std::string error;
  auto bytes = p.store->Bytes(*p.folder, p.versions[n - 1], error);
  if (!bytes) {
    std::cerr << "korvan " << command << ": version " << n << " of " << p.given
              << " cannot be read back from the history of " << p.drive->HostPath() << ": " << error
              << "; nothing was changed\n";
  }
  return bytes;
}

std::string LocalTime(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  char text[32] = "?";
  if (localtime_r(&t, &local) != nullptr)
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// How a version's portrait compares with the current file's.
std::string Comparison(const std::string& version, const std::optional<std::string>& current) {
  if (current == version) return "the current file";
  std::string problem;
  const auto then = ReadPortrait(version, problem);
  if (!then) return "no portrait";
  const auto now = current ? ReadPortrait(*current, problem) : std::nullopt;
  return now && now->pixels == then->pixels ? "same portrait" : "other portrait";
}

int ArgumentError(const std::string& command, const std::string& text) {
  std::cerr << "korvan " << command << ": " << text << "\nTry 'korvan --help'.\n";
  return 2;
}

// The command's arguments and the value of --png (history only); false after saying why.
bool Arguments(const std::string& command, const std::vector<std::string>& args,
               std::vector<std::string>& plain, std::string* png, bool& help) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (optionsEnded || args[i] == "-" || !args[i].starts_with("-")) {
      plain.push_back(args[i]);
    } else if (args[i] == "--") {
      optionsEnded = true;
    } else if (args[i] == "--help" || args[i] == "-h") {
      help = true;
    } else if (png != nullptr && args[i] == "--png") {
      if (i + 1 >= args.size()) {
        ArgumentError(command, "--png needs a value");
        return false;
      }
      *png = args[++i];
    } else {
      ArgumentError(command, "unknown option '" + args[i] + "'");
      return false;
    }
  }
  return true;
}

// Writes `bytes` as the pilot, whole or not at all, as the DOS replaces a file: a working file
// beside it, made durable, renamed over it. An empty text, or why not (the pilot as it was).
std::string WriteWhole(Pilot& p, const std::string& bytes) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  const uint32_t mode = p.current ? p.status.mode & 07777 : 0666 & ~mask;
  static unsigned counter = 0;
  std::string work;
  std::unique_ptr<pc::drives::File> file;
  for (int tries = 0; tries < 100 && !file; ++tries) {
    work = std::string(kWorkPrefix) + std::to_string(::getpid()) + "-restore" +
           std::to_string(++counter);
    file = p.folder->Create(work, 0600);
    if (!file && errno != EEXIST) break;
  }
  if (!file) return std::strerror(errno);
  auto fail = [&] {
    std::string why = std::strerror(errno);
    p.folder->Remove(work);
    return why;
  };
  if (file->Write(bytes.data(), bytes.size()) != bytes.size()) return fail();
  if (p.current) file->SetOwner(p.status.owner, p.status.group);
  file->SetMode(mode);
  if (!file->Sync() || !p.folder->Rename(work, p.name)) return fail();
  // The file is replaced; only the rename's durability is in doubt, which the user is told.
  if (!p.folder->Sync()) {
    std::cerr << "korvan restore: " << p.given << " was put back, but its folder could not be "
              << "made durable (" << std::strerror(errno) << "): a power cut may undo it\n";
  }
  return {};
}

}  // namespace

int HistoryCommand(const std::vector<std::string>& args) {
  const std::string command = "history";
  std::vector<std::string> plain;
  std::string png;
  bool help = false;
  if (!Arguments(command, args, plain, &png, help)) return 2;
  if (help) {
    std::cout << "Usage: korvan history PILOT [--png OUT.png]\n";
    return 0;
  }
  if (plain.size() != 1) return ArgumentError(command, "name one pilot file (FILE.CHR)");
  auto p = OpenPilot(command, plain[0]);
  if (!p) return 2;
  if (p->versions.empty()) {
    std::cout << "No earlier version of " << p->given << " is kept.\n";
    return 0;
  }
  std::vector<std::string> bytes;
  for (size_t n = 1; n <= p->versions.size(); ++n) {
    auto b = VersionBytes(command, *p, n);
    if (!b) return 2;
    bytes.push_back(std::move(*b));
  }
  std::cout << "Kept versions of " << p->given << ", newest first:\n";
  const GameColours game = TheGameColours();
  std::vector<std::pair<std::string, Portrait>> sheet;
  for (size_t n = p->versions.size(); n >= 1; --n) {
    const Version& v = p->versions[n - 1];
    const std::string number = std::to_string(n), size = std::to_string(v.size);
    std::cout << std::string(number.size() < 4 ? 4 - number.size() : 0, ' ') << number << "  "
              << LocalTime(v.time) << "  "
              << std::string(size.size() < 8 ? 8 - size.size() : 0, ' ') << size << " bytes  "
              << Comparison(bytes[n - 1], p->current) << (v.original ? " (the original)" : "")
              << "\n";
    std::string problem;
    if (auto portrait = ReadPortrait(bytes[n - 1], problem)) {
      sheet.emplace_back(number + "  " + LocalTime(v.time).substr(0, 16), *portrait);
    }
  }
  std::cout << "'korvan restore " << p->given << " N' puts version N back.\n";
  if (png.empty()) return 0;
  if (sheet.empty()) {
    std::cerr << "korvan history: no kept version of " << p->given
              << " holds a portrait; nothing written\n";
    return 1;
  }
  const Sheet picture = ContactSheet(sheet, game);
  if (const std::string error = SavePng(png, picture.width, picture.height, picture.rgb);
      !error.empty()) {
    std::cerr << "korvan history: cannot write " << png << ": " << error << "\n";
    return 1;
  }
  return 0;
}

int RestoreCommand(const std::vector<std::string>& args) {
  const std::string command = "restore";
  std::vector<std::string> plain;
  bool help = false;
  if (!Arguments(command, args, plain, nullptr, help)) return 2;
  if (help) {
    std::cout << "Usage: korvan restore PILOT [N]\n";
    return 0;
  }
  if (plain.empty() || plain.size() > 2) {
    return ArgumentError(command, "name one pilot file (FILE.CHR) and at most one version");
  }
  size_t n = 1;
  if (plain.size() == 2) {
    const std::string& text = plain[1];
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos || std::stoul(text) == 0) {
      return ArgumentError(command, "'" + text + "' is no version number (1 is the oldest)");
    }
    n = std::stoul(text);
  }
  auto p = OpenPilot(command, plain[0]);
  if (!p) return 2;
  if (n > p->versions.size()) {
    std::cerr << "korvan restore: " << p->given << " has no version " << n << " ("
              << (p->versions.empty()
                      ? std::string("no earlier version of it is kept")
                      : "the history keeps versions 1 to " + std::to_string(p->versions.size()))
              << "); nothing was changed\n";
    return 2;
  }
  const auto bytes = VersionBytes(command, *p, n);
  if (!bytes) return 2;
  if (p->current == bytes) {
    std::cout << p->given << " already holds version " << n << "; nothing was changed.\n";
    return 0;
  }
  // The current version goes into the history first: putting an old one back loses nothing.
  if (p->current) {
    auto file = p->folder->Open(p->name, pc::drives::Access::Read);
    const std::string why =
        file ? p->store->TryKeep(*p->folder, p->name, *file) : std::string(std::strerror(errno));
    if (!why.empty()) {
      std::cerr << "korvan restore: the current " << p->given << " cannot be kept in the history ("
                << why << "); nothing was changed\n";
      return 1;
    }
  }
  if (const std::string why = WriteWhole(*p, *bytes); !why.empty()) {
    std::cerr << "korvan restore: cannot write " << p->given << ": " << why
              << "; it is as it was\n";
    return 1;
  }
  std::cout << p->given << " holds version " << n << " again (of "
            << LocalTime(p->versions[n - 1].time) << ").\n"
            << std::flush;
  ShowCommand({"--", p->given});
  return 0;
}

}  // namespace host
