/*
 * Tests TFileSplitSession, the split task that stores its source file, destination folder, line
 * limit and optional settings in an INI-style .sft file. It also tests the saved-task list the
 * session keeps in the settings store. WriteToFile keeps whatever else the file holds and replaces
 * the file with a single rename. SaveToFile also takes the name, updates the list and keeps the
 * earlier file as .bak, while ReadFromFile reads one snapshot without touching the name or the
 * list, and LoadFromFile reads and takes the name. Option keys are parsed strictly: text that does
 * not read keeps its default and leaves a refusal in OptionsRead. RenameWatchEnv and an inline Env
 * wrapper, installed through ScopedEnv, let two tests step into the file system calls.
 */
#include "splittasks/FileSplitSession.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/Exception.h"
#include "base/Unicode.h"
#include "os/Env.h"
#include "support/TestEnv.h"

namespace lorvant {
namespace {

// Uses a new TSavedTaskList on the tasks subkey, so the result reflects what was stored rather
// than a session's own copy; returns empty text when the list is empty.
std::string FrontOfSavedList() {
  TSavedTaskList list;
  list.SubKey = "Software\\Pelmora\\Lorvant\\Tasks";
  list.SetActive(true);
  return list.Items().empty() ? "" : list.Items().front();
}

// A set, so comparisons ignore directory order and would reveal any leftover temporary file.
std::set<std::string> FolderEntries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(FileSplitSessionTest, NewSessionDefaults) {
  TFileSplitSession s;
  EXPECT_EQ(s.SourceFile, "");
  EXPECT_EQ(s.DestFolder, "");
  EXPECT_EQ(s.MaxLines, 0);
  EXPECT_EQ(s.FileName, "");
  EXPECT_EQ(s.FileFilter, "Split File Task (*.sft)|*.sft");
  EXPECT_EQ(s.DefaultExt, "sft");
  EXPECT_EQ(s.SavedTaskList().SubKey, "Software\\Pelmora\\Lorvant\\Tasks");
  // NewSession makes a session of the same concrete type.
  std::unique_ptr<TTaskSession> other = s.NewSession();
  ASSERT_NE(dynamic_cast<TFileSplitSession*>(other.get()), nullptr);
}

TEST(FileSplitSessionTest, SaveWritesTaskFileListAndBackup) {
  std::string dir = test::MakeTempDir("save");
  std::string name = dir + "/a.sft";
  TFileSplitSession s;
  s.SourceFile = "/data/orders.csv";
  s.DestFolder = "/data/orders_split";
  s.MaxLines = 10000;
  // There is no .bak yet, because the file did not exist before this save.
  s.SaveToFile(name);
  const std::string first =
      "[Split]\r\nSourceFile=/data/orders.csv\r\nDestFolder=/data/orders_split\r\n"
      "MaxLines=10000\r\n";
  EXPECT_EQ(test::ReadBytes(name), first);
  EXPECT_EQ(s.FileName, name);
  // The saved name goes to the front of both the session's list and the stored one.
  EXPECT_EQ(s.SavedTaskList().Items().front(), name);
  EXPECT_EQ(FrontOfSavedList(), name);
  EXPECT_EQ(FolderEntries(dir), (std::set<std::string>{"a.sft"}));

  // A negative limit is written as it is; the value is not checked.
  s.MaxLines = -7;
  ::chmod(name.c_str(), 0600);  // the backup holds the same data: same permissions
  s.SaveToFile(name);
  // The second save moves the first content into .bak before writing.
  EXPECT_EQ(test::ReadBytes(name + ".bak"), first);
  EXPECT_EQ(std::filesystem::status(name + ".bak").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(test::ReadBytes(name),
            "[Split]\r\nSourceFile=/data/orders.csv\r\nDestFolder=/data/orders_split\r\n"
            "MaxLines=-7\r\n");
  // Only the task file and its backup remain; the rewrite leaves no temporary file.
  EXPECT_EQ(FolderEntries(dir), (std::set<std::string>{"a.sft", "a.sft.bak"}));
}

TEST(FileSplitSessionTest, SaveKeepsOtherContentOfTheFile) {
  // In the second case the existing keys keep their order, DestFolder then SourceFile, and only
  // the missing MaxLines is added at the section's end.
  struct Case {
    std::string before, after;
  } cases[] = {
      // The save dialog's empty first line, another section and another key
      // stay; keys are matched without regard to case and keep their place.
      {"\r\n[Other]\r\nX=1\r\n[split]\r\nmaxlines=3\r\nExtra=keep\r\n\r\n[Last]\r\n",
       "\r\n[Other]\r\nX=1\r\n[split]\r\nmaxlines=10\r\nExtra=keep\r\nSourceFile=/s.txt\r\n"
       "DestFolder=/out\r\n\r\n[Last]\r\n"},
      {"[Split]\r\nDestFolder=/old\r\nSourceFile=/old.txt\r\n",
       "[Split]\r\nDestFolder=/out\r\nSourceFile=/s.txt\r\nMaxLines=10\r\n"},
  };
  // Each case gets its own folder, so no .bak from an earlier case can be seen.
  for (const Case& c : cases) {
    std::string name = test::MakeTempDir("keep") + "/k.sft";
    test::WriteBytes(name, c.before);
    TFileSplitSession s;
    s.SourceFile = "/s.txt";
    s.DestFolder = "/out";
    s.MaxLines = 10;
    s.SaveToFile(name);
    EXPECT_EQ(test::ReadBytes(name), c.after);
    // .bak holds the file exactly as it was, other sections included.
    EXPECT_EQ(test::ReadBytes(name + ".bak"), c.before);
  }
}

TEST(FileSplitSessionTest, Utf16TaskFileStaysUtf16) {
  std::string name = test::MakeTempDir("u16") + "/w.sft";
  // FF FE marks the file as UTF-16 little-endian, and the write must keep both that form and the
  // mark.
  test::WriteBytes(name, "\xFF\xFE" + Utf8ToUtf16("[Split]\r\nMaxLines=1\r\n", false));
  TFileSplitSession s;
  s.SourceFile = "/d\xC3\xA4t\xC3\xA4.txt";
  s.DestFolder = "/out";
  s.MaxLines = 2;
  // MaxLines, already in the file, is updated where it stands, and the new keys follow it.
  s.WriteToFile(name);
  EXPECT_EQ(
      test::ReadBytes(name),
      "\xFF\xFE" + Utf8ToUtf16("[Split]\r\nMaxLines=2\r\nSourceFile=/d\xC3\xA4t\xC3\xA4.txt\r\n"
                               "DestFolder=/out\r\n",
                               false));
  TFileSplitSession back;
  back.ReadFromFile(name);
  // Reading back decodes the UTF-16 again, including the non-ASCII source name.
  EXPECT_TRUE(back.SameAs(s));
}

TEST(FileSplitSessionTest, ValuesRoundTrip) {
  // Trailing blanks, a leading quote and INI characters such as = ; # [ ] must survive, although
  // the reader trims blanks and drops surrounding quotes from hand-written values; the 300000-byte
  // name tests length.
  const std::string paths[] = {
      "/My Tasks/orders 2024.csv",
      "/q/\"quoted\" name.txt",
      "/d/$HOME and `cmd` and \\back.txt",
      "/\xC3\xBC\x62\x65r/gr\xC3\xBC\xC3\x9F\x65/\xE6\x97\xA5\xE6\x9C\xAC.txt",
      "/trailing blank /x ",
      "'/single quoted'",
      "/a=b/c;d|e#f[g].txt",
      "/" + std::string(300000, 'x'),
  };
  std::string name = test::MakeTempDir("rt") + "/r.sft";
  for (const std::string& path : paths) {
    TFileSplitSession s;
    s.SourceFile = path;
    s.DestFolder = path + "/out";
    // One billion still fits the int32_t MaxLines.
    s.MaxLines = 1000000000;
    s.WriteToFile(name);
    TFileSplitSession back;
    back.ReadFromFile(name);
    EXPECT_EQ(back.SourceFile, s.SourceFile) << path.substr(0, 40);
    EXPECT_EQ(back.DestFolder, s.DestFolder) << path.substr(0, 40);
    EXPECT_EQ(back.MaxLines, s.MaxLines);
    // ReadFromFile does not take the file's name.
    EXPECT_EQ(back.FileName, "");
  }
}

TEST(FileSplitSessionTest, OptionsAreWrittenOnlyWhenSetOrAlreadyThere) {
  const std::string name = test::MakeTempDir("opt") + "/t.sft";
  // A task file as saved before the options existed, with a key of its own.
  const std::string old =
      "; mine\r\n[Split]\r\nSourceFile=/d/a.csv\r\nDestFolder=/d/out\r\nMaxLines=500\r\n"
      "Note=kept\r\n";
  test::WriteBytes(name, old);
  TFileSplitSession task;
  task.ReadFromFile(name);
  // None of the optional keys is present, so the session counts as having no options.
  EXPECT_FALSE(task.HasOptions());
  task.WriteToFile(name);
  EXPECT_EQ(test::ReadBytes(name), old);  // byte for byte

  task.HeaderLines = 1;
  // 10 << 20 is 10485760 bytes, which is written as the size text 10M.
  task.MaxBytes = 10 << 20;
  task.CsvRecords = true;
  task.KeepLineEnds = true;
  task.Parts = 8;
  task.WriteToFile(name);
  // The five keys are written together, in this order and with these texts.
  EXPECT_NE(test::ReadBytes(name).find("HeaderLines=1\r\nMaxBytes=10M\r\nCsvRecords=1\r\n"
                                       "KeepLineEnds=1\r\nParts=8\r\n"),
            std::string::npos);
  TFileSplitSession back;
  back.ReadFromFile(name);
  EXPECT_TRUE(back.SameAs(task));

  // Switched off again, a key the file holds is set back, not left on.
  back.HeaderLines = 0;
  back.MaxBytes = 0;
  back.CsvRecords = false;
  back.KeepLineEnds = false;
  back.Parts = 0;
  // The keys now in the file are rewritten with their off values, not removed and not left on.
  back.WriteToFile(name);
  TFileSplitSession off;
  off.ReadFromFile(name);
  EXPECT_FALSE(off.HasOptions());

  // What a hand-written file holds; what does not read keeps its default
  // and is refused, naming its text.
  const struct {
    std::string keys;
    int32_t parts, header;
    int64_t max_bytes;
    std::string refused;
  } cases[] = {
      {"Parts=3", 3, 0, 0, ""},
      {"Parts=", 0, 0, 0, ""},
      {"Parts=three", 0, 0, 0, "Parts must be a whole number, not \"three\"."},
      {"HeaderLines=2\r\nMaxBytes=512k", 0, 2, 512 << 10, ""},
      {"HeaderLines=x\r\nMaxBytes=1.5M", 0, 0, 0, "HeaderLines must be a whole number, not \"x\"."},
      {"MaxBytes=1.5M", 0, 0, 0, "MaxBytes must be a size such as 500K, 10M or 2G, not \"1.5M\"."},
      {"HeaderLines=\r\nMaxBytes=", 0, 0, 0, ""},
      {"MaxBytes=3g", 0, 0, int64_t{3} << 30, ""},
  };
  // An empty value reads as the default with no refusal; when two keys fail only the first reason
  // is kept, as the HeaderLines=x case shows; 512 << 10 is 524288.
  for (const auto& c : cases) {
    test::WriteBytes(name, "[Split]\r\nMaxLines=5\r\n" + c.keys + "\r\n");
    TFileSplitSession read;
    read.ReadFromFile(name);
    EXPECT_EQ(read.Parts, c.parts) << c.keys;
    EXPECT_EQ(read.HeaderLines, c.header) << c.keys;
    EXPECT_EQ(read.MaxBytes, c.max_bytes) << c.keys;
    // reason() is empty when every option key has been read.
    EXPECT_EQ(read.OptionsRead.reason(), c.refused) << c.keys;
  }
}

// Compress is written when set or already there, shows in the description
// and the comparison, and reads as gz or zst in either letter case; any
// other text is kept as a reason to refuse the run.
TEST(FileSplitSessionTest, CompressIsAFormatOrARefusal) {
  const std::string name = test::MakeTempDir("compress") + "/t.sft";
  TFileSplitSession task;
  task.SourceFile = "/d/a.csv.gz";
  task.DestFolder = "/d/out";
  task.MaxLines = 5;
  task.WriteToFile(name);
  // An empty Compress is not written to a file that never held it.
  EXPECT_EQ(test::ReadBytes(name).find("Compress"), std::string::npos);
  task.Compress = "zst";
  // A compression alone is enough for the session to have options.
  EXPECT_TRUE(task.HasOptions());
  // The description gains one line per set option, after the three basic ones.
  EXPECT_EQ(task.GetDescription(),
            "From : /d/a.csv.gz\r\nTo : /d/out\r\nMax Lines per Split File: 5\r\n"
            "Compress Pieces: zst");
  task.WriteToFile(name);
  EXPECT_NE(test::ReadBytes(name).find("MaxLines=5\r\nCompress=zst\r\n"), std::string::npos);
  TFileSplitSession back;
  back.ReadFromFile(name);
  EXPECT_TRUE(back.SameAs(task));
  back.Compress = "gz";
  EXPECT_FALSE(back.SameAs(task));
  back.Compress.clear();  // set back over the key the file holds
  back.WriteToFile(name);
  TFileSplitSession off;
  off.ReadFromFile(name);
  EXPECT_FALSE(off.HasOptions());
  // A Compress key set back to empty reads without refusal.
  EXPECT_TRUE(off.OptionsRead);

  const std::string refused =
      "Compress must be gz or zst (or nothing, for pieces as they are), not ";
  // Values are trimmed and lowercased, so " ZST " reads as zst; a refused text is kept as written,
  // and the first refusal, here that of CsvRecords, is the one reported.
  const struct {
    std::string keys, compress, error;
  } cases[] = {
      {"Compress=gz", "gz", ""},
      {"Compress= ZST ", "zst", ""},
      {"Compress=", "", ""},
      {"Compress=bz2", "bz2", refused + "\"bz2\"."},
      {"Compress=Gzip", "Gzip", refused + "\"Gzip\"."},
      {"CsvRecords=maybe\r\nCompress=xz", "xz",
       "CsvRecords must be 1 or 0 (yes or no, true or false, on or off), not \"maybe\"."},
  };
  for (const auto& c : cases) {
    test::WriteBytes(name, "[Split]\r\nMaxLines=5\r\n" + c.keys + "\r\n");
    TFileSplitSession read;
    read.ReadFromFile(name);
    EXPECT_EQ(read.Compress, c.compress) << c.keys;
    EXPECT_EQ(read.OptionsRead.reason(), c.error) << c.keys;
  }
  EXPECT_EQ(PieceCompressionOf("gz"), Compression::kGzip);
  EXPECT_EQ(PieceCompressionOf("zst"), Compression::kZstd);
  // Any text other than the two formats maps to kNone.
  EXPECT_EQ(PieceCompressionOf("xz"), Compression::kNone);
}

TEST(FileSplitSessionTest, KeyColumnAndDelimiterRoundTripOrAreRefused) {
  const std::string name = test::MakeTempDir("key") + "/t.sft";
  TFileSplitSession task;
  task.SourceFile = "/d/sales.tsv";
  task.DestFolder = "/d/out";
  task.MaxLines = 0;
  task.SplitByColumn = "Sales person";
  // The delimiter is stored as text; \t stands for a tab and becomes one only in DelimiterOf.
  task.Delimiter = "\\t";
  EXPECT_TRUE(task.HasOptions());
  EXPECT_EQ(task.GetDescription(),
            "From : /d/sales.tsv\r\nTo : /d/out\r\nMax Lines per Split File: 0\r\n"
            "Split by Column: Sales person\r\nDelimiter: \\t");
  task.WriteToFile(name);
  EXPECT_NE(test::ReadBytes(name).find("SplitByColumn=Sales person\r\nDelimiter=\\t\r\n"),
            std::string::npos);
  TFileSplitSession back;
  back.ReadFromFile(name);
  EXPECT_TRUE(back.SameAs(task));
  EXPECT_TRUE(back.OptionsRead);
  EXPECT_EQ(DelimiterOf(back.Delimiter), '\t');
  // SplitByColumn takes part in the comparison.
  back.SplitByColumn = "3";
  EXPECT_FALSE(back.SameAs(task));

  const std::string refused =
      "Delimiter must be one printable character other than a quote (\\t for a tab), not ";
  // An empty delimiter means a comma; a second character, a quote, or a multi-byte UTF-8 character
  // is refused.
  const struct {
    std::string keys;
    char delimiter;
    std::string error;
  } cases[] = {
      {"Delimiter=;", ';', ""},
      {"Delimiter=|", '|', ""},
      {"Delimiter=", ',', ""},
      {"Delimiter=\\t", '\t', ""},
      {"Delimiter=;;", ';', refused + "\";;\"."},
      {"Delimiter=\"", '"', refused + "\"\"\"."},
      {"Delimiter=\xC3\xA9", '\xC3', refused + "\"\xC3\xA9\"."},
  };
  for (const auto& c : cases) {
    test::WriteBytes(name, "[Split]\r\nMaxLines=5\r\nSplitByColumn=2\r\n" + c.keys + "\r\n");
    TFileSplitSession read;
    read.ReadFromFile(name);
    EXPECT_EQ(read.SplitByColumn, "2");
    EXPECT_EQ(read.OptionsRead.reason(), c.error) << c.keys;
    // For refused texts only the reason is checked, not the character.
    if (c.error.empty()) {
      EXPECT_EQ(DelimiterOf(read.Delimiter), c.delimiter) << c.keys;
    }
  }
}

// The naming of numbered pieces goes to the task file and back; a prefix
// that cannot start a file's name, or a width that is no number of digits,
// refuses the run.
TEST(FileSplitSessionTest, PieceNamingRoundTripsOrIsRefused) {
  const std::string name = test::MakeTempDir("naming") + "/t.sft";
  TFileSplitSession task;
  task.SourceFile = "/d/orders.csv";
  task.DestFolder = "/d/out";
  task.MaxLines = 100;
  task.PiecePrefix = "orders_";
  task.PieceDigits = 4;
  EXPECT_TRUE(task.HasOptions());
  EXPECT_EQ(task.GetDescription(),
            "From : /d/orders.csv\r\nTo : /d/out\r\nMax Lines per Split File: 100\r\n"
            "Piece Name Prefix: orders_\r\nPiece Number Digits: 4");
  task.WriteToFile(name);
  EXPECT_NE(test::ReadBytes(name).find("PiecePrefix=orders_\r\nPieceDigits=4\r\n"),
            std::string::npos);
  TFileSplitSession back;
  back.ReadFromFile(name);
  EXPECT_TRUE(back.SameAs(task));
  EXPECT_TRUE(back.OptionsRead);
  // PieceDigits takes part in the comparison.
  back.PieceDigits = 3;
  EXPECT_FALSE(back.SameAs(task));

  const std::string prefix =
      "PiecePrefix must be at most 200 bytes with no / and no control "
      "character, not ";
  const std::string digits = "PieceDigits must be 0 to 18 (0 for the number as it is), not ";
  // A refused value leaves PieceDigits at 0, and a prefix with a trailing blank reads without
  // refusal.
  const struct {
    std::string keys;
    int32_t digits;
    std::string error;
  } cases[] = {
      {"PieceDigits=0", 0, ""},
      {"PieceDigits=18", 18, ""},
      {"PieceDigits=", 0, ""},
      {"PieceDigits=19", 0, digits + "\"19\"."},
      {"PieceDigits=-1", 0, digits + "\"-1\"."},
      {"PieceDigits=three", 0, digits + "\"three\"."},
      {"PiecePrefix=a/b", 0, prefix + "\"a/b\"."},
      {"PiecePrefix=" + std::string(201, 'x'), 0, prefix + "\"" + std::string(201, 'x') + "\"."},
      {"PiecePrefix=part ", 0, ""},
  };
  for (const auto& c : cases) {
    test::WriteBytes(name, "[Split]\r\nMaxLines=5\r\n" + c.keys + "\r\n");
    TFileSplitSession read;
    read.ReadFromFile(name);
    EXPECT_EQ(read.OptionsRead.reason(), c.error) << c.keys;
    EXPECT_EQ(read.PieceDigits, c.digits) << c.keys;
  }
  // A tab is a control character, so such a prefix is refused.
  EXPECT_FALSE(CheckPiecePrefixOption("tab\there"));
}

// The switches read as a profile's usual words, in any letter case; any
// other text is kept as a reason to refuse the run, never read as off.
TEST(FileSplitSessionTest, SwitchesReadAsOnOrOffOrAreRefused) {
  const std::string name = test::MakeTempDir("switch") + "/t.sft";
  const std::string refused = " must be 1 or 0 (yes or no, true or false, on or off), not ";
  struct Case {
    // Besides the words, numbers read by value, so 0x1 and 2 are on and 0 is off; blanks and
    // double quotes around the text are dropped, and empty reads as off. A refused switch stays
    // false while the other still reads, and the first refusal is kept.
    std::string keys;
    bool csv, keep_ends;
    std::string error;
  } cases[] = {
      {"CsvRecords=yes\r\nKeepLineEnds=on", true, true, ""},
      {"CsvRecords=TRUE\r\nKeepLineEnds=On", true, true, ""},
      {"CsvRecords=1\r\nKeepLineEnds=0x1", true, true, ""},
      {"CsvRecords= \"Yes\" \r\nKeepLineEnds=2", true, true, ""},
      {"CsvRecords=no\r\nKeepLineEnds=OFF", false, false, ""},
      {"CsvRecords=False\r\nKeepLineEnds=0", false, false, ""},
      {"CsvRecords=\r\nKeepLineEnds=", false, false, ""},
      {"CsvRecords=y\r\nKeepLineEnds=1", false, true, "CsvRecords" + refused + "\"y\"."},
      {"CsvRecords=1\r\nKeepLineEnds=enabled", true, false,
       "KeepLineEnds" + refused + "\"enabled\"."},
      {"CsvRecords=oui\r\nKeepLineEnds=nein", false, false, "CsvRecords" + refused + "\"oui\"."},
  };
  // The refusal seeded here must be replaced by the result of this read, which is empty when every
  // switch reads.
  for (const Case& c : cases) {
    test::WriteBytes(name, "[Split]\r\nMaxLines=5\r\n" + c.keys + "\r\n");
    TFileSplitSession read;
    read.OptionsRead = Outcome::Refused("left from before");
    read.ReadFromFile(name);
    EXPECT_EQ(read.CsvRecords, c.csv) << c.keys;
    EXPECT_EQ(read.KeepLineEnds, c.keep_ends) << c.keys;
    EXPECT_EQ(read.OptionsRead.reason(), c.error) << c.keys;
  }
}

TEST(FileSplitSessionTest, SizeTexts) {
  // The suffixes K, M and G, in any case, multiply by 1024, 1024² and 1024³, and blanks are
  // trimmed. 4294967296G is 2^32 × 2^30 = 2^62 bytes, the largest size these cases accept; one G
  // more is refused.
  const std::pair<std::string, std::optional<int64_t>> cases[] = {
      {"0", 0},
      {"1023", 1023},
      {"1K", 1024},
      {"10m", 10 << 20},
      {" 2G ", int64_t{2} << 30},
      {"", std::nullopt},
      {"K", std::nullopt},
      {"-1", std::nullopt},
      {"1.5M", std::nullopt},
      {"10MB", std::nullopt},
      {"4294967297G", std::nullopt},
      {"4294967296G", int64_t{1} << 62},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(ParseSizeText(text), bytes) << text;
  // SizeText uses the largest suffix that divides exactly; 1536 is 1.5K, so it stays as plain
  // digits.
  EXPECT_EQ(SizeText(10 << 20), "10M");
  EXPECT_EQ(SizeText(1536), "1536");
  EXPECT_EQ(SizeText(int64_t{3} << 30), "3G");
}

TEST(FileSplitSessionTest, ReadsWhatTheFileHolds) {
  // MaxLines reads hex such as 0x10 = 16 or $1f = 31 and falls to 0 for text, and keys outside
  // [Split] are ignored. In the long case junk lines are skipped, section and key names match
  // without case, LF and a lone CR both end lines, and blanks and the quotes around a value are
  // dropped.
  struct Case {
    std::string bytes;
    std::string source, dest;
    int32_t max_lines;
  } cases[] = {
      {"[Split]\r\nMaxLines=0x10\r\n", "", "", 16},
      {"[Split]\r\nMaxLines=$1f\r\n", "", "", 31},
      {"[Split]\r\nMaxLines=ten\r\n", "", "", 0},
      {"[Split]\r\nMaxLines= -25 \r\n", "", "", -25},
      {"[Split]\r\nSourceFile=/a.txt\r\n", "/a.txt", "", 0},
      {"[Other]\r\nSourceFile=/a.txt\r\nMaxLines=5\r\n", "", "", 0},
      {"junk line\r\n[SPLIT]\nnot a key\n=\n  sourcefile  =  /a b/c.txt  \rDESTFOLDER=\"/q\"\n",
       "/a b/c.txt", "/q", 0},
      {"", "", "", 0},
  };
  std::string name = test::MakeTempDir("rd") + "/t.sft";
  for (const Case& c : cases) {
    test::WriteBytes(name, c.bytes);
    TFileSplitSession s;
    // The stale values show that keys missing from the file reset their fields instead of leaving
    // them.
    s.SourceFile = s.DestFolder = "stale";
    s.MaxLines = 99;
    s.ReadFromFile(name);
    EXPECT_EQ(s.SourceFile, c.source) << c.bytes;
    EXPECT_EQ(s.DestFolder, c.dest) << c.bytes;
    EXPECT_EQ(s.MaxLines, c.max_lines) << c.bytes;
  }
  TFileSplitSession missing;
  missing.MaxLines = 99;
  // A file that does not exist reads as an empty one.
  missing.ReadFromFile(name + ".missing");
  EXPECT_EQ(missing.MaxLines, 0);
}

TEST(FileSplitSessionTest, RelativeNameReadsFromCurrentFolder) {
  std::string dir = test::MakeTempDir("cwd");
  std::filesystem::create_directory(dir + "/sub");
  test::WriteBytes(dir + "/rel.sft", "[Split]\r\nSourceFile=/rel.txt\r\nMaxLines=3\r\n");
  std::string old = std::filesystem::current_path().string();
  // Relative names resolve against the current folder, so the test changes into dir and returns to
  // the old folder before checking.
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  TFileSplitSession a, b;
  a.ReadFromFile("rel.sft");
  b.ReadFromFile("sub/../rel.sft");
  ASSERT_EQ(::chdir(old.c_str()), 0);
  for (const TFileSplitSession* s : {&a, &b}) {
    EXPECT_EQ(s->SourceFile, "/rel.txt");
    EXPECT_EQ(s->MaxLines, 3);
  }
}

TEST(FileSplitSessionTest, LoadSetsNameAndMovesToFrontOfSavedList) {
  std::string dir = test::MakeTempDir("load");
  std::string first = dir + "/first.sft", second = dir + "/second.sft";
  test::WriteBytes(first, "[Split]\r\nSourceFile=/one.txt\r\nDestFolder=/o\r\nMaxLines=4\r\n");
  TFileSplitSession s;
  // Saving an empty session puts second at the front of the stored list.
  s.SaveToFile(second);
  EXPECT_EQ(FrontOfSavedList(), second);

  s.ReadFromFile(first);  // neither the name nor the list changes
  EXPECT_EQ(s.FileName, second);
  EXPECT_EQ(FrontOfSavedList(), second);
  EXPECT_EQ(s.SourceFile, "/one.txt");

  TFileSplitSession loaded;
  // LoadFromFile reads as ReadFromFile does, but also takes the name and moves it to the front of
  // the list.
  loaded.LoadFromFile(first);
  EXPECT_EQ(loaded.FileName, first);
  EXPECT_EQ(loaded.SourceFile, "/one.txt");
  EXPECT_EQ(loaded.DestFolder, "/o");
  EXPECT_EQ(loaded.MaxLines, 4);
  EXPECT_EQ(FrontOfSavedList(), first);
  // Loading writes nothing, so no backup appears.
  EXPECT_FALSE(test::PathExists(first + ".bak"));
}

TEST(FileSplitSessionTest, WriteFailureNamesTheFile) {
  std::string name = test::MakeTempDir("fail") + "/missing/a.sft";
  TFileSplitSession s;
  s.SourceFile = "/a.txt";
  try {
    s.SaveToFile(name);
    FAIL() << "no error";
  } catch (const EIniFileException& e) {
    // The message names the file that could not be written.
    EXPECT_EQ(e.Message(), "Unable to write to " + name);
  }
  // By then the name is taken and the list updated.
  EXPECT_EQ(s.FileName, name);
  EXPECT_EQ(FrontOfSavedList(), name);
}

// Counts the replacements of one file, and can make them fail.
class RenameWatchEnv : public EnvWrapper {
 public:
  RenameWatchEnv(Env* target, std::string victim)
      : EnvWrapper(target), victim_(std::move(victim)) {}
  // Renames onto any other name pass straight through to the wrapped Env.
  Outcome RenameAt(int from_dir, const std::string& from, int to_dir,
                   const std::string& to) override {
    if (to != victim_) return EnvWrapper::RenameAt(from_dir, from, to_dir, to);
    ++replacements;
    // A failing replacement reports EIO without renaming anything.
    return fail ? Outcome::FromErrno(EIO) : EnvWrapper::RenameAt(from_dir, from, to_dir, to);
  }

  int replacements = 0;
  bool fail = false;

 private:
  std::string victim_;
};

TEST(FileSplitSessionTest, TaskFileIsReplacedWholeOrNotAtAll) {
  std::string dir = test::MakeTempDir("whole");
  std::string name = dir + "/w.sft";
  const std::string old = "[Split]\r\nSourceFile=/old.txt\r\nDestFolder=/old\r\nMaxLines=1\r\n";
  test::WriteBytes(name, old);
  // The watched name is the bare file name, which is what the replacing rename passes, as the
  // count of 1 below confirms.
  RenameWatchEnv env(Env::Default(), "w.sft");
  ScopedEnv scoped(&env);
  TFileSplitSession s;
  s.SourceFile = "/new.txt";
  s.DestFolder = "/new";

  env.fail = true;
  // A failed replacement throws, leaves the old file intact and leaves no temporary file behind.
  EXPECT_THROW(s.WriteToFile(name), EIniFileException);
  EXPECT_EQ(test::ReadBytes(name), old);
  EXPECT_EQ(FolderEntries(dir), (std::set<std::string>{"w.sft"}));

  // One replacement carries all three keys: a crash never leaves a mix.
  env.fail = false;
  env.replacements = 0;
  s.WriteToFile(name);
  EXPECT_EQ(env.replacements, 1);
  EXPECT_EQ(test::ReadBytes(name),
            "[Split]\r\nSourceFile=/new.txt\r\nDestFolder=/new\r\nMaxLines=0\r\n");
  EXPECT_EQ(FolderEntries(dir), (std::set<std::string>{"w.sft"}));
}

// A save that lands between two reads of a task (a scheduled run while the
// window saves) never mixes versions: the keys come from one snapshot.
TEST(FileSplitSessionTest, KeysAreReadFromOneVersionOfTheFile) {
  const std::string dir = test::MakeTempDir("torn");
  const std::string name = dir + "/t.sft";
  test::WriteBytes(name, "[Split]\r\nSourceFile=/a.csv\r\nDestFolder=/out-a\r\nMaxLines=1\r\n");
  struct ReplacingEnv : EnvWrapper {
    ReplacingEnv() : EnvWrapper(Env::Default()) {}
    // The file is opened first and only then replaced by rename, so the returned handle still
    // reads the old version while any later open would see the new one.
    std::unique_ptr<SequentialFile> OpenForRead(const std::string& n) override {
      auto file = EnvWrapper::OpenForRead(n);
      if (++reads == 1) {  // saved anew, as a save does: the next read would see it
        test::WriteBytes(n + ".new", replacement);
        std::filesystem::rename(n + ".new", n);
      }
      return file;
    }
    std::string replacement;
    int reads = 0;
  } env;
  env.replacement = "[Split]\r\nSourceFile=/b.csv\r\nDestFolder=/out-b\r\nMaxLines=2\r\n";
  TFileSplitSession s;
  {
    ScopedEnv scoped(&env);
    s.ReadFromFile(name);
  }
  // There was exactly one open, so every key came from that handle and the first version's values
  // are expected.
  EXPECT_EQ(env.reads, 1);
  EXPECT_EQ(s.SourceFile, "/a.csv");
  EXPECT_EQ(s.DestFolder, "/out-a");
  EXPECT_EQ(s.MaxLines, 1);
}

TEST(FileSplitSessionTest, DescriptionAndDisplayName) {
  TFileSplitSession s;
  s.SourceFile = "/a.txt";
  s.DestFolder = "/out";
  s.MaxLines = 500;
  const std::string description = "From : /a.txt\r\nTo : /out\r\nMax Lines per Split File: 500";
  EXPECT_EQ(s.GetDescription(), description);
  // Without a file name, the display name is the description.
  EXPECT_EQ(s.GetDisplayName(), description);
  s.FileName = "/t/a.sft";
  EXPECT_EQ(s.GetDisplayName(), "/t/a.sft");
}

class OtherSession : public TTaskSession {
 public:
  // A session of another kind; SameAs against it must throw rather than return false.
  bool SameAs(const TTaskSession&) const override { return false; }
  void WriteToFile(const std::string&) override {}
  void ReadFromFile(const std::string&) override {}
  std::unique_ptr<TTaskSession> NewSession() const override {
    return std::make_unique<OtherSession>();
  }
  std::string GetDescription() const override { return ""; }
};

TEST(FileSplitSessionTest, SameAsComparesTheThreeSettingsExactly) {
  // Paths compare with case, and FileName takes no part in the comparison.
  struct Case {
    std::string source, dest;
    int32_t max_lines;
    bool same;
  } cases[] = {
      {"/a.txt", "/out", 10, true},
      {"/A.txt", "/out", 10, false},
      {"/a.txt", "/Out", 10, false},
      {"/a.txt", "/out", 11, false},
  };
  TFileSplitSession s;
  s.SourceFile = "/a.txt";
  s.DestFolder = "/out";
  s.MaxLines = 10;
  s.FileName = "/ignored.sft";
  for (const Case& c : cases) {
    TFileSplitSession other;
    other.SourceFile = c.source;
    other.DestFolder = c.dest;
    other.MaxLines = c.max_lines;
    EXPECT_EQ(s.SameAs(other), c.same) << c.source << " " << c.dest << " " << c.max_lines;
  }
  OtherSession other_kind;
  // Comparing with a session of a different type throws EInvalidCast.
  EXPECT_THROW(s.SameAs(other_kind), EInvalidCast);
}

}  // namespace
}  // namespace lorvant
