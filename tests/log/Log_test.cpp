// Labels: threads

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>

#include "base/Exception.h"
#include "log/FileLogAppender.h"
#include "log/Log.h"
#include "support/TestEnv.h"

namespace lorvant {
namespace {

// Keeps only a pointer to the caller's vector and pushes the tag followed by each text, so the
// vector must outlive the appender.
class RecordingAppender : public TLogAppender {
 public:
  explicit RecordingAppender(std::vector<std::string>* sink, std::string tag = "")
      : sink_(sink), tag_(std::move(tag)) {}
  void Append(const std::string& text) override { sink_->push_back(tag_ + text); }

 private:
  std::vector<std::string>* sink_;
  std::string tag_;
};

TEST(LoggerTest, ThresholdsAndOrder) {
  TLogger logger;
  std::vector<std::string> got;
  RecordingAppender debug(&got, "d:"), info(&got, "i:"), error(&got, "e:");
  // Only info and error raise their thresholds; debug keeps the default and so receives every
  // message.
  info.SetLevelInfo();
  error.SetLevelError();
  // Appenders are called in the order they were added, which fixes the order of the expected list
  // below.
  logger.AddAppender(&debug);
  logger.AddAppender(&info);
  logger.AddAppender(&error);

  logger.Debug("x");
  logger.Info("y");
  logger.Error("z");
  logger.Log(static_cast<TLogLevel>(9), "w");  // unknown levels take the debug prefix
  // "y" reaches d and i but not e, while "z" reaches all three. "w", with an unknown level, also
  // reaches e, so the error threshold does not filter it out.
  EXPECT_EQ(got, (std::vector<std::string>{"d:[debug]\tx", "d:[info]\ty", "i:[info]\ty",
                                           "d:[error]\tz", "i:[error]\tz", "e:[error]\tz",
                                           "d:[debug]\tw", "i:[debug]\tw", "e:[debug]\tw"}));
}

TEST(LoggerTest, FreedAppenderIsDetached) {
  std::vector<std::string> got;
  // The named logger is shared and outlives this scope, so the appender must take itself off the
  // logger when it is destroyed.
  TLogger* logger = TLog::GetLogger("detach-test");
  {
    RecordingAppender temporary(&got);
    logger->AddAppender(&temporary);
    logger->Info("one");
  }
  logger->Info("two");  // must not reach the freed appender (ASan would see it)
  EXPECT_EQ(got, std::vector<std::string>{"[info]\tone"});
  // The count is back to zero only because the temporary appender's destructor removed it.
  EXPECT_EQ(logger->AppenderCount(), 0);
}

TEST(LoggerTest, ThrowingAppenderStopsTheLoop) {
  struct Throwing : TLogAppender {
    void Append(const std::string&) override { throw Exception("disk full"); }
  } thrower;
  std::vector<std::string> got;
  RecordingAppender later(&got);
  TLogger logger;
  logger.AddAppender(&thrower);
  logger.AddAppender(&later);
  // The exception leaves Error at the first appender, so the second appender never receives the
  // text.
  EXPECT_THROW(logger.Error("x"), Exception);
  EXPECT_TRUE(got.empty());
}

TEST(LogRegistryTest, NamesAreCaseInsensitiveAndGlobalHasDebugLog) {
  EXPECT_EQ(TLog::GetLogger("global"), TLog::Global());
  EXPECT_NE(TLog::GetLogger("cmdline"), TLog::Global());
  TLog::DebugLog()->Clear();
  TLog::Global()->Debug("hello");
  ASSERT_EQ(TLog::DebugLog()->Lines().size(), 1u);
  const std::string line = TLog::DebugLog()->Lines()[0];
  // "yyyy-mm-dd hh:mm:ss:zzz" + tab + prefix + message
  ASSERT_EQ(line.size(), 23 + 1 + 8 + 5);
  EXPECT_EQ(line.substr(23), "\t[debug]\thello");
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[19], ':');
  // GetText ends each stored line with CRLF, so one line gives the line plus "\r\n".
  EXPECT_EQ(TLog::DebugLog()->GetText(), line + "\r\n");
  TLog::DebugLog()->Clear();
  EXPECT_EQ(TLog::DebugLog()->GetText(), "");
}

TEST(MemoryLogAppenderTest, TrimsOnEvery1001stAppend) {
  TMemoryLogAppender log;
  log.MaxSize = 2000;
  const std::string msg(40, 'm');
  // 1000 appends of 40 characters plus CRLF come to 42000 bytes, which is far over MaxSize because
  // no size check has run yet.
  for (int i = 0; i < 1000; ++i) log.Append(msg);
  EXPECT_GT(log.GetText().size(), 2000u);  // no check yet
  log.Append(msg);                         // the 1001st append checks
  std::string text = log.GetText();
  EXPECT_EQ(text.rfind("......", 0), 0u);
  EXPECT_GE(text.size(), 2000u);
  // After trimming, the text is the "......" prefix and the newest lines, at 2000 or 2001 bytes,
  // and it still ends with the last message.
  EXPECT_LE(text.size(), 2001u);
  EXPECT_EQ(text.substr(text.size() - 42), msg + "\r\n");
}

TEST(WriteLogLineTest, CreatesThenAppendsWithCrLf) {
  std::string file = test::MakeTempDir() + "/run.log";
  WriteLogLine(file, "first");
  WriteLogLine(file, "zweite \xC3\xBC");
  // An empty file name writes nothing, so the file holds two lines.
  WriteLogLine("", "ignored");
  std::string text = test::ReadBytes(file);
  // Each line has a 26-byte bracketed prefix, then the message and CRLF. "zweite ü" is 9 bytes
  // because ü takes two bytes in UTF-8.
  ASSERT_EQ(text.size(), 2 * 26 + 5 + 2 + 9 + 2);
  EXPECT_EQ(text[0], '[');
  EXPECT_EQ(text.substr(24, 2), "] ");
  EXPECT_EQ(text.substr(26, 7), "first\r\n");
  EXPECT_EQ(text.substr(text.size() - 11), "zweite \xC3\xBC\r\n");
  // It names the user's files: theirs alone to read.
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // A newly created log file gets mode 0600 whatever the test's umask.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(WriteLogLineTest, UnwritableFileRaises) {
  TFileLogAppender appender(test::MakeTempDir() + "/missing/dir/x.log");
  // The parent folders are missing, and Append raises an Exception rather than creating them.
  EXPECT_THROW(appender.Append("x"), Exception);
}

}  // namespace
}  // namespace lorvant
