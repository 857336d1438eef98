// The "split" command: how its words become a split session, and runs of
// the executable with it (pieces, exit codes, what standard error shows).
#include "app/SplitCommand.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "splittasks/FileSplitSession.h"
#include "support/RunLorvant.h"
#include "support/TestEnv.h"

namespace lorvant {
namespace {

using test::RunLorvant;

namespace fs = std::filesystem;

// Returns the bare names of a folder's direct entries, sorted by the set in byte order so
// comparisons ignore the order the directory yields them. A folder that does not exist gives an
// empty set instead of the exception directory_iterator would raise.
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Why the words make no split; "" when they make one.
std::string ParseError(const std::vector<std::string>& words, TFileSplitSession* session,
                       bool* quiet = nullptr) {
  // Passes quiet through unchanged, so a test that leaves it null never asks for the quiet flag.
  // An allowed outcome's reason is the empty string, which is what a good parse compares against.
  return ParseSplitCommand(words, session, quiet).reason();
}

// Each case lists the words and the session fields they should produce. Without -l, MaxLines is
// 10000, while HeaderLines and MaxBytes stay 0.
TEST(SplitCommandParseTest, GoodWords) {
  struct Case {
    std::vector<std::string> words;
    std::string source, dest;
    int32_t lines, header;
    int64_t max_bytes;
    bool csv, keep_ends;  // keep_ends: unless --crlf
  };
  // The cases show several rules. Options may come before, between or after the two names. A
  // repeated -l keeps the last value: -l 5 -l 6 gives 6. A value may be attached (-l5), joined by
  // = (--lines=1), or given as the next word. Size suffixes are powers of 1024: 500k is 512000,
  // 10M is 10485760, and 2G is 2147483648, which is why that case needs int64_t. --keep-line-ends
  // after --crlf leaves KeepLineEnds true.
  const Case cases[] = {
      {{"in.txt", "out"}, "in.txt", "out", 10000, 0, 0, false, true},
      {{"in.txt", "out", "-l", "2"}, "in.txt", "out", 2, 0, 0, false, true},
      {{"-l", "7", "in.txt", "out"}, "in.txt", "out", 7, 0, 0, false, true},
      {{"in.txt", "--lines", "1", "out"}, "in.txt", "out", 1, 0, 0, false, true},
      {{"in.txt", "out", "--lines=1000000000"}, "in.txt", "out", 1000000000, 0, 0, false, true},
      {{"in.txt", "out", "-l", "5", "-l", "6"}, "in.txt", "out", 6, 0, 0, false, true},
      {{"in.txt", "out", "-l5"}, "in.txt", "out", 5, 0, 0, false, true},
      {{"-l250", "in.txt", "out"}, "in.txt", "out", 250, 0, 0, false, true},
      {{"a.csv", "/o", "--header", "1", "--max-bytes", "10M", "--csv", "--keep-line-ends"},
       "a.csv",
       "/o",
       10000,
       1,
       10 << 20,
       true,
       true},
      {{"a.csv", "/o", "--crlf"}, "a.csv", "/o", 10000, 0, 0, false, false},
      {{"a.csv", "/o", "--crlf", "--keep-line-ends"}, "a.csv", "/o", 10000, 0, 0, false, true},
      {{"a.csv", "/o", "--header=0", "--max-bytes=500k"},
       "a.csv",
       "/o",
       10000,
       0,
       500 << 10,
       false,
       true},
      {{"a.csv", "/o", "--max-bytes", "2G", "--header", "12"},
       "a.csv",
       "/o",
       10000,
       12,
       int64_t{2} << 30,
       false,
       true},
      {{"a.csv", "/o", "--max-bytes", "4096"}, "a.csv", "/o", 10000, 0, 4096, false, true},
      // "--" ends the options; a lone "-" is a name.
      {{"--csv", "--", "-in", "--out"}, "-in", "--out", 10000, 0, 0, true, true},
      {{"-", "out"}, "/dev/stdin", "out", 10000, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    // Prints the words into any failure message, so a failing case names itself among the many.
    SCOPED_TRACE(::testing::PrintToString(c.words));
    TFileSplitSession session;
    // ASSERT returns from the whole test on a refused parse, so the checks below never read a
    // session that the parser turned down.
    ASSERT_EQ(ParseError(c.words, &session), "");
    // Parts stays 0 when neither -n nor --parts appears; GoodWords covers only line and byte
    // limits.
    EXPECT_EQ(session.Parts, 0);
    EXPECT_EQ(session.SourceFile, c.source);
    EXPECT_EQ(session.DestFolder, c.dest);
    EXPECT_EQ(session.MaxLines, c.lines);
    EXPECT_EQ(session.HeaderLines, c.header);
    EXPECT_EQ(session.MaxBytes, c.max_bytes);
    EXPECT_EQ(session.CsvRecords, c.csv);
    EXPECT_EQ(session.KeepLineEnds, c.keep_ends);
    // Every good case here omits --clean, and each leaves OwnPiecesOnly true.
    EXPECT_TRUE(session.OwnPiecesOnly);
  }
}

// One session and one quiet flag are reused across the parses.
TEST(SplitCommandParseTest, CleanAndQuiet) {
  TFileSplitSession session;
  // Starts true so the first parse must write false into it, not merely leave it alone.
  bool quiet = true;
  ASSERT_EQ(ParseError({"in.txt", "out"}, &session, &quiet), "");
  EXPECT_TRUE(session.OwnPiecesOnly);
  EXPECT_FALSE(quiet);
  ASSERT_EQ(ParseError({"in.txt", "out", "--clean", "-q"}, &session, &quiet), "");
  EXPECT_FALSE(session.OwnPiecesOnly);
  EXPECT_TRUE(quiet);
  // The session still carries the earlier --clean, so only the quiet flag is checked here. --quiet
  // also works before the names.
  ASSERT_EQ(ParseError({"--quiet", "in.txt", "out"}, &session, &quiet), "");
  EXPECT_TRUE(quiet);
  // A flag given with an = value is refused, even though the parse before it succeeded.
  EXPECT_EQ(ParseError({"in.txt", "out", "--clean=1"}, &session, &quiet),
            "--clean takes no value.");
}

// -n and --parts set Parts, with a value attached or as the next word. 1000000 is the largest
// count accepted.
TEST(SplitCommandParseTest, PartsInsteadOfLines) {
  const std::pair<std::vector<std::string>, int32_t> good[] = {
      {{"in.txt", "out", "-n", "4"}, 4},
      {{"in.txt", "out", "-n4"}, 4},
      {{"--parts=1000000", "in.txt", "out", "--header", "1", "--csv"}, 1000000},
  };
  for (const auto& [words, parts] : good) {
    TFileSplitSession session;
    ASSERT_EQ(ParseError(words, &session), "");
    EXPECT_EQ(session.Parts, parts);
  }
  // The range message names the option as typed (-n or --parts). A conflict message always says
  // --parts, then names the other option as typed: -n 3 -l 5 gives "--parts cannot be used with
  // -l."
  const std::string count = " needs a number of parts from 1 to 1000000, not ";
  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"in.txt", "out", "-n", "0"}, "-n" + count + "\"0\"."},
      {{"in.txt", "out", "--parts=1000001"}, "--parts" + count + "\"1000001\"."},
      {{"in.txt", "out", "--parts"}, "--parts needs a value."},
      {{"in.txt", "out", "-n", "3", "-l", "5"}, "--parts cannot be used with -l."},
      {{"in.txt", "out", "--lines=5", "-n3"}, "--parts cannot be used with --lines."},
      {{"in.txt", "out", "-n", "3", "--max-bytes", "1M"},
       "--parts cannot be used with --max-bytes."},
  };
  for (const auto& [words, message] : bad) {
    TFileSplitSession session;
    EXPECT_EQ(ParseError(words, &session), message) << ::testing::PrintToString(words);
  }
}

// Number values are read strictly. No sign is allowed (-3 and +3 are refused), nor a trailing
// space, a fraction, or digits beyond the range; the 23-digit value is refused rather than
// wrapped. -l=5 takes "=5" as its attached value, and -lines reads as -l with the value "ines". -l
// 0 is refused with a hint toward --by. An empty source name counts as a missing source.
TEST(SplitCommandParseTest, BadWords) {
  const std::string lines = " needs a number of lines from 0 (no limit) to 1000000000, not ";
  // 0 lies inside the stated range, but without --by the parse answers with this message instead
  // of the range one.
  const std::string no_limit =
      "-l 0 (no limit) goes with --by; numbered files need 1 to 1000000000 lines.";
  // 2147483648 is one past the int32 maximum, so header counts end at 2147483647.
  const std::string header = "--header needs a number of lines from 0 up, not ";
  // Zero is refused in any spelling, including 0K.
  const std::string size = "--max-bytes needs a size such as 500K, 10M or 2G, not ";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "split needs a source file and an output folder."},
      {{"-l", "3"}, "split needs a source file and an output folder."},
      {{"", "out"}, "split needs a source file and an output folder."},
      {{"in.txt"}, "split needs an output folder after the source file."},
      {{"in.txt", ""}, "split needs an output folder after the source file."},
      {{"in.txt", "out", "more"}, "unexpected \"more\" after the output folder."},
      {{"in.txt", "out", "--lnies", "3"}, "unknown option \"--lnies\"."},
      {{"in.txt", "out", "-l=5"}, "-l" + lines + "\"=5\"."},
      {{"in.txt", "out", "-l0"}, no_limit},
      {{"in.txt", "out", "-x5"}, "unknown option \"-x5\"."},
      {{"in.txt", "out", "-lines", "5"}, "-l" + lines + "\"ines\"."},
      {{"in.txt", "out", "-h"}, "unknown option \"-h\"."},
      {{"in.txt", "out", "-l"}, "-l needs a value."},
      {{"in.txt", "out", "--header"}, "--header needs a value."},
      {{"in.txt", "out", "--max-bytes"}, "--max-bytes needs a value."},
      {{"in.txt", "out", "-l", "0"}, no_limit},
      {{"in.txt", "out", "-l", "1000000001"}, "-l" + lines + "\"1000000001\"."},
      {{"in.txt", "out", "-l", "99999999999999999999999"},
       "-l" + lines + "\"99999999999999999999999\"."},
      {{"in.txt", "out", "--lines", "-3"}, "--lines" + lines + "\"-3\"."},
      {{"in.txt", "out", "--lines=+3"}, "--lines" + lines + "\"+3\"."},
      {{"in.txt", "out", "--lines=ten"}, "--lines" + lines + "\"ten\"."},
      {{"in.txt", "out", "--lines=", "5"}, "--lines" + lines + "\"\"."},
      {{"in.txt", "out", "-l", "5 "}, "-l" + lines + "\"5 \"."},
      {{"in.txt", "out", "--header", "-1"}, header + "\"-1\"."},
      {{"in.txt", "out", "--header=2147483648"}, header + "\"2147483648\"."},
      {{"in.txt", "out", "--header", "1.5"}, header + "\"1.5\"."},
      {{"in.txt", "out", "--max-bytes", "10X"}, size + "\"10X\"."},
      {{"in.txt", "out", "--max-bytes=-1"}, size + "\"-1\"."},
      {{"in.txt", "out", "--max-bytes="}, size + "\"\"."},
      {{"in.txt", "out", "--max-bytes", "0"}, size + "\"0\"."},
      {{"in.txt", "out", "--max-bytes=0K"}, size + "\"0K\"."},
      {{"in.txt", "out", "--csv=1"}, "--csv takes no value."},
      {{"in.txt", "out", "--keep-line-ends=yes"}, "--keep-line-ends takes no value."},
      {{"in.txt", "out", "--digits", "0"},
       "--digits needs a number of digits from 1 to 18, not \"0\"."},
      {{"in.txt", "out", "--digits=19"},
       "--digits needs a number of digits from 1 to 18, not \"19\"."},
      {{"in.txt", "out", "--prefix", "a/b_"},
       "--prefix needs text of at most 200 bytes with no / and no control character, not "
       "\"a/b_\"."},
      {{"in.txt", "out", "--prefix="},
       "--prefix needs text of at most 200 bytes with no / and no control character, not \"\"."},
      {{"in.txt", "out", "--by", "c", "--prefix", "p_"},
       "--by cannot be used with --prefix: its files are named after the values."},
      {{"in.txt", "out", "--by", "c", "--digits", "3"},
       "--by cannot be used with --digits: its files are named after the values."},
  };
  for (const auto& [words, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    TFileSplitSession session;
    EXPECT_EQ(ParseError(words, &session), message);
  }
}

// The table pairs each set of words with the Compress value expected after a good parse, or with
// the refusal text.
TEST(SplitCommandParseTest, CompressTakesGzOrZst) {
  const struct {
    std::vector<std::string> words;
    std::string compress, error;
  } cases[] = {
      {{"in.txt", "out"}, "", ""},
      {{"in.txt", "out", "--compress", "gz"}, "gz", ""},
      {{"in.txt", "out", "--compress=zst"}, "zst", ""},
      {{"in.txt", "out", "--compress", "xz"}, "", "--compress needs gz or zst, not \"xz\"."},
      {{"in.txt", "out", "--compress=GZ"}, "", "--compress needs gz or zst, not \"GZ\"."},
      {{"in.txt", "out", "--compress="}, "", "--compress needs gz or zst, not \"\"."},
      {{"in.txt", "out", "--compress"}, "", "--compress needs a value."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    TFileSplitSession session;
    session.Compress = "zst";  // from before: the words decide
    EXPECT_EQ(ParseError(c.words, &session), c.error);
    // A refused parse's Compress is not checked. An allowed parse without --compress must reset
    // the preset "zst" to "".
    if (c.error.empty()) {
      EXPECT_EQ(session.Compress, c.compress);
    }
  }
}

// With --by, MaxLines defaults to 0 (no limit) rather than the 10000 GoodWords expects. -l still
// overrides it: --by=2 -l 50 gives 50.
TEST(SplitCommandParseTest, ByColumnWithItsDelimiter) {
  const struct {
    std::vector<std::string> words;
    std::string column, delimiter;
    int32_t max_lines;
    std::string error;
  } cases[] = {
      {{"in.csv", "out", "--by", "city"}, "city", "", 0, ""},
      {{"in.csv", "out", "--by=2", "-l", "50"}, "2", "", 50, ""},
      {{"in.csv", "out", "--by", "Sales person", "--delimiter", ";"}, "Sales person", ";", 0, ""},
      {{"in.csv", "out", "--by", "1", "--delimiter=\\t"}, "1", "\\t", 0, ""},
      {{"in.csv", "out", "--by", "1", "--delimiter", "\t"}, "1", "\\t", 0, ""},
      {{"in.csv", "out", "--by", " "}, "", "", 0, "--by needs a column's name or number."},
      {{"in.csv", "out", "--by"}, "", "", 0, "--by needs a value."},
      {{"in.csv", "out", "--by", "1", "--delimiter", ";;"},
       "",
       "",
       0,
       "--delimiter needs one printable character other than a quote (\\t for a tab), not "
       "\";;\"."},
      {{"in.csv", "out", "--by", "1", "--delimiter", "\""},
       "",
       "",
       0,
       "--delimiter needs one printable character other than a quote (\\t for a tab), not "
       "\"\"\"."},
      {{"in.csv", "out", "--by", "1", "--delimiter", ""},
       "",
       "",
       0,
       "--delimiter needs one printable character other than a quote (\\t for a tab), not "
       "\"\"."},
      // 0 is no limit, as a task file's MaxLines=0 with a key column.
      {{"in.csv", "out", "--by", "1", "-l", "0"}, "1", "", 0, ""},
      {{"in.csv", "out", "--delimiter", ";"}, "", "", 0, "--delimiter goes with --by."},
      {{"in.csv", "out", "--by", "1", "-n", "3"}, "", "", 0, "--by cannot be used with --parts."},
      {{"in.csv", "out", "--by", "1", "--max-bytes", "1M"},
       "",
       "",
       0,
       "--by cannot be used with --max-bytes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    TFileSplitSession session;
    EXPECT_EQ(ParseError(c.words, &session), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(session.SplitByColumn, c.column);
      EXPECT_EQ(session.Delimiter, c.delimiter);
      EXPECT_EQ(session.MaxLines, c.max_lines);
    }
  }
}

// Five LF lines into pieces of two, with paths relative to the working
// folder: CR LF pieces, exit 0, the summary on standard error and, with a
// file there instead of a terminal, no progress line.
TEST(SplitCommandTest, SplitsIntoPiecesAndPrintsTheSummary) {
  // RunLorvant runs the executable in the folder given as its last argument and returns its
  // standard error. It also fills the exit code.
  const std::string dir = test::MakeTempDir("split-cmd");
  test::WriteBytes(dir + "/data.txt", "a\nb\nc\nd\ne\n");
  int exit_code = -1;
  const std::string output = RunLorvant({"split", "data.txt", "out", "-l", "2"}, &exit_code, dir);
  EXPECT_EQ(exit_code, 0) << output;
  // Five lines in pieces of two make three pieces; the last holds one line. Default names are the
  // bare piece number plus the source's extension.
  EXPECT_EQ(Entries(dir + "/out"), (std::set<std::string>{"1.txt", "2.txt", "3.txt"}));
  // Each line keeps its own end, as the system's other tools keep it.
  EXPECT_EQ(test::ReadBytes(dir + "/out/1.txt"), "a\nb\n");
  EXPECT_EQ(test::ReadBytes(dir + "/out/2.txt"), "c\nd\n");
  EXPECT_EQ(test::ReadBytes(dir + "/out/3.txt"), "e\n");
  // No carriage return appears anywhere in standard error.
  EXPECT_EQ(output.find('\r'), std::string::npos) << output;
  // regex_match must cover the whole output, so standard error holds exactly one line. That line
  // is the record count, four spaces, and an elapsed time as HH:MM:SS.mmm.
  EXPECT_TRUE(std::regex_match(
      output, std::regex(R"(Lorvant: 5 records    Elapsed: \d{2}:\d{2}:\d{2}\.\d{3}\n)")))
      << output;
}

// The options reach the split; a record that fails (a quote left open)
// ends the run with 2, its bytes still written.
TEST(SplitCommandTest, OptionsReachTheSplitAndAFailedRecordExitsWithTwo) {
  const std::string dir = test::MakeTempDir("split-opt");
  // The header ends in CR LF. Record 1 holds a quoted field spanning two physical lines, and
  // record 3 ends with a bare LF.
  test::WriteBytes(dir + "/data.csv", "id,note\r\n1,\"a\nb\"\r\n2,x\r\n3,y\n");
  const std::vector<std::string> args = {"split",       "data.csv",   "out",   "-l",
                                         "1",           "--header=1", "--csv", "--keep-line-ends",
                                         "--max-bytes", "1K"};
  int exit_code = -1;
  std::string output = RunLorvant(args, &exit_code, dir);
  // With -l 1 and --header=1, each piece gets the header plus one record. The quoted newline keeps
  // record 1 whole in 1.csv, and 1K is never reached.
  EXPECT_EQ(exit_code, 0) << output;
  EXPECT_EQ(Entries(dir + "/out"), (std::set<std::string>{"1.csv", "2.csv", "3.csv"}));
  EXPECT_EQ(test::ReadBytes(dir + "/out/1.csv"), "id,note\r\n1,\"a\nb\"\r\n");
  // --keep-line-ends leaves the bare LF of the last record as it was, after a CR LF header.
  EXPECT_EQ(test::ReadBytes(dir + "/out/3.csv"), "id,note\r\n3,y\n");

  // Record 2 opens a quote that runs to the end of the file. The second run writes into the same
  // out folder, over the pieces of the first.
  test::WriteBytes(dir + "/data.csv", "id,note\n1,x\n2,\"open\nto the end\n");
  output = RunLorvant(args, &exit_code, dir);
  EXPECT_EQ(exit_code, 2) << output;
  // The failed record as the log names it, on a line of its own.
  EXPECT_EQ(output.rfind("Lorvant: Serial: 2: A quoted field opened in the record on line 3 is not "
                         "closed at the end of the file.\nLorvant: 2 records ",
                         0),
            0u)
      << output;
  // The piece for the failed record still holds its bytes, from the open quote to the end of the
  // file.
  EXPECT_EQ(test::ReadBytes(dir + "/out/2.csv"), "id,note\n2,\"open\nto the end\n");
}

// The command line asks nobody, so it replaces only pieces it would write
// itself; anything else in DEST refuses the run untouched unless --clean.
TEST(SplitCommandTest, TheOutputFolderLosesOnlyPiecesOfAnEarlierRun) {
  // Each case stocks out/ before the run, then checks the exit code, what remains, and a text the
  // output must contain. An empty text matches any output.
  const struct {
    const char* name;
    std::vector<std::string> before;  // files in out/, "name" or "name->target" for a link
    std::vector<std::string> extra;   // words after the split's own
    int exit_code;
    std::set<std::string> after;
    std::string said;
  } cases[] = {
      {"old pieces are replaced",
       {"1.txt", "2.txt", "3.txt", "7.txt"},
       {},
       0,
       {"1.txt", "2.txt"},
       ""},
      {"another file refuses",
       {"1.txt", "notes.txt"},
       {},
       1,
       {"1.txt", "notes.txt"},
       "holds \"notes.txt\", which this split does not write; nothing was changed. Give --clean "
       "to empty it first, or choose another folder."},
      {"names like pieces but not its own",
       {"01.txt"},
       {},
       1,
       {"01.txt"},
       "holds \"01.txt\", which this split does not write"},
      {"a folder refuses",
       {"sub/"},
       {},
       1,
       {"sub"},
       "holds \"sub\", which this split does not write"},
      {"a link to the source refuses",
       {"1.txt->../data.txt"},
       {},
       1,
       {"1.txt"},
       "holds \"1.txt\", a link to the source; nothing was changed."},
      {"--clean empties it",
       {"1.txt", "notes.txt", "sub/"},
       {"--clean"},
       0,
       {"1.txt", "2.txt", "sub"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test::MakeTempDir("split-dest");
    test::WriteBytes(dir + "/data.txt", "a\nb\nc\n");
    fs::create_directories(dir + "/out");
    for (const std::string& entry : c.before) {
      // For a name without "->", find gives npos and substr keeps the whole name. "sub/" keeps its
      // slash, which create_directories accepts.
      const std::string path = dir + "/out/" + entry.substr(0, entry.find("->"));
      if (entry.ends_with("/")) {
        fs::create_directories(path);
      } else if (entry.find("->") != std::string::npos) {
        // The link target ../data.txt is resolved from out/, so it points at the source in the
        // working folder.
        fs::create_symlink(entry.substr(entry.find("->") + 2), path);
      } else {
        // Old files hold "old\n", so a later read of "c\n" shows a piece was really rewritten.
        test::WriteBytes(path, "old\n");
      }
    }
    std::vector<std::string> args = {"split", "data.txt", "out", "-l", "2"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    int exit_code = -1;
    const std::string output = RunLorvant(args, &exit_code, dir);
    EXPECT_EQ(exit_code, c.exit_code) << output;
    EXPECT_EQ(Entries(dir + "/out"), c.after);
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
    // The source is unchanged in every case, whether the run refused or succeeded.
    EXPECT_EQ(test::ReadBytes(dir + "/data.txt"), "a\nb\nc\n");
    if (c.exit_code == 0) {
      EXPECT_EQ(test::ReadBytes(dir + "/out/2.txt"), "c\n");
    }
  }
  // The source itself may lie among the pieces: it stays, and is split.
  const std::string dir = test::MakeTempDir("split-here");
  test::WriteBytes(dir + "/data.txt", "a\nb\nc\n");
  int exit_code = -1;
  // "." makes the working folder the output folder. data.txt is neither a piece name nor refused,
  // and it survives beside the two pieces.
  const std::string output = RunLorvant({"split", "data.txt", ".", "-l", "2"}, &exit_code, dir);
  EXPECT_EQ(exit_code, 0) << output;
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"1.txt", "2.txt", "data.txt"}));
}

// The pieces of folder `dir` (named <n><ext>) one after another, in order.
std::string Joined(const std::string& dir, const std::string& ext) {
  std::string joined;
  // Stops at the first missing number, so pieces after a gap are not joined. Give ext "" for
  // pieces without an extension.
  for (int n = 1; fs::exists(dir + "/" + std::to_string(n) + ext); ++n) {
    joined += test::ReadBytes(dir + "/" + std::to_string(n) + ext);
  }
  return joined;
}

// Standard input, a pipe of compressed text and a FIFO are read once, in
// order, into the pieces a file's split gives; equal parts, which need the
// size first, are refused for standard input.
TEST(SplitCommandTest, StandardInputAndFifosSplitAsTheFileDoes) {
  const std::string dir = test::MakeTempDir("split-stdin");
  std::string text;
  for (int i = 1; i <= 20000; ++i) {
    // Values come from i*7919%10007, and every third line ends in CR LF. With the final line that
    // has no end, this gives 20001 lines, which split at 700 into 29 pieces.
    text += "row " + std::to_string(i * 7919 % 10007) + (i % 3 ? "\n" : "\r\n");
  }
  text += "last line without an end";
  test::WriteBytes(dir + "/data.txt", text);
  int exit_code = -1;
  std::string output = RunLorvant({"split", "data.txt", "file", "-l", "700"}, &exit_code, dir);
  ASSERT_EQ(exit_code, 0) << output;
  // This baseline split of the plain file must give back the text exactly before the other runs
  // are compared with it.
  ASSERT_EQ(Joined(dir + "/file", ".txt"), text);
  // LORVANT_EXE is used as the executable's path inside the shell commands below.
  const std::string exe = LORVANT_EXE;
  const struct {
    const char* name;
    std::string command;
  } runs[] = {
      {"standard input", "cat data.txt | " + exe + " split - in -l 700"},
      {"gzip through a pipe", "gzip -c data.txt | " + exe + " split - in -l 700"},
      {"a FIFO", "mkfifo f && (cat data.txt > f &) && " + exe + " split f in -l 700"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    // Clears the previous run's pieces and FIFO. mkfifo fails on an existing f, and leftover
    // pieces would mix with new ones.
    fs::remove_all(dir + "/in");
    fs::remove(dir + "/f");
    // The shell's status is that of the pipeline's last command, the split. Its standard error
    // goes to err, which is shown on failure.
    ASSERT_EQ(std::system(("cd " + dir + " && " + run.command + " 2>err").c_str()), 0)
        << test::ReadBytes(dir + "/err");
    // Reading from "-" gives pieces without an extension. They must join back into the text, and
    // each must equal the same-numbered piece of the file split.
    EXPECT_EQ(Joined(dir + "/in", ""), text);
    for (int n = 1; fs::exists(dir + "/file/" + std::to_string(n) + ".txt"); ++n) {
      EXPECT_EQ(test::ReadBytes(dir + "/in/" + std::to_string(n)),
                test::ReadBytes(dir + "/file/" + std::to_string(n) + ".txt"))
          << "piece " << n;
    }
  }
  // A key split reads standard input as well.
  ASSERT_EQ(std::system(("cd " + dir + " && printf 'id,c\\n1,x\\n2,y\\n3,x\\n' | " + exe +
                         " split - keys --by c --header 1 2>err")
                            .c_str()),
            0)
      << test::ReadBytes(dir + "/err");
  // Values x, y, x in column c give one file per value, named after the value with no extension.
  EXPECT_EQ(Entries(dir + "/keys"), (std::set<std::string>{"x", "y"}));
  // -n 2 with standard input as the source exits 1 with the reason below.
  output = RunLorvant({"split", "-", "parts", "-n", "2"}, &exit_code, dir);
  EXPECT_EQ(exit_code, 1);
  EXPECT_NE(output.find("--parts needs the source's size, which standard input does not tell."),
            std::string::npos)
      << output;
}

// --digits pads the numbers so that the names sort in the pieces' order,
// --prefix starts them; a later run replaces its own pieces, and a piece
// number wider than the digits is written whole.
TEST(SplitCommandTest, PrefixAndDigitsNameThePiecesInOrder) {
  const std::string dir = test::MakeTempDir("split-names");
  std::string text;
  // 1005 one-line pieces push numbers past the three digits asked for.
  for (int i = 1; i <= 1005; ++i) text += "line " + std::to_string(i) + "\n";
  test::WriteBytes(dir + "/orders.csv", text);
  int exit_code = -1;
  // The second run meets the first run's pieces and must replace them as its own.
  for (int run = 0; run < 2; ++run) {
    const std::string output = RunLorvant(
        {"split", "orders.csv", "out", "-l", "1", "--digits", "3", "--prefix", "orders_"},
        &exit_code, dir);
    ASSERT_EQ(exit_code, 0) << output;
  }
  // In byte order, orders_100.csv comes before orders_1000.csv because '.' sorts before '0', and
  // both come before orders_101.csv. The four-digit names therefore fall among the three-digit
  // ones.
  const std::set<std::string> names = Entries(dir + "/out");  // in byte order, as ls sorts them
  ASSERT_EQ(names.size(), 1005u);
  EXPECT_EQ(*names.begin(), "orders_001.csv");
  EXPECT_TRUE(names.count("orders_999.csv"));
  EXPECT_TRUE(names.count("orders_1005.csv"));
  // In ls order up to the width asked for, and the pieces give back the source.
  std::string joined;
  int n = 0;
  for (const std::string& name : names) {
    // Skips the four-digit names so the rest run in piece order. They are appended in number order
    // afterwards.
    if (name.size() != std::string("orders_001.csv").size()) continue;
    // n counts from 0, so piece n+1 is padded to three digits: n=8 gives "009", n=9 gives "010",
    // and n=99 gives "100".
    EXPECT_EQ(name, "orders_" +
                        std::string(n < 9    ? "00"
                                    : n < 99 ? "0"
                                             : "") +
                        std::to_string(n + 1) + ".csv");
    joined += test::ReadBytes(dir + "/out/" + name);
    ++n;
  }
  for (int k = 1000; k <= 1005; ++k) {
    joined += test::ReadBytes(dir + "/out/orders_" + std::to_string(k) + ".csv");
  }
  EXPECT_EQ(joined, text);
  // Pieces named another way are not this split's own.
  const std::string output =
      RunLorvant({"split", "orders.csv", "out", "-l", "500"}, &exit_code, dir);
  EXPECT_EQ(exit_code, 1) << output;
  EXPECT_NE(output.find("which this split does not write"), std::string::npos) << output;
}

// Standard error carries failures alone with -q.
TEST(SplitCommandTest, QuietPrintsOnlyFailures) {
  const std::string dir = test::MakeTempDir("split-quiet");
  test::WriteBytes(dir + "/data.csv", "id,note\n1,x\n2,\"open\n");
  int exit_code = -1;
  // Without --csv, the quote is ordinary text and every line splits cleanly. Quiet then leaves
  // standard error empty.
  std::string output = RunLorvant({"split", "data.csv", "a", "-q", "-l", "1"}, &exit_code, dir);
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(output, "");
  output =
      RunLorvant({"split", "data.csv", "b", "--quiet", "--csv", "--header", "1"}, &exit_code, dir);
  EXPECT_EQ(exit_code, 2);
  EXPECT_EQ(output,
            "Lorvant: Serial: 2: A quoted field opened in the record on line 3 is not closed at "
            "the end of the file.\n");
}

TEST(SplitCommandTest, MissingSourceFailsBeforeTouchingTheFolder) {
  const std::string dir = test::MakeTempDir("split-missing");
  int exit_code = -1;
  // Paths are absolute and no working folder is given.
  const std::string output =
      RunLorvant({"split", dir + "/none.txt", dir + "/out", "-l", "2"}, &exit_code);
  EXPECT_EQ(exit_code, 1);
  // In the user's words, without the developer's context.
  EXPECT_EQ(output,
            "Lorvant: Cannot open file \"" + dir + "/none.txt\". No such file or directory\n");
  // The output folder is not created when the source cannot be opened.
  EXPECT_FALSE(fs::exists(dir + "/out"));
}

TEST(SplitCommandTest, OutputFolderThatIsAFileSaysSo) {
  const std::string dir = test::MakeTempDir("split-file-dest");
  test::WriteBytes(dir + "/data.txt", "a\nb\n");
  test::WriteBytes(dir + "/out", "mine\n");
  int exit_code = -1;
  const std::string output = RunLorvant({"split", "data.txt", "out"}, &exit_code, dir);
  EXPECT_EQ(exit_code, 1);
  // The exit is 1, and the file named out keeps its contents.
  EXPECT_EQ(output, "Lorvant: Cannot create folder \"out\". A file of that name exists.\n");
  EXPECT_EQ(test::ReadBytes(dir + "/out"), "mine\n");
}

// -h or --help anywhere before "--" prints the split's usage, exit 0,
// nothing touched; after "--" it is a name like any other.
TEST(SplitCommandTest, HelpAfterSplitPrintsItsUsage) {
  const std::string dir = test::MakeTempDir("split-help");
  test::WriteBytes(dir + "/data.txt", "a\n");
  // Help may stand alone, follow a complete command, or come before the names. Each form exits 0
  // and prints exactly the usage.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"split", "--help"},
                                               {"split", "-h"},
                                               {"split", "data.txt", "out", "-l", "2", "--help"},
                                               {"split", "-h", "data.txt", "out"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    int exit_code = -1;
    const std::string output = RunLorvant(args, &exit_code, dir);
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(output, "Usage:\n" + SplitCommandUsage("Lorvant"));
    // The working folder still holds only the source, so no output folder was created.
    EXPECT_EQ(Entries(dir), std::set<std::string>{"data.txt"});
  }
  int exit_code = -1;
  // After "--", "-h" is the output folder, so the piece lands in a folder named -h.
  const std::string output = RunLorvant({"split", "data.txt", "--", "-h"}, &exit_code, dir);
  EXPECT_EQ(exit_code, 0) << output;
  EXPECT_EQ(test::ReadBytes(dir + "/-h/1.txt"), "a\n");
}

TEST(SplitCommandTest, BadWordsGiveTheReasonAndAUsageHint) {
  const std::string dir = test::MakeTempDir("split-bad");
  test::WriteBytes(dir + "/data.txt", "a\n");
  // Covers a missing source, -l 0 without --by, and an unknown option.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"split"},
                                               {"split", "data.txt", "out", "-l", "0"},
                                               {"split", "data.txt", "out", "--verbose"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    int exit_code = -1;
    const std::string output = RunLorvant(args, &exit_code, dir);
    EXPECT_EQ(exit_code, 1);
    // The output is the reason on one line, then a one-line usage with the brackets, bar and
    // parentheses escaped in the pattern. Nothing else may appear.
    EXPECT_TRUE(std::regex_match(
        output,
        std::regex("Lorvant: [^\n]+\nUsage: Lorvant split SOURCE DEST \\[-l N \\| -n N\\] "
                   "\\[--header N\\] \\[--max-bytes SIZE\\] \\[--csv\\] "
                   "\\[--crlf\\] \\[--compress gz\\|zst\\] \\[--prefix TEXT\\] \\[--digits N\\] "
                   "\\[--by COLUMN \\[--delimiter C\\]\\] \\[--clean\\] \\[-q\\] "
                   "\\(see Lorvant --help\\)\n")))
        << output;
    // A refused command creates nothing in the working folder.
    EXPECT_EQ(Entries(dir), std::set<std::string>{"data.txt"});
  }
}

TEST(SplitCommandTest, HelpListsTheCommandAndItsOptions) {
  int exit_code = -1;
  // Runs in a fresh folder so nothing from another test is in reach.
  const std::string output = RunLorvant({"--help"}, &exit_code, test::MakeTempDir("cwd"));
  EXPECT_EQ(exit_code, 0);
  for (const char* text : {"Lorvant split SOURCE DEST", "-l, --lines N", "--header N",
                           "--max-bytes SIZE", "--csv", "--crlf", "--clean", "-q, --quiet"}) {
    EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
  }
}

// A source compressed by each standard tool splits into the pieces its
// text gives, named after the text (data.csv.gz: 1.csv, ...); one cut short
// or changed fails the run with 1, naming the file and what is wrong.
TEST(SplitCommandTest, CompressedSourcesSplitAsTheirTextOrFailNamingTheFile) {
  const std::string dir = test::MakeTempDir("split-packed");
  std::string text;
  // 2500 lines at -l 1000 give three pieces, named .csv. The name of each compressed copy has its
  // suffix dropped: data.csv.gz gives 1.csv.
  for (int i = 1; i <= 2500; ++i) text += "row " + std::to_string(i * 7919 % 10007) + ",x\n";
  test::WriteBytes(dir + "/data.csv", text);
  int exit_code = -1;
  std::string output = RunLorvant({"split", "data.csv", "plain", "-l", "1000"}, &exit_code, dir);
  ASSERT_EQ(exit_code, 0) << output;
  const std::set<std::string> names = {"1.csv", "2.csv", "3.csv"};
  ASSERT_EQ(Entries(dir + "/plain"), names);
  const struct {
    const char *tool, *suffix, *format;
  } tools[] = {{"gzip -c", ".gz", "gzip"},
               {"zstd -q -c", ".zst", "zstd"},
               {"xz -c", ".xz", "xz"},
               {"bzip2 -c", ".bz2", "bzip2"}};
  for (const auto& t : tools) {
    SCOPED_TRACE(t.format);
    const std::string packed = "data.csv" + std::string(t.suffix);
    // Each tool writes its compressed copy of data.csv next to it. The split of that copy must
    // match the plain one piece by piece.
    ASSERT_EQ(std::system(("cd " + dir + " && " + t.tool + " data.csv >" + packed).c_str()), 0);
    output = RunLorvant({"split", packed, "out", "-l", "1000"}, &exit_code, dir);
    EXPECT_EQ(exit_code, 0) << output;
    EXPECT_EQ(Entries(dir + "/out"), names);
    for (const std::string& name : names) {
      EXPECT_EQ(test::ReadBytes(dir + "/out/" + name), test::ReadBytes(dir + "/plain/" + name));
    }
    const std::string bytes = test::ReadBytes(dir + "/" + packed);
    std::string changed = bytes;
    // One copy flips four bytes in the middle with XOR 0x55. The other, below, drops the last four
    // bytes.
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 4; ++i) changed[i] ^= 0x55;
    const std::string bad = "bad.csv" + std::string(t.suffix);
    // The run is named without -l, so the default line limit applies. A damaged stream must still
    // exit 1 before any summary.
    for (const std::string& damaged : {bytes.substr(0, bytes.size() - 4), changed}) {
      test::WriteBytes(dir + "/" + bad, damaged);
      output = RunLorvant({"split", bad, "out"}, &exit_code, dir);
      EXPECT_EQ(exit_code, 1) << output;
      EXPECT_EQ(output.rfind("Lorvant: Cannot read file \"" + bad + "\". The " + t.format +
                                 " stream is damaged: ",
                             0),
                0u)
          << output;
      // A single newline means the damage message is the whole output.
      EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    }
  }
  // Plain text under a compressed name gives pieces named after the text.
  fs::copy_file(dir + "/data.csv", dir + "/named.csv.gz");
  output = RunLorvant({"split", "named.csv.gz", "named", "-l", "1000"}, &exit_code, dir);
  EXPECT_EQ(exit_code, 0) << output;
  EXPECT_EQ(Entries(dir + "/named"), names);
  // Formats not read are refused by their bytes, and nothing is written.
  for (const char* make : {"lz4 -q -c data.csv >packed.csv", "zip -q - data.csv >packed.csv"}) {
    SCOPED_TRACE(make);
    ASSERT_EQ(std::system(("cd " + dir + " && " + make).c_str()), 0);
    output = RunLorvant({"split", "packed.csv", "refused"}, &exit_code, dir);
    EXPECT_EQ(exit_code, 1) << output;
    EXPECT_NE(output.find("Lorvant: \"packed.csv\" is "), std::string::npos) << output;
    EXPECT_NE(output.find(" data, which this program cannot read; decompress it first"),
              std::string::npos)
        << output;
    EXPECT_FALSE(fs::exists(dir + "/refused"));
  }
  // The split's own help also lists --compress, --by and --delimiter.
  output = RunLorvant({"split", "--help"}, &exit_code, dir);
  EXPECT_NE(output.find("--compress gz|zst"), std::string::npos) << output;
  EXPECT_NE(output.find("--by COLUMN"), std::string::npos) << output;
  EXPECT_NE(output.find("--delimiter C"), std::string::npos) << output;
}

}  // namespace
}  // namespace lorvant
