// Shared test helpers: the virtual host, the attached machine, screen comparison, temporary
// folders.
#include "tests/support/support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <png.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/core/cp437.h"
#include "host/core/host.h"
#include "host/core/keys.h"
#include "host/scripts/dump.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/machine.h"

extern char** environ;

namespace testsupport {

void VirtualHost::Poll(pc::Pc& machine, pc::PollKind kind) {
  ++polls[static_cast<int>(kind)];
  if (now > limit_) throw RanAway{};
  script.RunDue(machine, now);
  if (kind == pc::PollKind::Timer && now <= heldUntil_ && heldLeft_ > 0 &&
      machine.Keys().Size() < pc::kKeyboardCapacity) {
    machine.Keys().Push(held_);
    --heldLeft_;
    ++heldKeysDelivered;
  }
  if (onPoll) {
    onPoll(machine, kind);
  }
  const bool handed = HandOver(machine, kind);
  // Timer polls and the button press requests drawing code makes are no sign of waiting.
  if (handed || kind == pc::PollKind::Timer || kind == pc::PollKind::MouseButtons) {
    now += timerStep;
    if (handed) idleSince_ = now;
    return;
  }
  if (now - idleSince_ >= patience) {
    throw host::Stop{3};
  }
  now += idleStep;
}

namespace {

void MoveMouseTo(pc::Pc& machine, int row, int column) {
  machine.Mouse().MoveTo((column - 1) * 8, (row - 1) * 8);
}

}  // namespace

bool VirtualHost::HandOver(pc::Pc& machine, pc::PollKind kind) {
  if (delivery == Delivery::WhenKeyboardEmpty) {
    if (kind == pc::PollKind::Timer || kind == pc::PollKind::MouseButtons || pending.empty() ||
        !machine.Keys().Empty()) {
      return false;
    }
  } else if (kind == pc::PollKind::Timer || ++pollsSinceInput_ < 2 || pending.empty()) {
    return false;
  }
  pollsSinceInput_ = 0;
  const Input in = std::move(pending.front());
  pending.pop_front();
  switch (in.kind) {
    case Input::Kind::Key:
      machine.Keys().Push(in.key);
      break;
    case Input::Kind::Move:
      MoveMouseTo(machine, in.row, in.col);
      break;
    case Input::Kind::Press:
      machine.Mouse().Press(in.button);
      break;
    case Input::Kind::Release:
      machine.Mouse().Release(in.button);
      break;
    case Input::Kind::Call:
      in.call();
      break;
  }
  return true;
}

void VirtualHost::Key(pc::Keystroke key) {
  Input in;
  in.key = key;
  pending.push_back(std::move(in));
}

void VirtualHost::Queue(const std::vector<Input>& inputs) {
  pollsSinceInput_ = 0;
  for (const Input& in : inputs) pending.push_back(in);
}

void VirtualHost::KeyAt(double t, pc::Keystroke key) {
  At(t, [key](pc::Pc& m) { m.Keys().Push(key); });
}

void VirtualHost::MoveAt(double t, int row, int column) {
  At(t, [row, column](pc::Pc& m) { MoveMouseTo(m, row, column); });
}

void VirtualHost::PressAt(double t, int button) {
  At(t, [button](pc::Pc& m) { m.Mouse().Press(button); });
}

void VirtualHost::ReleaseAt(double t, int button) {
  At(t, [button](pc::Pc& m) { m.Mouse().Release(button); });
}

void VirtualHost::HoldKey(pc::Keystroke key, double until, int count) {
  held_ = key;
  heldUntil_ = until;
  heldLeft_ = count;
}

void VirtualHost::SetTime(double t) {
  limit_ += t - now;
  now = t;
}

uint32_t VirtualHost::Ticks() const {
  return static_cast<uint32_t>(std::floor(now * pc::kTicksPerSecond));
}

int VirtualHost::TonesOf(int frequencyHz) const {
  int n = 0;
  for (const ToneRecord& t : tones) n += t.frequencyHz == frequencyHz ? 1 : 0;
  return n;
}

void VirtualHost::Tone(int frequencyHz, double seconds) {
  tones.push_back({now, frequencyHz, seconds});
}

void VirtualHost::ModeChanging(pc::Pc& machine, uint8_t mode) {
  modeChanges.emplace_back(machine.Vid().State().mode, mode);
}

void VirtualHost::Type(const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '\r':
        Key(*host::KeyFromName("Enter"));
        break;
      case '\b':
        Key(*host::KeyFromName("Backspace"));
        break;
      case '\x1b':
        Key(*host::KeyFromName("Esc"));
        break;
      default:
        Key(host::KeyFromChar(c));
    }
  }
}

void TimedScript::At(double t, std::function<void(pc::Pc&)> action) {
  actions_.emplace(t, std::move(action));
}

void TimedScript::RunDue(pc::Pc& machine, double now) {
  while (!actions_.empty() && actions_.begin()->first <= now) {
    auto action = std::move(actions_.begin()->second);
    actions_.erase(actions_.begin());
    action(machine);
  }
}

AttachedMachine::AttachedMachine(pc::Options options) : pc(host, std::move(options)) {
  platform::Attach(pc);
}

AttachedMachine::~AttachedMachine() {
  platform::Detach();
}

void StartKit(int maxWindows, int maxTextWins, int maxButtons, int maxTextLines) {
  kit::MaxWindows = maxWindows;
  kit::MaxTextWins = maxTextWins;
  kit::MaxButtons = maxButtons;
  kit::MaxTextLines = maxTextLines;
  kit::InitWindowKit();
}

void StartKitOnClearScreen(pc::Pc& machine) {
  platform::Attach(machine);
  platform::Console::SetTextMode();
  platform::Console::SetColors(7, 0);
  platform::Console::Clear();
  StartKit();
}

std::optional<int> EndStatus(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::ProgramEnd& end) {
    return end.status;
  } catch (const host::Stop& stop) {
    return stop.status;
  }
  return std::nullopt;
}

std::string ScreenText(pc::Pc& machine) {
  return host::DumpTextBlock(machine);
}

std::string ScreenAttributes(pc::Pc& machine) {
  return host::DumpAttributeBlock(machine);
}

namespace {

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') {
    s.pop_back();
  }
  return s;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in{std::string(text)};
  while (std::getline(in, line)) {
    lines.push_back(TrimRight(line));
  }
  return lines;
}

}  // namespace

std::string CellText(int top, int left, int bottom, int right,
                     const std::function<uint8_t(int row, int column)>& code) {
  std::string out;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) out += host::Cp437ToUtf8(code(row, column));
    out += '\n';
  }
  return out;
}

size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::string ScreenRow(pc::Pc& machine, int row) {
  const std::vector<std::string> rows = Lines(ScreenText(machine));
  return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[row - 1] : "";
}

testing::AssertionResult ScreenMatches(pc::Pc& machine, std::string_view expected) {
  if (!expected.empty() && expected.front() == '\n') {
    expected.remove_prefix(1);
  }
  std::vector<std::string> want = Lines(expected);
  const std::vector<std::string> got = Lines(ScreenText(machine));
  want.resize(got.size());
  std::ostringstream differences;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      differences << "row " << i + 1 << ":\n  want |" << want[i] << "|\n  got  |" << got[i]
                  << "|\n";
    }
  }
  if (differences.str().empty()) {
    return testing::AssertionSuccess();
  }
  std::ostringstream screen;
  for (const std::string& row : got) {
    screen << "  |" << row << "\n";
  }
  return testing::AssertionFailure() << "screen differs\n"
                                     << differences.str() << "whole screen:\n"
                                     << screen.str();
}

TempDir::TempDir(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

namespace {

void PutEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

void ScopedEnv::Set(const std::string& name, const std::optional<std::string>& value) {
  if (!before_.contains(name)) {
    const char* old = std::getenv(name.c_str());
    before_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  PutEnv(name, value);
}

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : before_) PutEnv(name, value);
}

void WriteFile(const std::filesystem::path& path, std::string_view contents) {
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::vector<std::string> KorvanCommand(std::vector<std::string> args) {
  // ctest names the binary; a test program started by hand takes the one of its own build.
  const char* binary = std::getenv("KORVAN_BINARY");
  args.insert(args.begin(), binary != nullptr ? binary : KORVAN_BINARY);
  return args;
}

std::vector<char*> ArgvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

RunResult RunKorvan(const std::filesystem::path& dir, std::vector<std::string> args) {
  args = KorvanCommand(std::move(args));
  std::vector<char*> argv = ArgvOf(args);
  const std::string errors = (dir / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  RunResult result;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.errors = ReadFile(errors);
  return result;
}

bool MakeCraftedPictures(const std::filesystem::path& folder) {
  std::string python = "/usr/bin/python3", script = KORVAN_TOOLS "/make-crafted-pictures.py";
  std::string into = folder.string();
  char* argv[] = {python.data(), script.data(), into.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
  int status = -1;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

RunResult RunHeadless(const std::filesystem::path& dir, const std::string& script,
                      std::vector<std::string> more) {
  WriteFile(dir / "run.keys", script);
  std::filesystem::create_directories(dir / "home");
  std::vector<std::string> args = {"--headless", "--keys",  "run.keys", "--dump-screen",
                                   "screen.txt", "--mount", "D=home"};
  args.insert(args.end(), more.begin(), more.end());
  return RunKorvan(dir, std::move(args));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

FullDisk::FullDisk(long long bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  softLimit_ = limit.rlim_cur;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
  // An ignored signal stays ignored in the programs started.
  signalWas_ = signal(SIGXFSZ, SIG_IGN);
}

FullDisk::~FullDisk() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(softLimit_);
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, signalWas_);
}

PngPixels ReadPngPixels(const std::filesystem::path& file, int channels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  PngPixels p;
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) return p;
  image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.bytes.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, p.bytes.data(), 0, nullptr) == 0) p = {};
  png_image_free(&image);
  return p;
}

}  // namespace testsupport
