#include "base/StringIndex.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <random>
#include <string>

namespace lorvant {
namespace {

struct Entry {
  std::string key;
};
struct KeyOfEntry {
  std::string_view operator()(const Entry& e) const { return e.key; }
};
using Index = TStringIndex<Entry, KeyOfEntry>;

// Against a plain map, through inserts and removals in a random order over
// a small pool of keys: runs of slots wrap around the table's end and are
// shifted back by removals, where a wrong shift loses an entry.
TEST(StringIndexTest, FindsWhatAMapHoldsThroughInsertsAndRemovals) {
  std::mt19937 rng(7);
  std::list<Entry> owner;
  std::map<std::string, Entry*> model;
  Index index;
  for (int step = 0; step < 40000; ++step) {
    const std::string key = "k" + std::to_string(rng() % 300);
    if (auto it = model.find(key); it != model.end()) {
      if (rng() % 2 == 0) {
        index.Erase(key);
        model.erase(it);
      }
    } else {
      owner.push_back(Entry{key});
      index.Insert(&owner.back());
      model[key] = &owner.back();
    }
    if (step % 997 == 0 || step > 39900) {
      ASSERT_EQ(index.Size(), model.size()) << "step " << step;
      for (int k = 0; k < 300; ++k) {
        const std::string probe = "k" + std::to_string(k);
        const auto it = model.find(probe);
        ASSERT_EQ(index.Find(probe), it == model.end() ? nullptr : it->second)
            << probe << " at step " << step;
      }
    }
  }
}

TEST(StringIndexTest, EmptyKeysAndAbsentKeys) {
  Entry empty{""}, a{"a"};
  Index index;
  EXPECT_EQ(index.Find(""), nullptr);
  index.Erase("a");  // nothing there: no change
  index.Insert(&empty);
  index.Insert(&a);
  EXPECT_EQ(index.Find(""), &empty);
  EXPECT_EQ(index.Find("a"), &a);
  EXPECT_EQ(index.Find("b"), nullptr);
  index.Erase("");
  EXPECT_EQ(index.Find(""), nullptr);
  EXPECT_EQ(index.Find("a"), &a);
  index.Clear();
  EXPECT_EQ(index.Size(), 0u);
  EXPECT_EQ(index.Find("a"), nullptr);
}

}  // namespace
}  // namespace lorvant
