// A real second account for tests that run as root: made with useradd
// under a name no other test picks (a prefix and the test's process ID),
// with its own group and one more it is a member of, and removed with its
// groups when it goes out of scope, whether the test passed or not.
#ifndef QRVN_TESTS_ACCOUNT_SUPPORT_H
#define QRVN_TESTS_ACCOUNT_SUPPORT_H

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace accounts {

inline bool can_make() {
  return geteuid() == 0 &&
         std::system("command -v useradd >/dev/null && command -v groupadd >/dev/null") == 0;
}

constexpr const char* kCannotMake = "needs root and useradd to make a second account";

struct TestAccount {
  std::string name;
  std::string extra_group;  // a supplementary group of the account
  uid_t uid = 0;
  gid_t gid = 0;
  gid_t extra_gid = 0;
  bool made = false;

  explicit TestAccount(const std::string& prefix) {
    static int count = 0;
    name = prefix + std::to_string(getpid()) + "x" + std::to_string(++count);
    extra_group = name + "g";
    std::string make = "groupadd '" + extra_group + "' && useradd -M -U -s /usr/sbin/nologin -G '" +
                       extra_group + "' '" + name + "'";
    if (std::system(make.c_str()) != 0) return;
    const passwd* pw = getpwnam(name.c_str());
    const group* gr = getgrnam(extra_group.c_str());
    if (pw == nullptr || gr == nullptr) return;
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    extra_gid = gr->gr_gid;
    made = true;
  }
  ~TestAccount() {
    std::string remove = "userdel '" + name + "' >/dev/null 2>&1; groupdel '" + name +
                         "' >/dev/null 2>&1; groupdel '" + extra_group + "' >/dev/null 2>&1";
    if (std::system(remove.c_str()) != 0) {
      // Already gone, or never made.
    }
  }
  TestAccount(const TestAccount&) = delete;
  TestAccount& operator=(const TestAccount&) = delete;
};

}  // namespace accounts

#endif
