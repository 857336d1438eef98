// A file per value of a key column: each value's records in its own file
// after the header, continued in numbered files past a line limit, safe
// names, any number of values with few files open, compressed pieces that
// are added to, and the refusals that leave the output folder alone.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/FileSplitSessionExecutor.h"
#include "engine/KeySplitter.h"
#include "engine/LogConvertOutputer.h"
#include "os/Env.h"
#include "splittasks/FileSplitSession.h"
#include "support/RunLorvant.h"
#include "support/TestEnv.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;

// Every file in dir by name, with its bytes.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename().string()] = test::ReadBytes(entry.path().string());
  }
  return files;
}

const std::string kSales =
    "name,city,amount\n"
    "ann,\"Paris, FR\",1\n"
    "bob,\"Ber\"\"lin\",2\r\n"
    "\"ann\",Rome,3\n"
    "cid,\"two\nlines\",4\n"
    ",empty,5\n"
    "../x,slash,6\n"
    "ann,Oslo,7\n"
    "\xC3\xBC\x62\x65r,\xE6\x97\xA5,8";

TEST(SplitByKeyTest, EachValuesRecordsGoToItsFileAfterTheHeader) {
  const std::string header = "name,city,amount\r\n";
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::map<std::string, std::string> files;
  } cases[] = {
      {"by name, no limit",
       {"--by", "name", "--header", "1"},
       {{"ann.csv", header + "ann,\"Paris, FR\",1\r\n\"ann\",Rome,3\r\nann,Oslo,7\r\n"},
        {"bob.csv", header + "bob,\"Ber\"\"lin\",2\r\n"},
        {"cid.csv", header + "cid,\"two\nlines\",4\r\n"},
        {"%empty.csv", header + ",empty,5\r\n"},
        {"%2E.%2Fx.csv", header + "../x,slash,6\r\n"},
        {"\xC3\xBC\x62\x65r.csv", header + "\xC3\xBC\x62\x65r,\xE6\x97\xA5,8\r\n"}}},
      {"by number, two records a file",
       {"--by", "1", "--header", "1", "-l", "2"},
       {{"ann.csv", header + "ann,\"Paris, FR\",1\r\n\"ann\",Rome,3\r\n"},
        {"ann_2.csv", header + "ann,Oslo,7\r\n"},
        {"bob.csv", header + "bob,\"Ber\"\"lin\",2\r\n"},
        {"cid.csv", header + "cid,\"two\nlines\",4\r\n"},
        {"%empty.csv", header + ",empty,5\r\n"},
        {"%2E.%2Fx.csv", header + "../x,slash,6\r\n"},
        {"\xC3\xBC\x62\x65r.csv", header + "\xC3\xBC\x62\x65r,\xE6\x97\xA5,8\r\n"}}},
      {"a quoted line break in the key, own line ends",
       {"--by", "city", "--header=1", "--keep-line-ends"},
       {{"Paris, FR.csv", "name,city,amount\nann,\"Paris, FR\",1\n"},
        {"Ber\"lin.csv", "name,city,amount\nbob,\"Ber\"\"lin\",2\r\n"},
        {"Rome.csv", "name,city,amount\n\"ann\",Rome,3\n"},
        {"two%0Alines.csv", "name,city,amount\ncid,\"two\nlines\",4\n"},
        {"empty.csv", "name,city,amount\n,empty,5\n"},
        {"slash.csv", "name,city,amount\n../x,slash,6\n"},
        {"Oslo.csv", "name,city,amount\nann,Oslo,7\n"},
        {"\xE6\x97\xA5.csv", "name,city,amount\n\xC3\xBC\x62\x65r,\xE6\x97\xA5,8"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = test::MakeTempDir("bykey");
    test::WriteBytes(dir + "/sales.csv", kSales);
    fs::create_directories(dir + "/out");
    test::WriteBytes(dir + "/out/old.csv", "from before");
    std::vector<std::string> args = {"split", dir + "/sales.csv", dir + "/out", "--crlf"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    int exit_code = -1;
    const std::string output = test::RunLorvant(args, &exit_code);
    ASSERT_EQ(exit_code, 0) << output;
    EXPECT_EQ(Files(dir + "/out"), c.files);
    EXPECT_NE(output.find("8 records"), std::string::npos) << output;
  }
  // Every renamed value is listed with its file.
  const std::string dir = test::MakeTempDir("bykey-log");
  test::WriteBytes(dir + "/sales.csv", kSales);
  int exit_code = -1;
  const std::string output = test::RunLorvant(
      {"split", dir + "/sales.csv", dir + "/out", "--by", "name", "--header", "1"}, &exit_code);
  EXPECT_NE(output.find("Key value \"\" is in \"%empty.csv\"."), std::string::npos) << output;
  EXPECT_NE(output.find("Key value \"../x\" is in \"%2E.%2Fx.csv\"."), std::string::npos);
  EXPECT_NE(output.find("2 key values were given another file name"), std::string::npos);
}

TEST(SplitByKeyTest, TabsAMarkAndACompressedSource) {
  const std::string dir = test::MakeTempDir("bykey-tab");
  const std::string mark = "\xEF\xBB\xBF";
  test::WriteBytes(dir + "/s.tsv",
                   mark + "id\tteam\n1\t\"red, blue\"\n2\tgreen\n3\t\"red, blue\"\n4\t\"open\n");
  ASSERT_EQ(std::system(("gzip '" + dir + "/s.tsv'").c_str()), 0);
  int exit_code = -1;
  const std::string output =
      test::RunLorvant({"split", dir + "/s.tsv.gz", dir + "/out", "--by", "team", "--header", "1",
                        "--delimiter", "\\t", "--crlf"},
                       &exit_code);
  // The record whose quote never closes is kept, and counted as a failure.
  EXPECT_EQ(exit_code, 2) << output;
  EXPECT_NE(output.find("is not closed at the end of the file"), std::string::npos) << output;
  const std::string header = mark + "id\tteam\r\n";
  EXPECT_EQ(Files(dir + "/out"),
            (std::map<std::string, std::string>{
                {"red, blue.tsv", header + "1\t\"red, blue\"\r\n3\t\"red, blue\"\r\n"},
                {"green.tsv", header + "2\tgreen\r\n"},
                {"open%0A.tsv", header + "4\t\"open\n"}}));
}

// Runs in the test's process, where the limits can be lowered so a few
// thousand values take the paths many more would.
class SplitByKeyLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempDir("bykey-lim");
    session_.SourceFile = dir_ + "/src.csv";
    session_.DestFolder = dir_ + "/out";
    session_.HeaderLines = 1;
    session_.SplitByColumn = "key";
    executor_.SetSession(&session_);
    executor_.SetOutputer(&outputer_);
  }

  std::string dir_;
  TFileSplitSession session_;
  TLogConvertOutputer outputer_;
  TFileSplitSessionExecutor executor_;
};

TEST_F(SplitByKeyLimitsTest, ValuesForgottenAndFilesClosedAreFoundAgain) {
  // 2,000 values in five rounds, so each is forgotten, written out and
  // closed between its records; with 2 a file, a value's records fill three files, the
  // quoted line breaks making the counting of a reopened file follow CSV.
  const int values = 2000, rounds = 5;
  std::string text = "n,key\n";
  std::map<std::string, std::string> expected;
  for (int r = 0; r < rounds; ++r) {
    for (int v = 0; v < values; ++v) {
      const std::string key = "v" + std::to_string(v);
      const std::string line = (r == 1 ? "\"a\nb\"," : std::to_string(r) + ",") + key;
      text += line + "\n";
      const std::string name = key + (r < 2 ? "" : r < 4 ? "_2" : "_3") + ".csv";
      if (expected[name].empty()) expected[name] = "n,key\r\n";
      expected[name] += line + "\r\n";
    }
  }
  test::WriteBytes(session_.SourceFile, text);
  session_.MaxLines = 2;
  executor_.KeyConverter->KnownValuesLimit = 50;
  executor_.KeyConverter->OpenPiecesLimit = 4;
  executor_.KeyConverter->BufferBudget = 4096;
  ASSERT_TRUE(executor_.Execute());
  const TConvertStatus& status = executor_.KeyConverter->Status();
  EXPECT_EQ(status.ErrorCount, 0) << status.ErrorText;
  EXPECT_EQ(status.Done, values * rounds);
  EXPECT_EQ(executor_.KeyConverter->FileCount(), values * 3);
  EXPECT_EQ(Files(dir_ + "/out"), expected);
}

TEST_F(SplitByKeyLimitsTest, CompressedPiecesAddedToAreReadWholeByTheTools) {
  const struct {
    const char* compress;
    const char* decompress;
  } formats[] = {{"gz", "gzip -dc"}, {"zst", "zstd -qdc"}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.compress);
    std::string text = "n,key\n";
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 30; ++i) {
      const std::string key = "k" + std::to_string(i % 3);
      text += std::to_string(i) + "," + key + "\n";
      if (expected[key].empty()) expected[key] = "n,key\r\n";
      expected[key] += std::to_string(i) + "," + key + "\r\n";
    }
    test::WriteBytes(session_.SourceFile, text);
    session_.MaxLines = 0;
    session_.Compress = f.compress;
    // One file open at a time and no room to gather: each record is
    // written at once, opening its value's file again.
    executor_.KeyConverter->OpenPiecesLimit = 1;
    executor_.KeyConverter->BufferBudget = 1;
    ASSERT_TRUE(executor_.Execute());
    for (const auto& [key, content] : expected) {
      const std::string piece = dir_ + "/out/" + key + ".csv." + f.compress;
      ASSERT_EQ(std::system(
                    (std::string(f.decompress) + " '" + piece + "' > '" + piece + ".txt'").c_str()),
                0);
      EXPECT_EQ(test::ReadBytes(piece + ".txt"), content) << key;
    }
  }
}

// Files of one value fail every write: its records fail, counted and
// named, and every other value's records are written whole.
class FailingValueEnv : public EnvWrapper {
 public:
  explicit FailingValueEnv(std::string suffix)
      : EnvWrapper(Env::Default()), suffix_(std::move(suffix)) {}
  std::unique_ptr<WritableFile> CreateFileAt(int dir, const std::string& name, bool exclusive,
                                             unsigned mode, const std::string& shown) override {
    return Failing(target()->CreateFileAt(dir, name, exclusive, mode, shown), shown);
  }
  std::unique_ptr<WritableFile> AppendFileAt(int dir, const std::string& name, bool create,
                                             unsigned mode, const std::string& shown) override {
    return Failing(target()->AppendFileAt(dir, name, create, mode, shown), shown);
  }

 private:
  std::unique_ptr<WritableFile> Failing(std::unique_ptr<WritableFile> real,
                                        const std::string& shown) const {
    if (!shown.ends_with(suffix_)) return real;
    struct File : WritableFile {
      std::unique_ptr<WritableFile> real;
      void Append(const char*, size_t) override {
        throw EWriteError("Cannot write to file. No space left on device");
      }
      void Sync() override {}
      void Close() override { real->Close(); }
      FileInfo Info() override { return real->Info(); }
      bool CutBack(int64_t size) override { return real->CutBack(size); }
    };
    auto file = std::make_unique<File>();
    file->real = std::move(real);
    return file;
  }
  std::string suffix_;
};

TEST_F(SplitByKeyLimitsTest, AValueWhoseFileCannotBeWrittenFailsOnlyItsRecords) {
  std::string text = "n,key\n";
  for (int i = 0; i < 300; ++i) text += std::to_string(i) + "," + "abc"[i % 3] + "\n";
  test::WriteBytes(session_.SourceFile, text);
  session_.MaxLines = 40;
  executor_.KeyConverter->OpenPiecesLimit = 2;
  executor_.KeyConverter->BufferBudget = 64;
  FailingValueEnv env("/b.csv");
  ScopedEnv scoped(&env);
  ASSERT_TRUE(executor_.Execute());
  const TConvertStatus& status = executor_.KeyConverter->Status();
  // b's first piece takes its first 40 records, all failed; the rest go on
  // in b_2.csv, ..., which write.
  EXPECT_EQ(status.ErrorCount, 40);
  EXPECT_EQ(status.Done, 260);
  EXPECT_EQ(executor_.FailedRecords(), 40);
  EXPECT_NE(status.ErrorText.find("No space left on device"), std::string::npos)
      << status.ErrorText;
  for (const char* key : {"a", "c"}) {
    std::string expected = "n,key\r\n";
    for (int i = key[0] - 'a'; i < 40 * 3; i += 3)
      expected += std::to_string(i) + "," + key + "\r\n";
    EXPECT_EQ(test::ReadBytes(dir_ + "/out/" + key + ".csv"), expected) << key;
  }
  EXPECT_EQ(test::ReadBytes(dir_ + "/out/b.csv"), "");
  std::string b2 = "n,key\r\n";
  for (int i = 121; i < 240; i += 3) b2 += std::to_string(i) + ",b\r\n";
  EXPECT_EQ(test::ReadBytes(dir_ + "/out/b_2.csv"), b2);
}

// A disk that takes half of one write and fails it, then takes every
// write again: the writes counted over all pieces, the compressors' own
// included. Cutting back works or not, as chosen.
class HalfWriteEnv : public EnvWrapper {
 public:
  HalfWriteEnv(int fail_at, bool cut) : EnvWrapper(Env::Default()), fail_at_(fail_at), cut_(cut) {}
  std::unique_ptr<WritableFile> CreateFileAt(int dir, const std::string& name, bool exclusive,
                                             unsigned mode, const std::string& shown) override {
    return Wrapped(target()->CreateFileAt(dir, name, exclusive, mode, shown));
  }
  std::unique_ptr<WritableFile> AppendFileAt(int dir, const std::string& name, bool create,
                                             unsigned mode, const std::string& shown) override {
    return Wrapped(target()->AppendFileAt(dir, name, create, mode, shown));
  }

 private:
  std::unique_ptr<WritableFile> Wrapped(std::unique_ptr<WritableFile> real) {
    struct File : WritableFile {
      std::unique_ptr<WritableFile> real;
      HalfWriteEnv* env;
      void Append(const char* data, size_t n) override {
        if (++env->writes_ != env->fail_at_) return real->Append(data, n);
        real->Append(data, n / 2);
        throw EWriteError("Cannot write to file. Input/output error");
      }
      void Sync() override { real->Sync(); }
      void Close() override { real->Close(); }
      FileInfo Info() override { return real->Info(); }
      bool CutBack(int64_t size) override { return env->cut_ && real->CutBack(size); }
    };
    auto file = std::make_unique<File>();
    file->real = std::move(real);
    file->env = this;
    return file;
  }
  const int fail_at_;
  const bool cut_;
  int writes_ = 0;
};

// Whatever write fails half-way, each value's file holds whole records of
// that value, in order, each once: none cut short, none running into the
// value's next record written after the failure; a compressed file stays
// one the tools read whole. Only a file that cannot be cut back may end in
// part of a record, and nothing is added after it. What the run counts as
// written is in the files; the rest is counted failed.
TEST_F(SplitByKeyLimitsTest, AWriteFailedHalfWayLeavesNoPartOfARecord) {
  std::string text = "n,key\n";
  std::map<std::string, std::vector<std::string>> records;  // by value, in order
  for (int i = 0; i < 3000; ++i) {
    const std::string key = std::string("k") + "abc"[i % 7 % 3];
    const std::string record = std::to_string(i) + std::string(i % 40, 'x') + "," + key;
    text += record + "\n";
    records[key].push_back(record);
  }
  test::WriteBytes(session_.SourceFile, text);
  const std::string header = "n,key\r\n";
  const struct {
    const char* compress;
    const char* decompress;
  } formats[] = {{"", ""}, {"gz", "gzip -dc"}, {"zst", "zstd -qdc"}};
  for (const auto& f : formats) {
    for (const int64_t max_lines : {0, 300}) {
      for (const bool cut : {true, false}) {
        for (const int fail_at : {1, 2, 9, 60, 200}) {
          SCOPED_TRACE(std::string(f.compress) + ", " + std::to_string(max_lines) + " a file" +
                       (cut ? ", cut back" : ", not cut") + ", failing write " +
                       std::to_string(fail_at));
          session_.Compress = f.compress;
          session_.MaxLines = max_lines;
          executor_.KeyConverter->OpenPiecesLimit = 2;
          executor_.KeyConverter->BufferBudget = 300;
          HalfWriteEnv env(fail_at, cut);
          {
            ScopedEnv scoped(&env);
            ASSERT_TRUE(executor_.Execute());
          }
          const TConvertStatus& status = executor_.KeyConverter->Status();
          EXPECT_GT(status.ErrorCount, 0);
          EXPECT_EQ(status.Done + status.ErrorCount, 3000);
          int64_t readable = 0;
          for (const auto& [key, expected] : records) {
            size_t next = 0;  // the record expected to come next at the earliest
            for (int n = 1;; ++n) {
              SCOPED_TRACE(key + ", piece " + std::to_string(n));
              std::string piece = dir_ + "/out/" + key + (n == 1 ? "" : "_" + std::to_string(n)) +
                                  ".csv" + (*f.compress != 0 ? "." : "") + f.compress;
              if (!fs::exists(piece)) break;
              if (*f.compress != 0) {
                const std::string command = std::string(f.decompress) + " '" + piece + "' > '" +
                                            piece + ".txt' 2>/dev/null";
                const int rc = std::system(command.c_str());
                if (cut) {
                  EXPECT_EQ(rc, 0);
                }
                piece += ".txt";
              }
              const std::string content = test::ReadBytes(piece);
              // Torn in its header: none of the value's records was taken.
              if (!cut && content.size() < header.size() && header.rfind(content, 0) == 0) {
                continue;
              }
              ASSERT_EQ(content.rfind(header, 0), 0u) << content.substr(0, 20);
              for (size_t at = header.size(); at < content.size();) {
                const size_t end = content.find("\r\n", at);
                const std::string line =
                    content.substr(at, end == std::string::npos ? end : end - at);
                if (end == std::string::npos) {
                  // Only where the cut failed, and only the start of a record.
                  EXPECT_FALSE(cut) << line;
                  EXPECT_TRUE(
                      std::any_of(expected.begin() + static_cast<ptrdiff_t>(next), expected.end(),
                                  [&](const std::string& r) { return r.rfind(line, 0) == 0; }))
                      << line;
                  break;
                }
                while (next < expected.size() && expected[next] != line) ++next;
                ASSERT_LT(next, expected.size())
                    << "not a record of the value, or out of order: " << line;
                ++next;
                ++readable;
                at = end + 2;
              }
            }
          }
          if (cut) {
            EXPECT_EQ(status.Done, readable);
          } else if (*f.compress == 0) {
            // (What a tool gives of a torn stream is its own: zstd holds
            // back the last block when the checksum is missing.)
            EXPECT_LE(status.Done, readable);
          }
        }
      }
    }
  }
}

TEST(SplitByKeyTest, AHundredThousandValues) {
  const std::string dir = test::MakeTempDir("bykey-many");
  std::string text = "id,key\n";
  for (int round = 0; round < 2; ++round) {
    for (int v = 0; v < 100000; ++v)
      text += std::to_string(round) + ",k" + std::to_string(v) + "\n";
  }
  test::WriteBytes(dir + "/s.csv", text);
  int exit_code = -1;
  const std::string output = test::RunLorvant(
      {"split", dir + "/s.csv", dir + "/out", "--by", "key", "--header", "1"}, &exit_code);
  ASSERT_EQ(exit_code, 0) << output;
  EXPECT_NE(output.find("200000 records"), std::string::npos) << output;
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir + "/out")) ++files;
  EXPECT_EQ(files, 100000u);
  for (const int v : {0, 4711, 99999}) {
    const std::string key = "k" + std::to_string(v);
    EXPECT_EQ(test::ReadBytes(dir + "/out/" + key + ".csv"),
              "id,key\n0," + key + "\n1," + key + "\n");
  }
}

// Records the key column cannot file: a short record fails with its line
// (exit 2), a blank line is no record and is skipped, an empty value stays
// a value, and a quote still open at the end fails with or without a last
// line end. Every other record is filed.
TEST(SplitByKeyTest, RecordsWithoutTheKeyAreNeverFiledSilently) {
  const struct {
    const char* name;
    std::string source;
    int exit_code;
    std::map<std::string, std::string> files;
    std::vector<std::string> said;
  } cases[] = {
      {"short and blank",
       "id,city\n1,Paris\n2\n\n3,\n4,Paris\n",
       2,
       {{"Paris.csv", "id,city\n1,Paris\n4,Paris\n"}, {"%empty.csv", "id,city\n3,\n"}},
       {"Serial: 2: The record on line 3 has 1 field, no column 2 to take its key from.",
        "1 blank line was skipped: they hold no record.", "3 records", "1 rows can not convert"}},
      {"quote open at the end, no last line end",
       "id,city\n1,\"Paris\n2,Rome\n3,Oslo",
       2,
       {{"Paris%0A2,Rome%0A3,Oslo.csv", "id,city\n1,\"Paris\n2,Rome\n3,Oslo"}},
       {"A quoted field opened in the record on line 2 is not closed at the end of the file."}},
      {"quote open at the end",
       "id,city\n1,\"Paris\n2,Rome\n",
       2,
       {{"Paris%0A2,Rome%0A.csv", "id,city\n1,\"Paris\n2,Rome\n"}},
       {"A quoted field opened in the record on line 2 is not closed at the end of the file."}},
      {"empty source", "", 0, {}, {"is empty: there is nothing to split."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test::MakeTempDir("bykey-nokey");
    test::WriteBytes(dir + "/u.csv", c.source);
    int exit_code = -1;
    const std::string output = test::RunLorvant(
        {"split", dir + "/u.csv", dir + "/out", "--by", "city", "--header", "1"}, &exit_code);
    EXPECT_EQ(exit_code, c.exit_code) << output;
    EXPECT_EQ(Files(dir + "/out"), c.files);
    for (const std::string& text : c.said) {
      EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
    }
  }
}

TEST(SplitByKeyTest, RefusalsNameTheReasonAndLeaveTheFolderAlone) {
  const std::string dir = test::MakeTempDir("bykey-bad");
  test::WriteBytes(dir + "/s.csv", "a,b\n1,2\n");
  test::WriteBytes(dir + "/u16.csv", std::string("\xFF\xFE"
                                                 "a\0,\0b\0\n\0",
                                                 10));
  test::WriteBytes(dir + "/twice.csv", "c,d,c\n1,2,3\n");
  fs::create_directories(dir + "/out");
  test::WriteBytes(dir + "/out/keep.txt", "mine");
  const std::string s = dir + "/s.csv";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{s, "--by", "c", "--header", "1"},
       "The key column \"c\" is not in the header row of \"" + s + "\" (\"a\", \"b\")."},
      {{s, "--by", "3", "--header", "1"},
       "Column 3 is beyond the header row of \"" + s + "\", which has 2 columns."},
      {{s, "--by", "b"},
       "The key column \"b\" is no number, and \"" + s +
           "\" is read without a header row to find it in: give the column's number, or 1 header "
           "line."},
      {{dir + "/u16.csv", "--by", "1"},
       "A file per key value needs byte text such as UTF-8; \"" + dir + "/u16.csv\" is UTF-16."},
      // Without a header row, a column no record at the start has: a wrong
      // column or delimiter would file every record without a key.
      {{s, "--by", "9"},
       "Column 9 is beyond every record at the start of \"" + s +
           "\", which have at most 2 fields separated by \",\"."},
      {{s, "--by", "2", "--delimiter", ";"},
       "Column 2 is beyond every record at the start of \"" + s +
           "\", which has at most 1 field separated by \";\"."},
      {{dir + "/twice.csv", "--by", "c", "--header", "1"},
       "The key column \"c\" is in the header row of \"" + dir +
           "/twice.csv\" more than once (columns 1 and 3): give the column's number."},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"split"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.begin() + 2, dir + "/out");
    args.push_back("--clean");  // refused before the folder is looked at
    int exit_code = -1;
    const std::string output = test::RunLorvant(args, &exit_code);
    EXPECT_EQ(exit_code, 1) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_EQ(Files(dir + "/out"), (std::map<std::string, std::string>{{"keep.txt", "mine"}}));
  }
  // A task file asking for both a key column and equal parts.
  const std::string task = dir + "/t.sft";
  test::WriteBytes(task, "[Split]\r\nSourceFile=" + s + "\r\nDestFolder=" + dir +
                             "/out\r\nMaxLines=0\r\nParts=2\r\nSplitByColumn=1\r\n");
  int exit_code = -1;
  test::RunLorvant({"task=" + task, "logfile=" + dir + "/run.log"}, &exit_code);
  EXPECT_EQ(exit_code, 1);
  const std::vector<std::string> log = test::LogEntries(dir + "/run.log");
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("A file per key value cannot be combined with equal parts."),
            std::string::npos)
      << log.back();
  EXPECT_EQ(Files(dir + "/out"), (std::map<std::string, std::string>{{"keep.txt", "mine"}}));
}

}  // namespace
}  // namespace lorvant
