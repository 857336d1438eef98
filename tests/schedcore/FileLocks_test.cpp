#include "schedcore/FileLocks.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/Exception.h"
#include "support/TestEnv.h"

namespace lorvant {
namespace {

// Only a lock another holds is "held"; a file that cannot be opened is a
// failure with its reason, never mistaken for a busy lock.
TEST(FileLocksTest, HeldIsFalseAndAFileThatCannotOpenThrows) {
  const std::string dir = test::MakeTempDir("locks");
  const std::string file = dir + "/run.lock";
  UniqueFd first, second;
  ASSERT_TRUE(TryLockFile(file, &first));
  EXPECT_FALSE(TryLockFile(file, &second));
  EXPECT_FALSE(WaitLockFile(file, 0, &second));
  first.Reset();
  EXPECT_TRUE(TryLockFile(file, &second));

  const struct {
    std::string name;
    int error_number;
  } refused[] = {
      {dir + "/no-folder/run.lock", ENOENT},
      {dir, EISDIR},
      {dir + "/" + std::string(300, 'x'), ENAMETOOLONG},
  };
  for (const auto& r : refused) {
    UniqueFd lock;
    try {
      (void)TryLockFile(r.name, &lock);
      ADD_FAILURE() << r.name << " was locked";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.ErrorNumber(), r.error_number) << r.name;
    }
    EXPECT_THROW((void)WaitLockFile(r.name, 0, &lock), EFOpenError) << r.name;
  }
}

}  // namespace
}  // namespace lorvant
