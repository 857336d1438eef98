// End to end with compression: task-file runs of the Lorvant executable on
// sources compressed by the standard tools (a damaged one fails the run
// with 1), and pieces written compressed, checked by the same tools against
// the pieces of an uncompressed run.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/Env.h"
#include "support/RunLorvant.h"
#include "support/TestEnv.h"

namespace lorvant {
namespace {

using test::LogEntries;
using test::RunLorvant;
using test::TaskText;

namespace fs = std::filesystem;

void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A file's inode with its generation: never the same for a file made after
// another was deleted.
std::pair<uint64_t, uint32_t> IdentityOf(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st;
  uint32_t generation = 0;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return {0, 0};
  ::ioctl(fd.get(), _IOR('v', 1, long), &generation);  // FS_IOC_GETVERSION
  return {st.st_ino, generation};
}

// CSV lines with a header, every kind of line end and some noise, so that
// compressed they are still large.
std::string CsvText(int lines) {
  std::string text = "id,value,note\n";
  uint64_t x = 88172645463325252u;
  const char* ends[] = {"\n", "\r\n", "\r"};
  for (int i = 1; i <= lines; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    text +=
        std::to_string(i) + "," + std::to_string(x) + ",n" + std::to_string(x % 977) + ends[x % 3];
  }
  return text;
}

class SplitCompressedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempDir("packed");
    source_ = dir_ + "/orders.csv";
    task_ = dir_ + "/t.sft";
    log_ = dir_ + "/run.log";
    test::WriteBytes(source_, CsvText(200000));  // about 7 MiB: beyond one read
  }

  // Runs the task file for source into out with the task's extra keys;
  // returns the exit code.
  int Run(const std::string& source, const std::string& out, const std::string& keys) {
    test::WriteBytes(task_, TaskText(source, out, "30000") + keys);
    fs::remove(log_);
    int exit_code = -1;
    RunLorvant({"task=" + task_, "logfile=" + log_}, &exit_code);
    return exit_code;
  }

  std::string dir_, source_, task_, log_;
};

// Each format made by its tool, and a gzip file of two members, splits into
// exactly the pieces of the plain source, named after the text.
TEST_F(SplitCompressedTest, CompressedSourcesGiveThePlainSourcesPieces) {
  ASSERT_EQ(Run(source_, dir_ + "/plain", ""), 0);
  const std::set<std::string> names = Entries(dir_ + "/plain");
  ASSERT_EQ(names.size(), 7u);
  const std::string half = dir_ + "/half", rest = dir_ + "/rest";
  const std::string text = test::ReadBytes(source_);
  test::WriteBytes(half, text.substr(0, text.size() / 2));
  test::WriteBytes(rest, text.substr(text.size() / 2));
  const std::pair<std::string, std::string> sources[] = {
      {"orders.csv.gz", "gzip -c " + source_},
      {"orders.csv.zst", "zstd -q -c " + source_},
      {"orders.csv.xz", "xz -1 -T1 -c " + source_},
      {"members.csv.gz", "gzip -c " + half + " && gzip -c " + rest},
  };
  for (const auto& [name, make] : sources) {
    SCOPED_TRACE(name);
    Shell("(" + make + ") >" + dir_ + "/" + name);
    ASSERT_EQ(Run(dir_ + "/" + name, dir_ + "/out", ""), 0);
    EXPECT_EQ(Entries(dir_ + "/out"), names);
    for (const std::string& piece : names) {
      EXPECT_TRUE(test::ReadBytes(dir_ + "/out/" + piece) ==
                  test::ReadBytes(dir_ + "/plain/" + piece))
          << piece;
    }
  }
}

// A stream cut short or changed part way fails the task's run with 1 and
// the log names the file and what is wrong.
TEST_F(SplitCompressedTest, ADamagedSourceFailsTheRun) {
  const struct {
    const char *tool, *suffix, *format;
  } tools[] = {
      {"gzip -c", ".gz", "gzip"}, {"zstd -q -c", ".zst", "zstd"}, {"xz -1 -T1 -c", ".xz", "xz"}};
  for (const auto& t : tools) {
    const std::string packed = source_ + t.suffix;
    Shell(std::string(t.tool) + " " + source_ + " >" + packed);
    const std::string bytes = test::ReadBytes(packed);
    std::string changed = bytes;
    for (size_t i = bytes.size() * 3 / 4; i < bytes.size() * 3 / 4 + 4; ++i) changed[i] ^= 0x55;
    for (const std::string& damaged : {bytes.substr(0, bytes.size() * 3 / 4), changed}) {
      SCOPED_TRACE(std::string(t.format) + (damaged.size() < bytes.size() ? " cut" : " changed"));
      const std::string bad = dir_ + "/bad.csv" + t.suffix;
      test::WriteBytes(bad, damaged);
      EXPECT_EQ(Run(bad, dir_ + "/out", ""), 1);
      const std::vector<std::string> entries = LogEntries(log_);
      ASSERT_FALSE(entries.empty());
      const std::string start =
          "Cannot read file \"" + bad + "\". The " + t.format + " stream is damaged: ";
      EXPECT_EQ(entries.back().substr(0, start.size()), start) << entries.back();
    }
  }
}

// Pieces written compressed hold, for the standard tools, exactly the bytes
// of the uncompressed run's pieces, a size limit counting those bytes; old
// pieces in the folder, of either kind, serve again or go.
TEST_F(SplitCompressedTest, CompressedPiecesAreTheUncompressedRunsBytes) {
  const std::string options = "HeaderLines=1\r\nMaxBytes=512K\r\n";
  ASSERT_EQ(Run(source_, dir_ + "/plain", options), 0);
  const std::set<std::string> names = Entries(dir_ + "/plain");
  ASSERT_GT(names.size(), 7u);                    // the size limit makes more than the lines would
  ASSERT_EQ(Run(source_, dir_ + "/out", ""), 0);  // old plain pieces of other names
  const std::pair<std::string, std::string> formats[] = {{"gz", "gzip"}, {"zst", "zstd -q"}};
  for (const auto& [suffix, tool] : formats) {
    SCOPED_TRACE(suffix);
    for (int round = 0; round < 2; ++round) {
      const auto first = IdentityOf(dir_ + "/out/1.csv." + suffix);
      ASSERT_EQ(Run(source_, dir_ + "/out", options + "Compress=" + suffix + "\r\n"), 0);
      std::set<std::string> expected;
      for (const std::string& name : names) expected.insert(name + "." + suffix);
      EXPECT_EQ(Entries(dir_ + "/out"), expected);
      // The second run's first piece is the first run's file, emptied.
      if (round == 1) {
        EXPECT_EQ(IdentityOf(dir_ + "/out/1.csv." + suffix), first);
      }
    }
    for (const std::string& name : names) {
      const std::string piece = dir_ + "/out/" + name + "." + suffix;
      Shell(tool + " -t " + piece);
      Shell(tool + " -dc " + piece + " >" + dir_ + "/back");
      EXPECT_TRUE(test::ReadBytes(dir_ + "/back") == test::ReadBytes(dir_ + "/plain/" + name))
          << name;
    }
  }
}

TEST_F(SplitCompressedTest, AnotherCompressIsRefusedBeforeAnythingIsTouched) {
  fs::create_directories(dir_ + "/out");
  test::WriteBytes(dir_ + "/out/keep.txt", "sentinel");
  EXPECT_EQ(Run(source_, dir_ + "/out", "Compress=bz2\r\n"), 1);
  const std::vector<std::string> entries = LogEntries(log_);
  EXPECT_NE(std::find(entries.begin(), entries.end(),
                      "Compress must be gz or zst (or nothing, for pieces as they are), not "
                      "\"bz2\"."),
            entries.end());
  EXPECT_EQ(Entries(dir_ + "/out"), std::set<std::string>{"keep.txt"});
}

}  // namespace
}  // namespace lorvant
