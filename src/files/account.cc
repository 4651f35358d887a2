#include "account.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

namespace {

// The account act_as lent, while it is lent.
bool g_lent = false;
uid_t g_lent_uid = 0;
// Root's own supplementary groups, put back by act_as_root.
gid_t g_root_groups[kMaxAccountGroups];
int g_root_group_count = 0;

// setfsuid reports no error; reading the ID back (an invalid one, -1,
// changes nothing) tells whether it took.
bool set_fs_ids(uid_t uid, gid_t gid) {
  setfsgid(gid);
  setfsuid(uid);
  return setfsgid(static_cast<gid_t>(-1)) == static_cast<int>(gid) &&
         setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(uid);
}

}  // namespace

Account account_of(uid_t uid, gid_t gid) {
  Account account;
  account.uid = uid;
  account.gid = gid;
  account.groups[0] = gid;
  account.group_count = 1;
  passwd entry;
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr)
    return account;
  account.gid = found->pw_gid;
  int count = kMaxAccountGroups;
  if (getgrouplist(found->pw_name, found->pw_gid, account.groups, &count) < 0) {
    // More groups than kept: the primary group alone, the safe side.
    account.groups[0] = found->pw_gid;
    count = 1;
  }
  account.group_count = count;
  return account;
}

bool become_account(const Account& account, int& error) {
  if (setgroups(static_cast<size_t>(account.group_count), account.groups) != 0 ||
      setresgid(account.gid, account.gid, account.gid) != 0 ||
      setresuid(account.uid, account.uid, account.uid) != 0) {
    error = errno;
    return false;
  }
  return true;
}

uid_t acting_uid() { return g_lent ? g_lent_uid : geteuid(); }

bool acting_as_root() { return !g_lent && geteuid() == 0; }

bool act_as(const Account& account, int& error) {
  int count = getgroups(kMaxAccountGroups, g_root_groups);
  if (count < 0) {
    error = errno;
    return false;
  }
  g_root_group_count = count;
  if (setgroups(static_cast<size_t>(account.group_count), account.groups) != 0) {
    error = errno;
    return false;
  }
  if (!set_fs_ids(account.uid, account.gid)) {
    error = EPERM;
    act_as_root();
    return false;
  }
  g_lent = true;
  g_lent_uid = account.uid;
  return true;
}

void act_as_root() {
  set_fs_ids(geteuid(), getegid());
  setgroups(static_cast<size_t>(g_root_group_count), g_root_groups);
  g_lent = false;
}
