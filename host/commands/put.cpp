// korvan put: the whole job in one command line. The real program runs through the headless
// host in the pilot file's folder (drive C:), with the picture alone in a private folder on a
// free drive, and a responder answers what the screen asks, when it asks.
#include <dirent.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "host/bridge/picture_files.h"
#include "host/commands/commands.h"
#include "host/commands/private_folder.h"
#include "host/commands/regular_file.h"
#include "host/core/cp437.h"
#include "host/core/keys.h"
#include "host/history/store.h"
#include "host/scripts/headless.h"
#include "pc/bios_data.h"
#include "pc/dos/names.h"
#include "pc/dos/state.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr int kFrameMaxX = pc::kGraphicsWidth - kPortraitWidth;    // 249
constexpr int kFrameMaxY = pc::kGraphicsHeight - kPortraitHeight;  // 146

struct PutOptions {
  std::string picture, pilot;
  std::optional<std::array<int, 2>> at;
  bool convert = true;
  bool transparent = true;
  bool noHistory = false;
};

int Refuse(const std::string& why) {
  std::cerr << "korvan put: " << why << "\n";
  return 2;
}

bool ParseAt(const std::string& text, std::array<int, 2>& at) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  for (int i = 0; i < 2; ++i) {
    const std::string_view part =
        i == 0 ? std::string_view(text).substr(0, comma) : std::string_view(text).substr(comma + 1);
    int v = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (ec != std::errc() || end != part.data() + part.size() || part.empty()) return false;
    at[static_cast<size_t>(i)] = v;
  }
  return true;
}

// The frame centred on the GIF's first image (on the screen when the file says nothing
// usable), before the program's clamping.
std::array<int, 2> CentredFrame(const std::string& path) {
  std::array<int, 2> centre = {(pc::kGraphicsWidth - kPortraitWidth) / 2,
                               (pc::kGraphicsHeight - kPortraitHeight) / 2};
  std::string problem;
  FilePtr file = OpenRegularFile(path, problem);
  if (!file) return centre;
  std::FILE* in = file.get();
  std::string head(13, '\0');
  if (std::fread(head.data(), 1, 13, in) != 13 || head.compare(0, 3, "GIF") != 0) return centre;
  auto word = [](const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
  };
  const auto flags = static_cast<uint8_t>(head[10]);
  if ((flags & 0x80) != 0) std::fseek(in, 3 << ((flags & 7) + 1), SEEK_CUR);
  // Extension blocks before the first image are skipped.
  for (int blocks = 0; blocks < 1000; ++blocks) {
    const int kind = std::fgetc(in);
    if (kind == 0x2C) {
      std::string d(8, '\0');
      if (std::fread(d.data(), 1, 8, in) != 8) return centre;
      const int left = word(d, 0), top = word(d, 2), width = word(d, 4), height = word(d, 6);
      return {left + (width - kPortraitWidth) / 2, top + (height - kPortraitHeight) / 2};
    }
    if (kind != 0x21 || std::fgetc(in) == EOF) return centre;
    for (int size = std::fgetc(in); size > 0; size = std::fgetc(in)) std::fseek(in, size, SEEK_CUR);
    if (std::feof(in) || std::ferror(in)) return centre;
  }
  return centre;
}

// The DOS name the program sees for a host file, worked out as the DOS layer does it from the
// names in its folder.
std::optional<std::string> DosNameOf(const fs::path& file) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(file.parent_path().c_str());
  if (dir == nullptr) return std::nullopt;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // Our own working files are never listed by DOS, so they take no alias either.
    if (name != "." && name != ".." && !pc::dosimpl::WorkFile(name)) names.push_back(name);
  }
  ::closedir(dir);
  pc::dosnames::DirectoryNames table;
  table.Update(names);
  return table.DosName(file.filename().string());
}

Step KeyStep(pc::Keystroke key) {
  Step s;
  s.kind = Step::Kind::Key;
  s.key = key;
  return s;
}

void Type(std::vector<Step>& steps, const std::string& text) {
  for (const char c : text) steps.push_back(KeyStep(KeyFromChar(c)));
}

void Key(std::vector<Step>& steps, const char* name) {
  steps.push_back(KeyStep(*KeyFromName(name)));
}

// The text of the cursor's row up to the cursor, trailing blanks removed.
std::string BeforeCursor(pc::Pc& machine) {
  pc::Memory& memory = machine.Mem();
  const int column = memory.Read8(pc::bios::kCursorPosition);
  const int row = memory.Read8(pc::bios::kCursorPosition + 1);
  if (row >= pc::kTextRows || machine.Vid().GraphicsMode()) return "";
  std::string text;
  for (int c = 0; c < std::min(column, pc::kTextColumns); ++c) {
    const uint8_t code = pc::Low(machine.Vid().Cell(row, c));
    text += code == 0 ? ' ' : static_cast<char>(code);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool Asks(pc::Pc& machine, std::string_view prompt) {
  const std::string before = BeforeCursor(machine);
  return before.size() >= prompt.size() &&
         before.compare(before.size() - prompt.size(), prompt.size(), prompt) == 0;
}

// The last line of the program's report of an error it does not trap, below the message.
constexpr const char* kUntrapped = "Hit any key to return to system";

// Answers the program by what its screen shows: the title screen's key, the file dialog, the
// frame, and each question every time it is asked.
class Responder {
 public:
  Responder(const PutOptions& o, char drive, std::string pilotBase, std::array<int, 2> frame)
      : options_(o), drive_(drive), pilotBase_(std::move(pilotBase)), frame_(frame) {}

  std::vector<Step> operator()(pc::Pc& machine) {
    std::vector<Step> steps;
    if (machine.Vid().GraphicsMode()) {
      if (stage_ == Stage::Frame) {
        stage_ = Stage::Questions;
        for (int i = 0; i < frame_[0]; ++i) Key(steps, "Right");
        for (int i = 0; i < frame_[1]; ++i) Key(steps, "Down");
        Key(steps, "Enter");
      }
      return steps;
    }
    if (TextOnScreen(machine, kUntrapped)) {
      // An error the program does not trap: its report waits for a key, then it ends.
      if (!ended_) Key(steps, "Enter");
      ended_ = true;
    } else if (stage_ == Stage::Title && TextOnScreen(machine, "Press any key to continue")) {
      stage_ = Stage::Dialog;
      Key(steps, "Enter");
    } else if (stage_ == Stage::Dialog && TextOnScreen(machine, "SELECT FILES")) {
      // The path window: Tab edits the path, Ctrl+Y clears it, Tab goes on to Chg Dir; then
      // Tab to OK, which takes the one name in the files list.
      stage_ = Stage::Frame;
      Key(steps, "Tab");
      Key(steps, "Ctrl+Y");
      Type(steps, std::string(1, drive_) + ":\\");
      Key(steps, "Tab");
      Key(steps, "Enter");
      Key(steps, "Tab");
      Key(steps, "Enter");
    } else if (Asks(machine, "Proceed anyway(Y/N)?")) {
      Answer(steps, "Y");
    } else if (Asks(machine, "Do you wish to convert?")) {
      Answer(steps, options_.convert ? "y" : "n");
    } else if (Asks(machine, "Treat black as transparent or opaque")) {
      Answer(steps, options_.transparent ? "t" : "o");
    } else if (Asks(machine, "Enter name of character as it appears in KVT:")) {
      Answer(steps, pilotBase_);
    }
    return steps;
  }

 private:
  enum class Stage { Title, Dialog, Frame, Questions };
  void Answer(std::vector<Step>& steps, const std::string& text) {
    Type(steps, text);
    Key(steps, "Enter");
  }

  const PutOptions& options_;
  char drive_;
  std::string pilotBase_;
  std::array<int, 2> frame_;
  Stage stage_ = Stage::Title;
  bool ended_ = false;
};

// The picture's name in the private folder: one the files list shows, whatever the user's file
// is called. A picture of the bridge's formats keeps any name but a GIF one (the bridge lists
// its GIF beside it); anything else is named as a GIF file, so that the program's own decoder
// takes it or says what is wrong with it.
fs::path PrivateName(const std::vector<uint8_t>& head, const std::string& path) {
  fs::path name = fs::path(path).filename();
  std::string extension = name.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (PictureFormat(head)) {
    if (extension == ".GIF") name.replace_extension(".picture");
  } else if (extension != ".GIF") {
    name.replace_extension(".gif");
  }
  // A dot-file is a hidden file to DOS, which the file dialog does not list.
  std::string text = name.string();
  text.erase(0, std::min(text.find_first_not_of('.'), text.size()));
  return text.empty() ? fs::path("picture.gif") : fs::path(text);
}

// The program's last message: the lowest text on its screen (of an untrapped error's report,
// the error itself), with the rows above it that it was broken from. The program breaks a long
// message at a blank where the next word would not fit, or cuts a row that is full, so a row
// belongs to the message below it when the first word there would not have fitted after it.
std::string LastMessage(pc::Pc& machine) {
  auto row = [&machine](int r) {
    std::string text;
    for (int c = 0; c < pc::kTextColumns; ++c) {
      const uint8_t code = pc::Low(machine.Vid().Cell(r, c));
      text += code == 0 ? ' ' : static_cast<char>(code);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  int last = pc::kTextRows - 1;
  while (last >= 0 && (row(last).empty() || row(last) == kUntrapped)) --last;
  if (last < 0) return "";
  std::string message = row(last);
  for (int r = last - 1; r >= 0; --r) {
    const std::string above = row(r);
    const size_t firstWord = std::min(message.find(' '), message.size());
    if (above.empty() || above.size() + 1 + firstWord <= static_cast<size_t>(pc::kTextColumns)) {
      break;
    }
    message = above + (above.size() < static_cast<size_t>(pc::kTextColumns) ? " " : "") + message;
  }
  std::string shown;
  for (const char c : message) shown += Cp437ToUtf8(static_cast<uint8_t>(c));
  return shown;
}

// What the host can tell of the program's messages that name no file: which file in the
// pilot's folder stood in the way, and why; "" when it sees nothing.
std::string InTheWay(const std::string& message, const fs::path& pilot) {
  const fs::path folder = pilot.parent_path();
  if (message == "Permission denied") {
    // The program writes the new pilot as TEMP.KVT beside it first.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
      std::string name = e.path().filename().string();
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      const fs::file_status status = e.symlink_status(ec);
      if (name != "TEMP.KVT" || fs::is_regular_file(status)) continue;
      const char* kind = fs::is_symlink(status)     ? "a link"
                         : fs::is_directory(status) ? "a folder"
                         : fs::is_fifo(status)      ? "a FIFO"
                                                    : "no regular file";
      return e.path().string() + " is " + kind +
             ", where the program writes the new pilot before it replaces the old one";
    }
    if (::access(folder.c_str(), W_OK) != 0) {
      return "the pilot's folder " + folder.string() +
             " cannot be written: " + std::strerror(errno);
    }
  }
  if (message == "Invalid file name.") {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(pilot, ec))) {
      const fs::path target = fs::weakly_canonical(pilot, ec);
      if (target.parent_path() != fs::weakly_canonical(folder, ec)) {
        return pilot.string() + " is a link leading out of its folder, to " + target.string() +
               "; the program changes only files in the pilot's own folder";
      }
    }
  }
  return "";
}

// What the command line asks for; nothing, with the exit status in `status`, when the command
// ends at once (its help, or a refusal).
std::optional<PutOptions> ParseArguments(const std::vector<std::string>& args, int& status) {
  PutOptions o;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  auto refuse = [&status](const std::string& why) {
    status = Refuse(why);
    return std::nullopt;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded) {
      positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      std::cout << "Usage: korvan put PICTURE PILOT [--at X,Y] [--convert yes|no] "
                   "[--black transparent|opaque] [--no-history]\n";
      status = 0;
      return std::nullopt;
    } else if (a == "--at") {
      std::array<int, 2> at{};
      if (!value(v) || !ParseAt(v, at)) return refuse("--at wants X,Y (whole numbers)");
      o.at = at;
    } else if (a == "--convert") {
      if (!value(v) || (v != "yes" && v != "no")) return refuse("--convert wants yes or no");
      o.convert = v == "yes";
    } else if (a == "--black") {
      if (!value(v) || (v != "transparent" && v != "opaque")) {
        return refuse("--black wants transparent or opaque");
      }
      o.transparent = v == "transparent";
    } else if (a == "--no-history") {
      o.noHistory = true;
    } else if (a.starts_with("--")) {
      return refuse("unknown option '" + a + "'");
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) {
    return refuse("name the picture and the pilot file: put PICTURE PILOT");
  }
  o.picture = positional[0];
  o.pilot = positional[1];
  return o;
}

// The pilot file the picture goes into, and its name as DOS shows it without .CHR.
struct Pilot {
  fs::path path;
  std::string base;
};

// Empty with the reason when `name` is no pilot's character file that can be opened.
std::optional<Pilot> CheckPilot(const std::string& name, std::string& refusal) {
  if (std::string problem; !OpenRegularFileOrSay(name, problem)) {
    refusal = name + " " + problem;
    return std::nullopt;
  }
  std::error_code ec;
  const fs::path pilot = fs::absolute(name, ec).lexically_normal();
  const auto dosName = DosNameOf(pilot);
  if (!dosName || !dosName->ends_with(".CHR")) {
    refusal = name + " is not a pilot's character file (its DOS name must end in .CHR" +
              (dosName ? ", and it is " + *dosName : std::string()) + ")";
    return std::nullopt;
  }
  return Pilot{pilot, dosName->substr(0, dosName->size() - 4)};
}

// The run's drives: the pilot's folder as C:, the private folder on the first free letter from
// D: on, which is returned in `drive`.
pc::DosConfig PutDrives(const fs::path& pilotFolder, const fs::path& privateFolder, char& drive) {
  pc::DosConfig dos = pc::DefaultDosConfig(pilotFolder.string(), "");
  dos.mounts.erase('D');
  drive = 'D';
  while (dos.mounts.contains(drive)) ++drive;
  dos.mounts[drive] = privateFolder.string();
  dos.lastDrive = std::max(dos.lastDrive, drive - 'A' + 1);
  return dos;
}

// What the program said at its end, with what stood in its way, and why a picture it refused
// was not one it reads.
void ReportEnd(pc::Pc& machine, int status, const Pilot& pilot, const PictureFile& original,
               const std::string& pictureName) {
  if (!machine.Vid().GraphicsMode()) {
    if (const std::string message = LastMessage(machine); !message.empty()) {
      std::cout << message << "\n";
      if (const std::string why = InTheWay(message, pilot.path); !why.empty()) {
        std::cerr << "korvan put: " << why << "\n";
      }
    }
  }
  if (const auto kind = ForeignPicture(original.Head(kForeignHead)); kind && status != 0) {
    std::cerr << "korvan put: " << pictureName << ": not a picture KORVAN reads (" << *kind
              << ")\n";
  }
}

}  // namespace

int PutCommand(const std::vector<std::string>& args, const Program& program) {
  int status = 1;
  const std::optional<PutOptions> o = ParseArguments(args, status);
  if (!o) return status;
  const PictureFile original(o->picture);
  if (!original.Problem().empty()) return Refuse(o->picture + " " + original.Problem());
  std::string refusal;
  const std::optional<Pilot> pilot = CheckPilot(o->pilot, refusal);
  if (!pilot) return Refuse(refusal);

  PrivateFolder folder;
  if (folder.Path().empty()) return Refuse(folder.Problem());
  const fs::path picture = PrivateName(original.Head(kPictureHead), o->picture);
  if (const std::string why = folder.CopyIn(original, picture.string()); !why.empty()) {
    return Refuse("cannot copy " + o->picture + " into the private folder " +
                  folder.Path().string() + ": " + why);
  }

  HostOptions options;
  // Pictures of other formats through the picture bridge, and the history, as a plain run has
  // them.
  options.program =
      history::WithHistory(history::Wanted(o->noHistory), WithPictures(PictureMode::Game, program));
  char drive = 'D';
  options.machine.dos = PutDrives(pilot->path.parent_path(), folder.Path(), drive);

  std::array<int, 2> frame = o->at ? *o->at : CentredFrame((folder.Path() / picture).string());
  frame[0] = std::clamp(frame[0], 0, kFrameMaxX);
  frame[1] = std::clamp(frame[1], 0, kFrameMaxY);

  HeadlessHost host({});
  host.SetResponder(Responder(*o, drive, pilot->base, frame));
  pc::Pc machine(host, options.machine);
  try {
    status = RunProgram(machine, options.program);
  } catch (const std::exception& e) {
    std::cerr << "korvan put: " << e.what() << "\n";
    status = 1;
  }
  ReportEnd(machine, status, *pilot, original, o->picture);
  return status;
}

}  // namespace host
