// The split's options (header lines, a size limit, CSV records, own line
// ends) against a reference splitter of the test's own, on the kernel-copy
// path and on the buffered one: every piece exact, nothing lost.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/TextUtil.h"
#include "engine/FileSplitSessionExecutor.h"
#include "engine/FileSplitter.h"
#include "engine/LogConvertOutputer.h"
#include "splittasks/FileSplitSession.h"
#include "support/TestEnv.h"

namespace lorvant {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Sources read without positioned reads: their lines go through buffers.
class BuffersOnlyEnv : public EnvWrapper {
 public:
  // Wraps the default environment; only OpenForRead is changed.
  BuffersOnlyEnv() : EnvWrapper(Env::Default()) {}
  std::unique_ptr<SequentialFile> OpenForRead(const std::string& name) override {
    // The wrapper owns the real file and passes on only Read and Info, so the splitter sees
    // nothing of the real file beyond those two calls.
    struct File : SequentialFile {
      std::unique_ptr<SequentialFile> real;
      size_t Read(char* buf, size_t n) override { return real->Read(buf, n); }
      FileInfo Info() override { return real->Info(); }
    };
    auto file = std::make_unique<File>();
    file->real = target()->OpenForRead(name);
    return file;
  }
};

// One split's settings, copied into the session by Split. A max_bytes of 0 sets no byte limit, as
// Reference shows, and header counts records, not lines.
struct Options {
  int max_lines = 2;
  int header = 0;
  int64_t max_bytes = 0;
  bool csv = false;
  bool keep = false;
};

// A line of the source: its bytes and its own end ("" for a last line
// without one).
struct Line {
  std::string bytes, end;
};

// A lone CR or LF ends a line, and a CR joins only a directly following LF into one CRLF end. So
// "a\r\r\nb" gives "a" ending in CR, then "" ending in CRLF, then "b" with no end. A final line
// end adds no empty line, and empty text gives no lines.
std::vector<Line> Lines(const std::string& text) {
  std::vector<Line> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\n' && text[j] != '\r') ++j;
    std::string end;
    if (j < text.size())
      end = text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n' ? "\r\n"
                                                                          : std::string(1, text[j]);
    lines.push_back({text.substr(i, j - i), end});
    i = j + end.size();
  }
  return lines;
}

// Records as a CSV reader sees them: a line break inside a quoted field
// belongs to the field. Each record: its lines.
std::vector<std::vector<Line>> Records(const std::vector<Line>& lines, bool csv) {
  // A quote opens a quoted field only as a field's first byte. Inside a quoted field, a doubled
  // quote is data and a single quote closes it; the state carries across the lines of one record.
  enum State { kFieldStart, kUnquoted, kQuoted, kQuoteInQuoted } state = kFieldStart;
  std::vector<std::vector<Line>> records;
  std::vector<Line> record;
  for (const Line& line : lines) {
    record.push_back(line);
    if (csv) {
      for (char c : line.bytes) {
        switch (state) {
          case kFieldStart:
            state = c == '"' ? kQuoted : c == ',' ? kFieldStart : kUnquoted;
            break;
          case kUnquoted:
            state = c == ',' ? kFieldStart : kUnquoted;
            break;
          case kQuoted:
            state = c == '"' ? kQuoteInQuoted : kQuoted;
            break;
          case kQuoteInQuoted:
            state = c == '"' ? kQuoted : c == ',' ? kFieldStart : kUnquoted;
        }
      }
      // A line without an end closes the record even inside quotes, so an unclosed quote on the
      // last line still makes a record.
      if (state == kQuoted && !line.end.empty()) continue;  // the field goes on
    }
    // Reset so the next record starts at a field's start.
    state = kFieldStart;
    records.push_back(std::move(record));
    record.clear();
  }
  // This is left over only when the last line ended inside an open quote, as in "1,\"open\n";
  // those lines form one last record.
  if (!record.empty()) records.push_back(std::move(record));
  return records;
}

// Without keep, only the record's last line end becomes CRLF, a missing end included, while breaks
// inside quoted fields keep their own bytes. With keep, every end stays as read.
std::string RecordBytes(const std::vector<Line>& record, bool keep) {
  std::string out;
  for (size_t i = 0; i < record.size(); ++i) {
    const bool last = i + 1 == record.size();
    out += record[i].bytes + (last && !keep ? "\r\n"s : record[i].end);
  }
  return out;
}

// The pieces a split of text (after mark) must give.
std::vector<std::string> Reference(const std::string& mark, const std::string& text,
                                   const Options& o) {
  auto records = Records(Lines(text), o.csv);
  // The mark (a byte order mark or nothing) starts the header, and the first o.header records
  // follow it, or fewer if the text has fewer.
  std::string header = mark;
  size_t r = 0;
  for (; r < records.size() && static_cast<int>(r) < o.header; ++r) {
    header += RecordBytes(records[r], o.keep);
  }
  std::vector<std::string> pieces;
  int in_piece = 0;
  for (; r < records.size(); ++r) {
    const std::string bytes = RecordBytes(records[r], o.keep);
    // A new piece starts when there is none yet, when the last piece holds max_lines records, or
    // when this record would push it past max_bytes, with the mark and header counted. A piece is
    // never left empty, so a record over the limit still gets a piece of its own.
    if (pieces.empty() || in_piece == o.max_lines ||
        (o.max_bytes > 0 &&
         static_cast<int64_t>(pieces.back().size() + bytes.size()) > o.max_bytes)) {
      pieces.push_back(header);
      in_piece = 0;
    }
    pieces.back() += bytes;
    ++in_piece;
  }
  // A text of header records alone still gives one piece holding them; with no header records at
  // all, there are no pieces.
  if (pieces.empty() && header.size() > mark.size()) pieces.push_back(header);
  return pieces;
}

// Pieces as one readable line each, control bytes as \xHH.
std::vector<std::string> Shown(const std::vector<std::string>& pieces) {
  std::vector<std::string> shown;
  // Compared in this form, a failing check prints CR, LF and the mark readably.
  for (const std::string& piece : pieces) shown.push_back(PrintableText(piece));
  return shown;
}

// Runs each test twice: false keeps the default environment, and true reads the source through
// BuffersOnlyEnv.
class SplitOptionsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Each test gets a fresh folder, which holds both the source and the pieces' folder.
    dir_ = test::MakeTempDir("opt");
    session_.SourceFile = dir_ + "/src.csv";
    session_.DestFolder = dir_ + "/out";
    executor_.SetSession(&session_);
    executor_.SetOutputer(&outputer_);
  }

  // Splits mark + text with o; returns the pieces written, in order.
  std::vector<std::string> Split(const std::string& mark, const std::string& text,
                                 const Options& o) {
    test::WriteBytes(session_.SourceFile, mark + text);
    session_.MaxLines = o.max_lines;
    session_.HeaderLines = o.header;
    session_.MaxBytes = o.max_bytes;
    session_.CsvRecords = o.csv;
    session_.KeepLineEnds = o.keep;
    // Declared before scoped, so scoped is destroyed first and the environment is restored while
    // buffers still exists.
    BuffersOnlyEnv buffers;
    std::unique_ptr<ScopedEnv> scoped;
    if (GetParam()) scoped = std::make_unique<ScopedEnv>(&buffers);
    EXPECT_TRUE(executor_.Execute());
    std::vector<std::string> pieces;
    // Pieces are read as 1.csv, 2.csv and so on, up to the first missing number.
    for (int n = 1; fs::exists(dir_ + "/out/" + std::to_string(n) + ".csv"); ++n) {
      pieces.push_back(test::ReadBytes(dir_ + "/out/" + std::to_string(n) + ".csv"));
    }
    // Any file beyond that unbroken run, whether a later number or another name, makes the two
    // counts differ.
    size_t files = std::distance(fs::directory_iterator(dir_ + "/out"), fs::directory_iterator());
    EXPECT_EQ(files, pieces.size()) << "pieces numbered with a gap, or stray files";
    return pieces;
  }

  // Read after Execute: it holds the last split's message and its counts of records done and of
  // errors.
  TConvertStatus& Status() { return executor_.Converter->Status(); }

  std::string dir_;
  TFileSplitSession session_;
  TLogConvertOutputer outputer_;
  TFileSplitSessionExecutor executor_;
};

// Holds every kind of line end: CRLF, LF, a lone CR, an empty line, a CR right before a CRLF, and
// a last line without an end.
const std::string kMixed = "id,name\r\n1,a\n2,b\r3,c\r\n\n4,d\r\r\n5,e";
// Quoted fields hold CRLF, LF, doubled quotes, and a break right before the closing quote; the
// last record has no end.
const std::string kCsv =
    "id,note,amount\r\n"
    "1,\"two\r\nlines\",10\r\n"
    "2,\"say \"\"hi\"\"\",20\n"
    "3,\"lf\ninside, and \"\"\nquotes\"\"\",30\n"
    "4,plain,40\r\n"
    "5,\"\",50\n"
    "6,\"ends\r\n\",60";

// Quotes inside unquoted fields are data (as Python's csv reads them:
// records of 1, 1, 2, 1, 2 and 1 lines), so they open nothing; a quoted CR
// stays as it is.
const std::string kCsvQuotesInFields =
    "id,size\r\n"
    "1,12\" pipe\n"
    "2,\"3\r4\",x\r\n"
    "3,a\"b\"c\r\n"
    "4,\"ab\"c,\"d\ne\"\n"
    "5,z";

TEST_P(SplitOptionsTest, PiecesMatchTheReferenceForEveryOptionMix) {
  // Each row is max_lines, header, max_bytes, csv, keep; every row runs with both marks and all
  // three texts, giving 66 splits per path.
  const Options cases[] = {
      {2, 1, 0, false, false},    {3, 2, 0, false, true},    {2, 0, 0, false, true},
      {1, 0, 0, true, false},     {2, 1, 0, true, false},    {2, 1, 0, true, true},
      {100, 1, 40, false, false}, {100, 0, 13, false, true}, {100, 1, 45, true, false},
      {3, 1, 60, true, true},     {100, 0, 5, false, false},
  };
  // An empty mark and the UTF-8 byte order mark.
  for (const std::string& mark : {""s, "\xEF\xBB\xBF"s}) {
    for (const std::string* text : {&kMixed, &kCsv, &kCsvQuotesInFields}) {
      for (const Options& o : cases) {
        const std::vector<std::string> expected = Reference(mark, *text, o);
        const std::vector<std::string> actual = Split(mark, *text, o);
        EXPECT_EQ(Shown(actual), Shown(expected))
            << "lines " << o.max_lines << " header " << o.header << " bytes " << o.max_bytes
            << " csv " << o.csv << " keep " << o.keep << " mark " << mark.size() << " text "
            << (text == &kMixed ? "mixed"
                : text == &kCsv ? "csv"
                                : "quotes in fields");
      }
    }
  }
}

TEST_P(SplitOptionsTest, KeptLineEndsJoinBackToTheSource) {
  const std::string mark = "\xEF\xBB\xBF";
  for (const std::string& text :
       {"a\nb\nc\nd\ne\n"s, "a\r\nb\r\nc\r\nd\r\n"s, "a\rb\rc\rd\re"s, kMixed, kCsv}) {
    for (int header : {0, 1}) {
      // No byte limit and kept line ends, so nothing of the source should be changed or dropped.
      const std::vector<std::string> pieces = Split(mark, text, {2, header, 0, false, true});
      ASSERT_FALSE(pieces.empty());
      // After the first piece, each repeats the mark and the header first.
      const std::string prefix =
          mark + (header ? RecordBytes(Records(Lines(text), false)[0], true) : "");
      // The first piece is taken whole; every later piece must begin with the prefix, which is cut
      // off before joining.
      std::string joined = pieces[0];
      for (size_t i = 1; i < pieces.size(); ++i) {
        ASSERT_EQ(pieces[i].rfind(prefix, 0), 0u) << text;
        joined += pieces[i].substr(prefix.size());
      }
      EXPECT_EQ(joined, mark + text) << text;
    }
  }
}

TEST_P(SplitOptionsTest, ARecordOverTheLimitGetsAPieceOfItsOwnAndTheLogSaysSo) {
  // Header "h\r\n" is 3 bytes and "short\r\n" is 7, so the first piece holds 10. The 52-byte line
  // would pass 20, so it starts piece 2 and stays alone there. short2 (8 bytes) then starts piece
  // 3 at 11, and short3 fits at 19.
  const std::string text = "h\nshort\n" + std::string(50, 'x') + "\nshort2\nshort3\n";
  const Options o{100, 1, 20, false, false};
  const std::vector<std::string> pieces = Split("", text, o);
  EXPECT_EQ(pieces, Reference("", text, o));
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1], "h\r\n" + std::string(50, 'x') + "\r\n");
  // Done counts the four records after the header; the oversized record is reported in the
  // message, not counted as an error.
  EXPECT_EQ(Status().Message, "A record larger than 20 went into a piece of its own (2.csv).");
  EXPECT_EQ(Status().Done, 4);
  EXPECT_EQ(Status().ErrorCount, 0);
}

TEST_P(SplitOptionsTest, AQuoteLeftOpenIsARecordErrorAndItsBytesAreKept) {
  const std::string text = "a,b\n1,\"open\nstill open\n2,x\n";
  const std::vector<std::string> pieces = Split("", text, {10, 0, 0, true, false});
  ASSERT_EQ(pieces.size(), 1u);
  // Only the header's end becomes CRLF; the unclosed record's bytes, its last LF included, are
  // written as read.
  EXPECT_EQ(pieces[0], "a,b\r\n1,\"open\nstill open\n2,x\n");
  EXPECT_EQ(Status().ErrorCount, 1);
  EXPECT_NE(Status().ErrorText.find("on line 2 is not closed at the end of the file"),
            std::string::npos)
      << Status().ErrorText;
}

TEST_P(SplitOptionsTest, QuotesInsideUnquotedFieldsOpenNoRecord) {
  // The header and record 1 hold quotes inside unquoted fields, which open nothing. Record 2's
  // quoted CR and record 3's quoted LF stay inside their records. That leaves four records after
  // the header, two to a piece.
  const std::string text = "size\",note\n1,12\" pipe\r\n2,\"3\r4\",x\r\n3,\"a\nb\"\r\n4,y\n";
  const std::vector<std::string> pieces = Split("", text, {2, 1, 0, true, false});
  EXPECT_EQ(Shown(pieces), Shown({"size\",note\r\n1,12\" pipe\r\n2,\"3\r4\",x\r\n",
                                  "size\",note\r\n3,\"a\nb\"\r\n4,y\r\n"}));
  EXPECT_EQ(Status().ErrorCount, 0);
  EXPECT_EQ(Status().Done, 4);
}

TEST_P(SplitOptionsTest, HeaderLinesAloneStillMakeAPiece) {
  // A header of one record and no data gives one piece and no records done.
  EXPECT_EQ(Split("", "id,name\n", {10, 1, 0, false, false}),
            std::vector<std::string>{"id,name\r\n"});
  EXPECT_EQ(Status().Done, 0);
  // Asking for two header records when the text has only one gives the same piece.
  EXPECT_EQ(Split("", "id,name\n", {10, 2, 0, false, false}),
            std::vector<std::string>{"id,name\r\n"});
}

TEST_P(SplitOptionsTest, HeaderLinesRepeatInUtf16Pieces) {
  // Turns ASCII into UTF-16LE by adding a zero byte after each character.
  auto u16 = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  };
  const std::string mark = "\xFF\xFE";
  const std::vector<std::string> pieces =
      Split(mark, u16("id,\"q\nq\"\n1\n2\n3"), {2, 1, 0, true, false});
  // The header record, its quoted LF included, follows the UTF-16LE mark, with its end written as
  // a UTF-16 CRLF.
  const std::string header = mark + u16("id,\"q\nq\"\r\n");
  EXPECT_EQ(pieces, (std::vector<std::string>{header + u16("1\r\n2\r\n"), header + u16("3\r\n")}));
}

TEST_P(SplitOptionsTest, OptionsOutOfRangeAreRefusedBeforeAnythingIsTouched) {
  // Each bad setting must make Execute fail, log its message to run.log, and leave the file
  // already in the pieces' folder as it was.
  test::WriteBytes(session_.SourceFile, "h\n1\n");
  fs::create_directories(dir_ + "/out");
  outputer_.SetLogFileName(dir_ + "/run.log");
  test::WriteBytes(dir_ + "/out/keep.txt", "mine");
  session_.MaxLines = 10;
  // In the third case, no mark plus the header "h\r\n" takes 3 bytes, which is all a limit of 3
  // allows.
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[this] { session_.HeaderLines = -1; }, "Header lines must be from 0 to 1000000, not -1."},
      {[this] { session_.MaxBytes = -1; },
       "Max bytes per split file must be a size such as 500K, 10M or 2G."},
      {[this] { session_.HeaderLines = 1, session_.MaxBytes = 3; },
       "Max bytes per split file (3) leaves no room for lines after the mark and the header "
       "lines (3 bytes)."},
  };
  for (const auto& [set, message] : cases) {
    // Both are reset before each case, so one case's setting does not carry into the next.
    session_.HeaderLines = 0;
    session_.MaxBytes = 0;
    set();
    EXPECT_FALSE(executor_.Execute());
    EXPECT_NE(test::ReadBytes(dir_ + "/run.log").find(message), std::string::npos) << message;
    EXPECT_EQ(test::ReadBytes(dir_ + "/out/keep.txt"), "mine");
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, SplitOptionsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Buffers" : "Copies"; });

}  // namespace
}  // namespace lorvant
