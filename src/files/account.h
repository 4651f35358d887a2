// Whose rights the file layer uses. A run of root among files another
// account controls must not do there what that account could not. It
// never gives up being root: its real, effective and saved user IDs stay
// root's, so the account cannot signal, stop or trace it, and only its
// file-system IDs (setfsuid and setfsgid, with the supplementary groups)
// become the account's, either for the rest of the run (become_account)
// or for the steps in one of its directories (act_as, given back by
// act_as_root).
#ifndef QRVN_ACCOUNT_H
#define QRVN_ACCOUNT_H

#include <sys/types.h>

// Supplementary groups kept for an account; the kernel allows 65536, an
// account of a board has a handful.
constexpr int kMaxAccountGroups = 64;

struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
  int group_count = 0;
  gid_t groups[kMaxAccountGroups];
};

// The group of a user ID the user database does not know: the system's
// group of no one (nogroup), never a group taken from a file or directory,
// which could be root's or any group the user ID is not in.
gid_t group_of_no_one();

// The account of user ID uid as the user database has it (its primary
// group and every group it is a member of); a user ID the database does
// not know gets group_of_no_one() and no other group.
Account account_of(uid_t uid);

// Takes the file-system rights of account for the rest of the run: every
// later open, link, rename and permission check is the account's, and
// act_as_root gives back these rights, not root's. False with error set.
bool become_account(const Account& account, int& error);

// The user ID whose rights the file system checks now: root's, or the
// account whose rights the process took.
uid_t acting_uid();

// True, with account set, when the process is root acting with another
// account's rights: what the file system cannot check for it (the user ID
// a socket's peer sees) needs a process that is that account through and
// through.
bool lent_account(Account& account);

// True when the process is root acting with root's own rights: the case
// where the file layer must check whose files it is among.
bool acting_as_root();

// Lends the file system rights of account to a root process; every later
// open, link, rename and permission check is that account's. False with
// error set.
bool act_as(const Account& account, int& error);
// Gives the process its own rights back: root's, or those of the account
// it became.
void act_as_root();

#endif
