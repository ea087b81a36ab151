// korvan put: the whole job in one command line. The real program runs through the headless
// host in the pilot file's folder (drive C:), with the picture alone in a private folder on a
// free drive, and a responder answers what the screen asks, when it asks. A photo is framed
// first (around its largest face, another face, or a crop given in its own pixels) and handed
// to the program as the screen with that portrait where the frame starts.
#include <dirent.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "host/bridge/picture_files.h"
#include "host/bridge/studio_photo.h"
#include "host/commands/commands.h"
#include "host/commands/private_folder.h"
#include "host/commands/regular_file.h"
#include "host/core/cp437.h"
#include "host/core/keys.h"
#include "host/history/store.h"
#include "host/scripts/headless.h"
#include "host/scripts/png.h"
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
  std::optional<std::array<int, 3>> crop;  // x, y and width in the photo's own pixels
  std::optional<int> face;
  std::string preview;
  bool convert = true;
  // The answer to the black question (transparent when not given). A photo's near-black pixels
  // become see-through only when transparent is asked for, as the page's switch is off until
  // turned on.
  std::optional<bool> black;
  bool noHistory = false;
};

int Refuse(const std::string& why) {
  std::cerr << "korvan put: " << why << "\n";
  return 2;
}

// Whole numbers separated by commas, as many as `numbers` holds.
template <size_t N>
bool ParseNumbers(const std::string& text, std::array<int, N>& numbers) {
  std::string_view rest = text;
  for (size_t i = 0; i < N; ++i) {
    const size_t comma = i + 1 < N ? rest.find(',') : rest.size();
    if (comma == std::string_view::npos) return false;
    const std::string_view part = rest.substr(0, comma);
    int v = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (ec != std::errc() || end != part.data() + part.size() || part.empty()) return false;
    numbers[i] = v;
    rest.remove_prefix(std::min(rest.size(), comma + 1));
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
      Answer(steps, options_.black.value_or(true) ? "t" : "o");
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

// A file name as DOS compares it, in capitals.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The picture's name in the private folder: one the files list shows, whatever the user's file
// is called. A picture of the bridge's formats keeps any name but a GIF one (the bridge lists
// its GIF beside it); anything else is named as a GIF file, so that the program's own decoder
// takes it or says what is wrong with it.
fs::path PrivateName(const std::vector<uint8_t>& head, const std::string& path) {
  fs::path name = fs::path(path).filename();
  const std::string extension = Upper(name.extension().string());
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
      const std::string name = Upper(e.path().filename().string());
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

// A photo framed for the program: its portrait, the screen that hands it over with the
// portrait where the frame starts, and what put tells of the crop it took.
struct Framed {
  studio::Portrait portrait{};
  std::vector<uint8_t> gif;
  std::string told;     // a line for standard output, or ""
  std::string refusal;  // why the crop asked for cannot be taken (status 2)
  std::string failure;  // why the photo cannot be read (status 1)
};

std::string CropWords(const studio::Box& crop) {
  return "--crop " + std::to_string(crop.x) + "," + std::to_string(crop.y) + "," +
         std::to_string(crop.width);
}

Framed FramePhoto(const PutOptions& o, const PictureFile& file, vipsmodule::Format format) {
  Framed framed;
  vipsmodule::Loader loader;
  StudioPhoto photo = DecodeStudioPhoto(loader, file.Fd(), format);
  if (!photo.Decoded()) {
    framed.failure = photo.decoded.error;
    return framed;
  }
  studio::Box crop;
  if (o.crop) {
    const studio::Box own = studio::CropAt((*o.crop)[0], (*o.crop)[1], (*o.crop)[2]);
    framed.refusal = studio::CropProblem(own, photo.Width(), photo.Height());
    if (!framed.refusal.empty()) return framed;
    crop = photo.ToDecoded(own);
    // A crop narrower than the portrait in a large photo is decoded again, larger, so that it
    // keeps the photo's own detail.
    const int wanted = std::min(own.width, studio::kPortraitWidth);
    if (crop.width < wanted) {
      const int longer = std::max(photo.Width(), photo.Height());
      const auto side =
          static_cast<int>(std::ceil(static_cast<double>(longer) * wanted / own.width) + 1);
      photo = DecodeStudioPhoto(loader, file.Fd(), format, {},
                                std::min({side, longer, int{vipsmodule::kMaxSide}}));
      if (!photo.Decoded()) {
        framed.failure = photo.decoded.error;
        return framed;
      }
      crop = photo.ToDecoded(own);
    }
    const int narrowest = std::min(
        studio::kMinCropWidth, studio::LargestCropWidth(photo.decoded.width, photo.decoded.height));
    if (crop.width < narrowest) {
      framed.refusal = "the crop " + CropWords(own).substr(7) + " is too narrow for a photo of " +
                       std::to_string(photo.Width()) + " x " + std::to_string(photo.Height()) +
                       " pixels";
      return framed;
    }
  } else {
    const int face = o.face.value_or(1);
    const studio::Framing framing = studio::FrameFace(studio::FindFaces(photo.View()), face,
                                                      photo.decoded.width, photo.decoded.height);
    if (!framing.problem.empty() || (o.face && framing.face == 0)) {
      framed.refusal = framing.problem.empty()
                           ? "there is no face " + std::to_string(face) + ": the photo has none"
                           : framing.problem;
      return framed;
    }
    crop = framing.crop;
    const std::string words = CropWords(photo.ToOwn(crop));
    framed.told = framing.face == 0
                      ? "No face found: framed the photo's centre (" + words + ")."
                      : "Framed face " + std::to_string(framing.face) + " of " +
                            std::to_string(framing.faces.size()) + " (" + words + ").";
  }
  const bool seeThrough = o.black.value_or(false);
  framed.portrait = studio::MakePortrait(photo.View(), crop, seeThrough);
  framed.gif = pictures::EncodeGif(studio::FramedScreen(photo.View(), crop, seeThrough));
  return framed;
}

// The whole of a regular file; `problem` says why not when it cannot be read.
std::string ReadWhole(const std::string& path, std::string& problem) {
  std::string bytes;
  if (FilePtr file = OpenRegularFileOrSay(path, problem)) {
    char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file.get())) > 0;)
      bytes.append(block, n);
    if (std::ferror(file.get())) problem = std::string("cannot be read: ") + std::strerror(errno);
  }
  return bytes;
}

// The pilot as it is before a preview: its bytes and its portrait.
struct PilotNow {
  std::string bytes;
  Portrait portrait;
};

// Reads the pilot for a preview; the refusal's status when it cannot be read or holds no
// portrait (the program would then change nothing).
std::optional<int> ReadPilotNow(const PutOptions& o, PilotNow& now) {
  std::string problem;
  now.bytes = ReadWhole(o.pilot, problem);
  if (!problem.empty()) return Refuse(o.pilot + " " + problem);
  const std::optional<Portrait> portrait = ReadPortrait(now.bytes, problem);
  if (!portrait) return Refuse(o.pilot + ": " + problem + ", so a run would not change it");
  now.portrait = *portrait;
  return std::nullopt;
}

// put --preview: the portrait a run would write beside the pilot's own, as a picture; nothing
// else is written.
int WritePreview(const PutOptions& o, const Portrait& next, const PilotNow& now,
                 const std::string& pilotName, const std::string& told) {
  const Sheet sheet = PreviewSheet({{"NEW", next}, {pilotName, now.portrait}}, TheGameColours());
  if (const std::string why = SavePng(o.preview, sheet.width, sheet.height, sheet.rgb);
      !why.empty()) {
    std::cerr << "korvan put: cannot write the preview " << o.preview << ": " << why << "\n";
    return 1;
  }
  if (!told.empty()) std::cout << told << "\n";
  std::cout << "Wrote the preview " << o.preview << "; the pilot was not changed.\n";
  return 0;
}

// An option of put: the refusal when its value is missing or not what it wants, and how a
// value it takes goes into the options; a switch has no value.
struct PutOption {
  const char* name;
  const char* wants;  // nullptr for a switch
  bool (*set)(const std::string& value, PutOptions& o);
};

template <size_t N>
bool SetNumbers(const std::string& value, std::optional<std::array<int, N>>& out) {
  std::array<int, N> numbers{};
  if (!ParseNumbers(value, numbers)) return false;
  out = numbers;
  return true;
}

const PutOption kPutOptions[] = {
    {.name = "--at",
     .wants = "--at wants X,Y (whole numbers)",
     .set = [](const std::string& v, PutOptions& o) { return SetNumbers(v, o.at); }},
    {.name = "--crop",
     .wants = "--crop wants X,Y,WIDTH (whole numbers, in the photo's pixels)",
     .set = [](const std::string& v, PutOptions& o) { return SetNumbers(v, o.crop); }},
    {.name = "--face",
     .wants = "--face wants a number from 1 (1 is the largest face)",
     .set =
         [](const std::string& v, PutOptions& o) {
           std::array<int, 1> face{};
           if (!ParseNumbers(v, face) || face[0] < 1) return false;
           o.face = face[0];
           return true;
         }},
    {.name = "--preview",
     .wants = "--preview wants the picture file to write",
     .set =
         [](const std::string& v, PutOptions& o) {
           o.preview = v;
           return !v.empty();
         }},
    {.name = "--convert",
     .wants = "--convert wants yes or no",
     .set =
         [](const std::string& v, PutOptions& o) {
           o.convert = v == "yes";
           return v == "yes" || v == "no";
         }},
    {.name = "--black",
     .wants = "--black wants transparent or opaque",
     .set =
         [](const std::string& v, PutOptions& o) {
           o.black = v == "transparent";
           return v == "transparent" || v == "opaque";
         }},
    {.name = "--no-history",
     .wants = nullptr,
     .set =
         [](const std::string&, PutOptions& o) {
           o.noHistory = true;
           return true;
         }},
};

// Reads put's arguments into `o`; the exit status when they end the command (the usage, or a
// refusal), nothing when the run goes on.
std::optional<int> ReadArguments(const std::vector<std::string>& args, PutOptions& o) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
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
    if (a == "--help" || a == "-h") {
      std::cout << CommandUsageText("put");
      return 0;
    }
    const auto option =
        std::ranges::find_if(kPutOptions, [&a](const PutOption& known) { return a == known.name; });
    if (option == std::end(kPutOptions)) {
      if (a.starts_with("--")) return Refuse("unknown option '" + a + "'");
      positional.push_back(a);
      continue;
    }
    if (option->wants == nullptr) {
      option->set("", o);
    } else if (i + 1 >= args.size() || !option->set(args[++i], o)) {
      return Refuse(option->wants);
    }
  }
  if (positional.size() != 2)
    return Refuse("name the picture and the pilot file: put PICTURE PILOT");
  o.picture = positional[0];
  o.pilot = positional[1];
  if (o.at && o.crop) return Refuse("--at and --crop both place the portrait: give one of them");
  if (o.crop && o.face) return Refuse("--crop and --face both choose the crop: give one of them");
  return std::nullopt;
}

// The pilot file as the run reaches it: its absolute path and the names the program knows it by.
struct PilotFile {
  fs::path path;
  std::string dosName;  // its DOS name, ending in .CHR
  std::string base;     // the name without .CHR, which the program asks for
};

// Checks that the picture and the pilot can be read and that the pilot is a character file;
// the refusal's status when not.
std::optional<int> CheckFiles(const PutOptions& o, const PictureFile& original, PilotFile& pilot) {
  if (!original.Problem().empty()) return Refuse(o.picture + " " + original.Problem());
  if (std::string problem; !OpenRegularFileOrSay(o.pilot, problem)) {
    return Refuse(o.pilot + " " + problem);
  }
  std::error_code ec;
  pilot.path = fs::absolute(o.pilot, ec).lexically_normal();
  const auto dosName = DosNameOf(pilot.path);
  if (!dosName || !dosName->ends_with(".CHR")) {
    return Refuse(o.pilot + " is not a pilot's character file (its DOS name must end in .CHR" +
                  (dosName ? ", and it is " + *dosName : std::string()) + ")");
  }
  pilot.dosName = *dosName;
  pilot.base = dosName->substr(0, dosName->size() - 4);
  // The program refuses a pilot of another tournament only after it has made the backup and its
  // temporary file; put says so before any of that, by the program's own test of the byte.
  {
    std::string problem;
    const std::string bytes = ReadWhole(o.pilot, problem);
    if (!problem.empty()) return Refuse(o.pilot + " " + problem);
    if (bytes.size() <= kPortraitOffset || static_cast<uint8_t>(bytes[kPortraitOffset]) != 2) {
      return Refuse(
          o.pilot + ": Pilot must be in North American tournament to change picture (" +
          (bytes.size() <= kPortraitOffset
               ? "the file is too short to say: " + std::to_string(bytes.size()) + " bytes"
               : "the byte at " + std::to_string(kPortraitOffset) + " is " +
                     std::to_string(static_cast<uint8_t>(bytes[kPortraitOffset])) + ", not 2") +
          "); nothing was changed");
    }
  }
  // The preview replaces its file whole: never the pilot's or the picture's, nor one named as
  // a pilot (the history keeps no version a preview replaces).
  for (const std::string* file : {&o.pilot, &o.picture}) {
    if (!o.preview.empty() && fs::equivalent(o.preview, *file, ec)) {
      return Refuse("--preview " + o.preview + " would replace " +
                    (file == &o.pilot ? "the pilot file" : "the picture") +
                    " itself; name another file for the preview");
    }
  }
  if (Upper(fs::path(o.preview).extension().string()) == ".CHR") {
    return Refuse("--preview " + o.preview +
                  " is named as a pilot's character file; the preview is a PNG picture: name it "
                  "OUT.png");
  }
  return std::nullopt;
}

// Checks that the options fit the picture's kind and frames a photo; the status when put ends
// here (a refusal, a photo that cannot be read, or a photo's preview written in place of a
// run).
std::optional<int> Frame(const PutOptions& o, const PictureFile& original,
                         std::optional<vipsmodule::Format> photo, const PilotFile& pilot,
                         Framed& framed) {
  if (photo && o.at) {
    return Refuse(
        "--at places the frame on a GIF87a picture; a photo's crop is chosen with "
        "--crop X,Y,WIDTH or --face N");
  }
  if (!photo && (o.crop || o.face)) {
    return Refuse(std::string(o.crop ? "--crop" : "--face") +
                  " works on photos (PNG, JPEG, HEIC, WebP, TIFF); " + o.picture +
                  " is none: its frame is placed with --at X,Y");
  }
  if (!photo) return std::nullopt;
  framed = FramePhoto(o, original, *photo);
  if (!framed.refusal.empty()) return Refuse(o.picture + ": " + framed.refusal);
  if (!framed.failure.empty()) {
    std::cerr << "korvan put: " << o.picture << ": " << framed.failure << "\n";
    return 1;
  }
  if (o.preview.empty()) return std::nullopt;
  PilotNow now;
  if (const auto refused = ReadPilotNow(o, now)) return *refused;
  Portrait next;
  next.pixels = framed.portrait;
  return WritePreview(o, next, now, pilot.dosName, framed.told);
}

// Where a run's drives lie: the pilot's folder as C:, and the folder holding the picture alone,
// with the picture's name there.
struct RunFolders {
  fs::path pilot, pictures, picture;
};

// Puts the picture into the private folder under a name the files list shows (a photo as the
// screen made of it); for a preview, also a copy of the pilot in a folder of its own, which the
// run then changes in its place. The refusal when it cannot.
std::string Stage(const PutOptions& o, const PictureFile& original, bool photo,
                  const Framed& framed, const PilotFile& pilot, const PilotNow* now,
                  const PrivateFolder& folder, RunFolders& run) {
  run.pilot = pilot.path.parent_path();
  run.pictures = folder.Path();
  // A photo reaches the program as the screen made of it, named as its GIF.
  run.picture = photo ? PrivateName({}, MadeName(o.picture))
                      : PrivateName(original.Head(kPictureHead), o.picture);
  fs::path picture = run.picture;
  if (now != nullptr) {
    // The copy keeps the name the program knows the pilot by, so it is asked for as it is.
    std::string why = folder.MakeFolder("pilot");
    if (why.empty()) why = folder.MakeFolder("picture");
    if (why.empty()) {
      why = folder.WriteIn("pilot/" + pilot.dosName,
                           std::vector<uint8_t>(now->bytes.begin(), now->bytes.end()));
    }
    if (!why.empty()) {
      return "cannot copy " + o.pilot + " into the private folder " + folder.Path().string() +
             ": " + why;
    }
    run.pilot = folder.Path() / "pilot";
    run.pictures = folder.Path() / "picture";
    picture = "picture" / run.picture;
  }
  if (const std::string why = photo ? folder.WriteIn(picture.string(), framed.gif)
                                    : folder.CopyIn(original, picture.string());
      !why.empty()) {
    return "cannot copy " + o.picture + " into the private folder " + folder.Path().string() +
           ": " + why;
  }
  return "";
}

// The machine of the run: the pilot's folder as C:, the picture's folder on the first free
// drive from D: (returned), and the program with the picture bridge and the history, as a plain
// run has them (a preview's run keeps no history: its pilot is a copy that goes with it).
char SetUpMachine(const PutOptions& o, const Program& program, const RunFolders& run,
                  HostOptions& options) {
  const bool history = history::Wanted(o.noHistory || !o.preview.empty());
  options.program = history::WithHistory(history, WithPictures(PictureMode::Game, program));
  pc::DosConfig& dos = options.machine.dos;
  dos = pc::DefaultDosConfig(run.pilot.string(), "");
  dos.mounts.erase('D');
  char drive = 'D';
  while (dos.mounts.contains(drive)) ++drive;
  dos.mounts[drive] = run.pictures.string();
  dos.lastDrive = std::max(dos.lastDrive, drive - 'A' + 1);
  return drive;
}

// Where the frame starts: a made screen holds the portrait at its corner; a GIF's frame is
// where --at puts it or centred on its image, clamped as the program clamps it.
std::array<int, 2> StartingFrame(const PutOptions& o, bool photo, const fs::path& picture) {
  std::array<int, 2> frame = photo  ? std::array<int, 2>{0, 0}
                             : o.at ? *o.at
                                    : CentredFrame(picture.string());
  frame[0] = std::clamp(frame[0], 0, kFrameMaxX);
  frame[1] = std::clamp(frame[1], 0, kFrameMaxY);
  return frame;
}

// The program's run on the headless host with the responder; its exit status (1 when the
// machine stops on an error of its own).
int Run(pc::Pc& machine, const Program& program) {
  try {
    return RunProgram(machine, program);
  } catch (const std::exception& e) {
    std::cerr << "korvan put: " << e.what() << "\n";
    return 1;
  }
}

// Tells what the run ended with: the program's last message, what stood in its way, and the
// reason for a picture of a kind it does not read.
void Report(pc::Pc& machine, int status, const PutOptions& o, const PictureFile& original,
            const fs::path& pilot) {
  if (!machine.Vid().GraphicsMode()) {
    if (const std::string message = LastMessage(machine); !message.empty()) {
      std::cout << message << "\n";
      if (const std::string why = InTheWay(message, pilot); !why.empty()) {
        std::cerr << "korvan put: " << why << "\n";
      }
    }
  }
  if (const auto kind = ForeignPicture(original.Head(kForeignHead)); kind && status != 0) {
    std::cerr << "korvan put: " << o.picture << ": not a picture KORVAN reads (" << *kind << ")\n";
  }
}

// What put ends with: for a preview's run, the preview of the portrait it wrote on the copy of
// the pilot; else what the run ended with. The exit status.
int Conclude(pc::Pc& machine, int status, const PutOptions& o, const PictureFile& original,
             const PilotFile& pilot, const RunFolders& run, const PilotNow* now) {
  const fs::path ran = run.pilot / pilot.dosName;
  if (now != nullptr && status == 0) {
    std::string problem;
    const std::string written = ReadWhole(ran.string(), problem);
    if (const std::optional<Portrait> next = ReadPortrait(written, problem)) {
      return WritePreview(o, *next, *now, pilot.dosName, "");
    }
    std::cerr << "korvan put: the run left no portrait to preview: " << problem << "\n";
    return 1;
  }
  Report(machine, status, o, original, now != nullptr ? ran : pilot.path);
  if (now != nullptr) std::cerr << "korvan put: no preview written: the run did not end normally\n";
  return status;
}

}  // namespace

int PutCommand(const std::vector<std::string>& args, const Program& program) {
  PutOptions o;
  if (const auto ended = ReadArguments(args, o)) return *ended;
  const PictureFile original(o.picture);
  PilotFile pilot;
  if (const auto refused = CheckFiles(o, original, pilot)) return *refused;
  const std::optional<vipsmodule::Format> photo = PictureFormat(original.Head(kPictureHead));
  Framed framed;
  if (const auto ended = Frame(o, original, photo, pilot, framed)) return *ended;
  // A GIF's preview: the program runs on a copy of the pilot, and the portrait it wrote there
  // is the one shown.
  std::optional<PilotNow> now;
  if (!o.preview.empty()) {
    if (const auto refused = ReadPilotNow(o, now.emplace())) return *refused;
  }

  PrivateFolder folder;
  if (folder.Path().empty()) return Refuse(folder.Problem());
  RunFolders run;
  if (const std::string why =
          Stage(o, original, photo.has_value(), framed, pilot, now ? &*now : nullptr, folder, run);
      !why.empty()) {
    return Refuse(why);
  }
  if (!framed.told.empty()) std::cout << framed.told << "\n" << std::flush;

  HostOptions options;
  const char drive = SetUpMachine(o, program, run, options);
  HeadlessHost host({});
  host.SetResponder(Responder(o, drive, pilot.base,
                              StartingFrame(o, photo.has_value(), run.pictures / run.picture)));
  pc::Pc machine(host, options.machine);
  return Conclude(machine, Run(machine, options.program), o, original, pilot, run,
                  now ? &*now : nullptr);
}

}  // namespace host
