// The key lists: one source for the overlays, --help and the README.
#include "host/core/keyhelp.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(KeyHelp, ThePictureShowsItsFrameKeysFirstAndEveryListFitsAShortTerminal) {
  for (const host::KeyHelpFront front : {host::kHelpWindow, host::kHelpTerminal, host::kHelpWeb}) {
    for (const auto screen : {host::KeyHelpScreen::Text, host::KeyHelpScreen::Picture}) {
      const bool picture = screen == host::KeyHelpScreen::Picture;
      SCOPED_TRACE(std::to_string(front) + (picture ? " picture" : " text"));
      const auto whole = host::KeyHelpLines(front, screen);
      // The screen's own keys come before the host keys, and only the picture's on the picture.
      // Key lines are the indented ones.
      const auto first = std::find_if(whole.begin(), whole.end(),
                                      [](const std::string& l) { return l.starts_with(" "); });
      ASSERT_NE(first, whole.end());
      EXPECT_NE(first->find(picture ? "Left, Right, Up, Down" : "Tab, Shift+Tab"),
                std::string::npos)
          << *first;
      EXPECT_EQ(Mentions(whole, "71 x 54 frame by one pixel"), picture);
      EXPECT_EQ(Mentions(whole, "2 seconds"), picture);
      EXPECT_EQ(Mentions(whole, "next window: path"), !picture);
      EXPECT_TRUE(Mentions(whole, "F1"));
      EXPECT_EQ(Mentions(whole, "Shift+PgUp"), front == host::kHelpTerminal);
      // In the rows of a 20-row terminal's box every key stays; only spacing and title go.
      const auto shortList = host::KeyHelpLines(front, screen, 18);
      EXPECT_LE(shortList.size(), 18u);
      for (const std::string& line : whole) {
        if (line.starts_with(" ")) {
          EXPECT_TRUE(Mentions(shortList, line)) << line;
        }
      }
    }
  }
}

TEST(KeyHelp, HelpTextAndReadmeCarryTheWholeList) {
  const std::string usage = host::UsageText();
  EXPECT_NE(usage.find(host::KeyHelpText()), std::string::npos);
  for (const auto list : {host::ProgramKeys(), host::FrameKeys(), host::HostKeys()}) {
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
