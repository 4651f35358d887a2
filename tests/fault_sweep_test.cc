// Every call that changes a file fails in turn, or the process is killed
// there: strace's fault injection on a sequential qrvn run with earlier
// bulletins in place, and on `qvdb build`. After each run every file is the
// old one or the new one whole, no temporary is left, and a run that did
// not do everything says so and ends with status 1.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "account_support.h"
#include "e2e_support.h"
#include "strace_support.h"

namespace {

using e2e::read_file;
using e2e::RunResult;
using e2e::write_file;
using Names = std::vector<std::string>;
using Contents = std::map<std::string, std::string>;  // file name to bytes

// The calls that open, write, sync, close, rename or change the owner,
// mode or ACL of a file; the directory's fsync is one of the fsync calls.
constexpr const char* kFileCalls = "openat,write,fsync,close,renameat,fchown,fchmod,fsetxattr";
const std::set<std::string> kMustBeSwept = {"openat",   "write",  "fsync",  "close",
                                            "renameat", "fchown", "fchmod", "fsetxattr"};

// An in-place rewrite also reads the old contents, reserves room, writes
// at an offset and cuts the file to length.
constexpr const char* kInPlaceCalls =
    "openat,write,fsync,close,renameat,fchown,fchmod,fsetxattr,pread64,pwrite64,fallocate,"
    "ftruncate";

struct Program {
  std::string binary;
  std::vector<std::string> args;
  Contents old_files;          // written before each run
  std::vector<std::string> outputs;  // the files a run may change
  std::map<std::string, std::string> links;  // a second hard link to a file, by its name
  std::string calls = kFileCalls;
  std::set<std::string> must_sweep = kMustBeSwept;
  uid_t account = 0;  // when set, the directory and its files are this account's
  gid_t account_group = 0;
};

void lay_out(const e2e::TempDir& dir, const Program& program) {
  if (program.account != 0) {
    EXPECT_EQ(chown(dir.path.c_str(), program.account, program.account_group), 0);
  }
  for (const auto& [name, bytes] : program.old_files) {
    write_file(dir / name, bytes);
    if (program.account != 0) {
      EXPECT_EQ(chown((dir / name).c_str(), program.account, program.account_group), 0);
      continue;
    }
    // Bulletins of the board's account, as a root run in its own
    // directory finds them: the owner must be kept, so fchown is among the
    // calls. (A QRVN.CFG of the account would make it the account's run.)
    if (geteuid() == 0 && name != "QRVN.CFG") {
      EXPECT_EQ(chown((dir / name).c_str(), 65534, 65534), 0);
    }
  }
  for (const auto& [name, link_name] : program.links) {
    EXPECT_EQ(link((dir / name).c_str(), (dir / link_name).c_str()), 0);
  }
}

// The directory as the program's files make it.
Names names_of(const Program& program) {
  Names names;
  for (const auto& entry : program.old_files) names.push_back(entry.first);
  for (const auto& entry : program.links) names.push_back(entry.second);
  std::sort(names.begin(), names.end());
  return names;
}

// What a run without faults leaves in the files it may change.
Contents new_contents(const Program& program) {
  e2e::TempDir dir;
  lay_out(dir, program);
  RunResult got = e2e::run_program(program.binary, dir.path, program.args);
  EXPECT_EQ(got.status, 0) << got.out << got.err;
  Contents result;
  for (const std::string& name : program.outputs) result[name] = read_file(dir / name);
  return result;
}

// The calls of kFileCalls a run makes on its own files (and on standard
// output), in order.
std::vector<strace::Call> file_calls(const Program& program) {
  e2e::TempDir dir;
  lay_out(dir, program);
  std::vector<strace::Call> mine;
  for (const strace::Call& call :
       strace::trace(program.binary, dir.path, program.args, program.calls)) {
    // The user database's lookups (an account's groups) walk the system's
    // own directories by relative names: not the run's files.
    bool outside = call.name == "openat" &&
                   call.line.rfind("openat(AT_FDCWD<" + dir.path, 0) != 0 &&
                   call.line.find("<" + dir.path) == std::string::npos;
    if (strace::on_run_files(call, dir.path) && !outside) mine.push_back(call);
  }
  return mine;
}

// Each output is old or new whole, and nothing else is in the directory.
// Returns how many outputs are still old.
int expect_old_or_new(const e2e::TempDir& dir, const Program& program, const Contents& fresh) {
  EXPECT_EQ(e2e::list_dir(dir.path), names_of(program));
  int old = 0;
  for (const std::string& name : program.outputs) {
    std::string now = read_file(dir / name);
    if (program.links.count(name) != 0) {
      EXPECT_EQ(read_file(dir / program.links.at(name)), now) << name;
    }
    bool is_old = now == program.old_files.at(name);
    EXPECT_TRUE(is_old || now == fresh.at(name)) << name << " is neither old nor new";
    if (is_old && now != fresh.at(name)) ++old;
  }
  return old;
}

Program qrvn_program() {
  Program p;
  p.binary = QRVN_BINARY;
  p.old_files = {
      {"QRVN.CFG", "out.ans out.asc 1 1 1 0 0 0 0 7\r\nDefault 7 0 0\r\nCapitals 14 1 0\r\n"},
      {"DATABASE.QV", read_file(QRVN_SOURCE_DIR "/examples/DATABASE.QV")},
      {"out.ans", "the ANSI bulletin of the night before"},
      {"out.asc", "the ASCII bulletin of the night before"},
  };
  p.outputs = {"QRVN.CFG", "out.ans", "out.asc"};
  return p;
}

// Both bulletins have a second hard link, so they are rewritten in place:
// the ASCII one grows (room is reserved first), the ANSI one shrinks.
Program qrvn_in_place_program() {
  Program p = qrvn_program();
  p.old_files["out.asc"] = "the ASCII bulletin of the night before";
  p.old_files["out.ans"] = std::string(30000, 'A');
  p.links = {{"out.asc", "board.asc"}, {"out.ans", "board.ans"}};
  p.calls = kInPlaceCalls;
  p.must_sweep.insert({"pread64", "pwrite64", "fallocate", "ftruncate"});
  // Only the rewritten QRVN.CFG gets a new file, root's like its temporary:
  // no owner to give it.
  p.must_sweep.erase("fchown");
  return p;
}

// The board's directory and every file in it belong to an account: a root
// run there is the account's.
Program qrvn_account_program(const accounts::TestAccount& account) {
  Program p = qrvn_program();
  p.account = account.uid;
  p.account_group = account.gid;
  // The run's temporaries are the account's already: no owner to give.
  p.must_sweep.erase("fchown");
  return p;
}

Program qvdb_program() {
  Program p;
  p.binary = QVDB_BINARY;
  p.args = {"build", "SOURCE.TXT", "-o", "DATABASE.QV"};
  p.old_files = {
      {"SOURCE.TXT", read_file(QRVN_SOURCE_DIR "/examples/DATABASE.TXT")},
      {"DATABASE.QV", "the database of last week"},
  };
  p.outputs = {"DATABASE.QV"};
  return p;
}

void sweep_errors(const Program& program) {
  Contents fresh = new_contents(program);
  std::vector<strace::Call> calls = file_calls(program);
  std::set<std::string> swept;
  int failed_runs = 0;
  for (const strace::Call& call : calls) {
    SCOPED_TRACE(call.line);
    e2e::TempDir dir;
    lay_out(dir, program);
    RunResult got = strace::run_injected(program.binary, dir.path, program.args,
                                         call.name + ":error=EIO:when=" + std::to_string(call.ordinal));
    int old = expect_old_or_new(dir, program, fresh);
    ASSERT_TRUE(got.status == 0 || got.status == 1) << got.status << " " << got.signal;
    if (old > 0) {
      EXPECT_EQ(got.status, 1);
    }
    if (got.status == 1) {
      ++failed_runs;
      EXPECT_NE(got.err, "") << "a failed run without a message";
    } else {
      EXPECT_EQ(got.err, "");
    }
    swept.insert(call.name);
  }
  EXPECT_EQ(swept, program.must_sweep);
  EXPECT_GT(failed_runs, static_cast<int>(calls.size()) / 2);
}

void sweep_kills(const Program& program, const Contents& fresh_after_next) {
  Contents fresh = new_contents(program);
  int left_temporaries = 0;
  for (const strace::Call& call : file_calls(program)) {
    SCOPED_TRACE(call.line);
    e2e::TempDir dir;
    lay_out(dir, program);
    RunResult got = strace::run_injected(program.binary, dir.path, program.args,
                                         call.name + ":signal=SIGKILL:when=" + std::to_string(call.ordinal));
    EXPECT_EQ(got.signal, SIGKILL);
    Names left = e2e::list_dir(dir.path);
    left_temporaries += static_cast<int>(left.size() - names_of(program).size());
    for (const std::string& name : program.outputs) {
      std::string now = read_file(dir / name);
      const std::string& old = program.old_files.at(name);
      // The one moment an in-place rewrite cannot close: killed between
      // writing a shorter file's new contents and cutting it to length,
      // it holds the new contents and then the end of the old.
      bool cut_short =
          call.name == "ftruncate" && call.line.find("/" + name + ">") != std::string::npos &&
          now == fresh.at(name) + old.substr(std::min(old.size(), fresh.at(name).size()));
      EXPECT_TRUE(now == old || now == fresh.at(name) || cut_short)
          << name << " is neither old nor new";
    }
    // The next run clears what the killed one left.
    RunResult next = e2e::run_program(program.binary, dir.path, program.args);
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    EXPECT_EQ(e2e::list_dir(dir.path), names_of(program));
    for (const auto& [name, bytes] : fresh_after_next) {
      EXPECT_EQ(read_file(dir / name), bytes) << name;
    }
  }
  EXPECT_GT(left_temporaries, 0) << "no kill ever left a temporary: the sweep missed the writes";
}

TEST(FaultSweep, QrvnSequentialRunUnderEveryFailedCall) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  sweep_errors(qrvn_program());
}

TEST(FaultSweep, QrvnInPlaceRewritesUnderEveryFailedCall) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  sweep_errors(qrvn_in_place_program());
}

TEST(FaultSweep, QrvnRunAsTheBoardsAccountUnderEveryFailedCall) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  if (!accounts::can_make()) GTEST_SKIP() << accounts::kCannotMake;
  accounts::TestAccount account("qfs");
  ASSERT_TRUE(account.made);
  sweep_errors(qrvn_account_program(account));
}

TEST(FaultSweep, QvdbBuildUnderEveryFailedCall) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  sweep_errors(qvdb_program());
}

// Killed at each call, the next run of the same command finds the files
// old or new and leaves no temporary. The bulletins of qrvn's next run
// show the next part or this one, so only qvdb's output is compared.
TEST(Crash, KilledAtEveryCallTheNextRunCleansUp) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  sweep_kills(qrvn_program(), {});
  sweep_kills(qrvn_in_place_program(), {});
  Program qvdb = qvdb_program();
  sweep_kills(qvdb, new_contents(qvdb));
}

}  // namespace
