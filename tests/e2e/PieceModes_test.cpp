// Who may read the pieces: a split gives no one access its source does not
// give, and its log is the user's alone.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "support/RunLorvant.h"
#include "support/TestEnv.h"

namespace lorvant {
namespace {

using test::RunLorvant;

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the process's umask for a scope; the runs started meanwhile inherit it.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  const mode_t old_;
};

// Pieces take the source's read and write bits, narrowed by the umask, in
// a numbered split, a compressed one and a split by key, new and over old
// pieces alike; the run's log file is made 0600.
TEST(PieceModesTest, PiecesAreNoMoreOpenThanTheirSource) {
  const std::string dir = test::MakeTempDir("modes");
  test::WriteBytes(dir + "/data.csv", "id,city\n1,Paris\n2,Rome\n3,Paris\n");
  const struct {
    unsigned source;
    mode_t umask;
    unsigned piece;
  } cases[] = {
      {0600, 022, 0600}, {0640, 022, 0640}, {0666, 027, 0640}, {0755, 022, 0644}, {0644, 077, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.source << " umask " << c.umask);
    ASSERT_EQ(::chmod((dir + "/data.csv").c_str(), c.source), 0);
    ScopedUmask mask(c.umask);
    // Twice: the second run writes over the first one's pieces.
    for (int run = 0; run < 2; ++run) {
      int exit_code = -1;
      std::string output = RunLorvant({"split", "data.csv", "plain", "-l", "1"}, &exit_code, dir);
      ASSERT_EQ(exit_code, 0) << output;
      output = RunLorvant({"split", "data.csv", "packed", "-l", "2", "--compress", "gz"},
                          &exit_code, dir);
      ASSERT_EQ(exit_code, 0) << output;
      output = RunLorvant({"split", "data.csv", "keys", "--by", "city", "--header", "1"},
                          &exit_code, dir);
      ASSERT_EQ(exit_code, 0) << output;
    }
    for (const char* piece :
         {"plain/1.csv", "plain/4.csv", "packed/2.csv.gz", "keys/Paris.csv", "keys/Rome.csv"}) {
      EXPECT_EQ(ModeOf(dir + "/" + piece), c.piece) << piece;
    }
  }
  // A task run's own log.
  const std::string task = dir + "/t.sft";
  test::WriteTask(task, dir + "/data.csv", dir + "/task_out", "2");
  int exit_code = -1;
  const std::string output =
      RunLorvant({"task=" + task, "logfile=" + dir + "/run.log"}, &exit_code, dir);
  ASSERT_EQ(exit_code, 0) << output;
  EXPECT_EQ(ModeOf(dir + "/run.log"), 0600u);
}

}  // namespace
}  // namespace lorvant
