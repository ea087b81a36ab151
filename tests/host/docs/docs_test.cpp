// The manual page and the completion scripts, tried in the programs that read them: bash
// completes real command lines in a folder of real files, groff formats the page without a
// warning, zsh reads its script.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <set>
#include <sstream>

#include "host/core/usage.h"
#include "host/docs/docs.h"
#include "tests/support/support.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

struct Output {
  int status = -1;
  std::string text;  // standard output and standard error
};

// Runs a shell command line made by the test itself (no outside text in it).
Output Shell(const std::string& command) {
  Output out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    out.text.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

bool Have(const char* program) {
  return Shell(std::string("command -v ") + program + " >/dev/null").status == 0;
}

// What bash offers for the words (the last one is being completed), as a set.
std::set<std::string> Complete(const std::filesystem::path& dir, const std::string& words) {
  std::istringstream in(words);
  std::vector<std::string> list;
  for (std::string w; in >> w;) list.push_back(w);
  if (words.ends_with(' ')) list.push_back("");
  std::string array;
  for (const std::string& w : list) array += " '" + w + "'";
  const std::string script = "cd '" + dir.string() +
                             "' && source ./completion.bash && COMP_WORDS=(" + array +
                             ") && COMP_CWORD=" + std::to_string(list.size() - 1) +
                             " && { _korvan; printf '%s\\n' \"${COMPREPLY[@]}\"; }";
  WriteFile(dir / "complete.sh", script);
  const Output out = Shell("bash '" + (dir / "complete.sh").string() + "'");
  EXPECT_EQ(out.status, 0) << words << ": " << out.text;
  std::set<std::string> replies;
  std::istringstream lines(out.text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) replies.insert(line);
  }
  return replies;
}

TEST(ShellCompletion, BashOffersTheOptionsValuesCommandsAndFilesOfEachPlace) {
  if (!Have("bash")) GTEST_SKIP() << "no bash";
  const TempDir dir("korvan-completion");
  WriteFile(dir.Path() / "completion.bash", host::docs::BashCompletion());
  WriteFile(dir.Path() / "ACE.CHR", "x");
  WriteFile(dir.Path() / "bob.chr", "x");
  WriteFile(dir.Path() / "face.png", "x");
  WriteFile(dir.Path() / "pics" / "PILOT.GIF", "x");
  // Names with blanks, as photos and pilots often have, and one a glob would expand.
  WriteFile(dir.Path() / "pics" / "Holiday photo.jpg", "x");
  WriteFile(dir.Path() / "pics" / "Ace Pilot.chr", "x");
  WriteFile(dir.Path() / "pics" / "My trip" / "x.png", "x");
  WriteFile(dir.Path() / "pics" / "[a].chr", "x");
  WriteFile(dir.Path() / "pics" / "a.chr", "x");
  using Set = std::set<std::string>;
  const struct {
    std::string words;
    Set replies;
  } cases[] = {
      {"korvan --sc", {"--scale"}},
      {"korvan --scale ", {"sharp", "integer", "smooth"}},
      {"korvan --adapter m", {"mono", "mcga"}},
      {"korvan --pictures o", {"own", "off"}},
      {"korvan --ver", {"--version"}},
      {"korvan --capture-dir ", {"pics"}},
      {"korvan --keys f", {"face.png"}},
      {"korvan --mount C = p", {"pics"}},
      // The first word: a command or the folder; later words: only folders.
      {"korvan ", {"show", "put", "history", "restore", "pics"}},
      {"korvan s", {"show"}},
      {"korvan --fast ", {"pics"}},
      {"korvan --fast s", {}},
      // The commands' own words: pilots in any case, their options and answers.
      {"korvan show ", {"ACE.CHR", "bob.chr", "pics"}},
      {"korvan show ACE.CHR --p", {"--png"}},
      {"korvan put face.png A", {"ACE.CHR"}},
      {"korvan put face.png ACE.CHR --black ", {"transparent", "opaque"}},
      {"korvan put face.png ACE.CHR --c", {"--convert", "--crop"}},
      {"korvan put face.png ACE.CHR --p", {"--preview"}},
      {"korvan --pictures ", {"face", "game", "own", "off"}},
      {"korvan put face.png ACE.CHR --at ", {}},
      {"korvan history ", {"ACE.CHR", "bob.chr", "pics"}},
      {"korvan history ACE.CHR --p", {"--png"}},
      {"korvan restore b", {"bob.chr"}},
      {"korvan-window --win", {"--window"}},
      // A name with blanks is one reply, and a glob's characters stay as they are.
      {"korvan put pics/Hol", {"pics/Holiday photo.jpg"}},
      {"korvan put face.png pics/A", {"pics/Ace Pilot.chr"}},
      {"korvan show pics/", {"pics/Ace Pilot.chr", "pics/[a].chr", "pics/a.chr", "pics/My trip"}},
      {"korvan put face.png ACE.CHR --preview pics/H", {"pics/Holiday photo.jpg"}},
      {"korvan --capture-dir pics/M", {"pics/My trip"}},
      {"korvan --mount E = pics/M", {"pics/My trip"}},
      {"korvan pics/M", {"pics/My trip"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Complete(dir.Path(), c.words), c.replies) << "'" << c.words << "'";
  }
}

// What an interactive zsh shows after `line`, a Tab and Enter, read from a pseudo terminal:
// the matches it lists, and then the words the line ran korvan with (a shell function
// printing RAN[its arguments]).
Output ZshTab(const std::filesystem::path& dir, const std::string& line) {
  const std::string script =
      R"(zmodload zsh/zpty
zpty z 'zsh -f -i'
zpty -w z 'PS1="> "; fpath=()" +
      dir.string() +
      R"( $fpath); autoload -Uz compinit; compinit -u -D; korvan() { print -r -- "RAN[$*]" }; cd )" +
      dir.string() + R"(; echo RE""ADY'
zpty -r z ready '*READY*'
zpty -w -n z $')" +
      line + R"(\t\n'
zpty -r z out '*RAN\[*\]*'
print -r -- "$out"
)";
  WriteFile(dir / "tab.zsh", script);
  return Shell("timeout 20 zsh -f '" + (dir / "tab.zsh").string() + "'");
}

TEST(ShellCompletion, ZshCompletesTheOptionsValuesCommandsAndPilots) {
  if (!Have("zsh") || !Have("timeout")) GTEST_SKIP() << "no zsh";
  const TempDir dir("korvan-completion");
  WriteFile(dir.Path() / "_korvan", host::docs::ZshCompletion());
  ASSERT_EQ(Shell("zsh -n '" + (dir.Path() / "_korvan").string() + "'").status, 0);
  WriteFile(dir.Path() / "ACE.CHR", "x");
  WriteFile(dir.Path() / "face.png", "x");
  std::filesystem::create_directory(dir.Path() / "pics");
  const struct {
    std::string line;
    std::vector<std::string> shown;
  } cases[] = {
      {"korvan --sca", {"RAN[--scale]"}},
      {"korvan --scale ", {"smooth", "sharp", "integer"}},
      {"korvan sh", {"RAN[show]"}},
      {"korvan show ", {"pics", "ACE.CHR"}},
      {"korvan put face.png ACE.CHR --bl", {"RAN[put face.png ACE.CHR --black]"}},
      {"korvan put face.png ACE.CHR --black ", {"transparent", "opaque"}},
  };
  for (const auto& c : cases) {
    const Output out = ZshTab(dir.Path(), c.line);
    EXPECT_EQ(out.status, 0) << c.line;
    for (const std::string& word : c.shown) {
      EXPECT_NE(out.text.find(word), std::string::npos) << c.line << ": " << word << "\n"
                                                        << out.text;
    }
    // The completion system tells what went wrong with a script as text in the terminal.
    for (const char* complaint : {"bad option", "not enough arguments", "command not found"}) {
      EXPECT_EQ(out.text.find(complaint), std::string::npos) << c.line << ":\n" << out.text;
    }
  }
}

TEST(ManualPage, GroffFormatsItWithoutAWarningAndItTellsEveryOptionAndCommand) {
  if (!Have("groff")) GTEST_SKIP() << "no groff";
  const TempDir dir("korvan-man");
  WriteFile(dir.Path() / "korvan.1", host::docs::ManPage("9.8.7", "2027-01-03"));
  const std::string page = (dir.Path() / "korvan.1").string();
  const Output warnings = Shell("groff -man -Tutf8 -ww -z '" + page + "'");
  EXPECT_EQ(warnings.status, 0);
  EXPECT_EQ(warnings.text, "");
  // Read as a user reads it: formatted, with the hyphens as typed.
  const Output shown = Shell("groff -man -Tascii -P-cbou '" + page + "'");
  ASSERT_EQ(shown.status, 0) << shown.text;
  EXPECT_NE(shown.text.find("korvan 9.8.7"), std::string::npos);
  for (const host::OptionHelp& o : host::Options()) {
    EXPECT_NE(shown.text.find(std::string(o.name)), std::string::npos) << o.name;
  }
  for (const host::CommandHelp& c : host::Commands()) {
    EXPECT_NE(shown.text.find("korvan " + std::string(c.name)), std::string::npos) << c.name;
  }
  EXPECT_NE(shown.text.find("Ctrl+PgUp"), std::string::npos);
}

}  // namespace
