#include "account.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

namespace {

// The process's effective user ID, which never changes: read once.
uid_t effective_uid() {
  static const uid_t uid = geteuid();
  return uid;
}

// The rights the process has when nothing is lent: root's own (home_set
// false) or the account it became.
bool g_home_set = false;
Account g_home;
// Root's own supplementary groups, read before the first change.
bool g_root_groups_read = false;
gid_t g_root_groups[kMaxAccountGroups];
int g_root_group_count = 0;
// The account whose rights are in force, while they are not root's.
bool g_lent = false;
uid_t g_lent_uid = 0;
Account g_lent_account;

// setfsuid reports no error; reading the ID back (an invalid one, -1,
// changes nothing) tells whether it took.
bool set_fs_ids(uid_t uid, gid_t gid) {
  setfsgid(gid);
  setfsuid(uid);
  return setfsgid(static_cast<gid_t>(-1)) == static_cast<int>(gid) &&
         setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(uid);
}

bool take(const Account& account, int& error) {
  if (!g_root_groups_read) {
    int count = getgroups(kMaxAccountGroups, g_root_groups);
    if (count < 0) {
      error = errno;
      return false;
    }
    g_root_group_count = count;
    g_root_groups_read = true;
  }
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
  g_lent_account = account;
  return true;
}

}  // namespace

gid_t group_of_no_one() {
  group entry;
  group* found = nullptr;
  char buffer[4096];
  if (getgrnam_r("nogroup", &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->gr_gid != 0) {
    return found->gr_gid;
  }
  // The kernel's own "no group", as an unmapped group ID shows.
  return 65534;
}

Account account_of(uid_t uid) {
  Account account;
  account.uid = uid;
  passwd entry;
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
    account.gid = group_of_no_one();
    account.group_count = 0;
    return account;
  }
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
  if (!take(account, error)) return false;
  g_home = account;
  g_home_set = true;
  return true;
}

uid_t acting_uid() { return g_lent ? g_lent_uid : effective_uid(); }

bool lent_account(Account& account) {
  if (!g_lent) return false;
  account = g_lent_account;
  return true;
}

bool acting_as_root() { return !g_lent && effective_uid() == 0; }

bool act_as(const Account& account, int& error) { return take(account, error); }

void act_as_root() {
  if (g_home_set) {
    setgroups(static_cast<size_t>(g_home.group_count), g_home.groups);
    set_fs_ids(g_home.uid, g_home.gid);
    g_lent_uid = g_home.uid;
    g_lent_account = g_home;
    return;
  }
  set_fs_ids(effective_uid(), getegid());
  if (g_root_groups_read) setgroups(static_cast<size_t>(g_root_group_count), g_root_groups);
  g_lent = false;
}
