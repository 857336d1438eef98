/*
 * Tests TTaskMRUList, which keeps recent task records in a text file, one TTaskDesc per line as
 * Time|TaskFile|SourceName. Each list reads the whole file when constructed, and Add writes the
 * new record first, dropping the last line once five or more are held, so a longer hand-edited
 * file shrinks by only one line. The file is written back in the byte-order mark and encoding it
 * was read in. Line breaks inside a field become spaces, and a bar inside one cuts the field on
 * reading. Indices outside 0 to Count()-1 raise EListError, and a file that cannot be made raises
 * EFCreateError.
 */
#include "splittasks/TaskMRUList.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Exception.h"
#include "base/Unicode.h"
#include "support/TestEnv.h"

namespace lorvant {
namespace {

// With empty bytes no file is written, so the list starts from a missing file.
std::string NewListFile(const std::string& bytes = "") {
  std::string name = test::MakeTempDir("mru") + "/recent_tasks.txt";
  if (!bytes.empty()) test::WriteBytes(name, bytes);
  return name;
}

TTaskDesc Desc(int n) {
  TTaskDesc d;
  // Desc(n) for n from 1 to 9 gives distinct single-digit dates; for example, Desc(2) has Time
  // "2024-05-02 10:00:00".
  d.Time = "2024-05-0" + std::to_string(n) + " 10:00:00";
  d.TaskFile = "/data/Lorvant/2024_05_0" + std::to_string(n) + "_10_00_00.sft";
  d.SourceName = "orders" + std::to_string(n) + ".csv";
  return d;
}

TEST(TaskMRUListTest, AddKeepsFiveNewestFirst) {
  std::string name = NewListFile();
  {
    TTaskMRUList list(name);
    EXPECT_EQ(list.Count(), 0);
    // A missing file loads as an empty list and is not created by loading.
    EXPECT_FALSE(test::PathExists(name));  // nothing written by loading
  }
  for (int n = 1; n <= 6; ++n) {
    TTaskMRUList list(name);  // a fresh list per run, as the splitter opens it
    list.Add(Desc(n));
  }
  std::string expected;
  // After six adds the file holds records 6 down to 2, each ending in CR LF; record 1 was dropped
  // at the sixth add.
  for (int n = 6; n >= 2; --n) expected += Desc(n).ToText() + "\r\n";
  EXPECT_EQ(test::ReadBytes(name), expected);

  TTaskMRUList list(name);
  ASSERT_EQ(list.Count(), 5);
  TTaskDesc d;
  // Index 4 is the oldest record kept, record 2.
  list.GetItem(4, &d);
  EXPECT_EQ(d.Time, "2024-05-02 10:00:00");
  EXPECT_EQ(d.TaskFile, "/data/Lorvant/2024_05_02_10_00_00.sft");
  EXPECT_EQ(d.SourceName, "orders2.csv");
  // Both ends are out of range: valid indices run from 0 to Count()-1.
  EXPECT_THROW(list.GetItem(5, &d), EListError);
  EXPECT_THROW(list.GetItem(-1, &d), EListError);
}

TEST(TaskMRUListTest, HandEditedFileIsLoadedWholeAndLosesOneLine) {
  std::string bytes;
  // Eight lines, more than the five Add keeps; loading still keeps all eight.
  for (int n = 1; n <= 8; ++n) bytes += "t" + std::to_string(n) + "|/f|s\r\n";
  std::string name = NewListFile(bytes);
  TTaskMRUList list(name);
  EXPECT_EQ(list.Count(), 8);
  list.Add(Desc(9));
  std::string expected = Desc(9).ToText() + "\r\n";
  // Nine records less the last one leaves Desc(9) followed by t1 to t7.
  for (int n = 1; n <= 7; ++n) expected += "t" + std::to_string(n) + "|/f|s\r\n";
  EXPECT_EQ(test::ReadBytes(name), expected);
}

TEST(TaskMRUListTest, LinesEndAtCrLfLfOrCr) {
  // CR LF counts as one break, so the extra CR LF after g|h|i gives one empty line, and the
  // unterminated last line is kept.
  TTaskMRUList list(NewListFile("a|b|c\nd|e|f\rg|h|i\r\n\r\nj|k|l"));
  EXPECT_EQ(list.Items, (std::vector<std::string>{"a|b|c", "d|e|f", "g|h|i", "", "j|k|l"}));
}

TEST(TaskMRUListTest, FileWithMarkIsWrittenBackInItsEncoding) {
  const std::string old_line = "t|/f/\xC3\xA4.sft|\xE6\x97\xA5.txt";
  // The cases are no mark, a UTF-8 mark, a UTF-16 little-endian mark and a UTF-16 big-endian mark.
  struct Case {
    std::string mark;
    bool utf16, big_endian;
  } cases[] = {
      {"", false, false},
      {"\xEF\xBB\xBF", false, false},
      {"\xFF\xFE", true, false},
      {"\xFE\xFF", true, true},
  };
  for (const Case& c : cases) {
    // Gives the bytes a file in this case's encoding holds: the mark, then the text, converted to
    // UTF-16 when the case says so.
    auto encode = [&](const std::string& text) {
      return c.mark + (c.utf16 ? Utf8ToUtf16(text, c.big_endian) : text);
    };
    std::string name = NewListFile(encode(old_line + "\r\n"));
    TTaskMRUList list(name);
    ASSERT_EQ(list.Count(), 1);
    // Items holds UTF-8 text whatever the file's encoding was.
    EXPECT_EQ(list.Items[0], old_line);
    list.Add(Desc(1));
    // Add rewrites the whole file with the mark and encoding that were read; a file with no mark
    // stays as plain bytes of the UTF-8 text.
    EXPECT_EQ(test::ReadBytes(name), encode(Desc(1).ToText() + "\r\n" + old_line + "\r\n"))
        << c.mark.size();
  }
}

TEST(TaskMRUListTest, LineBreakInNameCannotSplitARecord) {
  std::string name = NewListFile();
  TTaskMRUList list(name);
  TTaskDesc d = Desc(1);
  // CR LF becomes two spaces and the lone LF one space, giving "two  lines .csv" on a single line.
  d.SourceName = "two\r\nlines\n.csv";
  list.Add(d);
  TTaskMRUList back(name);
  ASSERT_EQ(back.Count(), 1);
  TTaskDesc read;
  back.GetItem(0, &read);
  EXPECT_EQ(read.SourceName, "two  lines .csv");
}

TEST(TaskMRUListTest, UnwritableFileRaisesTheFileError) {
  // The folder "missing" does not exist, so Add cannot create the file.
  TTaskMRUList list(test::MakeTempDir("mru") + "/missing/recent_tasks.txt");
  EXPECT_THROW(list.Add(Desc(1)), EFCreateError);
}

TEST(TaskMRUListTest, ListFileLivesInTheApplicationDataFolder) {
  EXPECT_EQ(RecentTaskListFile(),
            std::string(::getenv("XDG_DATA_HOME")) + "/Lorvant/recent_tasks.txt");
}

TEST(TaskDescTest, FromText) {
  struct Case {
    std::string line;
    std::string time, task_file, source_name;
  } cases[] = {
      {"2024-05-01 10:00:00|/d/a.sft|a.csv", "2024-05-01 10:00:00", "/d/a.sft", "a.csv"},
      {" \t2024-05-01 10:00:00|/d/a b.sft|a.csv \r", "2024-05-01 10:00:00", "/d/a b.sft", "a.csv"},
      {"t|/d/a.sft|or|ders.csv", "t", "/d/a.sft", "or"},  // a "|" in the name cuts it
      {"||", "", "", ""},
  };
  for (const Case& c : cases) {
    TTaskDesc d;
    // Leading blanks and tabs and trailing blanks and CR are trimmed, inner spaces stay, pieces
    // past the third are dropped, and "||" gives three empty fields.
    d.FromText(c.line);
    EXPECT_EQ(d.Time, c.time) << c.line;
    EXPECT_EQ(d.TaskFile, c.task_file) << c.line;
    EXPECT_EQ(d.SourceName, c.source_name) << c.line;
  }
}

TEST(TaskDescTest, SourceNameWithBarReadsBackCut) {
  std::string name = NewListFile();
  TTaskDesc d = Desc(1);
  d.SourceName = "left|right.csv";
  // Add writes the bar as it is, so reading back splits there and SourceName keeps only "left".
  TTaskMRUList(name).Add(d);
  TTaskDesc back;
  TTaskMRUList(name).GetItem(0, &back);
  EXPECT_EQ(back.TaskFile, d.TaskFile);
  EXPECT_EQ(back.SourceName, "left");
}

TEST(TaskDescTest, FewerThanThreePiecesIsAListError) {
  struct Case {
    std::string line;
    std::string time, task_file;  // what is set before the error
  } cases[] = {
      {"", "", ""},
      {"2024-05-01 10:00:00", "2024-05-01 10:00:00", ""},
      {"t|/d/a.sft", "t", "/d/a.sft"},
  };
  for (const Case& c : cases) {
    TTaskDesc d;
    // Fields are set in order as pieces are found, so those before the missing piece keep their
    // values after the throw: "t|/d/a.sft" sets Time and TaskFile, then throws for lack of
    // SourceName.
    EXPECT_THROW(d.FromText(c.line), EListError) << c.line;
    EXPECT_EQ(d.Time, c.time) << c.line;
    EXPECT_EQ(d.TaskFile, c.task_file) << c.line;
  }
}

}  // namespace
}  // namespace lorvant
