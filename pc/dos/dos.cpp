// The emulated DOS: its drive table, the check of the configuration at start, and the calls
// the host makes while the program runs.
#include "pc/dos/dos.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "pc/dos/state.h"
#include "pc/drives/host_folder.h"
#include "pc/pc.h"

namespace pc {

using namespace dosimpl;

void DosState::Build() {
  if (config.floppy) {
    drives[0].kind = drives[1].kind = Drive::Kind::Floppy;
  }
  for (const auto& [letter, dir] : config.mounts) {
    int d = Upper(letter) - 'A';
    if (d < 0 || d >= 26) {
      problems.push_back(std::string("Cannot mount ") + letter + ": it is no drive letter.");
      continue;
    }
    if (config.floppy && d < 2) {
      problems.push_back(std::string("Cannot mount ") + Upper(letter) +
                         ": it is the floppy drive (give it a diskette instead).");
      continue;
    }
    drives[d].kind = Drive::Kind::Fixed;
    drives[d].disk = drives::HostFolderDrive::Open(dir);
  }
  if (config.floppy && config.disketteDir) {
    hasDiskette = true;
    diskette = drives::HostFolderDrive::Open(*config.disketteDir);
  }
  UpdateLastDrive();
  current = 0;
  for (int d = 2; d < 26; ++d) {
    if (drives[d].kind == Drive::Kind::Fixed) {
      current = d;
      break;
    }
  }
}

void DosState::UpdateLastDrive() {
  highestMounted = 0;
  for (int d = 0; d < 26; ++d) {
    if (drives[d].kind != Drive::Kind::None) highestMounted = d + 1;
  }
  lastDrive = std::max(std::clamp(config.lastDrive, 1, 26), highestMounted);
}

std::string DosState::Start() {
  if (!problems.empty()) return problems.front();
  for (const auto& [letter, dir] : config.mounts) {
    if (!drives::IsDirectory(dir)) {
      return std::string("Cannot mount drive ") + Upper(letter) + ": the folder " + dir +
             " does not exist.";
    }
  }
  if (config.floppy && config.disketteDir && !drives::IsDirectory(*config.disketteDir)) {
    return "Cannot use the folder " + *config.disketteDir + " as a diskette: it does not exist.";
  }
  char letter = Upper(config.floppyLetter);
  if (config.floppy && letter != 'A' && letter != 'B') {
    return std::string("The floppy drive answers as A: or B:, not as ") + letter + ":.";
  }
  if (config.startDrive != 0) {
    int d = Upper(config.startDrive) - 'A';
    if (!Exists(d) || !Disk(d))
      return std::string("There is no drive ") + Upper(config.startDrive) + ": to start in.";
    return Settle(d, {}, {}, std::string(1, Upper(config.startDrive)) + ":");
  }
  std::string start = config.startDir;
  if (start.empty()) {
    std::array<char, PATH_MAX> buffer{};
    if (::getcwd(buffer.data(), buffer.size())) start = buffer.data();
  }
  auto real = drives::RealPath(start);
  if (!real || !drives::IsDirectory(*real)) {
    return "The start folder " + start + " does not exist.";
  }
  // The deepest drive holding the start folder.
  int best = -1;
  std::string bestRoot;
  for (int d = 0; d < 26; ++d) {
    if (drives[d].kind == Drive::Kind::Floppy && d != letter - 'A') continue;
    if (!Disk(d)) continue;
    const std::string& root = Disk(d)->HostPath();
    if (root.empty() || !Inside(*real, root)) continue;
    if (best < 0 || root.size() > bestRoot.size()) {
      best = d;
      bestRoot = root;
    }
  }
  if (best < 0) {
    return "The start folder " + start + " lies outside every drive; mount a folder holding it.";
  }
  std::vector<std::string> cwd;
  std::string dir;
  for (const std::string& part :
       drives::SplitHost(std::string_view(*real).substr(bestRoot.size()))) {
    std::unique_ptr<drives::Folder> folder;
    Listing* listing = Folder(best, dir, folder);
    auto dosName = listing ? listing->names.DosName(part) : std::nullopt;
    const Entry* e = dosName ? Lookup(*listing, *dosName) : nullptr;
    if (!e || !e->Directory() || e->hostName != part) {
      return "The start folder " + start + " cannot be reached from DOS.";
    }
    cwd.push_back(e->dosName);
    dir = drives::JoinHost(dir, part);
  }
  if (Join(cwd).size() > kMaxDirText) {
    return "The start folder " + start + " lies too deep for DOS (a path of more than 63 letters).";
  }
  return Settle(best, dir, cwd, *real);
}

std::string DosState::Settle(int drive, const std::string& hostDir,
                             const std::vector<std::string>& cwd, const std::string& shown) {
  // One run per folder: the start folder is where the program writes.
  startFolder = Disk(drive)->OpenFolder(hostDir);
  if (!startFolder) return "The start folder " + shown + " cannot be read.";
  if (std::string refused = startFolder->Hold(shown); !refused.empty()) {
    startFolder.reset();
    return refused;
  }
  RemoveStaleWork(*startFolder);
  mode_t mask = ::umask(0);
  ::umask(mask);
  newFileMode = 0666 & ~mask;
  if (config.floppy) {
    memory.Write8(kSingleFloppyByte, static_cast<uint8_t>(Upper(config.floppyLetter) - 'A'));
  }
  current = drive;
  drives[drive].cwd = cwd;
  return {};
}

DosConfig DefaultDosConfig(const std::string& startDir, const std::string& homeDir) {
  DosConfig config;
  config.mounts['C'] = startDir;
  config.mounts['D'] = homeDir;
  config.startDir = startDir;
  return config;
}

Dos::Dos(Memory& memory, DosConfig config)
    : state_(std::make_unique<DosState>(memory, std::move(config))) {}

Dos::~Dos() = default;

std::string Dos::Start() {
  startProblem_ = state_->Start();
  return startProblem_;
}

InterruptResult Dos::Interrupt(Regs& r) {
  Regs before = r;
  int status = state_->Dispatch(r);
  if (status == kCritical) {
    // The call does not come back: the registers stay as they were for a retry.
    r = before;
    state_->lastError = kNotReady;
    return InterruptResult::CriticalError;
  }
  if (status > 0) {
    r.ax = static_cast<uint16_t>(status);
    r.flags |= kCarryFlag;
    state_->lastError = static_cast<uint16_t>(status);
  } else {
    r.flags &= static_cast<uint16_t>(~kCarryFlag);
  }
  return InterruptResult::Done;
}

std::optional<std::string> Dos::Environment(const std::string& name) const {
  std::string upper;
  for (char c : name) upper.push_back(Upper(c));
  if (upper == "COMSPEC" && !state_->config.comspec.empty()) return state_->config.comspec;
  return std::nullopt;
}

void Dos::InsertDiskette(const std::string& hostDir) {
  state_->hasDiskette = true;
  state_->diskette = drives::HostFolderDrive::Open(hostDir);
  state_->config.disketteDir = hostDir;
  state_->drives[0].cwd.clear();
  state_->drives[1].cwd.clear();
}

void Dos::EjectDiskette() {
  state_->hasDiskette = false;
  state_->diskette.reset();
  state_->config.disketteDir.reset();
  state_->drives[0].cwd.clear();
  state_->drives[1].cwd.clear();
}

void Dos::Mount(char letter, const std::string& hostDir) {
  int d = Upper(letter) - 'A';
  if (d < 0 || d >= 26) return;
  auto& drive = state_->drives[d];
  drive.cwd.clear();
  if (hostDir.empty()) {
    drive = Drive{};
    state_->config.mounts.erase(static_cast<char>('A' + d));
  } else {
    drive.kind = Drive::Kind::Fixed;
    drive.disk = drives::HostFolderDrive::Open(hostDir);
    state_->config.mounts[static_cast<char>('A' + d)] = hostDir;
  }
  state_->UpdateLastDrive();
}

void Dos::Mount(char letter, std::shared_ptr<drives::Drive> drive) {
  int d = Upper(letter) - 'A';
  if (d < 0 || d >= 26) return;
  state_->drives[d] = Drive{};
  state_->drives[d].kind = drive ? Drive::Kind::Fixed : Drive::Kind::None;
  state_->drives[d].disk = std::move(drive);
  state_->UpdateLastDrive();
}

void Dos::AddListingProvider(std::shared_ptr<ListingProvider> provider) {
  state_->providers.push_back(std::move(provider));
  // Every folder is read again with the new provider asked too; the names given stay.
  for (auto& [key, listing] : state_->listings) listing.dirty = true;
}

void Dos::OnFileChanged(ChangeListener listener) {
  state_->changeListener = std::move(listener);
}

void Dos::OnSearch(SearchListener listener) {
  state_->searchListener = std::move(listener);
}

void Dos::KeepHistory(std::shared_ptr<drives::History> history) {
  state_->history = std::move(history);
}

const DosConfig& Dos::Config() const {
  return state_->config;
}

}  // namespace pc
