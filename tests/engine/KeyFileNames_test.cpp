// The names a split by key column gives its files: safe, never hidden, and
// never the same for two values.
#include "engine/KeyFileNames.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace lorvant {
namespace {

using namespace std::string_literals;

TEST(KeyFileNamesTest, SafeValuesStayAndOthersAreWrittenSafely) {
  const struct {
    std::string value;
    int64_t piece;
    bool numbered;
    std::string name;
    bool changed;
  } cases[] = {
      {"Paris", 1, false, "Paris.csv", false},
      {"Paris", 3, true, "Paris_3.csv", false},
      {"Ber\"lin, DE", 1, false, "Ber\"lin, DE.csv", false},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE6\x97\xA5",
       1, false,
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE6\x97\xA5.csv",
       false},
      {"", 1, false, "%empty.csv", true},
      {".", 2, true, "%dot_2.csv", true},
      {"..", 1, false, "%dotdot.csv", true},
      {".hidden", 1, false, "%2Ehidden.csv", true},
      {"../etc/passwd", 1, false, "%2E.%2Fetc%2Fpasswd.csv", true},
      {"a/b", 1, false, "a%2Fb.csv", true},
      {"50%", 1, false, "50%25.csv", true},
      {"two\nlines\r", 1, false, "two%0Alines%0D.csv", true},
      {"nul\0x"s, 1, false, "nul%00x.csv", true},
      {"tab\there\x7F", 1, false, "tab%09here%7F.csv", true},
      {"c1\xC2\x85", 1, false, "c1%C2%85.csv", true},
      {"bad\xFFutf8\xC3", 1, false, "bad%FFutf8%C3.csv", true},
      {"overlong\xC0\xAF", 1, false, "overlong%C0%AF.csv", true},
      // A value ending like a later piece's name keeps clear of it, but
      // only where pieces are numbered.
      {"x_2", 1, true, "x%5F2.csv", true},
      {"x_2", 2, true, "x%5F2_2.csv", true},
      {"x_2", 1, false, "x_2.csv", false},
      {"x_", 1, true, "x_.csv", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    bool changed = !c.changed;
    EXPECT_EQ(KeyFileName(c.value, c.piece, c.numbered, ".csv", 255, &changed), c.name);
    EXPECT_EQ(changed, c.changed);
  }
}

TEST(KeyFileNamesTest, NamesNeverMeetAndFitTheLimit) {
  // Values that differ only past the cut, values that look like another's
  // escaped form or a later piece, the fixed names' look-alikes.
  const std::string base(300, 'k');
  const std::string values[] = {
      base + "1",
      base + "2",
      base,
      std::string(84, '\xE6') + "x",  // not UTF-8: escaped
      "x",
      "x_2",
      "x%5F2",
      "%empty",
      "",
      ".",
      "%dot",
      "a/b",
      "a%2Fb",
      "x_3",
      std::string(100, 'a') + "\xE6\x97\xA5" + std::string(200, 'b'),
  };
  for (const size_t name_max : {size_t{255}, size_t{40}}) {
    std::set<std::string> names;
    size_t made = 0;
    for (const std::string& value : values) {
      for (int64_t piece = 1; piece <= 3; ++piece) {
        bool changed = false;
        const std::string name = KeyFileName(value, piece, true, ".csv.gz", name_max, &changed);
        EXPECT_LE(name.size(), name_max) << name;
        EXPECT_TRUE(name.ends_with(".csv.gz")) << name;
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_NE(name[0], '.');
        names.insert(name);
        ++made;
      }
    }
    EXPECT_EQ(names.size(), made) << "two values or pieces share a name at " << name_max;
  }
  // A cut name ends on a whole character and keeps its escapes whole.
  bool changed = false;
  const std::string cut =
      KeyFileName(std::string(10, 'a') + "\xE6\x97\xA5%%" + std::string(15, 'z'), 1, false, ".csv",
                  36, &changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(cut.substr(0, 13), "aaaaaaaaaa\xE6\x97\xA5");
  EXPECT_EQ(cut.substr(13, 2), "%~") << cut;
  EXPECT_EQ(cut.size(), 13 + 18 + 4u) << cut;
}

// All of a value's pieces share one stem, so they sort and glob together:
// a value that fits with its first piece's name but not a later one's is
// cut for all of them.
TEST(KeyFileNamesTest, AValuesPiecesShareOneStem) {
  for (const size_t length : {size_t{230}, size_t{248}, size_t{251}}) {
    const std::string value(length, 'v');
    std::string stem;
    for (const int64_t piece : {1, 2, 12, 123456789}) {
      bool changed = false;
      const std::string name = KeyFileName(value, piece, true, ".csv", 255, &changed);
      EXPECT_LE(name.size(), 255u);
      const std::string tail = (piece > 1 ? "_" + std::to_string(piece) : "") + ".csv";
      ASSERT_TRUE(name.ends_with(tail)) << name;
      const std::string this_stem = name.substr(0, name.size() - tail.size());
      if (piece == 1) stem = this_stem;
      EXPECT_EQ(this_stem, stem) << "piece " << piece << " of a value of " << length;
    }
  }
}

// Nothing that could steer a terminal or break the log's text reaches it.
TEST(KeyFileNamesTest, ValuesForTheLogStayOnOneLine) {
  const struct {
    std::string value;
    size_t max_bytes;
    std::string shown;
  } cases[] = {
      {"a\nb\x01", 200, "a\\x0Ab\\x01"},
      {std::string(10, 'v'), 4, "vvvv..."},
      {"esc\x1B[2J", 200, "esc\\x1B[2J"},
      {"c1\xC2\x9B"
       "1m",
       200,
       "c1\\xC2\\x9B"
       "1m"},
      {"bad\xFF\xC3", 200, "bad\\xFF\\xC3"},
      {"\xE6\x97\xA5\xE6\x97\xA5", 200, "\xE6\x97\xA5\xE6\x97\xA5"},
      // Cut on a character's end, never inside it.
      {"\xE6\x97\xA5\xE6\x97\xA5", 4, "\xE6\x97\xA5..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyValueForLog(c.value, c.max_bytes), c.shown) << ::testing::PrintToString(c.value);
  }
}

}  // namespace
}  // namespace lorvant
