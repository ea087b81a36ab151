// The history store: versions kept by content beside their index, written whole or not at all,
// pruned oldest first while every original stays, and never written through a planted link.
#include "host/history/store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/history/sha256.h"
#include "pc/drives/host_folder.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using host::history::Version;

std::string Sha(const std::string& text, size_t piece) {
  host::history::Sha256 hash;
  for (size_t at = 0; at < text.size(); at += piece) {
    const std::string part = text.substr(at, piece);
    hash.Add(reinterpret_cast<const uint8_t*>(part.data()), part.size());
  }
  return hash.Hex();
}

TEST(HistoryDigest, MatchesTheStandardsVectorsFedInAnyPieces) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [text, digest] : cases) {
    for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{1000}}) {
      if (text.size() > 1000 && piece < 64) continue;
      EXPECT_EQ(Sha(text, piece == 1000 ? text.size() + 1 : piece), digest)
          << text.size() << " bytes in pieces of " << piece;
    }
  }
}

Version V(const std::string& name, uint64_t size, char digest, bool original = false) {
  return Version{name, 0, size, std::string(64, digest), original};
}

std::vector<std::string> Digests(const std::vector<Version>& versions) {
  std::vector<std::string> out;
  for (const auto& v : versions) out.push_back(v.name + ":" + v.digest.substr(0, 1));
  return out;
}

TEST(HistoryPrune, OldestGoFirstAndOriginalsAlwaysStay) {
  // More versions of one name than the limit: the oldest later ones go.
  std::vector<Version> many = {V("ACE.CHR", 10, '0', true)};
  for (size_t i = 0; i < host::history::kMostPerName + 2; ++i) {
    many.push_back(V("ACE.CHR", 10, "123456789abcdef"[i % 15]));
  }
  many.push_back(V("BOB.CHR", 10, 'f', true));
  auto kept = host::history::Prune(many);
  ASSERT_EQ(kept.size(), host::history::kMostPerName + 2);
  EXPECT_EQ(kept.front(), many.front());
  EXPECT_EQ(kept[1], many[3]) << "the two oldest later versions go";
  EXPECT_EQ(kept.back(), many.back());

  // Over the budget: later versions go oldest first; originals count for nothing, nor do later
  // versions with an original's bytes.
  const uint64_t mb = 1 << 20;
  const std::vector<Version> big = {V("ACE.CHR", 100 * mb, 'a', true), V("ACE.CHR", 30 * mb, 'b'),
                                    V("BOB.CHR", 30 * mb, 'c'), V("ACE.CHR", 100 * mb, 'a'),
                                    V("ACE.CHR", 30 * mb, 'd')};
  EXPECT_EQ(Digests(host::history::Prune(big)),
            (std::vector<std::string>{"ACE.CHR:a", "BOB.CHR:c", "ACE.CHR:a", "ACE.CHR:d"}));
}

TEST(HistoryIndex, NamesOfAnyKindComeBackAndEditedIndexesAreRefused) {
  const std::vector<Version> versions = {
      {"ACE.CHR", 1700000000, 1962, std::string(64, 'a'), true},
      {"a b%c\n\x01\xff.chr", -5, 0, std::string(64, '0'), false},
  };
  const std::string text = host::history::FormatIndex(versions);
  EXPECT_EQ(host::history::ParseIndex(text), versions);
  const std::string header = "korvan history 1\n";
  const std::string good = "1 2 " + std::string(64, 'a') + " later ACE.CHR\n";
  for (const std::string& bad : {
           std::string(),
           "korvan history 2\n" + good,
           header + "1 2 " + std::string(63, 'a') + " later ACE.CHR\n",
           header + "1 2 " + std::string(64, 'A') + " later ACE.CHR\n",
           header + "1 2 " + std::string(64, 'a') + " newer ACE.CHR\n",
           header + "1 2 " + std::string(64, 'a') + " later ACE.CHR extra\n",
           header + "1 2 " + std::string(64, 'a') + " later ACE%4\n",
           header + "x 2 " + std::string(64, 'a') + " later ACE.CHR\n",
       }) {
    EXPECT_FALSE(host::history::ParseIndex(bad)) << bad;
  }
  EXPECT_TRUE(host::history::ParseIndex(header + good));
}

class HistoryStore : public ::testing::Test {
 protected:
  HistoryStore() {
    fs::create_directories(game);
    drive = pc::drives::HostFolderDrive::Open(game.string());
  }
  ~HistoryStore() override { pc::drives::InjectDiskFull(-1); }

  // Keeps what `name` holds now, as the DOS does before it replaces it.
  void Keep(host::history::Store& store, const std::string& name, const std::string& bytes) {
    testsupport::WriteFile(game / name, bytes);
    auto folder = drive->OpenFolder("");
    auto file = folder->Open(name, pc::drives::Access::Read);
    ASSERT_TRUE(file);
    store.Keep(*folder, name, *file);
  }
  host::history::Store MakeStore() {
    return host::history::Store(data.string(),
                                [this](const std::string& w) { warnings.push_back(w); });
  }
  // The one game folder's history.
  fs::path Mine() const {
    fs::path all = data / "korvan" / "history";
    EXPECT_TRUE(fs::is_directory(all));
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(all)) folders.push_back(e.path());
    EXPECT_EQ(folders.size(), 1u);
    return folders.empty() ? fs::path() : folders[0];
  }
  std::vector<Version> Index() const {
    auto parsed = host::history::ParseIndex(testsupport::ReadFile(Mine() / "versions"));
    EXPECT_TRUE(parsed);
    return parsed.value_or(std::vector<Version>{});
  }
  size_t Objects() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(Mine() / "objects")) n += e.is_regular_file();
    return n;
  }

  testsupport::TempDir tmp{"korvan-history"};
  fs::path game = tmp.Path() / "game", data = tmp.Path() / "data";
  std::shared_ptr<pc::drives::HostFolderDrive> drive;
  std::vector<std::string> warnings;
};

TEST_F(HistoryStore, EachVersionIsKeptOnceByContentWithItsName) {
  auto store = MakeStore();
  Keep(store, "ACE.CHR", "pilot 0");
  Keep(store, "ACE.CHR", "pilot 0");  // the same bytes again: nothing new
  Keep(store, "ACE.BAK", "pilot 0");  // another name, the same bytes: stored once
  Keep(store, "ACE.CHR", "pilot 1");
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  const auto index = Index();
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index[0].name, "ACE.CHR");
  EXPECT_TRUE(index[0].original);
  EXPECT_EQ(index[1].name, "ACE.BAK");
  EXPECT_TRUE(index[1].original);
  EXPECT_EQ(index[2].name, "ACE.CHR");
  EXPECT_FALSE(index[2].original);
  EXPECT_EQ(index[2].size, 7u);
  EXPECT_EQ(index[0].digest, index[1].digest);
  EXPECT_EQ(Objects(), 2u);
  EXPECT_EQ(testsupport::ReadFile(Mine() / "objects" / index[0].digest), "pilot 0");
  EXPECT_EQ(testsupport::ReadFile(Mine() / "objects" / index[2].digest), "pilot 1");
  EXPECT_EQ(testsupport::ReadFile(Mine() / "folder"), fs::canonical(game).string() + "\n");
  // Nothing of the history lies in the game folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(game)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ACE.BAK", "ACE.CHR"}));
}

TEST_F(HistoryStore, AFullDiskKeepsNothingHalfWrittenAndSaysSoOnce) {
  auto store = MakeStore();
  Keep(store, "ACE.CHR", "pilot 0");
  const auto before = Index();
  pc::drives::InjectDiskFull(3);
  Keep(store, "ACE.CHR", "pilot 1 is longer");
  Keep(store, "OTHER.CHR", "other pilot");
  pc::drives::InjectDiskFull(-1);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("ACE.CHR"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("No space left on device"), std::string::npos) << warnings[0];
  EXPECT_EQ(Index(), before);
  EXPECT_EQ(Objects(), 1u);
  for (const auto& e : fs::recursive_directory_iterator(Mine())) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".tmp-")) << e.path();
  }
}

// The working files of a run killed while it wrote (another process's) are gone at the next
// keeping; a history made just now has none to look for.
TEST_F(HistoryStore, WorkLeftByAKilledRunIsRemovedAtTheNextKeeping) {
  auto store = MakeStore();
  Keep(store, "ACE.CHR", "pilot 0");
  const fs::path left = Mine() / ".tmp-999999999-1",
                 leftObject = Mine() / "objects" / ".tmp-999999999-2";
  testsupport::WriteFile(left, "half");
  testsupport::WriteFile(leftObject, "half");
  Keep(store, "ACE.CHR", "pilot 1");
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(leftObject));
  EXPECT_EQ(Index().size(), 2u);
  EXPECT_EQ(Objects(), 2u);
}

TEST_F(HistoryStore, PlantedLinksOnTheWayAreRefused) {
  const fs::path outside = tmp.Path() / "outside";
  fs::create_directories(outside);
  const char* places[] = {"korvan", "korvan/history"};
  for (const char* place : places) {
    SCOPED_TRACE(place);
    fs::remove_all(data);
    fs::create_directories((data / place).parent_path());
    fs::create_directory_symlink(outside, data / place);
    warnings.clear();
    auto store = MakeStore();
    Keep(store, "ACE.CHR", "pilot 0");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("is not a folder of its own"), std::string::npos) << warnings[0];
    EXPECT_TRUE(fs::is_empty(outside));
  }
}

TEST_F(HistoryStore, AnIndexEditedByHandIsLeftAsItIs) {
  auto store = MakeStore();
  Keep(store, "ACE.CHR", "pilot 0");
  testsupport::WriteFile(Mine() / "versions", "my own notes\n");
  Keep(store, "ACE.CHR", "pilot 1");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("not a history index"), std::string::npos) << warnings[0];
  EXPECT_EQ(testsupport::ReadFile(Mine() / "versions"), "my own notes\n");
}

// What history and restore read back: nothing made where there is no history yet, the
// original still there after pruning, and bytes that are not what their name says refused.
TEST_F(HistoryStore, VersionsReadBackKeepTheOriginalThroughPruning) {
  auto store = MakeStore();
  auto folder = drive->OpenFolder("");
  std::string error;
  EXPECT_EQ(store.Versions(*folder, error), std::vector<Version>{});
  EXPECT_EQ(error, "");
  EXPECT_FALSE(fs::exists(data)) << "reading makes nothing";

  for (size_t i = 0; i <= host::history::kMostPerName + 1; ++i) {
    Keep(store, "ACE.CHR", "pilot " + std::to_string(i));
  }
  const auto versions = store.Versions(*folder, error);
  ASSERT_TRUE(versions) << error;
  ASSERT_EQ(versions->size(), host::history::kMostPerName + 1);
  EXPECT_TRUE(versions->front().original);
  EXPECT_EQ(store.Bytes(*folder, versions->front(), error), "pilot 0") << error;
  EXPECT_EQ(store.Bytes(*folder, versions->at(1), error), "pilot 2") << error;
  EXPECT_EQ(store.Bytes(*folder, versions->back(), error),
            "pilot " + std::to_string(host::history::kMostPerName + 1));

  testsupport::WriteFile(Mine() / "objects" / versions->back().digest, "pilot 0");
  EXPECT_FALSE(store.Bytes(*folder, versions->back(), error));
  EXPECT_NE(error.find("does not hold the bytes it is named by"), std::string::npos) << error;
  EXPECT_TRUE(warnings.empty());
}

}  // namespace
