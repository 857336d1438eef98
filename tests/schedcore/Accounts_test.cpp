#include "schedcore/Accounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestEnv.h"

namespace lorvant {
namespace {

std::vector<gid_t> ThreadGroups() {
  std::vector<gid_t> groups(256);
  const long n = ::syscall(SYS_getgroups, static_cast<int>(groups.size()), groups.data());
  groups.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return groups;
}

// Root working with an account's rights leaves its own supplementary groups
// behind for that while: a file only a group of root's may write stays shut
// to the account, and root has its groups back afterwards.
TEST(AccountsTest, AnAccountsRightsLeaveRootsGroupsBehind) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs as root only";
  const std::vector<gid_t> before = ThreadGroups();
  // This thread alone is in group 4242 besides root's.
  const gid_t with_extra[] = {0, 4242};
  ASSERT_EQ(::syscall(SYS_setgroups, 2, with_extra), 0);
  ASSERT_EQ(::chmod(test::TestRoot().c_str(), 0755), 0);
  const std::string dir = test::MakeTempDir("groups");
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  const std::string file = dir + "/group-only";
  test::WriteBytes(file, "x");
  ASSERT_EQ(::chown(file.c_str(), 12345, 4242), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0060), 0);
  {
    const FileRightsOf rights(UserAccount{"nobody", 65534, 65534, "/"});
    errno = 0;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, EACCES);
    if (fd >= 0) ::close(fd);
  }
  const std::vector<gid_t> after = ThreadGroups();
  EXPECT_EQ(after, std::vector<gid_t>(std::begin(with_extra), std::end(with_extra)));
  ASSERT_EQ(::syscall(SYS_setgroups, before.size(), before.data()), 0);
}

}  // namespace
}  // namespace lorvant
