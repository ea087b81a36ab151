// The dialog's name sort gives the order of the exchange sort it replaces, for every list.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dialog/dialog.h"

namespace {

// The exchange sort by character codes over 1 .. the last non-empty entry.
void ExchangeSort(std::vector<std::string>& list) {
  int last = 0;
  for (int i = static_cast<int>(list.size()) - 1; i >= 1; --i) {
    if (!list[i].empty()) {
      last = i;
      break;
    }
  }
  for (int i = 1; i < last; ++i) {
    for (int k = i + 1; k <= last; ++k) {
      if (list[k] < list[i]) std::swap(list[k], list[i]);
    }
  }
}

TEST(SortNames, GivesTheExchangeSortsOrderForEveryList) {
  std::mt19937 random(20261225);
  // Few letters, so equal names, prefixes and empty lines are common; high codes included.
  const std::string letters = std::string("AB.~_\x10") + '\xE9' + '\x01';
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> list(random() % 40);
    for (auto& name : list) {
      size_t length = random() % 4;
      for (size_t i = 0; i < length; ++i) name.push_back(letters[random() % letters.size()]);
    }
    std::vector<std::string> expected = list;
    ExchangeSort(expected);
    dialog::SortNames(list);
    ASSERT_EQ(list, expected) << round;
  }
}

}  // namespace
