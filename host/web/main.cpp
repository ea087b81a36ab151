// The program in a web page: one run of KORVAN on the emulated PC, drive C: holding the
// built-in demo folder or the game folder the user chose.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "app/driver.h"
#include "host/core/host.h"
#include "host/web/files.h"
#include "host/web/hidden_host.h"
#include "host/web/input.h"
#include "host/web/page.h"
#include "host/web/web_host.h"

namespace {

// Where the demo folder is built in, and drive C:'s folder for the run.
constexpr const char* kDemoFolder = "/demo";
constexpr const char* kDrive = "/c";

host::web::WebHost* running = nullptr;
host::web::HiddenHost* hidden = nullptr;

std::string Lines(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += n + "\n";
  return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Each file the program finished changing goes back into the user's folder at once.
void ReportChanges(pc::Pc& machine) {
  machine.Disk().OnFileChanged([](int folder, const std::string& name) {
    if (const std::string path = host::web::FolderPath(folder); !path.empty()) {
      host::web::page::FileChanged(path + "/" + name);
    }
  });
}

// A run the user watches and answers.
int RunShown(const pc::Options& options) {
  namespace web = host::web;
  web::WebHost host;
  pc::Pc machine(host, options);
  ReportChanges(machine);
  machine.Disk().OnSearch(
      [&host](char drive, int folder) { host.Searched(drive, web::FolderPath(folder)); });
  running = &host;
  web::ListenForInput(host);
  const int status = host::RunProgram(machine, app::Run);
  host.ShowNow(machine);
  web::StopListening();
  running = nullptr;
  return status;
}

// A run no one sees, in virtual time, the page answering its screens.
int RunHidden(const pc::Options& options) {
  namespace web = host::web;
  web::HiddenHost host([](const std::string& rows, bool graphics) {
    return SplitLines(web::page::Answer(rows, graphics));
  });
  pc::Pc machine(host, options);
  ReportChanges(machine);
  hidden = &host;
  int status = 1;
  try {
    status = host::RunProgram(machine, app::Run);
  } catch (const std::exception& e) {
    // The screen the run stopped on still tells the page where it was.
    std::fprintf(stderr, "korvan: %s\n", e.what());
  }
  hidden = nullptr;
  const bool graphics = machine.Vid().GraphicsMode();
  web::page::ShowText(graphics ? std::string() : web::TextRows(machine), graphics);
  return status;
}

}  // namespace

// Calls the page makes into the run.
extern "C" {

// Ends the run at its next look for input (the page is starting another one).
EMSCRIPTEN_KEEPALIVE void korvan_stop(int status) {
  if (running != nullptr) running->RequestStop(status);
  if (hidden != nullptr) hidden->RequestStop(status);
}

// A key from the page's own buttons (the keys a page cannot get from the keyboard).
EMSCRIPTEN_KEEPALIVE void korvan_key(int character, int scanCode) {
  if (running == nullptr) return;
  host::web::PageInput in;
  in.kind = host::web::PageInput::Kind::Key;
  in.key = {static_cast<uint8_t>(character), static_cast<uint8_t>(scanCode)};
  running->Post(in);
}

// The folder the program's lists show (empty: none), as a path of the page's file system.
EMSCRIPTEN_KEEPALIVE const char* korvan_listed_folder() {
  static std::string folder;
  folder = running != nullptr ? running->ListedFolder() : std::string();
  return folder.c_str();
}

// Files were added to the listed folder: the program is to read it again (see
// WebHost::RequestRelist).
EMSCRIPTEN_KEEPALIVE void korvan_relist() {
  if (running != nullptr) running->RequestRelist();
}

// The page's button for the key help, or a click on the help.
EMSCRIPTEN_KEEPALIVE void korvan_help(int shown) {
  if (running != nullptr) {
    running->SetHelp(shown != 0);
  } else {
    host::web::ShowHelpText(shown != 0);
  }
}

}  // extern "C"

int main() {
  namespace web = host::web;
  int status = 1;
  web::Snapshot before;
  // The in-memory file system starts with a mask of 0777, which would make every new file
  // unreadable; a desktop's usual mask instead.
  ::umask(022);
  try {
    if (::mkdir(kDrive, 0755) != 0 && errno != EEXIST) {
      throw std::system_error(errno, std::generic_category(), "cannot make the drive's folder");
    }
    if (!web::page::FillDrive(kDrive)) web::MoveTree(kDemoFolder, kDrive);
    web::page::AddedFiles(kDrive);
    before = web::TakeSnapshot(kDrive);
    pc::Options options;
    options.dos = pc::DefaultDosConfig(kDrive, "");
    options.dos.mounts.erase('D');
    status = web::page::AnswersScreens() ? RunHidden(options) : RunShown(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvan: %s\n", e.what());
    running = nullptr;
    hidden = nullptr;
  }
  web::page::Ended(status, Lines(web::ChangedFiles(before, web::TakeSnapshot(kDrive))));
  return status;
}
