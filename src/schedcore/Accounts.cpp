#include "schedcore/Accounts.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace lorvant {

bool LookupAccount(const std::string& name, UserAccount* account) {
  struct passwd pw, *res = nullptr;
  std::vector<char> buf(16384);
  if (name.empty() || ::getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &res) != 0 ||
      res == nullptr) {
    return false;
  }
  account->name = res->pw_name;
  account->uid = res->pw_uid;
  account->gid = res->pw_gid;
  account->home = res->pw_dir;
  return true;
}

Outcome GiveToAccount(const std::string& path, const UserAccount& owner) {
  if (owner.uid < 0) return Outcome();
  if (::lchown(path.c_str(), static_cast<uid_t>(owner.uid), static_cast<gid_t>(owner.gid)) != 0) {
    return Outcome::FromErrno(errno);
  }
  return Outcome();
}

std::string EffectiveUserName() {
  struct passwd pw, *res = nullptr;
  char buf[4096];
  if (::getpwuid_r(::geteuid(), &pw, buf, sizeof(buf), &res) == 0 && res != nullptr) {
    return res->pw_name;
  }
  return std::to_string(::geteuid());
}

std::vector<gid_t> AccountGroups(const UserAccount& account) {
  const gid_t gid = static_cast<gid_t>(account.gid);
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (::getgrouplist(account.name.c_str(), gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (::getgrouplist(account.name.c_str(), gid, groups.data(), &count) < 0) return {gid};
  }
  groups.resize(static_cast<size_t>(count));
  return groups;
}

FileRightsOf::FileRightsOf(const UserAccount& account) {
  if (account.uid <= 0 || account.gid < 0 || ::geteuid() != 0) return;
  // The group first: once the user is no longer root, changing it may be
  // refused. Each call returns the value it replaced.
  old_gid_ = ::setfsgid(static_cast<gid_t>(account.gid));
  old_uid_ = ::setfsuid(static_cast<uid_t>(account.uid));
  changed_ = true;
  // Root's supplementary groups would open what the account could not:
  // the account's own instead, for this thread alone (the raw system call;
  // the C library's would change every thread).
  const long held = ::syscall(SYS_getgroups, 0, nullptr);
  std::vector<gid_t> current(held > 0 ? static_cast<size_t>(held) : 0);
  const long count =
      held < 0 ? -1 : ::syscall(SYS_getgroups, static_cast<int>(current.size()), current.data());
  const std::vector<gid_t> wanted = AccountGroups(account);
  if (count >= 0 && ::syscall(SYS_setgroups, wanted.size(), wanted.data()) == 0) {
    current.resize(static_cast<size_t>(count));
    old_groups_ = std::move(current);
    groups_changed_ = true;
  }
}

FileRightsOf::~FileRightsOf() {
  if (!changed_) return;
  if (groups_changed_) ::syscall(SYS_setgroups, old_groups_.size(), old_groups_.data());
  ::setfsuid(static_cast<uid_t>(old_uid_));
  ::setfsgid(static_cast<gid_t>(old_gid_));
}

}  // namespace lorvant
