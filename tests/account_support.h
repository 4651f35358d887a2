// Real second accounts and groups for tests that run as root: made with
// useradd and groupadd under names no other test picks (a prefix, the
// test's process ID and a count), and removed when they go out of scope,
// whether the test passed or not. Declare a group before the accounts in
// it, so that they are removed first.
#ifndef QRVN_TESTS_ACCOUNT_SUPPORT_H
#define QRVN_TESTS_ACCOUNT_SUPPORT_H

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace accounts {

inline bool can_make() {
  return geteuid() == 0 &&
         std::system("command -v useradd >/dev/null && command -v groupadd >/dev/null") == 0;
}

constexpr const char* kCannotMake = "needs root and useradd to make a second account";

// A name no other test, nor another call in this one, picks.
inline std::string unique_name(const std::string& prefix) {
  static int count = 0;
  return prefix + std::to_string(getpid()) + "x" + std::to_string(++count);
}

// Runs useradd, groupdel and the like, which wait for no one: they fail
// while another holds the account files. The tests' own take turns through
// a lock of their own, held for the command; a failure (another program's
// hold) is tried again for up to two seconds.
inline bool command(const std::string& line) {
  int turn = open("/tmp/.qrvn-test-accounts.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (turn >= 0) flock(turn, LOCK_EX);
  bool done = false;
  for (int attempt = 0; attempt < 20 && !done; ++attempt) {
    done = std::system((line + " >/dev/null 2>&1").c_str()) == 0;
    if (!done) usleep(100000);
  }
  if (turn >= 0) close(turn);
  return done;
}

struct TestGroup {
  std::string name;
  gid_t gid = 0;
  bool made = false;

  explicit TestGroup(const std::string& prefix) : name(unique_name(prefix)) {
    if (!command("groupadd '" + name + "'")) return;
    const group* gr = getgrnam(name.c_str());
    if (gr == nullptr) return;
    gid = gr->gr_gid;
    made = true;
  }
  ~TestGroup() {
    if (getgrnam(name.c_str()) != nullptr) command("groupdel '" + name + "'");
  }
  TestGroup(const TestGroup&) = delete;
  TestGroup& operator=(const TestGroup&) = delete;
};

// An account with a group of its own, or in the group given, and a member
// of one more group (extra) in either case.
struct TestAccount {
  std::string name;
  TestGroup extra;  // the one more group
  uid_t uid = 0;
  gid_t gid = 0;
  gid_t extra_gid = 0;
  bool made = false;

  explicit TestAccount(const std::string& prefix, const TestGroup* in_group = nullptr)
      : name(unique_name(prefix)), extra(prefix + "g") {
    if (!extra.made) return;
    std::string primary = in_group != nullptr ? "-N -g '" + in_group->name + "'" : "-U";
    if (!command("useradd -M " + primary + " -s /usr/sbin/nologin -G '" + extra.name + "' '" +
                 name + "'")) {
      return;
    }
    const passwd* pw = getpwnam(name.c_str());
    if (pw == nullptr || pw->pw_uid == 0) return;
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    extra_gid = extra.gid;
    made = true;
  }
  // The account's own group goes with it (userdel removes it, or groupdel
  // does when userdel left it); the extra group goes after, as a member.
  ~TestAccount() {
    if (getpwnam(name.c_str()) != nullptr) command("userdel '" + name + "'");
    const group* own = getgrnam(name.c_str());
    if (own != nullptr) command("groupdel '" + name + "'");
  }
  TestAccount(const TestAccount&) = delete;
  TestAccount& operator=(const TestAccount&) = delete;

  // In a child process about to act as the account: its user and group
  // alone, or _exit(126).
  void become() const {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
  }
};

}  // namespace accounts

#endif
