// A split onto a real file system that fills up: the pieces left hold whole
// lines only, the counts agree with what reached the disk, and the run ends
// with exit code 2.
// Labels: threads

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RunLorvant.h"
#include "support/TestEnv.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;

// A 1 MiB tmpfs mounted for the test's lifetime; mounted() is false where
// this process may not mount one.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& path) : path_(path) {
    fs::create_directories(path_);
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string error_;
};

// The number in the first log entry matching pattern's one group; -1 if none.
long long Figure(const std::vector<std::string>& entries, const std::string& pattern) {
  std::smatch m;
  for (const std::string& e : entries) {
    if (std::regex_search(e, m, std::regex(pattern))) return std::stoll(m[1]);
  }
  return -1;
}

// The output of `command`, and its exit status in *status.
std::string Capture(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  *status = ::pclose(pipe);
  return out;
}

struct FullDiskCase {
  const char* compress;  // "" for plain pieces
  const char* suffix;
  const char* test_tool;  // checks a piece's stream, reads it as text with -dc
};

class FullDiskTest : public ::testing::TestWithParam<FullDiskCase> {};

// Every piece left holds whole lines and nothing else: a piece a write
// failed in is cut back to its last whole line (a compressed one, whose
// stream is whole only when ended, removed), no piece is left empty, and
// the lines in the pieces are exactly those the log counts done.
TEST_P(FullDiskTest, PiecesLeftHoldWholeLinesAndTheCountsAgree) {
  const FullDiskCase& c = GetParam();
  const std::string dir = test::MakeTempDir("full");
  SmallFileSystem disk(dir + "/disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();

  // 3 MiB of numbered lines that hardly compress, in pieces of about 48 KiB.
  constexpr int kLines = 60000, kPerPiece = 1000;
  std::vector<std::string> lines;
  std::string source;
  uint64_t x = 88172645463325252ULL;
  for (int i = 1; i <= kLines; ++i) {
    std::string noise;
    for (int k = 0; k < 5; ++k) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      char hex[17];
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(x));
      noise += hex;
    }
    lines.push_back("line " + std::to_string(i) + " " + noise.substr(0, 40));
    source += lines.back() + "\n";
  }
  test::WriteBytes(dir + "/data.txt", source);
  std::vector<std::string> args = {"split", dir + "/data.txt",         dir + "/disk/out",
                                   "-l",    std::to_string(kPerPiece), "--crlf"};
  if (*c.compress) args.insert(args.end(), {"--compress", c.compress});
  int exit_code = -1;
  const std::string said = test::RunLorvant(args, &exit_code);
  EXPECT_EQ(exit_code, 2) << said;

  std::smatch m;
  ASSERT_TRUE(std::regex_search(said, m, std::regex(R"((\d+) records    Elapsed: )"))) << said;
  const long long done = std::stoll(m[1]);
  ASSERT_TRUE(std::regex_search(said, m, std::regex(R"(\.  (\d+) rows can not convert\.)")))
      << said;
  const long long failed = std::stoll(m[1]);
  EXPECT_EQ(done + failed, kLines);
  ASSERT_GT(failed, 0);

  long long lines_in_pieces = 0;
  for (int n = 1; n <= kLines / kPerPiece; ++n) {
    const std::string name = dir + "/disk/out/" + std::to_string(n) + ".txt" + c.suffix;
    SCOPED_TRACE(name);
    if (!fs::exists(name)) continue;
    std::string piece;
    if (*c.compress) {
      int status = -1;
      Capture(std::string(c.test_tool) + " -t " + name + " 2>&1", &status);
      ASSERT_EQ(status, 0) << "not a whole stream";
      piece = Capture(std::string(c.test_tool) + " -dc " + name, &status);
    } else {
      piece = test::ReadBytes(name);
    }
    ASSERT_FALSE(piece.empty()) << "an empty piece was left";
    std::string expected;
    for (int i = (n - 1) * kPerPiece; i < n * kPerPiece; ++i) expected += lines[i] + "\r\n";
    ASSERT_EQ(expected.compare(0, piece.size(), piece), 0) << "garbled";
    ASSERT_TRUE(piece.ends_with("\r\n")) << "ends in part of a line";
    lines_in_pieces += std::count(piece.begin(), piece.end(), '\n');
  }
  EXPECT_EQ(lines_in_pieces, done);
  // Nothing but pieces with lines was left.
  for (const auto& entry : fs::directory_iterator(dir + "/disk/out")) {
    EXPECT_GT(fs::file_size(entry.path()), 0u) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, FullDiskTest,
                         ::testing::Values(FullDiskCase{"", "", ""},
                                           FullDiskCase{"gz", ".gz", "gzip"},
                                           FullDiskCase{"zst", ".zst", "zstd -q"}),
                         [](const auto& info) {
                           return std::string(*info.param.compress ? info.param.compress : "plain");
                         });

// A task file's run fills the disk the same way, and its log counts agree.
TEST(FullDiskTaskTest, TheTaskLogCountsWhatReachedTheDisk) {
  const std::string dir = test::MakeTempDir("fulltask");
  SmallFileSystem disk(dir + "/disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
  std::string source;
  for (int i = 1; i <= 40000; ++i)
    source += "line " + std::to_string(i) + std::string(40, 'x') + "\n";
  test::WriteBytes(dir + "/data.txt", source);
  test::WriteTask(dir + "/t.sft", dir + "/data.txt", dir + "/disk/out", "700");
  int exit_code = -1;
  test::RunLorvant({"task=" + dir + "/t.sft", "logfile=" + dir + "/run.log"}, &exit_code);
  EXPECT_EQ(exit_code, 2);
  const std::vector<std::string> entries = test::LogEntries(dir + "/run.log");
  const long long done = Figure(entries, R"(^(\d+) records    Elapsed: )");
  const long long failed = Figure(entries, R"(\.  (\d+) rows can not convert\.$)");
  EXPECT_EQ(done + failed, 40000);
  long long lines_in_pieces = 0;
  for (const auto& entry : fs::directory_iterator(dir + "/disk/out")) {
    const std::string piece = test::ReadBytes(entry.path());
    ASSERT_TRUE(piece.ends_with("\r\n")) << entry.path();
    lines_in_pieces += std::count(piece.begin(), piece.end(), '\n');
  }
  EXPECT_EQ(lines_in_pieces, done);
}

}  // namespace
}  // namespace lorvant
