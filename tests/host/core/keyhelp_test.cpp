// The key lists: one source for the overlays, --help and the README.
#include "host/core/keyhelp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/core/host.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Mentions(const std::vector<std::string>& lines, std::string_view what) {
  for (const auto& line : lines) {
    if (line.find(what) != std::string::npos) return true;
  }
  return false;
}

TEST(KeyHelp, OverlaysFitTheScreenAndNameEachFrontEndsOwnKeys) {
  struct Case {
    host::KeyHelpFront front;
    std::vector<std::string_view> shown, hidden;
  };
  const Case cases[] = {
      {host::kHelpWindow,
       {"Alt+Enter", "F12", "closing the window"},
       {"Ctrl+C", "KORVAN_GRAPHICS"}},
      {host::kHelpTerminal, {"Ctrl+C", "KORVAN_GRAPHICS"}, {"Alt+Enter", "F12"}},
  };
  for (const Case& c : cases) {
    const auto lines = host::KeyHelpLines(c.front);
    // An overlay of more rows than the text screen has could not be read whole.
    EXPECT_LE(lines.size(), 23u);
    for (const auto& line : lines) {
      EXPECT_LE(line.size(), static_cast<size_t>(host::kKeyHelpColumns)) << line;
      for (const char ch : line) EXPECT_TRUE(ch >= ' ' && ch <= '~') << line;
    }
    for (const std::string_view key :
         {"Tab", "Ctrl+PgUp", "Enter", "Esc", "Up, Down", "arrows", "Ctrl+A", "F1"}) {
      EXPECT_TRUE(Mentions(lines, key)) << key;
    }
    for (const auto key : c.shown) EXPECT_TRUE(Mentions(lines, key)) << key;
    for (const auto key : c.hidden) EXPECT_FALSE(Mentions(lines, key)) << key;
  }
}

TEST(KeyHelp, HelpTextAndReadmeCarryTheWholeList) {
  const std::string usage = host::UsageText();
  EXPECT_NE(usage.find(host::KeyHelpText()), std::string::npos);
  for (const auto list : {host::ProgramKeys(), host::HostKeys()}) {
    for (const host::KeyHelp& k : list) {
      EXPECT_NE(usage.find(k.keys), std::string::npos) << k.keys;
      EXPECT_NE(usage.find(k.meaning), std::string::npos) << k.meaning;
    }
  }
  // A key added to the lists must reach the README too (tools: paste KeyHelpMarkdown()).
  const std::string readme = ReadText(std::string(KORVAN_FIXTURES) + "/../../README.md");
  ASSERT_FALSE(readme.empty());
  EXPECT_NE(readme.find(host::KeyHelpMarkdown()), std::string::npos)
      << "README.md should hold this table:\n"
      << host::KeyHelpMarkdown();
}

}  // namespace
