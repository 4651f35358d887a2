// Whose rights the file layer uses. A run of root among files another
// account controls must not do there what that account could not: the run
// either becomes the account for good (the user, group and supplementary
// groups of the process) or, for the steps in one of its directories,
// takes its rights on the file system only (setfsuid and setfsgid, with its
// groups), and gives them back after.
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

// The account of user ID uid as the user database has it (its primary
// group and every group it is a member of); a user ID the database does
// not know gets gid alone.
Account account_of(uid_t uid, gid_t gid);

// Makes the process the account for good: groups, then group, then user,
// real, effective and saved alike. False with error set.
bool become_account(const Account& account, int& error);

// The user ID whose rights the file system checks now: the process's
// effective one, or the account whose rights act_as lent it.
uid_t acting_uid();

// True when the process is root acting with root's own rights: the case
// where the file layer must check whose files it is among.
bool acting_as_root();

// Lends the file system rights of account to a root process; every later
// open, link, rename and permission check is that account's. False with
// error set.
bool act_as(const Account& account, int& error);
// Gives root its own rights back.
void act_as_root();

#endif
