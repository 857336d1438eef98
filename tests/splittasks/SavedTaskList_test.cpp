/*
 * Tests TSavedTaskList, a most-recently-used list of paths kept under a settings key given by
 * SubKey. Once SetActive(true) has opened the store, AddString puts a path first, replaces an
 * entry equal to it without regard to case, and keeps at most ten. Items, EnumItems and a second
 * list reading the same key all see the stored order. A store that cannot be created makes both
 * SetActive and AddString throw.
 */
#include "splittasks/SavedTaskList.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Exception.h"
#include "support/TestEnv.h"

namespace lorvant {
namespace {

// A key of its own per test, so that lists do not see each other's entries.
std::string FreshKey() {
  // Shared by every call in the process, so each test gets a key no other test in this run has
  // used.
  static int n = 0;
  return "Software\\Pelmora\\LorvantTest\\Tasks" + std::to_string(n++);
}

// Reads the key through a new list, so the result shows what was stored rather than what the
// tested list holds in memory.
std::vector<std::string> Stored(const std::string& key) {
  TSavedTaskList list;
  list.SubKey = key;
  list.SetActive(true);
  return list.Items();
}

TEST(SavedTaskListTest, KeepsTenMostRecentFirst) {
  TSavedTaskList list;
  list.SubKey = FreshKey();
  list.SetActive(true);
  EXPECT_TRUE(list.Items().empty());
  // Eleven adds: t0 is the oldest and falls off when t10 makes the eleventh entry.
  for (int i = 0; i < 11; ++i) list.AddString("/tasks/t" + std::to_string(i) + ".sft");

  std::vector<std::string> expected;
  // Ten entries, t10 down to t1, newest first.
  for (int i = 10; i >= 1; --i) expected.push_back("/tasks/t" + std::to_string(i) + ".sft");
  EXPECT_EQ(list.Items(), expected);
  EXPECT_EQ(Stored(list.SubKey), expected);

  std::vector<std::string> seen;
  // EnumItems must call back in list order, with the index counting up from 0.
  list.EnumItems([&](const std::string& value, int index) {
    EXPECT_EQ(index, static_cast<int>(seen.size()));
    seen.push_back(value);
  });
  EXPECT_EQ(seen, expected);
}

TEST(SavedTaskListTest, EqualWithoutRegardToCaseMovesToFront) {
  // Each spelling differs from the first add only in case, so the third add must replace it rather
  // than make a third entry.
  for (const std::string again : {"/Tasks/a.sft", "/tasks/A.SFT"}) {
    TSavedTaskList list;
    list.SubKey = FreshKey();
    list.SetActive(true);
    list.AddString("/Tasks/a.sft");
    list.AddString("/Tasks/b.sft");
    // With a and b stored, this gives {again, b}: the old a entry goes and the new spelling leads.
    list.AddString(again);
    // The entry names the file as last saved or opened.
    std::vector<std::string> expected{again, "/Tasks/b.sft"};
    EXPECT_EQ(list.Items(), expected) << again;
    EXPECT_EQ(Stored(list.SubKey), expected) << again;
  }
}

TEST(SavedTaskListTest, EntriesOfAnotherListOnTheKeySurvive) {
  std::string key = FreshKey();
  TSavedTaskList first, second;
  first.SubKey = second.SubKey = key;
  first.SetActive(true);
  second.SetActive(true);
  first.AddString("/t/one.sft");
  second.AddString("/t/two.sft");
  // The stored order shows that first's last add kept the entry second wrote, rather than writing
  // only first's own two.
  first.AddString("/t/three.sft");
  std::vector<std::string> expected{"/t/three.sft", "/t/two.sft", "/t/one.sft"};
  EXPECT_EQ(Stored(key), expected);
}

// Points XDG_CONFIG_HOME at a regular file for its lifetime.
class UnwritableStore {
 public:
  // Keeps the previous value for the destructor to put back.
  UnwritableStore() : old_(::getenv("XDG_CONFIG_HOME")) {
    // A regular file where a folder is expected, so creating the store's folders below it fails.
    std::string file = test::MakeTempDir("store") + "/not-a-folder";
    test::WriteBytes(file, "x");
    ::setenv("XDG_CONFIG_HOME", file.c_str(), 1);
  }
  ~UnwritableStore() { ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(SavedTaskListTest, UnwritableStoreCannotCreateList) {
  UnwritableStore store;
  TSavedTaskList list;
  list.SubKey = FreshKey();
  try {
    // SetActive is where the store is first created, so it throws here.
    list.SetActive(true);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to create MRU");
  }
  // A failed SetActive leaves the list inactive.
  EXPECT_FALSE(list.Active());
  try {
    // Adding to the inactive list tries to create the store again and fails the same way.
    list.AddString("/t/a.sft");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to create MRU");
  }
}

}  // namespace
}  // namespace lorvant
