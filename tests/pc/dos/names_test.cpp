// 8.3 name parsing, wildcard matching and the alias cache.
#include <gtest/gtest.h>

#include "pc/dos/names.h"

namespace {

using pc::dosnames::DirectoryNames;
using pc::dosnames::Matches;
using pc::dosnames::Normalize;

TEST(DosNames, NormalizeFoldsCutsAndRefuses) {
  struct Case {
    const char* in;
    bool wildcards;
    const char* out;  // nullptr: refused
  };
  const Case cases[] = {
      {"face.gif", false, "FACE.GIF"}, {"PortraitPicture.gifx", false, "PORTRAIT.GIF"},
      {"README", false, "README"},     {"TRAIL.", false, "TRAIL"},
      {"A~1.B", false, "A~1.B"},       {"*.GIF", false, nullptr},
      {"*.GIF", true, "*.GIF"},        {"fa?e.*", true, "FA?E.*"},
      {".CHR", false, nullptr},        {"", false, nullptr},
      {"A.B.C", false, nullptr},       {"A B.GIF", false, nullptr},
      {"A+B", false, nullptr},         {"A;B", false, nullptr},
      {"A\"B", false, nullptr},        {"A|B", false, nullptr},
      {"A[1]", false, nullptr},        {"A<B", false, nullptr},
      {"TAB\tX", false, nullptr},
  };
  for (const auto& c : cases) {
    auto got = Normalize(c.in, c.wildcards);
    if (c.out) {
      ASSERT_TRUE(got.has_value()) << c.in;
      EXPECT_EQ(*got, c.out) << c.in;
    } else {
      EXPECT_FALSE(got.has_value()) << c.in << " -> " << got.value_or("");
    }
  }
}

TEST(DosNames, WildcardsMatchAsDosDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.GIF", "FACE.GIF", true},
      {"*.GIF", "FACE.GI", false},
      {"*.GIF", "FACE", false},
      {"*.*", "FACE", true},
      {"*.*", "FACE.GIF", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*.GIF", "..", false},
      {"*", "README", true},
      {"*", "FACE.GIF", false},
      {"F?CE.GIF", "FACE.GIF", true},
      {"F?CE.GIF", "FCE.GIF", false},
      {"FACE?.GIF", "FACE.GIF", true},
      {"FA*.G*", "FACES.GZ", true},
      {"FA*X.GIF", "FAB.GIF", true},
      {"FACE.GIF", "FACE.GIF", true},
      {"FACE.GIF", "FACE.GIT", false},
      {"????????.???", "A.B", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Matches(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST(DosNames, AliasesAreUniqueStableAndNeverTakeARealName) {
  DirectoryNames names;
  names.Update({"portrait-of-a-pilot.gif", "PORTRA~1.GIF", "face.gif", "FACE.GIF", ".hidden",
                "a.b.c", "way too long name", "trail.", "caf\xC3\xA9.gif",
                // Two letters of three bytes each, and a Latin-1 byte that is no UTF-8.
                "\xE5\x86\x99\xE7\x9C\x9F.png", "f\xEAte.gif"});
  // A host file literally called PORTRA~1.GIF keeps its name; the long one gets the next alias.
  EXPECT_EQ(names.DosName("PORTRA~1.GIF"), "PORTRA~1.GIF");
  EXPECT_EQ(names.DosName("portrait-of-a-pilot.gif"), "PORTRA~2.GIF");
  // Two host names folding to one DOS name: both stay reachable.
  EXPECT_EQ(names.DosName("FACE.GIF"), "FACE.GIF");
  EXPECT_EQ(names.DosName("face.gif"), "FACE~1.GIF");
  EXPECT_EQ(names.HostName("FACE~1.GIF"), "face.gif");
  EXPECT_EQ(names.DosName(".hidden"), "HIDDEN~1");
  EXPECT_EQ(names.DosName("a.b.c"), "AB~1.C");
  EXPECT_EQ(names.DosName("way too long name"), "WAYTOO~1");
  EXPECT_EQ(names.DosName("trail."), "TRAIL~1");
  // One '_' for each character DOS refuses, whatever its length in UTF-8.
  EXPECT_EQ(names.DosName("caf\xC3\xA9.gif"), "CAF_~1.GIF");
  EXPECT_EQ(names.DosName("\xE5\x86\x99\xE7\x9C\x9F.png"), "__~1.PNG");
  EXPECT_EQ(names.DosName("f\xEAte.gif"), "F_TE~1.GIF");

  // The same aliases for the rest of the run, even when files come and go.
  names.Update({"portrait-of-a-pilot.gif", "face.gif", "new-long-picture.gif"});
  EXPECT_EQ(names.DosName("portrait-of-a-pilot.gif"), "PORTRA~2.GIF");
  EXPECT_EQ(names.DosName("face.gif"), "FACE~1.GIF");
  EXPECT_EQ(names.DosName("new-long-picture.gif"), "NEW-LO~1.GIF");
  EXPECT_FALSE(names.HostName("PORTRA~1.GIF").has_value());
  names.Update({"portrait-of-a-pilot.gif", "face.gif", "new-long-picture.gif", ".hidden"});
  EXPECT_EQ(names.DosName(".hidden"), "HIDDEN~1");
}

}  // namespace
