// The lock that makes runs take turns: its wait, its lock file, and where
// qrvn takes it. The account tests make real accounts and a group (root
// only), removed however the test ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "account_support.h"
#include "e2e_support.h"
#include "file_errors.h"
#include "lock_support.h"
#include "run_lock.h"
#include "strace_support.h"

namespace {

using e2e::example_database;
using e2e::head;
using e2e::read_file;
using e2e::RunResult;
using e2e::TempDir;
using e2e::write_file;
using lock_support::lock_directory;

const std::string kNames = "Default 7 0 0\r\nCapitals 14 1 0\r\n";
const std::string kLockFailed = std::string(e2e::kBanner) + "\nCannot lock Quorvanth directory!\n";

long elapsed_ms(const timespec& since) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

// The part a run showed, from its "Searching for part N..." line; 0 for none.
int part_shown(const RunResult& got) {
  size_t at = got.out.find("Searching for part ");
  return at == std::string::npos ? 0 : std::stoi(got.out.substr(at + 19));
}

// A child that ends on its own, or is killed after timeout_ms: its exit
// status, or -1 when it had to be killed. Woken by the child's end.
int wait_at_most(pid_t child, int timeout_ms) {
  int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (ended >= 0) {
    pollfd ready = {ended, POLLIN, 0};
    int polled;
    do {
      polled = poll(&ready, 1, timeout_ms);
    } while (polled < 0 && errno == EINTR);
    close(ended);
    if (polled == 0) kill(child, SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using accounts::TestAccount;
using accounts::TestGroup;

enum class Sharing { kSymbolic, kHard, kSymbolicIntoSticky };
void nodes_take_turns(Sharing sharing);

#define SKIP_UNLESS_ACCOUNTS() \
  if (!accounts::can_make()) GTEST_SKIP() << accounts::kCannotMake

// A second lock on the directory waits for the first: it gives up when
// the wait runs out, and takes the lock the moment it is freed.
TEST(RunLockTest, SecondRunWaitsAndGivesUpInTime) {
  TempDir dir;
  int held = -1;
  int error = 0;
  ASSERT_TRUE(lock_directory(dir.path.c_str(), 100, held, error));
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  int second = -1;
  EXPECT_FALSE(lock_directory(dir.path.c_str(), 200, second, error));
  EXPECT_EQ(error, kErrorLockTimeout);
  EXPECT_GE(elapsed_ms(start), 200);
  EXPECT_LT(elapsed_ms(start), 2000);
  EXPECT_EQ(second, -1);

  pid_t child = fork();
  if (child == 0) {
    usleep(100000);
    _exit(0);  // ends holding a copy of the lock, which goes with it
  }
  close(held);  // the child's copy still holds it
  clock_gettime(CLOCK_MONOTONIC, &start);
  EXPECT_TRUE(lock_directory(dir.path.c_str(), 5000, second, error));
  EXPECT_LT(elapsed_ms(start), 2000);
  // The wait leaves no timer running that could end the run later.
  itimerval timer;
  ASSERT_EQ(getitimer(ITIMER_REAL, &timer), 0);
  EXPECT_EQ(timer.it_value.tv_sec, 0);
  EXPECT_EQ(timer.it_value.tv_usec, 0);
  waitpid(child, nullptr, 0);
  close(second);
}

// A run whose parent blocked SIGALRM (the mask is inherited across exec)
// still gives up when its wait runs out.
TEST(RunLockTest, WaitEndsWithTheAlarmSignalBlocked) {
  TempDir dir;
  int held = -1;
  int error = 0;
  ASSERT_TRUE(lock_directory(dir.path.c_str(), 100, held, error));
  for (int how : {SIG_BLOCK, -1}) {
    pid_t child = fork();
    if (child == 0) {
      sigset_t alarm;
      sigemptyset(&alarm);
      sigaddset(&alarm, SIGALRM);
      if (how == SIG_BLOCK) sigprocmask(SIG_BLOCK, &alarm, nullptr);
      signal(SIGALRM, SIG_IGN);  // and ignored, as nohup-like parents leave it
      int fd = -1;
      int lock_error = 0;
      bool locked = lock_directory(dir.path.c_str(), 200, fd, lock_error);
      _exit(!locked && lock_error == kErrorLockTimeout ? 0 : 1);
    }
    EXPECT_EQ(wait_at_most(child, 30000), 0) << (how == SIG_BLOCK ? "blocked" : "ignored");
  }
  close(held);
}

// The lock file: made private, kept, and refused when anyone else could
// open it or it is no plain file of its own.
TEST(RunLockTest, LockFileIsPrivateAndAnyOtherIsRefused) {
  TempDir dir;
  const std::string lock = dir / kLockFileName;
  int fd = -1;
  int error = 0;
  ASSERT_TRUE(lock_directory(dir.path.c_str(), 100, fd, error));
  struct stat st;
  ASSERT_EQ(lstat(lock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  close(fd);
  ino_t inode = st.st_ino;
  ASSERT_TRUE(lock_directory(dir.path.c_str(), 100, fd, error));
  close(fd);
  ASSERT_EQ(lstat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);  // kept, never replaced

  // Widened by hand: narrowed again before it is used.
  ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
  ASSERT_TRUE(lock_directory(dir.path.c_str(), 100, fd, error));
  close(fd);
  ASSERT_EQ(lstat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // A second link, which any account may give root's lock file where hard
  // links are not protected, does not stop the run: the private file is
  // used as it is.
  const std::string other = dir / "other";
  ASSERT_EQ(link(lock.c_str(), other.c_str()), 0);
  ASSERT_TRUE(lock_directory(dir.path.c_str(), 100, fd, error)) << file_error_text(error);
  close(fd);
  ASSERT_EQ(lstat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);
  ASSERT_EQ(unlink(other.c_str()), 0);

  struct Case {
    const char* what;
    std::string make;
  } cases[] = {
      {"a symbolic link", "ln -s target '" + lock + "'"},
      // Narrowing it would change the file its other name is.
      {"a hard link others may open", "touch '" + lock + "' && chmod 644 '" + lock + "' && ln '" +
                                          lock + "' '" + dir.path + "/other'"},
      {"a FIFO", "mkfifo -m 600 '" + lock + "'"},
      {"a directory", "mkdir -m 700 '" + lock + "'"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(std::system(("rm -rf '" + lock + "' '" + dir.path + "/other' && " + c.make).c_str()), 0) << c.what;
    fd = -1;
    error = 0;
    EXPECT_FALSE(lock_directory(dir.path.c_str(), 100, fd, error)) << c.what;
    EXPECT_NE(error, kErrorLockTimeout) << c.what;
    EXPECT_EQ(fd, -1) << c.what;
    struct stat linked;
    if (lstat((dir / "other").c_str(), &linked) == 0) {
      EXPECT_EQ(linked.st_mode & 07777, 0644u) << c.what;
    }
  }
}

// A lock file root makes in another account's directory is that
// account's, with the directory's group, so that the account's own runs
// can open it; and a new lock file is private from the moment it exists:
// when narrowing it fails, it is still 0600, whatever the umask.
TEST(RunLockTest, NewLockFileIsTheDirectoryOwnersAndPrivateFromTheStart) {
  SKIP_UNLESS_ACCOUNTS();
  TestGroup group("qvlockg");
  ASSERT_TRUE(group.made) << "groupadd " << group.name;
  // The group's ID may be the first account's user ID too, never both's.
  TestAccount first("qvlocka", &group);
  TestAccount second("qvlockb", &group);
  ASSERT_TRUE(first.made && second.made) << "useradd";
  const TestAccount& owner = first.uid != first.gid ? first : second;
  TempDir dir;
  ASSERT_EQ(chown(dir.path.c_str(), owner.uid, owner.gid), 0);
  int fd = -1;
  int error = 0;
  ASSERT_TRUE(lock_directory(dir.path.c_str(), 100, fd, error));
  close(fd);
  struct stat st;
  ASSERT_EQ(lstat((dir / kLockFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, owner.uid);
  EXPECT_EQ(st.st_gid, owner.gid);

  if (!strace::available()) return;
  TempDir board;
  write_file(board / "QRVN.CFG", head("out.ans", "out.asc", 0) + kNames);
  write_file(board / "DATABASE.QV", example_database());
  e2e::RunOptions options;
  options.before_exec = [] { umask(0); };
  RunResult got =
      strace::run_injected(QRVN_BINARY, board.path, {"n7"}, "fchmod:error=EIO:when=1", options);
  EXPECT_EQ(got.out, kLockFailed);
  EXPECT_EQ(got.err, ": Input/output error\n");
  ASSERT_EQ(lstat((board / kLockFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// In a child, as account: whether path opens for reading.
bool opens_as(const TestAccount& account, const std::string& path) {
  pid_t child = fork();
  if (child == 0) {
    account.become();
    _exit(open(path.c_str(), O_RDONLY) >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A directory its group shares, whose default ACL names an outsider: the
// group's lock file, new or given such an entry later, lets the outsider
// not even open it, so it cannot hold the lock. A 0660 mode alone would let
// the entry in through the ACL's mask.
TEST(RunLockTest, DefaultAclOfTheDirectoryLetsNoOutsiderHoldTheLock) {
  SKIP_UNLESS_ACCOUNTS();
  if (std::system("command -v setfacl >/dev/null") != 0)
    GTEST_SKIP() << "setfacl is missing (install package acl)";
  TestGroup group("qvlockg");
  ASSERT_TRUE(group.made) << "groupadd " << group.name;
  TestAccount member("qvlocka", &group);
  TestAccount outsider("qvlocko");
  ASSERT_TRUE(member.made && outsider.made) << "useradd";
  TempDir board;
  ASSERT_EQ(chown(board.path.c_str(), 0, member.gid), 0);
  ASSERT_EQ(chmod(board.path.c_str(), 02775), 0);
  ASSERT_EQ(std::system(("setfacl -d -m u:" + outsider.name + ":rw '" + board.path + "'").c_str()),
            0);
  write_file(board / "QRVN.CFG", head("out.ans", "out.asc", 0) + kNames);
  write_file(board / "DATABASE.QV", example_database());
  const std::string lock = board / kLockFileName;
  e2e::RunOptions as_member;
  as_member.uid = member.uid;
  as_member.gid = member.gid;
  for (const char* when : {"new", "given an entry"}) {
    if (std::string(when) != "new") {
      ASSERT_EQ(std::system(("setfacl -m u:" + outsider.name + ":rw '" + lock + "'").c_str()), 0);
      ASSERT_TRUE(opens_as(outsider, lock)) << "the entry did not let the outsider in";
    }
    RunResult got = e2e::run_qrvn(board.path, {"n7"}, as_member);
    EXPECT_EQ(got.status, 0) << when << "\n" << got.out << got.err;
    EXPECT_FALSE(opens_as(outsider, lock)) << when;
    struct stat st;
    ASSERT_EQ(lstat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u) << when;
  }
}

// Another account can neither hold the run's lock nor open its lock file:
// with the directory itself locked by that account, runs go on at once; a
// lock file that account planted in a directory all may write is refused
// with a reason, never used.
TEST(RunLockTest, AnotherAccountCannotHoldTheLock) {
  SKIP_UNLESS_ACCOUNTS();
  TestAccount other("qvlock");
  ASSERT_TRUE(other.made) << "useradd " << other.name;
  TempDir board;
  chmod(board.path.c_str(), 0755);
  write_file(board / "QRVN.CFG", head("out.ans", "out.asc", 1) + kNames);
  write_file(board / "DATABASE.QV", example_database());
  ASSERT_EQ(e2e::run_qrvn(board.path).status, 0);  // the lock file is there

  int ready[2];
  int hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  pid_t holder = fork();
  if (holder == 0) {
    close(ready[0]);
    close(hold[1]);
    other.become();
    int dir_fd = open(board.path.c_str(), O_RDONLY | O_DIRECTORY);
    bool dir_locked = dir_fd >= 0 && flock(dir_fd, LOCK_EX) == 0;
    bool file_opened = open((board / kLockFileName).c_str(), O_RDONLY) >= 0;
    char report = dir_locked && !file_opened ? 'y' : 'n';
    if (write(ready[1], &report, 1) != 1) _exit(1);
    char end;
    while (read(hold[0], &end, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  char report = 0;
  ASSERT_EQ(read(ready[0], &report, 1), 1);
  EXPECT_EQ(report, 'y') << "the account could not lock the directory, or could open the lock file";
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  RunResult got = e2e::run_qrvn(board.path);
  EXPECT_EQ(got.status, 0) << got.out << got.err;
  EXPECT_EQ(part_shown(got), 2);
  EXPECT_LT(elapsed_ms(start), 5000);
  close(hold[1]);
  close(ready[0]);
  waitpid(holder, nullptr, 0);

  // A sticky directory everyone may write, where the account planted a
  // lock file of its own first: the run locks QRVN.CFG itself there, which
  // no one else may replace, and the planted file neither stops it nor is
  // used.
  TempDir shared;
  ASSERT_EQ(chmod(shared.path.c_str(), 01777), 0);
  write_file(shared / "QRVN.CFG", head("out.ans", "out.asc", 1) + kNames);
  write_file(shared / "DATABASE.QV", example_database());
  write_file(shared / kLockFileName, "");
  ASSERT_EQ(chown((shared / kLockFileName).c_str(), other.uid, other.gid), 0);
  ASSERT_EQ(chmod((shared / kLockFileName).c_str(), 0600), 0);
  got = e2e::run_qrvn(shared.path);
  EXPECT_EQ(got.status, 0) << got.out << got.err;
  EXPECT_EQ(part_shown(got), 1);
  EXPECT_EQ(read_file(shared / "QRVN.CFG"), head("out.ans", "out.asc", 2) + kNames);
  struct stat planted;
  ASSERT_EQ(lstat((shared / kLockFileName).c_str(), &planted), 0);
  EXPECT_EQ(planted.st_uid, other.uid);
  EXPECT_EQ(planted.st_mode & 07777, 0600u);
}

// An account that may not create the lock file (a directory it may not
// write) or open it (another account's, in a directory it may write) is
// told so in words, and nothing is read or written.
TEST(RunLockTest, LockFileTheAccountMayNotOpenIsNamed) {
  SKIP_UNLESS_ACCOUNTS();
  TestAccount other("qvlock");
  ASSERT_TRUE(other.made) << "useradd " << other.name;
  for (bool lock_file_there : {false, true}) {
    TempDir board;
    ASSERT_EQ(chmod(board.path.c_str(), 0755), 0);
    write_file(board / "QRVN.CFG", head("out.ans", "out.asc", 0) + kNames);
    write_file(board / "DATABASE.QV", example_database());
    if (lock_file_there) {
      // Root's run makes the lock file before the directory is opened to
      // everyone: a root run does not write where any account may.
      ASSERT_EQ(e2e::run_qrvn(board.path, {"n7"}).status, 0);
      ASSERT_EQ(chmod(board.path.c_str(), 0777), 0);
    }
    e2e::RunOptions as_other;
    as_other.uid = other.uid;
    as_other.gid = other.gid;
    RunResult got = e2e::run_qrvn(board.path, {"n7"}, as_other);
    EXPECT_EQ(got.status, 1) << lock_file_there;
    EXPECT_EQ(got.out, kLockFailed) << lock_file_there;
    EXPECT_EQ(got.err, std::string(": ") + file_error_text(kErrorLockFileDenied) + "\n") << lock_file_there;
  }
}

// Two accounts of the group that may write a directory share its lock
// file, whichever made it: it is the group's (0660), not the first run's
// alone, which would stop every run of the other.
TEST(RunLockTest, AccountsOfADirectorysGroupShareItsLockFile) {
  SKIP_UNLESS_ACCOUNTS();
  TestGroup group("qvlockg");
  ASSERT_TRUE(group.made) << "groupadd " << group.name;
  TestAccount first("qvlocka", &group);
  TestAccount second("qvlockb", &group);
  ASSERT_TRUE(first.made && second.made) << "useradd";
  TempDir board;
  ASSERT_EQ(chown(board.path.c_str(), 0, first.gid), 0);
  ASSERT_EQ(chmod(board.path.c_str(), 02775), 0);
  write_file(board / "QRVN.CFG", head("out.ans", "out.asc", 0) + kNames);
  write_file(board / "DATABASE.QV", example_database());
  for (const TestAccount* account : {&first, &second, &first}) {
    e2e::RunOptions as_account;
    as_account.uid = account->uid;
    as_account.gid = account->gid;
    RunResult got = e2e::run_qrvn(board.path, {"n7"}, as_account);
    EXPECT_EQ(got.status, 0) << account->name << "\n" << got.out << got.err;
    // The bulletins go too, for the next account to replace.
    unlink((board / "out.ans").c_str());
    unlink((board / "out.asc").c_str());
  }
  struct stat st;
  ASSERT_EQ(lstat((board / kLockFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, first.uid);
  EXPECT_EQ(st.st_gid, first.gid);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
}

// A root run does not write in a directory of root's that a group may
// write, the lock file included: it stops as one that cannot read
// QRVN.CFG there, and leaves nothing.
TEST(RunLockTest, RootMakesNoLockFileInADirectoryAGroupMayWrite) {
  SKIP_UNLESS_ACCOUNTS();
  TestGroup shared("qvlockg");
  ASSERT_TRUE(shared.made) << "groupadd " << shared.name;
  TempDir board;
  ASSERT_EQ(chown(board.path.c_str(), 0, shared.gid), 0);
  ASSERT_EQ(chmod(board.path.c_str(), 02775), 0);
  write_file(board / "QRVN.CFG", head("out.ans", "out.asc", 0) + kNames);
  write_file(board / "DATABASE.QV", example_database());
  RunResult got = e2e::run_qrvn(board.path, {"n7"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, std::string(e2e::kBanner) + "\nCannot open Quorvanth configuration file!\n");
  EXPECT_EQ(got.err, std::string(": ") + file_error_text(kErrorSharedDirectory) + "\n");
  EXPECT_FALSE(e2e::file_exists(board / kLockFileName));
}

// A bulletin path that names the lock file is refused: replacing the file
// would let the next run lock a new one while this run holds the old.
TEST(RunLockTest, BulletinThatIsTheLockFileIsRefused) {
  TempDir board;
  write_file(board / "QRVN.CFG", head("NONE", ".qrvn.lock", 0) + kNames);
  write_file(board / "DATABASE.QV", example_database());
  ASSERT_EQ(e2e::run_qrvn(board.path, {"-noascii"}).status, 1);  // the lock file is there
  struct stat before;
  ASSERT_EQ(lstat((board / kLockFileName).c_str(), &before), 0);
  RunResult got = e2e::run_qrvn(board.path, {"n7"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, std::string(e2e::kBanner) + "\nCannot open ASCII bulletin file!\n");
  EXPECT_EQ(got.err, std::string(": ") + file_error_text(kErrorIsLockFile) + "\n");
  struct stat after;
  ASSERT_EQ(lstat((board / kLockFileName).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, 0);
}

// Two nodes' directories that share one QRVN.CFG through links, symbolic
// or hard, take turns on it: every run moves the shared counter on once
// and shows its own part. A hard-linked QRVN.CFG has a name in each
// node's directory, each with a lock file of its own, and one in a sticky
// world-writable directory is no lock file's to guard: the file itself is
// locked, and a run that waited for a QRVN.CFG the run before renamed a
// new one over locks the new one.
TEST(RunLockTest, NodesSharingOneConfigurationTakeTurns) {
  for (Sharing sharing : {Sharing::kSymbolic, Sharing::kHard, Sharing::kSymbolicIntoSticky}) {
    SCOPED_TRACE(static_cast<int>(sharing));
    nodes_take_turns(sharing);
  }
}

void nodes_take_turns(Sharing sharing) {
  bool hard = sharing == Sharing::kHard;
  bool sticky = sharing == Sharing::kSymbolicIntoSticky;
  constexpr int kRunsPerNode = 30;
  TempDir root;
  const std::string shared = root / "shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  if (sticky) {
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  }
  write_file(shared + "/QRVN.CFG", head("out.ans", "out.asc", 1) + kNames);
  std::vector<std::string> nodes = {root / "node1", root / "node2"};
  for (const std::string& node : nodes) {
    ASSERT_EQ(mkdir(node.c_str(), 0755), 0);
    if (hard) {
      ASSERT_EQ(link((shared + "/QRVN.CFG").c_str(), (node + "/QRVN.CFG").c_str()), 0);
    } else {
      ASSERT_EQ(symlink("../shared/QRVN.CFG", (node + "/QRVN.CFG").c_str()), 0);
    }
    write_file(node + "/DATABASE.QV", example_database());
  }
  std::vector<e2e::Started> started;
  for (int i = 0; i < kRunsPerNode; ++i) {
    for (const std::string& node : nodes) started.push_back(e2e::start_program(QRVN_BINARY, node, {}));
  }
  std::set<int> parts;
  for (const e2e::Started& s : started) {
    RunResult got = e2e::finish_program(s);
    EXPECT_EQ(got.status, 0) << got.out << got.err;
    parts.insert(part_shown(got));
  }
  EXPECT_EQ(parts.size(), started.size());
  EXPECT_EQ(*parts.begin(), 1);
  EXPECT_EQ(*parts.rbegin(), static_cast<int>(started.size()));
  EXPECT_EQ(read_file(shared + "/QRVN.CFG"), head("out.ans", "out.asc", 2 * kRunsPerNode + 1) + kNames);
  EXPECT_EQ(e2e::list_dir(shared), std::vector<std::string>{"QRVN.CFG"});
  struct stat st;
  EXPECT_EQ(lstat((shared + "/" + kLockFileName).c_str(), &st) == 0, sharing == Sharing::kSymbolic);
  for (const std::string& node : nodes) {
    EXPECT_EQ(e2e::list_dir(node), (std::vector<std::string>{"DATABASE.QV", "QRVN.CFG", "out.ans", "out.asc"}));
    EXPECT_EQ(lstat((node + "/" + kLockFileName).c_str(), &st) == 0, hard) << node;
  }
}

}  // namespace
