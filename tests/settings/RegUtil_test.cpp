/*
 * Exercises the settings store, which keeps each backslash-separated key as a folder holding
 * values.txt: a CRLF text file with a header line and one name=value line per value. The tests
 * write through RegWriteString and RegReplaceAll, read through RegReadString and RegReadAll, and
 * inspect the raw bytes through RegKeyFolder. Together they pin down escaping, names that match
 * without case but keep their first spelling and place, values created by reading them, recovery
 * from damaged files, behaviour when no folder can be made, and writers in two processes. The last
 * test checks how TAppSettings::Load turns the stored NotShowLaunch text into ShowLaunch.
 */
#include "settings/RegUtil.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include <vector>
#include "base/Exception.h"

#include "base/Unicode.h"
#include "settings/AppSettings.h"
#include "support/TestEnv.h"

namespace lorvant {
namespace {

using namespace std::string_literals;
using Values = std::vector<std::pair<std::string, std::string>>;

// This is where the store keeps a key's values; tests read or overwrite the file to see or plant
// raw bytes.
std::string ValuesFile(const std::string& key) { return RegKeyFolder(key) + "/values.txt"; }

Values ReadAll(const std::string& key) { return RegReadAll(key); }

TEST(RegUtilTest, WrittenValuesReadBackExactly) {
  const std::string key = "Software\\RegTest\\RoundTrip";
  // The values cover what the line format must escape: '=', CR and LF, backslashes, bytes that are
  // not UTF-8, NUL and control characters, and an empty name.
  const Values cases = {
      {"Plain", "hello"},
      {"a=b", "x=y==z"},
      {"Lines", "one\r\ntwo\nthree\rfour\r\n"},
      {"Slashes", "C:\\Data\\x\\\\y\\"},
      {"Escapes", "\\n\\r\\x41\\="},
      {"NonAscii", "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"NotUtf8", std::string("/tmp/\xE9t\xE9\xFF\xC3", 10)},
      {"Controls", "a\0b\tc\x1b"s},
      {"Empty", ""},
      {"", "default value"},
  };
  for (const auto& [name, value] : cases) RegWriteString(key, name, value);
  for (const auto& [name, value] : cases) EXPECT_EQ(RegReadString(key, name), value) << name;
  EXPECT_EQ(ReadAll(key), cases);

  // The file stays one line per value, in UTF-8, whatever the values hold.
  std::string file = test::ReadBytes(ValuesFile(key));
  EXPECT_TRUE(IsValidUtf8(file));
  size_t lines = 0;
  // Counts CRLF pairs: one for the header plus one per value, so any CR or LF inside a value must
  // have been escaped.
  for (size_t i = 0; i + 1 < file.size(); ++i) lines += file.compare(i, 2, "\r\n") == 0;
  EXPECT_EQ(lines, cases.size() + 1);
  // The first LF sits right after the first CR, so the file opens with a CRLF line end and has no
  // bare LF before it.
  EXPECT_EQ(file.find('\n'), file.find("\r\n") + 1);
}

TEST(RegUtilTest, NamesMatchWithoutCaseAndKeepTheirPlace) {
  const std::string key = "Software\\RegTest\\Case";
  RegWriteString(key, "First", "1");
  RegWriteString(key, "Second", "2");
  // Writing FIRST updates the stored First in place: the name keeps its first spelling and
  // position, and the read with "first" finds the new text.
  RegWriteString(key, "FIRST", "one");
  EXPECT_EQ(RegReadString(key, "first"), "one");
  EXPECT_EQ(ReadAll(key), (Values{{"First", "one"}, {"Second", "2"}}));
}

TEST(RegUtilTest, MissingValueIsCreatedEmpty) {
  const std::string key = "Software\\RegTest\\Fresh\\Deep";
  // The nested key has not been created yet, so the read below starts from nothing.
  EXPECT_FALSE(test::PathExists(RegKeyFolder(key)));
  // Reading a missing value creates the folders and stores the name with empty text.
  EXPECT_EQ(RegReadString(key, "NotThere"), "");
  EXPECT_EQ(ReadAll(key), (Values{{"NotThere", ""}}));
  RegWriteString(key, "Other", "x");
  EXPECT_EQ(RegReadString(key, "NotThere"), "");  // still there, still empty
  EXPECT_EQ(ReadAll(key), (Values{{"NotThere", ""}, {"Other", "x"}}));
}

// A values file is read as what it is, whoever wrote it: every value that
// can be read survives the next write, and a file with lines that cannot be
// parsed is kept beside as values.txt.corrupt before it is replaced.
TEST(RegUtilTest, ValuesFilesAreReadAsWhatTheyAreAndDamageIsKeptAside) {
  const std::string header = "# Lorvant settings 1\r\n";
  const std::string good = header + "A=1\r\nB=two\r\n";
  const Values both = {{"A", "1"}, {"B", "two"}};
  struct Case {
    std::string bytes;
    Values survives;
    bool damaged;
  } cases[] = {
      {"\xEF\xBB\xBF" + good, both, false},                 // a UTF-8 mark
      {"# Lorvant settings 1\nA=1\nB=two\n", both, false},  // LF line ends
      {good.substr(0, good.size() - 2), both, false},       // no final line end
      {"\xEF\xBB\xBF"
       "A=1\nB=two",
       both, false},                                   // written by a person
      {good.substr(0, good.size() - 1), both, false},  // cut between CR and LF
      {"\x00\xFF\xFE\x13garbage=1\r\n\x80\x81=\n"s, {}, true},
      {header.substr(0, 10), {}, true},  // cut inside the header
      {header + "A=1\r\nbad\\q=x\r\nno equals\r\n\xC3(=y\r\nB=\\\r\n", {{"A", "1"}}, true},
      {good + "\x00\x01\xFF"s, both, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    // n++ runs before the messages below, so they report case numbers counted from 1.
    const std::string key = "Software\\RegTest\\Damaged" + std::to_string(n++);
    RegWriteString(key, "Seed", "s");  // creates the folder
    // This overwrites the seeded file, so Seed is gone and c.bytes is the whole content.
    test::WriteBytes(ValuesFile(key), c.bytes);
    EXPECT_EQ(ReadAll(key), c.survives) << n;
    // When B did not survive, this read creates it empty, which is why expected gains B below.
    EXPECT_EQ(RegReadString(key, "B"), c.survives.size() == 2 ? "two" : "") << n;

    RegWriteString(key, "New", "v");
    Values expected = c.survives;
    // For the case that keeps only A, expected becomes A=1, B=, New=v; for the cases that keep
    // nothing it becomes B=, New=v.
    if (expected.size() < 2) expected.emplace_back("B", "");
    expected.emplace_back("New", "v");
    EXPECT_EQ(ReadAll(key), expected) << n;
    std::string clean = header;
    for (const auto& [name, value] : expected) clean += name + "=" + value + "\r\n";
    // After any write the file is in canonical form: the header, then each value as name=value
    // ending in CRLF.
    EXPECT_EQ(test::ReadBytes(ValuesFile(key)), clean) << n;
    if (c.damaged) {
      // Damaged input is kept byte for byte beside the file; variants that read cleanly, such as a
      // UTF-8 mark or LF line ends, leave no .corrupt.
      EXPECT_EQ(test::ReadBytes(ValuesFile(key) + ".corrupt"), c.bytes) << n;
    } else {
      EXPECT_FALSE(test::PathExists(ValuesFile(key) + ".corrupt")) << n;
    }
  }
}

TEST(RegUtilTest, ReplaceAllKeepsTheGivenOrder) {
  const std::string key = "Software\\RegTest\\List";
  RegReplaceAll(key, {{"2", "/b"}, {"1", "/a"}, {"3", "/c"}});
  EXPECT_EQ(ReadAll(key), (Values{{"2", "/b"}, {"1", "/a"}, {"3", "/c"}}));
  // Names match without case, so "x" and "X" are one value: the first spelling stays and the last
  // text wins.
  RegReplaceAll(key, {{"x", "/z"}, {"X", "/y"}});  // one name, last text wins
  EXPECT_EQ(ReadAll(key), (Values{{"x", "/y"}}));
  // An empty list leaves the key with no values at all.
  RegReplaceAll(key, {});
  EXPECT_EQ(ReadAll(key), Values{});
}

TEST(RegUtilTest, AKeyThatCannotBeOpenedIsIgnoredByValuesAndFailsTheLists) {
  // Keys whose parts climb out with .. or are empty map to no folder, and value reads on them
  // return empty text.
  EXPECT_EQ(RegKeyFolder("Software\\..\\..\\Escape"), "");
  EXPECT_EQ(RegKeyFolder("\\\\"), "");
  EXPECT_EQ(RegReadString("Software\\..\\x", "v"), "");

  // XDG_CONFIG_HOME is pointed at a regular file, so no key folder can be made under it.
  std::string blocker = test::MakeTempDir("reg") + "/file";
  test::WriteBytes(blocker, "not a folder");
  std::string saved = ::getenv("XDG_CONFIG_HOME");
  ::setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
  // Single-value calls absorb the failure: the write does nothing and the read returns empty text,
  // while the whole-list calls throw.
  RegWriteString("Software\\RegTest\\Blocked", "v", "x");
  EXPECT_EQ(RegReadString("Software\\RegTest\\Blocked", "v"), "");
  EXPECT_THROW(RegReadAll("Software\\RegTest\\Blocked"), Exception);
  EXPECT_THROW(RegReplaceAll("Software\\RegTest\\Blocked", {{"a", "b"}}), Exception);
  ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  // The failed calls left the blocking file untouched.
  EXPECT_EQ(test::ReadBytes(blocker), "not a folder");
}

TEST(RegUtilTest, TwoProcessesWritingAtOnceLoseNothing) {
  const std::string key = "Software\\RegTest\\Concurrent";
  const int kPerProcess = 500;
  RegWriteString(key, "Before", "kept");
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    // Each child writes 500 distinct names while the parent only waits.
    children[p] = ::fork();
    ASSERT_GE(children[p], 0);
    // The child leaves through _exit, so it never returns into the test framework or runs the
    // parent's exit handlers.
    if (children[p] == 0) {
      for (int i = 0; i < kPerProcess; ++i) {
        std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
        RegWriteString(key, name, "value of " + name);
      }
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Values values = ReadAll(key);
  // 1 + 2 * 500 = 1001 values: Before plus every write of both children, none lost to a concurrent
  // rewrite.
  EXPECT_EQ(values.size(), 1u + 2 * kPerProcess);
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < kPerProcess; ++i) {
      std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
      EXPECT_EQ(RegReadString(key, name), "value of " + name);
    }
  }
  EXPECT_EQ(RegReadString(key, "Before"), "kept");
  // No temporary files are left beside the values.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(RegKeyFolder(key))) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  // values.lock stays as the lock file; any temporary file left over from a rewrite would show up
  // in this list.
  EXPECT_EQ(names, (std::vector<std::string>{"values.lock", "values.txt"}));
}

TEST(AppSettingsTest, ShowLaunchIsTheNegationOfNotShowLaunch) {
  // The table shows NotShowLaunch counting as set only for a number other than zero that fills the
  // whole text, such as "1", "-1", "2.5" or "1e3", or for "true" in any case; "yes", " 1", "1x"
  // and other text read as not set.
  struct Case {
    const char* stored;  // nullptr: the value is missing
    bool show;
  } cases[] = {
      {nullptr, true}, {"", true},      {"0", true},     {"1", false},    {"-1", false},
      {"True", false}, {"tRUE", false}, {"FALSE", true}, {"false", true}, {"2.5", false},
      {"0.0", true},   {"+0", true},    {"1e3", false},  {"yes", true},   {" 1", true},
      {"1x", true},    {"-", true},     {".", true},
  };
  for (const Case& c : cases) {
    ::unlink(ValuesFile(kProductKey).c_str());
    if (c.stored != nullptr) RegWriteString(kProductKey, "NotShowLaunch", c.stored);
    // ShowLaunch starts at the wrong value, so a Load that left it alone would fail the check.
    TAppSettings::ShowLaunch = !c.show;
    TAppSettings::Load();
    EXPECT_EQ(TAppSettings::ShowLaunch, c.show) << (c.stored ? c.stored : "(missing)");
  }
  // Reading the missing value left it behind, empty.
  ::unlink(ValuesFile(kProductKey).c_str());
  TAppSettings::Load();
  // Load reads NotShowLaunch and so creates it empty, as reads of missing values do.
  EXPECT_EQ(ReadAll(kProductKey), (Values{{"NotShowLaunch", ""}}));
}

}  // namespace
}  // namespace lorvant
