// Labels: threads

#include "engine/FileSplitter.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "base/RunMode.h"
#include "diagnostics/ExceptionStat.h"
#include "engine/FileSplitSessionExecutor.h"
#include "engine/LogConvertOutputer.h"
#include "fs/AppFolders.h"
#include "fs/FileUtil.h"
#include "log/Log.h"
#include "splittasks/FileSplitSession.h"
#include "support/RunLorvant.h"
#include "support/TestEnv.h"
#include "textio/Compression.h"
#include "textio/FileLineCountCache.h"

namespace lorvant {
namespace {

// Output files that accept `budget` bytes in all, then fail as a full disk
// does: the write in progress is cut short and reports ENOSPC.
class FullDiskEnv : public EnvWrapper {
 public:
  explicit FullDiskEnv(int64_t budget) : EnvWrapper(Env::Default()), budget_(budget) {}

  std::unique_ptr<WritableFile> CreateFileAt(int dir, const std::string& name, bool exclusive,
                                             unsigned mode, const std::string& shown) override {
    struct File : WritableFile {
      std::unique_ptr<WritableFile> real;
      int64_t* budget;
      void Append(const char* data, size_t n) override {
        size_t ok = static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(*budget, n)));
        real->Append(data, ok);
        *budget -= static_cast<int64_t>(ok);
        if (ok < n) throw EWriteError("Cannot write to file. No space left on device");
      }
      void Sync() override { real->Sync(); }
      void Close() override { real->Close(); }
    };
    auto file = std::make_unique<File>();
    file->real = target()->CreateFileAt(dir, name, exclusive, mode, shown);
    file->budget = &budget_;
    return file;
  }

 private:
  int64_t budget_;
};

class FileSplitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempDir("split");
    for (int i = 1; i <= 1000; ++i) text_ += "line " + std::to_string(i) + "\n";
    test::WriteBytes(dir_ + "/src.txt", text_);
    session_.SourceFile = dir_ + "/src.txt";
    session_.DestFolder = dir_ + "/out";
    session_.MaxLines = 100;
    executor_.SetSession(&session_);
    executor_.SetOutputer(&outputer_);
  }
  void TearDown() override { SetWindowedRun(false); }

  // The lines of piece n, without their CR LF.
  std::vector<std::string> Piece(int n) {
    std::string data = test::ReadBytes(dir_ + "/out/" + std::to_string(n) + ".txt");
    std::vector<std::string> lines;
    size_t start = 0, pos;
    while ((pos = data.find("\r\n", start)) != std::string::npos) {
      lines.push_back(data.substr(start, pos - start));
      start = pos + 2;
    }
    EXPECT_EQ(start, data.size()) << "piece " << n << " ends mid-line";
    return lines;
  }

  std::string dir_, text_;
  TFileSplitSession session_;
  TLogConvertOutputer outputer_;
  TFileSplitSessionExecutor executor_;
};

TEST_F(FileSplitterTest, FailedWritesBecomeRecordErrorsAndNeverCountAsDone) {
  outputer_.SetLogFileName(dir_ + "/run.log");
  // Room for a little more than three pieces of 100 lines.
  FullDiskEnv full(3 * 1092 + 500);
  {
    ScopedEnv scoped(&full);
    EXPECT_TRUE(executor_.Execute());
  }
  TConvertStatus& status = executor_.Converter->Status();
  EXPECT_EQ(status.Done, 300);
  EXPECT_EQ(status.ErrorCount, 700);
  EXPECT_EQ(executor_.FailedRecords(), 700);
  EXPECT_EQ(status.Total, 1000);
  EXPECT_EQ(status.ErrorText.rfind("Serial: 1000\r\n", 0), 0u) << status.ErrorText;
  EXPECT_NE(status.ErrorText.find("No space left on device"), std::string::npos);
  for (int n = 1; n <= 3; ++n) {
    std::vector<std::string> lines = Piece(n);
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "line " + std::to_string((n - 1) * 100 + 1));
  }
  std::string log = test::ReadBytes(dir_ + "/run.log");
  EXPECT_NE(log.find("] Serial: 301\r\n"), std::string::npos);
  EXPECT_NE(log.find("] 300 records    Elapsed: "), std::string::npos);
  EXPECT_NE(log.find(".  700 rows can not convert.\r\n"), std::string::npos);
}

// Compressed pieces on a disk that fills up at any point: every line
// counted done can be read back from the piece, as with plain pieces.
TEST_F(FileSplitterTest, CompressedPiecesCountAsDoneOnlyWhatIsInTheFile) {
  std::string text, expected;
  uint64_t x = 1;
  for (int i = 1; i <= 60000; ++i) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    const std::string line = std::to_string(i) + "," + std::to_string(x);
    text += line + "\n";
    expected += line + "\r\n";
  }
  test::WriteBytes(dir_ + "/src.txt", text);
  session_.MaxLines = 60000;  // one piece, of two writes
  for (const char* format : {"gz", "zst"}) {
    session_.Compress = format;
    const std::string piece = dir_ + "/out/1.txt." + format;
    const std::string tool = session_.Compress == "gz" ? "gzip" : "zstd -q";
    for (int64_t budget = 40 << 10; budget < (1 << 20); budget += 120 << 10) {
      SCOPED_TRACE(std::string(format) + ", room for " + std::to_string(budget) + " bytes");
      std::filesystem::remove_all(dir_ + "/out");  // a piece made anew, on the full disk
      FullDiskEnv full(budget);
      {
        ScopedEnv scoped(&full);
        EXPECT_TRUE(executor_.Execute());
      }
      // What the tool can read back, up to where the piece was cut off.
      std::system((tool + " -dc " + piece + " >" + dir_ + "/back 2>/dev/null").c_str());
      const std::string back = test::ReadBytes(dir_ + "/back");
      ASSERT_EQ(expected.compare(0, back.size(), back), 0);
      const int64_t readable = std::count(back.begin(), back.end(), '\n');
      const TConvertStatus& status = executor_.Converter->Status();
      EXPECT_LE(status.Done, readable);
      EXPECT_EQ(status.Done + status.ErrorCount, 60000);
    }
  }
}

// The source answers as a file in memory or not, whatever the page cache
// holds, on a file server that copies its ranges or not, and tells what
// the run asked of it; /proc/meminfo comes from a test
// file when given one (how much memory the system says it has available).
class SourceIoEnv : public EnvWrapper {
 public:
  struct Asked {
    std::vector<int64_t> drop_lags;  // DropBehind's
    int holds = 0;
    int64_t copied = 0;  // bytes the second open file read at an offset
  };

  SourceIoEnv(std::string source, bool in_memory, std::string meminfo)
      : EnvWrapper(Env::Default()),
        source_(std::move(source)),
        in_memory_(in_memory),
        meminfo_(std::move(meminfo)) {}

  std::unique_ptr<SequentialFile> OpenForRead(const std::string& name) override {
    if (name == "/proc/meminfo" && !meminfo_.empty()) return target()->OpenForRead(meminfo_);
    if (name != source_) return target()->OpenForRead(name);
    return std::make_unique<File>(target()->OpenForRead(name), this);
  }
  const Asked& asked() const { return asked_; }

 private:
  struct File : SequentialFile {
    File(std::unique_ptr<SequentialFile> real, SourceIoEnv* env, bool reopened = false)
        : real(std::move(real)), env(env), reopened(reopened) {}
    size_t Read(char* buf, size_t n) override { return real->Read(buf, n); }
    FileInfo Info() override { return real->Info(); }
    bool SupportsReadAt() const override { return real->SupportsReadAt(); }
    bool ServerSideCopies() const override { return env->server_copies_; }
    size_t ReadAt(char* buf, size_t n, int64_t offset) override {
      const size_t r = real->ReadAt(buf, n, offset);
      if (!reopened) return r;                        // the format's look at the first bytes
      std::lock_guard<std::mutex> lock(env->mutex_);  // the writer's thread copies
      env->asked_.copied += static_cast<int64_t>(r);
      return r;
    }
    std::unique_ptr<SequentialFile> Reopen() override {
      std::unique_ptr<SequentialFile> again = real->Reopen();
      if (!again) return nullptr;
      return std::make_unique<File>(std::move(again), env, true);
    }
    bool InMemory(int64_t) override { return env->in_memory_; }
    // Granted whether or not the file system grants leases.
    bool Hold() override {
      ++env->asked_.holds;
      return true;
    }
    bool HoldWanted() override { return false; }
    void DropBehind(int64_t lag) override {
      env->asked_.drop_lags.push_back(lag);
      real->DropBehind(lag);
    }
    std::unique_ptr<SequentialFile> real;
    SourceIoEnv* env;
    bool reopened;  // the copies' own open file
  };

  std::string source_;
  bool in_memory_;
  std::string meminfo_;
  std::mutex mutex_;
  Asked asked_;

 public:
  bool server_copies_ = true;
};

// The run does what its I/O choice says: a source in memory goes out as
// copies of the held file where a file server makes them, else from the
// scan's buffers with no hold; one read from storage goes out from the scan,
// leaving the page cache behind it when it is larger than the memory
// available. Every way, every line reaches its piece.
TEST_F(FileSplitterTest, TheRunReadsTheSourceAsItsIoChoiceSays) {
  std::string text;
  int lines = 0;
  while (text.size() < (3u << 20)) text += "record " + std::to_string(++lines) + ",a,b,c\r\n";
  const std::string source = dir_ + "/src.txt";
  test::WriteBytes(source, text);
  test::WriteBytes(dir_ + "/meminfo", "MemTotal: 4096 kB\nMemAvailable: 1024 kB\n");
  session_.MaxLines = 40000;
  struct Case {
    bool in_memory;
    bool memory_short;
    bool server;
    bool copies, drops;
  } cases[] = {
      {true, false, true, true, false},   {true, true, true, true, false},
      {true, false, false, false, false}, {false, false, true, false, false},
      {false, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "in memory " << c.in_memory << ", memory short "
                                      << c.memory_short << ", server " << c.server);
    SourceIoEnv env(source, c.in_memory, c.memory_short ? dir_ + "/meminfo" : "");
    env.server_copies_ = c.server;
    {
      ScopedEnv scoped(&env);
      TFileSplitSessionExecutor executor;
      executor.SetSession(&session_);
      executor.SetOutputer(&outputer_);
      ASSERT_TRUE(executor.Execute());
      EXPECT_EQ(executor.Converter->Status().Done, lines);
    }
    EXPECT_EQ(env.asked().holds > 0, c.copies);
    // Copies read what the scan saw, line ends included: nearly the whole source.
    EXPECT_EQ(env.asked().copied > static_cast<int64_t>(text.size()) / 2, c.copies);
    EXPECT_EQ(env.asked().copied == 0, !c.copies);
    const std::vector<int64_t> drop = {TSplitIo::kDropLag};
    EXPECT_EQ(env.asked().drop_lags, c.drops ? drop : std::vector<int64_t>());
    const int pieces = (lines + 39999) / 40000;
    EXPECT_EQ(Piece(pieces).back(), "record " + std::to_string(lines) + ",a,b,c");
    EXPECT_EQ(Piece(2).front(), "record 40001,a,b,c");
    EXPECT_EQ(test::ReadBytes(dir_ + "/out/1.txt") + test::ReadBytes(dir_ + "/out/2.txt"),
              text.substr(0, text.find("record 80001,")));
  }
}

// A compressed source is split as its text, the run's progress told in the
// file's own (compressed) bytes; neither it nor pieces written compressed
// are copied by the kernel, though the source is in memory.
TEST_F(FileSplitterTest, CompressionTurnsKernelCopiesOffAndProgressGoesByStoredBytes) {
  struct ProgressOutputer : TLogConvertOutputer {
    std::vector<int64_t> read;
    void HandleProgress() override { read.push_back(Status->SourceRead); }
  };
  std::string text;
  int lines = 0;
  while (text.size() < (3u << 20)) {
    ++lines;
    text += "record " + std::to_string(lines) + "," + std::to_string(lines * 2654435761u) + "\r\n";
  }
  test::WriteBytes(dir_ + "/src.txt", text);
  ASSERT_EQ(std::system(("gzip -c " + dir_ + "/src.txt >" + dir_ + "/src.txt.gz").c_str()), 0);
  session_.MaxLines = 20000;
  const struct {
    const char* source;
    const char* compress;
    const char* suffix;  // the pieces'
  } cases[] = {{"/src.txt.gz", "", ".txt"}, {"/src.txt", "gz", ".txt.gz"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    session_.SourceFile = dir_ + c.source;
    session_.Compress = c.compress;
    const int64_t size = static_cast<int64_t>(test::ReadBytes(session_.SourceFile).size());
    SourceIoEnv env(session_.SourceFile, true, "");
    ProgressOutputer progress;
    {
      ScopedEnv scoped(&env);
      TFileSplitSessionExecutor executor;
      executor.SetSession(&session_);
      executor.SetOutputer(&progress);
      ASSERT_TRUE(executor.Execute());
      EXPECT_EQ(executor.Converter->Status().SourceSize, size);
    }
    EXPECT_EQ(env.asked().holds, 0);
    EXPECT_EQ(env.asked().copied, 0);
    std::string joined;
    for (int n = 1; test::PathExists(dir_ + "/out/" + std::to_string(n) + c.suffix); ++n) {
      std::unique_ptr<SequentialFile> piece =
          OpenTextFile(dir_ + "/out/" + std::to_string(n) + c.suffix);
      std::string bytes(8 << 20, '\0');
      bytes.resize(ReadFully(*piece, bytes.data(), bytes.size()));
      joined += bytes;
    }
    EXPECT_EQ(joined, text);
    // The count kept for the file is its text's.
    int64_t cached = 0;
    EXPECT_TRUE(TFileLineCountCache::Lookup(session_.SourceFile,
                                            Env::Default()->Stat(session_.SourceFile), &cached));
    EXPECT_EQ(cached, lines);
    ASSERT_GT(progress.read.size(), 4u);
    EXPECT_TRUE(std::is_sorted(progress.read.begin(), progress.read.end()));
    EXPECT_LE(progress.read.back(), size);
    // Part way through, in the file's own bytes.
    EXPECT_TRUE(std::any_of(progress.read.begin(), progress.read.end(),
                            [&](int64_t r) { return r > size / 4 && r < size * 3 / 4; }));
  }
}

TEST_F(FileSplitterTest, StopKeepsEveryLineDoneSoFar) {
  struct Stopper : TEventPump {
    TFileSplitSessionExecutor* executor;
    int calls = 0;
    void ProcessPendingEvents() override {
      if (++calls == 3) executor->Stop();
    }
  } pump;
  pump.executor = &executor_;
  executor_.Converter->SetEventPump(&pump);
  outputer_.SetLogFileName(dir_ + "/run.log");
  EXPECT_TRUE(executor_.Execute());
  // The log says what it always said of a stopped run: the lines done.
  std::vector<std::string> entries = test::LogEntries(dir_ + "/run.log");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].starts_with("300 records    Elapsed: ")) << entries[0];
  TConvertStatus& status = executor_.Converter->Status();
  // Progress is reported once per piece of 100 lines here.
  EXPECT_EQ(status.Done, 300);
  EXPECT_EQ(status.Total, -1);  // nothing counted, and a stopped run does not settle
  EXPECT_EQ(Piece(3).size(), 100u);
  EXPECT_EQ(Piece(3).back(), "line 300");
  EXPECT_FALSE(test::PathExists(dir_ + "/out/4.txt"));

  executor_.Converter->SetEventPump(nullptr);
  executor_.ResetStop();
  EXPECT_TRUE(executor_.Execute());  // a second run on the same executor
  EXPECT_EQ(executor_.Converter->FileCount(), 10);
  EXPECT_EQ(Piece(10).back(), "line 1000");
}

// A stop asked for while the output folder is still being emptied (from the
// window's thread, while the worker splits) ends the emptying there and the
// run with it: the pieces written hold exactly the lines reported done.
TEST_F(FileSplitterTest, StopWhileEmptyingEndsTheEmptyingAndTheRun) {
  struct StopWhileEmptying : EnvWrapper {
    explicit StopWhileEmptying(TFileSplitSessionExecutor* e)
        : EnvWrapper(Env::Default()), executor(e) {}
    Outcome RemoveAt(int d, const std::string& n, bool folder) override {
      executor->Stop();
      return EnvWrapper::RemoveAt(d, n, folder);
    }
    // Every old file is the emptier's, none a piece's: what the stop
    // leaves of them is then certain.
    std::unique_ptr<WritableFile> ReuseFileAt(int, const std::string&, const std::string&, unsigned,
                                              const std::vector<FileInfo>&,
                                              const std::string&) override {
      return nullptr;
    }
    TFileSplitSessionExecutor* executor;
  } stopper(&executor_);
  std::filesystem::create_directories(dir_ + "/out");
  for (int i = 1; i <= 5; ++i) test::WriteBytes(dir_ + "/out/old" + std::to_string(i), "x");
  outputer_.SetLogFileName(dir_ + "/run.log");
  {
    ScopedEnv scoped(&stopper);
    EXPECT_TRUE(executor_.Execute());
  }
  auto entries = [this](bool old) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/out")) {
      n += (e.path().filename().string().rfind("old", 0) == 0) == old;
    }
    return n;
  };
  // The stop came with the first deletion: besides that one, at most the
  // old file a piece had taken by then is gone.
  EXPECT_GE(entries(true), 3);
  EXPECT_LE(entries(true), 4);
  size_t lines = 0;
  for (int n = 1; n <= entries(false); ++n) lines += Piece(n).size();
  EXPECT_EQ(static_cast<int64_t>(lines), executor_.Converter->Status().Done);
  // The run did not read to the end, so nothing may have been kept as the
  // file's count.
  int64_t cached = 0;
  EXPECT_FALSE(TFileLineCountCache::Lookup(session_.SourceFile,
                                           Env::Default()->Stat(session_.SourceFile), &cached));

  // A stop before the run starts is kept too, until the caller resets it:
  // the folder is not touched.
  const int before = entries(true) + entries(false);
  executor_.Stop();
  EXPECT_TRUE(executor_.Execute());
  EXPECT_EQ(entries(true) + entries(false), before);
  executor_.ResetStop();
  EXPECT_TRUE(executor_.Execute());
  EXPECT_EQ(Piece(10).back(), "line 1000");
  EXPECT_EQ(entries(true), 0);
}

TEST_F(FileSplitterTest, OnlyWindowedRunsRecordARecentTask) {
  // A data folder of its own: other tests in this process make the shared one.
  const std::string data_home_path = test::MakeTempDir("recent-data");
  test::ScopedEnvVar data_home("XDG_DATA_HOME", data_home_path.c_str());
  const std::string data = GetAppDataPath() + "/Lorvant";
  EXPECT_TRUE(executor_.Execute());
  // A command-line run neither reads nor writes the recent-task list.
  EXPECT_FALSE(test::PathExists(data));
  EXPECT_EQ(CountFiles(data + "/", "*.sft", false), 0);

  SetWindowedRun(true);
  EXPECT_TRUE(executor_.Execute());
  EXPECT_EQ(CountFiles(data + "/", "*.sft", false), 1);
  std::string recent = test::ReadBytes(data + "/recent_tasks.txt");
  EXPECT_NE(recent.find(".sft|src.txt\r\n"), std::string::npos) << recent;
}

TEST_F(FileSplitterTest, FailedRunIsReportedThreeWays) {
  session_.SourceFile = dir_ + "/missing.txt";
  outputer_.SetLogFileName(dir_ + "/run.log");
  TLog::DebugLog()->Clear();
  EXPECT_FALSE(executor_.Execute());
  EXPECT_NE(test::ReadBytes(dir_ + "/run.log").find("] Cannot open file \""), std::string::npos);
  EXPECT_NE(TLog::DebugLog()->GetText().find(
                "[error]\tIn TFileSplitSessionExecutor.Execute, Cannot open file \""),
            std::string::npos);
}

TEST_F(FileSplitterTest, BadLinesPerFileIsRefusedBeforeTouchingTheFolder) {
  ASSERT_TRUE(ForceFolder(dir_ + "/out"));
  test::WriteBytes(dir_ + "/out/keep.txt", "precious");
  for (int bad : {0, -5}) {
    session_.MaxLines = bad;
    outputer_.SetLogFileName(dir_ + "/run.log");
    EXPECT_FALSE(executor_.Execute());
    EXPECT_EQ(test::ReadBytes(dir_ + "/out/keep.txt"), "precious");
  }
  EXPECT_NE(test::ReadBytes(dir_ + "/run.log")
                .find("Max lines per split file must be from 1 to 1000000000, not -5."),
            std::string::npos);
  session_.MaxLines = 100;
  session_.DestFolder = "  ";
  EXPECT_FALSE(executor_.Execute());
}

TEST_F(FileSplitterTest, WindowedRunWithFailedLinesOffersTheReport) {
  std::vector<std::string> reports;
  TExceptionStat::SetReporter([&](const std::string& m) { reports.push_back(m); });
  TExceptionStat::StartErrorLog();
  FullDiskEnv full(0);
  {
    ScopedEnv scoped(&full);
    EXPECT_TRUE(executor_.Execute());
  }
  TExceptionStat::StopErrorLog();
  TExceptionStat::SetReporter(nullptr);
  EXPECT_EQ(reports, std::vector<std::string>{"File Split Has Exception."});
}

}  // namespace
}  // namespace lorvant
