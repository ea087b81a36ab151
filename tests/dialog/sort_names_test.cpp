// The sort of the dirs and files lists: character codes, shorter first, only up to the last
// non-empty entry, element 0 never touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/dialog.h"

namespace dialogtest {
namespace {

using List = std::vector<std::string>;

TEST(SortNames, ExchangeSortByCharacterCodesUpToTheLastNonEmptyEntry) {
  struct Case {
    const char* name;
    List in, out;
  };
  const std::vector<Case> cases = {
      {"dots sort before digits, digits before letters",
       {"", "PICS", "..", "2001", ".", "ARCHIVE"},
       {"", ".", "..", "2001", "ARCHIVE", "PICS"}},
      {"a text sorts after its own start",
       {"", "FACES", "FACE", "FAC"},
       {"", "FAC", "FACE", "FACES"}},
      {"by code, not alphabet: _ after Z, codes above 127 last",
       {"", "\x82T\xC9", "_OLD", "ZED", "A~", "A1"},
       {"", "A1", "A~", "ZED", "_OLD", "\x82T\xC9"}},
      {"equal names stay together", {"", "B", "A", "B", "A"}, {"", "A", "A", "B", "B"}},
      {"empty entries after the last name stay where they are",
       {"", "C", "A", "B", "", ""},
       {"", "A", "B", "C", "", ""}},
      {"an empty entry before the last name takes part and sorts first",
       {"", "C", "", "A", ""},
       {"", "", "A", "C", ""}},
      {"element 0 is not part of the list", {"ZZZ", "B", "A"}, {"ZZZ", "A", "B"}},
      {"one name: nothing to do", {"", "ONLY", ""}, {"", "ONLY", ""}},
      {"no names", {"", "", ""}, {"", "", ""}},
      {"only element 0", {""}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List list = c.in;
    dialog::SortNames(list);
    EXPECT_EQ(list, c.out);
  }
}

TEST(SortNames, AnEmptyArrayIsLeftAlone) {
  List list;
  dialog::SortNames(list);
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace dialogtest
