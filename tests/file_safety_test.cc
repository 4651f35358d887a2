// What a run does to the files around it when it runs as root in a
// directory others can write, beside other runs, under faults and signals:
// the built program, run as the nightly job runs it.
#include <fcntl.h>
#include <linux/capability.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "account_support.h"
#include "e2e_support.h"
#include "file_rules.h"
#include "strace_support.h"

namespace {

using e2e::head;
using e2e::example_database;
using e2e::kBanner;
using e2e::kNobody;
using e2e::kNogroup;
using e2e::read_file;
using e2e::RunResult;
using e2e::write_file;
using Names = std::vector<std::string>;

const char* const kNeedsRoot = "needs root: the test gives files other owners and drops to nobody";

const std::string kOpenAscii = "\nCannot open ASCII bulletin file!\n";
const std::string kOpenAnsi = "\nCannot open ANSI bulletin file!\n";
const std::string kFound = "Found it!  Creating bulletins... \n";
const std::string kNames = "Default 7 0 0\r\nCapitals 14 1 0\r\n";

std::string searching(int part) { return "\nSearching for part " + std::to_string(part) + "...\n\n"; }

// The console text of a run of part that made the bulletins named.
std::string completed(int part, const std::string& ansi, const std::string& ascii) {
  std::string out = searching(part) + kFound + "\n";
  if (!ansi.empty()) out += "Finished ANSI bulletin " + ansi + ".\n";
  if (!ascii.empty()) out += "Finished ASCII bulletin " + ascii + ".\n";
  return out;
}

// The board's directory: QRVN.CFG and the example DATABASE.QV.
struct Board {
  e2e::TempDir dir;
  explicit Board(const std::string& config) {
    write_file(dir / "QRVN.CFG", config);
    write_file(dir / "DATABASE.QV", example_database());
  }
  std::string file(const std::string& name) const { return read_file(dir / name); }
  std::string path(const std::string& name) const { return dir / name; }
  Names files() const { return e2e::list_dir(dir.path); }
  RunResult run(const std::vector<std::string>& args = {}, const e2e::RunOptions& options = {}) const {
    return e2e::run_qrvn(dir.path, args, options);
  }
  RunResult run_as_nobody(const std::vector<std::string>& args = {}) const {
    e2e::RunOptions options;
    options.uid = kNobody;
    options.gid = kNogroup;
    return run(args, options);
  }
  // Hands the directory to nobody, as a board's own account has it.
  void give_to_nobody() const { EXPECT_EQ(chown(dir.path.c_str(), kNobody, kNogroup), 0); }
};

struct stat stat_of(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

bool is_root() { return geteuid() == 0; }

void expect_run(const RunResult& got, int status, const std::string& out, const std::string& err) {
  EXPECT_EQ(got.status, status);
  EXPECT_EQ(got.out, out);
  EXPECT_EQ(got.err, err);
}

// Another user plants a link at the bulletin path in a sticky,
// world-writable directory, pointing at a file only root may read. The
// root run refuses it, says why, and makes the other bulletin.
TEST(LinkAttack, AnotherUsersLinkInAStickyDirectoryIsNotFollowed) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  Board board(head("out.ans", "pub/out.asc", 0) + kNames);
  ASSERT_EQ(chmod(board.dir.path.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(board.path("pub").c_str(), 01777), 0);
  ASSERT_EQ(chmod(board.path("pub").c_str(), 01777), 0);
  write_file(board.path("secret"), "root's secret");
  ASSERT_EQ(chmod(board.path("secret").c_str(), 0600), 0);
  pid_t child = fork();
  if (child == 0) {
    if (setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(1);
    _exit(symlink(board.path("secret").c_str(), board.path("pub/out.asc").c_str()) == 0 ? 0 : 1);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  ASSERT_EQ(wstatus, 0);

  expect_run(board.run({"n7"}), 1, kBanner + kOpenAscii + completed(7, "out.ans", ""),
             ": Symbolic link in a sticky world-writable directory, owned by neither you nor the directory's "
             "owner\n");
  EXPECT_EQ(board.file("secret"), "root's secret");
  EXPECT_EQ(stat_of(board.path("secret")).st_mode & 07777, 0600u);
  EXPECT_TRUE(S_ISLNK(stat_of(board.path("pub/out.asc")).st_mode));
  EXPECT_EQ(e2e::list_dir(board.path("pub")), Names{"out.asc"});
}

// An I/O error in the middle of QRVN.CFG is no short file: the run stops
// and the file is not rewritten from the records read before it.
TEST(ReadError, ConfigurationReadErrorIsFatalAndNothingIsRewritten) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  std::string config = head("out.ans", "out.asc", 7) + kNames;
  for (int i = 0; config.size() < 20000; ++i) config += std::string(400, ' ') + "Name" + std::to_string(i) + " 1 0 1\r\n";
  int ordinal = 0;
  int reads = 0;
  for (const strace::Call& call : strace::trace(QRVN_BINARY, Board(config).dir.path, {}, "read")) {
    if (call.line.find("QRVN.CFG>") != std::string::npos && ++reads == 2) ordinal = call.ordinal;
  }
  ASSERT_GT(ordinal, 0) << "QRVN.CFG was read in fewer than two reads";
  Board board(config);
  RunResult got = strace::run_injected(QRVN_BINARY, board.dir.path, {}, "read:error=EIO:when=" + std::to_string(ordinal));
  expect_run(got, 1, std::string(kBanner) + "\nCannot open Quorvanth configuration file!\n", ": Input/output error\n");
  EXPECT_EQ(board.file("QRVN.CFG"), config);
  EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG"}));
}

// A bulletin path that names QRVN.CFG or DATABASE.QV, by itself, a link
// or a hard link: refused, and both inputs stay as they were. In
// sequential mode QRVN.CFG is checked as rewritten.
TEST(SameFile, BulletinThatIsAnInputIsRefused) {
  struct Case {
    const char* ascii;
    int day;
    const char* reason;
  };
  const Case cases[] = {
      {"DATABASE.QV", 0, "Same file as DATABASE.QV"},
      {"db.lnk", 0, "Same file as DATABASE.QV"},
      {"db.hard", 0, "Same file as DATABASE.QV"},
      {"QRVN.CFG", 0, "Same file as QRVN.CFG"},
      {"QRVN.CFG", 7, "Same file as QRVN.CFG"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ascii);
    std::string config = head("out.ans", k.ascii, k.day) + kNames;
    Board board(config);
    ASSERT_EQ(symlink("DATABASE.QV", board.path("db.lnk").c_str()), 0);
    ASSERT_EQ(link(board.path("DATABASE.QV").c_str(), board.path("db.hard").c_str()), 0);
    int part = k.day == 0 ? 7 : k.day;
    RunResult got = board.run(k.day == 0 ? std::vector<std::string>{"n7"} : std::vector<std::string>{});
    expect_run(got, 1, kBanner + kOpenAscii + completed(part, "out.ans", ""), std::string(": ") + k.reason + "\n");
    EXPECT_EQ(board.file("DATABASE.QV"), example_database());
    EXPECT_EQ(board.file("QRVN.CFG"), k.day == 0 ? config : head("out.ans", k.ascii, k.day + 1) + kNames);
    EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG", "db.hard", "db.lnk", "out.ans"}));
  }
}

// A root run in its own directory over bulletins of the board's account:
// owner, group, mode (the set-user-ID bit too) and extended attributes
// stay, and a second hard
// link to a bulletin shows the new one.
TEST(KeptAttributes, RootRunKeepsOwnerGroupModeAttributesAndLinks) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  Board board(head("out.ans", "out.asc", 7) + kNames);
  write_file(board.path("out.asc"), "old ASCII");
  write_file(board.path("out.ans"), "old ANSI");
  ASSERT_EQ(link(board.path("out.ans").c_str(), board.path("board.ans").c_str()), 0);
  // Root's QRVN.CFG: a QRVN.CFG of the account would make the run the
  // account's.
  struct Kept {
    const char* name;
    mode_t mode;
    uid_t owner;
  };
  const Kept kept[] = {
      {"QRVN.CFG", 0600, 0}, {"out.asc", 04750, kNobody}, {"out.ans", 0640, kNobody}};
  for (const Kept& k : kept) {
    ASSERT_EQ(chown(board.path(k.name).c_str(), k.owner, k.owner), 0);
    ASSERT_EQ(chmod(board.path(k.name).c_str(), k.mode), 0);
    ASSERT_EQ(setxattr(board.path(k.name).c_str(), "user.board", "night", 5, 0), 0);
  }
  ino_t ansi_inode = stat_of(board.path("out.ans")).st_ino;

  expect_run(board.run(), 0, kBanner + completed(7, "out.ans", "out.asc"), "");
  EXPECT_EQ(board.file("QRVN.CFG"), head("out.ans", "out.asc", 8) + kNames);
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.name);
    struct stat st = stat_of(board.path(k.name));
    EXPECT_EQ(st.st_uid, k.owner);
    EXPECT_EQ(st.st_gid, k.owner);
    EXPECT_EQ(st.st_mode & 07777, k.mode);
    char value[16] = {};
    EXPECT_EQ(getxattr(board.path(k.name).c_str(), "user.board", value, sizeof value), 5);
  }
  EXPECT_NE(board.file("out.asc"), "old ASCII");
  EXPECT_EQ(board.file("board.ans"), board.file("out.ans"));
  EXPECT_NE(board.file("out.ans"), "old ANSI");
  EXPECT_EQ(stat_of(board.path("out.ans")).st_ino, ansi_inode);
  EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG", "board.ans", "out.ans", "out.asc"}));
}

// Twenty sequential runs started at once take turns: the counter moves on
// twenty times and each run shows its own part.
TEST(Concurrency, TwentySequentialRunsAtOnceEachShowTheirOwnPart) {
  constexpr int kRuns = 20;
  Board board(head("out.ans", "out.asc", 1) + kNames);
  std::vector<e2e::Started> started;
  for (int i = 0; i < kRuns; ++i) started.push_back(e2e::start_program(QRVN_BINARY, board.dir.path, {}));
  std::set<int> parts;
  for (const e2e::Started& s : started) {
    RunResult got = e2e::finish_program(s);
    EXPECT_EQ(got.status, 0) << got.out << got.err;
    size_t at = got.out.find("Searching for part ");
    ASSERT_NE(at, std::string::npos) << got.out;
    parts.insert(std::stoi(got.out.substr(at + 19)));
  }
  EXPECT_EQ(parts.size(), static_cast<size_t>(kRuns));
  EXPECT_EQ(*parts.begin(), 1);
  EXPECT_EQ(*parts.rbegin(), kRuns);
  EXPECT_EQ(board.file("QRVN.CFG"), head("out.ans", "out.asc", kRuns + 1) + kNames);
  EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG", "out.ans", "out.asc"}));
}

// A run that cannot take the lock stops before it reads QRVN.CFG. (The
// wait that runs out is RunLockTest's: qrvn waits half a minute.)
TEST(Concurrency, RunWithoutTheLockTouchesNothing) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  std::string config = head("out.ans", "out.asc", 7) + kNames;
  Board board(config);
  RunResult got = strace::run_injected(QRVN_BINARY, board.dir.path, {}, "flock:error=ENOLCK:when=1");
  expect_run(got, 1, std::string(kBanner) + "\nCannot lock Quorvanth directory!\n", ": No locks available\n");
  EXPECT_EQ(board.file("QRVN.CFG"), config);
  EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG"}));
}

// An operator who names a device (the null device, say) or a FIFO as a
// bulletin gets the bulletin written into it; neither is replaced.
TEST(SpecialFiles, DeviceAndFifoBulletinsStayWhatTheyAre) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  Board board(head("fifo.ans", "null.asc", 0) + kNames);
  ASSERT_EQ(mknod(board.path("null.asc").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(mkfifo(board.path("fifo.ans").c_str(), 0644), 0);
  int reader = open(board.path("fifo.ans").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  expect_run(board.run({"n7"}), 0, kBanner + completed(7, "fifo.ans", "null.asc"), "");
  std::string got(65536, '\0');
  ssize_t n = read(reader, got.data(), got.size());
  close(reader);
  ASSERT_GT(n, 0);
  got.resize(static_cast<size_t>(n));
  EXPECT_EQ(got.substr(0, 4), "\x1b[40");  // the ANSI title
  EXPECT_EQ(got.substr(got.size() - 10), "\r\n\x1b[0m255D");
  EXPECT_TRUE(S_ISCHR(stat_of(board.path("null.asc")).st_mode));
  EXPECT_TRUE(S_ISFIFO(stat_of(board.path("fifo.ans")).st_mode));
  EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG", "fifo.ans", "null.asc"}));

  // A block device is refused, and the error line says why in words.
  Board disk(head("NONE", "disk.asc", 0) + kNames);
  ASSERT_EQ(mknod(disk.path("disk.asc").c_str(), S_IFBLK | 0600, makedev(7, 200)), 0);
  expect_run(disk.run({"n7"}), 1, kBanner + kOpenAscii, ": A block device is never written\n");
  EXPECT_TRUE(S_ISBLK(stat_of(disk.path("disk.asc")).st_mode));
}

// Names another user could guess and plant (the old ".NAME.qrvn-PID-N",
// for the run's own process ID) do not stop a run.
TEST(Temporaries, PlantedNamesDoNotStopARun) {
  Board board(head("NONE", "out.asc", 0) + kNames);
  std::string dir = board.dir.path;
  e2e::RunOptions options;
  options.before_exec = [dir] {
    for (int n = 0; n < 100; ++n) {
      std::string name = dir + "/.out.asc.qrvn-" + std::to_string(getpid()) + "-" + std::to_string(n);
      close(open(name.c_str(), O_WRONLY | O_CREAT, 0644));
    }
  };
  RunResult got = board.run({"n7"}, options);
  expect_run(got, 0, kBanner + completed(7, "", "out.asc"), "");
  EXPECT_EQ(board.files().size(), 103u);  // the inputs, the bulletin and the planted names
}

// A file another run of the board's account could have left at the very
// name a temporary draws (forced here by a getrandom that gives known
// bytes), in a directory no run can list and so clean up: the run draws
// another name, and neither writes through the file nor renames it over the
// bulletin.
TEST(Temporaries, FileAtTheDrawnNameIsNeverWrittenThrough) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  Board board(head("NONE", "drop/out.asc", 0) + kNames);
  board.give_to_nobody();
  ASSERT_EQ(mkdir(board.path("drop").c_str(), 0333), 0);
  ASSERT_EQ(chmod(board.path("drop").c_str(), 0333), 0);
  write_file(board.path("drop/out.asc"), "old ASCII");
  write_file(board.path("kept"), "the board's own file");
  for (const char* name : {"drop/out.asc", "kept"}) {
    ASSERT_EQ(chown(board.path(name).c_str(), kNobody, kNogroup), 0);
  }
  const unsigned char first_draw[kTemporaryRandomBytes] = {};
  char planted[NAME_MAX + 1];
  ASSERT_TRUE(temporary_name("out.asc", first_draw, planted, sizeof planted));
  const std::string planted_path = board.path("drop/" + std::string(planted));
  ASSERT_EQ(link(board.path("kept").c_str(), planted_path.c_str()), 0);

  // A copy the board's account can read wherever the build tree stands.
  static e2e::TempDir lib;
  static const std::string shim = [] {
    chmod(lib.path.c_str(), 0755);
    write_file(lib / "fixed_random.so", read_file(FIXED_RANDOM_SHIM));
    chmod((lib / "fixed_random.so").c_str(), 0755);
    return lib / "fixed_random.so";
  }();
  e2e::RunOptions options;
  options.uid = kNobody;
  options.gid = kNogroup;
  options.before_exec = [] {
    setenv("LD_PRELOAD", shim.c_str(), 1);
    // A sanitizer build's runtime must otherwise be the first library.
    const char* asan = getenv("ASAN_OPTIONS");
    std::string value = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", value.c_str(), 1);
  };
  expect_run(board.run({"n7"}, options), 0, kBanner + completed(7, "", "drop/out.asc"), "");
  EXPECT_EQ(board.file("kept"), "the board's own file");
  EXPECT_EQ(board.file("drop/out.asc").substr(0, 17), std::string(17, ' '));
  EXPECT_NE(stat_of(board.path("drop/out.asc")).st_ino, stat_of(board.path("kept")).st_ino);
}

// The temporaries a killed run left for these targets are gone after the
// next run; other files that only look alike stay.
TEST(Temporaries, KilledRunsTemporariesAreRemovedByTheNext) {
  Board board(head("out.ans", "out.asc", 3) + kNames);
  for (const char* name : {".out.asc.qrvn-00112233445566ff", ".out.ans.qrvn-8899aabbccddeeff",
                           ".QRVN.CFG.qrvn-0123456789abcdef", ".out.asc.qrvn-notmine"}) {
    write_file(board.path(name), "left by a killed run");
  }
  expect_run(board.run(), 0, kBanner + completed(3, "out.ans", "out.asc"), "");
  EXPECT_EQ(board.files(), (Names{".out.asc.qrvn-notmine", "DATABASE.QV", "QRVN.CFG", "out.ans", "out.asc"}));
}

// Under a file-size limit the write fails and is reported; the run is not
// killed by SIGXFSZ.
TEST(Signals, FileSizeLimitIsReportedNotFatal) {
  Board board(head("NONE", "out.asc", 0) + kNames);
  write_file(board.path("out.asc"), "old ASCII");
  e2e::RunOptions limit;
  limit.file_size_limit = 200;
  limit.ignore_sigxfsz = false;
  expect_run(board.run({"n7"}, limit), 1,
             kBanner + searching(7) + kFound + "\nCannot write ASCII bulletin file!\n\n", ": File too large\n");
  EXPECT_EQ(board.file("out.asc"), "old ASCII");
  EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG", "out.asc"}));
}

// SIGINT, SIGTERM or SIGHUP while the bulletins are written: the run ends
// by that signal, its temporaries are removed and the old files stay. A
// run started with SIGHUP ignored (under nohup) keeps ignoring it and
// makes its bulletins.
TEST(Signals, InterruptedRunRemovesItsTemporaries) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  struct Case {
    const char* name;
    int number;
    bool ignored;
  };
  for (const Case& k : {Case{"SIGINT", SIGINT, false}, Case{"SIGTERM", SIGTERM, false},
                        Case{"SIGHUP", SIGHUP, false}, Case{"SIGHUP", SIGHUP, true}}) {
    const char* sig = k.name;
    SCOPED_TRACE(std::string(sig) + (k.ignored ? " ignored" : ""));
    std::string config = head("out.ans", "out.asc", 7) + kNames;
    Board board(config);
    write_file(board.path("out.ans"), "old ANSI");
    write_file(board.path("out.asc"), "old ASCII");
    int ordinal = 0;
    for (const strace::Call& call : strace::trace(QRVN_BINARY, board.dir.path, {}, "write")) {
      if (ordinal == 0 && call.line.find(".out.ans.qrvn-") != std::string::npos) ordinal = call.ordinal;
    }
    ASSERT_GT(ordinal, 0);
    write_file(board.path("QRVN.CFG"), config);
    write_file(board.path("out.ans"), "old ANSI");
    write_file(board.path("out.asc"), "old ASCII");
    e2e::RunOptions options;
    if (k.ignored) options.before_exec = [] { signal(SIGHUP, SIG_IGN); };
    RunResult got = strace::run_injected(
        QRVN_BINARY, board.dir.path, {},
        std::string("write:signal=") + sig + ":when=" + std::to_string(ordinal), options);
    EXPECT_EQ(got.status, k.ignored ? 0 : -1);
    EXPECT_EQ(got.signal, k.ignored ? 0 : k.number);
    EXPECT_EQ(board.file("out.ans") == "old ANSI", !k.ignored);
    EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG", "out.ans", "out.asc"}));
  }
}

// A signal while a bulletin is written over in place (it has a second hard
// link) waits until the whole new bulletin stands; then the run ends by it.
TEST(Signals, SignalDuringAnInPlaceRewriteLeavesTheWholeNewBulletin) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  const std::string old_bulletin(5000, 'o');  // longer than the new one
  Board board(head("NONE", "out.asc", 0) + kNames);
  write_file(board.path("out.asc"), old_bulletin);
  ASSERT_EQ(link(board.path("out.asc").c_str(), board.path("board.asc").c_str()), 0);
  std::string call;
  int ordinal = 0;
  const std::string target = "<" + board.path("out.asc") + ">";
  for (const strace::Call& c :
       strace::trace(QRVN_BINARY, board.dir.path, {"n7"}, "write,pwrite64,writev,pwritev")) {
    if (ordinal == 0 && c.line.find(target) != std::string::npos) {
      call = c.name;
      ordinal = c.ordinal;
    }
  }
  ASSERT_GT(ordinal, 0) << "no write to " << target;
  const std::string bulletin = board.file("out.asc");
  ASSERT_EQ(bulletin.substr(0, 17), std::string(17, ' '));
  ASSERT_LT(bulletin.size(), old_bulletin.size());

  write_file(board.path("out.asc"), old_bulletin);
  RunResult got = strace::run_injected(QRVN_BINARY, board.dir.path, {"n7"},
                                       call + ":signal=SIGTERM:when=" + std::to_string(ordinal));
  EXPECT_EQ(got.signal, SIGTERM);
  EXPECT_EQ(board.file("out.asc"), bulletin);
  EXPECT_EQ(board.file("board.asc"), bulletin);
  EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG", "board.asc", "out.asc"}));
}

// Each rename is followed by an fsync of the directory it happened in, so
// the new name survives a power cut.
TEST(Durability, EveryRenameIsFollowedByASyncOfItsDirectory) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  Board board(head("out.ans", "sub/out.asc", 7) + kNames);
  ASSERT_EQ(mkdir(board.path("sub").c_str(), 0755), 0);
  std::vector<strace::Call> calls =
      strace::trace(QRVN_BINARY, board.dir.path, {}, "renameat,rename,renameat2,fsync,fdatasync");
  int renames = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].name.rfind("rename", 0) != 0) continue;
    ++renames;
    // renameat(3</dir>, ".x.qrvn-...", 3</dir>, "x") = 0: the directory is
    // the first argument.
    std::string dir_fd = calls[i].line.substr(calls[i].name.size() + 1);
    dir_fd = dir_fd.substr(0, dir_fd.find(','));
    bool synced = i + 1 < calls.size() && calls[i + 1].line.rfind("fsync(" + dir_fd + ")", 0) == 0;
    EXPECT_TRUE(synced) << calls[i].line;
    // The file renamed was synced before it got its name.
    size_t quote = calls[i].line.find('"');
    std::string from =
        calls[i].line.substr(quote + 1, calls[i].line.find('"', quote + 1) - quote - 1);
    from = from.substr(from.rfind('/') + 1);
    bool contents_synced = false;
    for (size_t j = 0; j < i; ++j) {
      bool sync = calls[j].name == "fsync" || calls[j].name == "fdatasync";
      if (sync && calls[j].line.find("/" + from + ">") != std::string::npos) contents_synced = true;
    }
    EXPECT_TRUE(contents_synced) << calls[i].line;
  }
  EXPECT_EQ(renames, 3) << calls.size();  // QRVN.CFG and both bulletins
}

// A bulletin written over in place (it has a second hard link) is synced
// too.
TEST(Durability, InPlaceRewriteSyncsItsTarget) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  Board board(head("NONE", "out.asc", 0) + kNames);
  write_file(board.path("out.asc"), "old ASCII");
  ASSERT_EQ(link(board.path("out.asc").c_str(), board.path("board.asc").c_str()), 0);
  const std::string target = "<" + board.path("out.asc") + ">";
  bool synced = false;
  for (const strace::Call& call :
       strace::trace(QRVN_BINARY, board.dir.path, {"n7"}, "fsync,fdatasync")) {
    if (call.line.find(target) != std::string::npos) synced = true;
  }
  EXPECT_TRUE(synced);
  EXPECT_EQ(board.file("board.asc").substr(0, 17), std::string(17, ' '));
}

// An I/O error while DATABASE.QV is read is reported, not taken for the
// end of the database; the earlier bulletins stay.
TEST(Failures, DatabaseReadErrorIsReported) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  Board board(head("out.ans", "out.asc", 0) + kNames);
  write_file(board.path("out.ans"), "old ANSI");
  write_file(board.path("out.asc"), "old ASCII");
  int ordinal = 0;
  for (const strace::Call& call : strace::trace(QRVN_BINARY, board.dir.path, {"n7"}, "read")) {
    if (ordinal == 0 && call.line.find("DATABASE.QV>") != std::string::npos) ordinal = call.ordinal;
  }
  ASSERT_GT(ordinal, 0);
  write_file(board.path("out.ans"), "old ANSI");
  write_file(board.path("out.asc"), "old ASCII");
  RunResult got = strace::run_injected(QRVN_BINARY, board.dir.path, {"n7"}, "read:error=EIO:when=" + std::to_string(ordinal));
  expect_run(got, 1, kBanner + searching(7) + "\nCannot read Quorvanth database!\n", ": Input/output error\n");
  EXPECT_EQ(board.file("out.ans"), "old ANSI");
  EXPECT_EQ(board.file("out.asc"), "old ASCII");
  EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG", "out.ans", "out.asc"}));
}

// Progress that cannot be written (standard output on a full disk) fails
// the run, with one line on standard error; the bulletins are made.
TEST(Failures, StandardOutputThatCannotBeWrittenFailsTheRun) {
  Board board(head("out.ans", "out.asc", 0) + kNames);
  e2e::RunOptions full;
  full.stdout_path = "/dev/full";
  expect_run(board.run({"n7"}, full), 1, "", "Cannot write to standard output: No space left on device\n");
  EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG", "out.ans", "out.asc"}));

  // Started with standard output closed: no file the run opens takes its
  // place and gets the progress text.
  Board closed(head("out.ans", "out.asc", 0) + kNames);
  e2e::RunOptions no_output;
  no_output.before_exec = [] { close(STDOUT_FILENO); };
  expect_run(closed.run({"n7"}, no_output), 1, "", "Cannot write to standard output: Bad file descriptor\n");
  for (const char* name : {"out.ans", "out.asc"}) {
    EXPECT_EQ(closed.file(name).find("Searching"), std::string::npos) << name;
  }
  EXPECT_EQ(closed.file("out.asc").substr(0, 17), std::string(17, ' '));
}

// ---------------------------------------------------------------------------
// As the board's own account (nobody)
// ---------------------------------------------------------------------------

// An attribute the board's account may read but not set (a file
// capability root gave the bulletin) is left out of the new bulletin; the
// write and the rest of the attributes go through.
TEST(AnotherUser, AttributeTheAccountMayNotSetIsLeftOut) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  Board board(head("NONE", "out.asc", 0) + kNames);
  board.give_to_nobody();
  const std::string path = board.path("out.asc");
  write_file(path, "old");
  ASSERT_EQ(chown(path.c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(setxattr(path.c_str(), "user.board", "night", 5, 0), 0);
  vfs_cap_data capability = {};
  capability.magic_etc = VFS_CAP_REVISION_2;
  capability.data[0].permitted = 1u << CAP_NET_BIND_SERVICE;
  if (setxattr(path.c_str(), "security.capability", &capability, sizeof capability, 0) != 0) {
    GTEST_SKIP() << "no file capabilities here: " << strerror(errno);
  }
  expect_run(board.run_as_nobody({"n7"}), 0, kBanner + completed(7, "", "out.asc"), "");
  EXPECT_EQ(board.file("out.asc").substr(0, 17), std::string(17, ' '));
  char value[32] = {};
  EXPECT_EQ(getxattr(path.c_str(), "user.board", value, sizeof value), 5);
  EXPECT_STREQ(value, "night");
  EXPECT_LT(getxattr(path.c_str(), "security.capability", value, sizeof value), 0);
  EXPECT_EQ(stat_of(path).st_mode & 07777, 0640u);
  EXPECT_EQ(stat_of(path).st_uid, kNobody);
}

// The board's 0600 QRVN.CFG with an ACL entry, after a root run: owner,
// mode and ACL are kept, and the board's own next run works.
TEST(AnotherUser, OwnerModeAndAclOfTheConfigurationSurviveARootRun) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  if (std::system("command -v setfacl >/dev/null && command -v getfacl >/dev/null") != 0) {
    GTEST_SKIP() << "setfacl and getfacl are missing (install package acl)";
  }
  Board board(head("out.ans", "out.asc", 7) + kNames);
  board.give_to_nobody();
  for (const char* name : {"QRVN.CFG", "out.ans", "out.asc"}) {
    if (std::string(name) != "QRVN.CFG") write_file(board.path(name), "old");
    ASSERT_EQ(chown(board.path(name).c_str(), kNobody, kNogroup), 0);
  }
  ASSERT_EQ(chmod(board.path("QRVN.CFG").c_str(), 0600), 0);
  std::string cfg = board.path("QRVN.CFG");
  ASSERT_EQ(std::system(("setfacl -m u:daemon:r,m::- '" + cfg + "'").c_str()), 0);
  std::string acl_file = board.dir.path + "/../.qrvn-acl-" + std::to_string(getpid());
  std::string get_acl = "getfacl -cp '" + cfg + "' > '" + acl_file + "' 2>/dev/null";
  ASSERT_EQ(std::system(get_acl.c_str()), 0);
  std::string acl = read_file(acl_file);
  ASSERT_NE(acl.find("user:daemon:r--"), std::string::npos) << acl;
  ASSERT_EQ(stat_of(cfg).st_mode & 07777, 0600u);

  expect_run(board.run(), 0, kBanner + completed(7, "out.ans", "out.asc"), "");
  struct stat st = stat_of(cfg);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNogroup);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(std::system(get_acl.c_str()), 0);
  EXPECT_EQ(read_file(acl_file), acl);
  unlink(acl_file.c_str());

  expect_run(board.run_as_nobody(), 0, kBanner + completed(8, "out.ans", "out.asc"), "");
  EXPECT_EQ(board.file("QRVN.CFG"), head("out.ans", "out.asc", 9) + kNames);
  EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG", "out.ans", "out.asc"}));
}

// A file the board's account may write but whose owner it cannot give a
// new file (root's, group-writable): rewritten in place, owner kept.
// A file it may not write: left alone, the bulletin cannot be made.
TEST(AnotherUser, FilesTheRunCannotReplaceByRename) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  Board board(head("out.ans", "out.asc", 0) + kNames);
  board.give_to_nobody();
  write_file(board.path("out.ans"), "root's ANSI, group-writable");
  ASSERT_EQ(chown(board.path("out.ans").c_str(), 0, kNogroup), 0);
  ASSERT_EQ(chmod(board.path("out.ans").c_str(), 0664), 0);
  write_file(board.path("out.asc"), "root's ASCII, read-only");
  ASSERT_EQ(chmod(board.path("out.asc").c_str(), 0644), 0);
  ino_t ansi_inode = stat_of(board.path("out.ans")).st_ino;

  expect_run(board.run_as_nobody({"n7"}), 1, kBanner + kOpenAscii + completed(7, "out.ans", ""),
             ": Permission denied\n");
  struct stat st = stat_of(board.path("out.ans"));
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_ino, ansi_inode);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(board.file("out.ans").substr(0, 4), "\x1b[40");
  EXPECT_EQ(board.file("out.asc"), "root's ASCII, read-only");
  EXPECT_EQ(stat_of(board.path("out.asc")).st_uid, 0u);
  EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG", "out.ans", "out.asc"}));
}

// The board's own bulletin in a directory only root may change: no
// temporary can go beside it, so the new bulletin is written over it. A
// bulletin that does not exist yet cannot be made there, and is refused
// when it is opened.
TEST(AnotherUser, OwnFileInADirectoryTheUserMayNotWriteIsRewrittenInPlace) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  Board board(head("www/new.ans", "www/out.asc", 0) + kNames);
  board.give_to_nobody();
  ASSERT_EQ(mkdir(board.path("www").c_str(), 0755), 0);
  write_file(board.path("www/out.asc"), std::string(5000, 'o'));
  ASSERT_EQ(chown(board.path("www/out.asc").c_str(), kNobody, kNogroup), 0);
  expect_run(board.run_as_nobody({"n7"}), 1, kBanner + kOpenAnsi + completed(7, "", "www/out.asc"),
             ": Permission denied\n");
  std::string bulletin = board.file("www/out.asc");
  EXPECT_EQ(bulletin.substr(0, 17), std::string(17, ' '));
  EXPECT_EQ(bulletin.find('o' + std::string(20, 'o')), std::string::npos);  // the old tail is gone
  EXPECT_EQ(stat_of(board.path("www/out.asc")).st_uid, kNobody);
  EXPECT_EQ(e2e::list_dir(board.path("www")), Names{"out.asc"});
}

// A drop directory the board's account may write and enter but not list
// (0333): a bulletin is made there and an old one replaced.
TEST(AnotherUser, BulletinsInADirectoryTheUserMayNotListAreWritten) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  Board board(head("drop/out.ans", "drop/out.asc", 0) + kNames);
  board.give_to_nobody();
  ASSERT_EQ(mkdir(board.path("drop").c_str(), 0333), 0);
  ASSERT_EQ(chmod(board.path("drop").c_str(), 0333), 0);
  write_file(board.path("drop/out.ans"), "old ANSI");
  ASSERT_EQ(chown(board.path("drop/out.ans").c_str(), kNobody, kNogroup), 0);
  expect_run(board.run_as_nobody({"n7"}), 0, kBanner + completed(7, "drop/out.ans", "drop/out.asc"),
             "");
  EXPECT_EQ(board.file("drop/out.ans").substr(0, 4), "\x1b[40");
  EXPECT_EQ(board.file("drop/out.asc").substr(0, 17), std::string(17, ' '));
  EXPECT_EQ(stat_of(board.path("drop/out.asc")).st_uid, kNobody);
  EXPECT_EQ(e2e::list_dir(board.path("drop")), (Names{"out.ans", "out.asc"}));
}

// ---------------------------------------------------------------------------
// Root among files another account controls (a real second account)
// ---------------------------------------------------------------------------

const std::string kCannotOpenDatabase = "\nCannot open Quorvanth database!\n";

void give(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
  EXPECT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
  if (mode != 0) {
    EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
  }
}

// A directory only root may enter, holding a file only root may read.
struct Vault {
  e2e::TempDir dir;
  Vault() { write_file(dir / "secret", "root's secret\r\n"); }
  std::string secret() const { return dir / "secret"; }
};

// The account owns the board's directory and writes its QRVN.CFG: a root
// run there is the account's run. QRVN.CFG naming a file in a directory
// only root may write, or DATABASE.QV a link to a file only root may read,
// gets what the account would get; the account's own bulletins are made,
// owned by it, and a database its supplementary group may read is read.
TEST(AccountRights, RootRunInTheAccountsDirectoryIsTheAccountsRun) {
  if (!accounts::can_make()) GTEST_SKIP() << accounts::kCannotMake;
  accounts::TestAccount board_account("qfa");
  ASSERT_TRUE(board_account.made);
  Vault vault;
  Board board(head(vault.dir / "evil.sh", "out.asc", 0) + kNames);
  give(board.dir.path, board_account.uid, board_account.gid, 0755);
  give(board.path("QRVN.CFG"), board_account.uid, board_account.gid, 0644);
  give(board.path("DATABASE.QV"), 0, board_account.extra_gid, 0640);

  expect_run(board.run({"n7"}), 1, kBanner + kOpenAnsi + completed(7, "", "out.asc"),
             ": Permission denied\n");
  EXPECT_EQ(e2e::list_dir(vault.dir.path), Names{"secret"});
  struct stat st = stat_of(board.path("out.asc"));
  EXPECT_EQ(st.st_uid, board_account.uid);
  EXPECT_EQ(st.st_gid, board_account.gid);

  ASSERT_EQ(unlink(board.path("DATABASE.QV").c_str()), 0);
  ASSERT_EQ(symlink(vault.secret().c_str(), board.path("DATABASE.QV").c_str()), 0);
  give(board.path("DATABASE.QV"), board_account.uid, board_account.gid, 0);
  write_file(board.path("QRVN.CFG"), head("NONE", "out.asc", 0) + kNames);
  expect_run(board.run({"n7"}), 1, kBanner + kCannotOpenDatabase, ": Permission denied\n");
  EXPECT_EQ(board.file("out.asc").find("secret"), std::string::npos);

  // A run that cannot become the account stops before it reads anything.
  if (!strace::available()) return;
  std::string config = board.file("QRVN.CFG");
  RunResult got =
      strace::run_injected(QRVN_BINARY, board.dir.path, {"n7"}, "setgroups:error=EAGAIN:when=1");
  expect_run(got, 1,
             std::string(kBanner) +
                 "\nCannot take the rights of the account that owns the Quorvanth files!\n",
             ": Resource temporarily unavailable\n");
  EXPECT_EQ(board.file("QRVN.CFG"), config);
}

// Root's own board, with bulletins in a directory the account owns: what
// root does there it does with the account's rights. The account's link
// there to a file only root may write is not followed through, the new
// bulletin beside it is the account's; a directory of root's that the
// account's group may write is not written at all.
TEST(AccountRights, RootsBoardWritesInTheAccountsDirectoryWithItsRights) {
  if (!accounts::can_make()) GTEST_SKIP() << accounts::kCannotMake;
  accounts::TestAccount board_account("qfb");
  ASSERT_TRUE(board_account.made);
  Vault vault;
  Board board(head("www/out.ans", "www/QRVN.ASC", 0) + kNames);
  ASSERT_EQ(chmod(board.dir.path.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(board.path("www").c_str(), 0755), 0);
  give(board.path("www"), board_account.uid, board_account.gid, 0755);
  ASSERT_EQ(symlink(vault.secret().c_str(), board.path("www/QRVN.ASC").c_str()), 0);
  give(board.path("www/QRVN.ASC"), board_account.uid, board_account.gid, 0);

  expect_run(board.run({"n7"}), 1, kBanner + kOpenAscii + completed(7, "www/out.ans", ""),
             ": Permission denied\n");
  EXPECT_EQ(read_file(vault.secret()), "root's secret\r\n");
  EXPECT_EQ(stat_of(board.path("www/out.ans")).st_uid, board_account.uid);
  EXPECT_EQ(e2e::list_dir(board.path("www")), (Names{"QRVN.ASC", "out.ans"}));

  ASSERT_EQ(mkdir(board.path("shared").c_str(), 0775), 0);
  give(board.path("shared"), 0, board_account.extra_gid, 0775);
  write_file(board.path("QRVN.CFG"), head("shared/out.ans", "NONE", 0) + kNames);
  expect_run(board.run({"n7"}), 1, kBanner + kOpenAnsi,
             ": Directory that other accounts may write, where root does not write\n");
  EXPECT_EQ(e2e::list_dir(board.path("shared")), Names{});

  // A root directory of mode 0755 and group root whose ACL lets the account
  // write: its link there is no more trusted than in a group's directory.
  if (std::system("command -v setfacl >/dev/null") != 0) return;
  ASSERT_EQ(mkdir(board.path("granted").c_str(), 0755), 0);
  ASSERT_EQ(std::system(("setfacl -m u:" + board_account.name + ":rwx '" + board.path("granted") +
                         "'").c_str()),
            0);
  ASSERT_EQ(symlink(vault.secret().c_str(), board.path("granted/QRVN.ASC").c_str()), 0);
  give(board.path("granted/QRVN.ASC"), board_account.uid, board_account.gid, 0);
  write_file(board.path("QRVN.CFG"), head("NONE", "granted/QRVN.ASC", 0) + kNames);
  expect_run(board.run({"n7"}), 1, kBanner + kOpenAscii,
             ": Directory that other accounts may write, where root does not write\n");
  EXPECT_EQ(read_file(vault.secret()), "root's secret\r\n");
}

// Root's own board whose QRVN.CFG, root's, the account may write (by the
// account's group, by everyone, or by an ACL entry): what it names is the
// account's choice, so a root run acts on none of it.
TEST(AccountRights, RootDoesNotActOnAConfigurationOthersMayWrite) {
  if (!accounts::can_make()) GTEST_SKIP() << accounts::kCannotMake;
  accounts::TestAccount board_account("qfc");
  ASSERT_TRUE(board_account.made);
  bool has_setfacl = std::system("command -v setfacl >/dev/null") == 0;
  struct Case {
    gid_t group;
    mode_t mode;
    bool acl;
  };
  const Case cases[] = {
      {board_account.extra_gid, 0664, false}, {0, 0666, false}, {0, 0644, true}};
  for (const Case& k : cases) {
    if (k.acl && !has_setfacl) continue;
    Vault vault;
    Board board(head(vault.dir / "evil.sh", "out.asc", 0) + kNames);
    ASSERT_EQ(chmod(board.dir.path.c_str(), 0755), 0);
    give(board.path("QRVN.CFG"), 0, k.group, k.mode);
    if (k.acl) {
      ASSERT_EQ(std::system(("setfacl -m u:" + board_account.name + ":rw '" +
                             board.path("QRVN.CFG") + "'").c_str()),
                0);
    }
    expect_run(board.run({"n7"}), 1,
               std::string(kBanner) + "\nCannot open Quorvanth configuration file!\n",
               ": File that other accounts may write, which root does not act on\n");
    EXPECT_EQ(e2e::list_dir(vault.dir.path), Names{"secret"}) << std::oct << k.mode;
    EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG"}));
  }
}

// The first call of the traced run (calls as for strace::trace) whose
// line holds text: its ordinal among the calls of that name, 0 for none.
int ordinal_of(const std::string& dir, const std::string& calls, const std::string& name,
               const std::string& text) {
  for (const strace::Call& call : strace::trace(QRVN_BINARY, dir, {"n7"}, calls)) {
    if (call.name == name && call.line.find(text) != std::string::npos) return call.ordinal;
  }
  return 0;
}

// The walk to QRVN.CFG is made once. When it fails in a root run (here at
// the look at QRVN.CFG in the account's directory, as when the account
// swaps a dangling link in for an instant), the run ends there: it never
// goes on with root's rights to write what the account's QRVN.CFG names in
// a directory only root may enter.
TEST(AccountRights, RootRunWhoseWalkToTheConfigurationFailsEnds) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  if (!accounts::can_make()) GTEST_SKIP() << accounts::kCannotMake;
  accounts::TestAccount board_account("qfw");
  ASSERT_TRUE(board_account.made);
  Vault vault;
  Board board(head("NONE", vault.dir / "out.asc", 0) + kNames);
  give(board.dir.path, board_account.uid, board_account.gid, 0755);
  give(board.path("QRVN.CFG"), board_account.uid, board_account.gid, 0644);
  int ordinal = ordinal_of(board.dir.path, "newfstatat", "newfstatat", "\"QRVN.CFG\"");
  ASSERT_GT(ordinal, 0);
  RunResult got = strace::run_injected(QRVN_BINARY, board.dir.path, {"n7"},
                                       "newfstatat:error=EIO:when=" + std::to_string(ordinal));
  expect_run(got, 1, std::string(kBanner) + "\nCannot open Quorvanth configuration file!\n",
             ": Input/output error\n");
  EXPECT_EQ(e2e::list_dir(vault.dir.path), Names{"secret"});
}

// The user ID whose rights a process's files are checked with, from
// /proc: the last of the four on its Uid line; -1 once it has ended.
long fs_uid_of(pid_t pid) {
  std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("\nUid:");
  if (at == std::string::npos) return -1;
  size_t end = status.find('\n', at + 1);
  std::string line = status.substr(at + 5, end - at - 5);
  return std::stol(line.substr(line.find_last_of(" \t") + 1));
}

// A root run in the account's directory has the account's rights on the
// files only: the account's new bulletin gets its user and group (a group
// other than its user ID), a file of root's there that the account may not
// write is left alone, as the account's own run would leave it; and the
// account cannot stop the run (SIGSTOP would hold it, and its lock, for
// ever), not even while it waits for the lock.
TEST(AccountRights, RootRunWithTheAccountsRightsKeepsItsRulesAndCannotBeStopped) {
  if (!accounts::can_make()) GTEST_SKIP() << accounts::kCannotMake;
  accounts::TestGroup group("qfsg");
  ASSERT_TRUE(group.made);
  // Two accounts of the group: the group's ID may be the first one's user
  // ID too, never both's.
  accounts::TestAccount first("qfs", &group);
  accounts::TestAccount second("qfs", &group);
  ASSERT_TRUE(first.made && second.made);
  const accounts::TestAccount& board_account = first.uid != first.gid ? first : second;
  ASSERT_NE(board_account.uid, board_account.gid);
  Board board(head("out.ans", "out.asc", 0) + kNames);
  give(board.dir.path, board_account.uid, board_account.gid, 0755);
  write_file(board.path("out.asc"), "root's ASCII, read-only");
  give(board.path("out.asc"), 0, 0, 0644);
  expect_run(board.run({"n7"}), 1, kBanner + kOpenAscii + completed(7, "out.ans", ""),
             ": Permission denied\n");
  struct stat st = stat_of(board.path("out.ans"));
  EXPECT_EQ(st.st_uid, board_account.uid);
  EXPECT_EQ(st.st_gid, board_account.gid);
  EXPECT_EQ(board.file("out.asc"), "root's ASCII, read-only");

  // The run is seen waiting for the lock through strace.
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  ASSERT_EQ(unlink(board.path("out.asc").c_str()), 0);
  int held = open(board.path(e2e::kLockFile).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const std::string log = board.dir.path + "/../.qrvn-lock-trace-" + std::to_string(getpid());
  e2e::Started traced = strace::start_traced(QRVN_BINARY, board.dir.path, {"n7"}, "flock", log);
  // It has the account's rights once it waits for the lock, which this
  // test holds: its first try has failed.
  EXPECT_TRUE(strace::wait_for_traced(log, "EAGAIN", 1)) << read_file(log);
  pid_t run = strace::traced_child(traced.pid);
  ASSERT_GT(run, 0);
  EXPECT_EQ(fs_uid_of(run), static_cast<long>(board_account.uid));
  pid_t child = fork();
  if (child == 0) {
    board_account.become();
    _exit(kill(run, SIGSTOP) == 0 ? 0 : errno == EPERM ? 1 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the account could signal the run";
  kill(run, SIGCONT);
  close(held);
  RunResult got = e2e::finish_program(traced);
  unlink(log.c_str());
  expect_run(got, 0, kBanner + completed(7, "out.ans", "out.asc"), "");
}

// A socket bulletin in the account's directory, whether the board is the
// account's or root's, is connected by the account itself: the listener
// sees the account's user and group, never root's.
TEST(AccountRights, SocketBulletinIsConnectedAsTheAccount) {
  if (!accounts::can_make()) GTEST_SKIP() << accounts::kCannotMake;
  accounts::TestAccount board_account("qfk");
  ASSERT_TRUE(board_account.made);
  for (bool accounts_board : {false, true}) {
    SCOPED_TRACE(accounts_board ? "the account's board" : "root's board");
    Board board(head("NONE", "www/out.sock", 0) + kNames);
    ASSERT_EQ(chmod(board.dir.path.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(board.path("www").c_str(), 0755), 0);
    give(board.path("www"), board_account.uid, board_account.gid, 0755);
    if (accounts_board) give(board.dir.path, board_account.uid, board_account.gid, 0755);
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", board.path("www/out.sock").c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    give(board.path("www/out.sock"), board_account.uid, board_account.gid, 0600);
    expect_run(board.run({"n7"}), 0, kBanner + completed(7, "", "www/out.sock"), "");
    int got = accept(listener, nullptr, nullptr);
    ASSERT_GE(got, 0);
    ucred peer = {};
    socklen_t size = sizeof peer;
    ASSERT_EQ(getsockopt(got, SOL_SOCKET, SO_PEERCRED, &peer, &size), 0);
    EXPECT_EQ(peer.uid, board_account.uid);
    EXPECT_EQ(peer.gid, board_account.gid);
    close(got);
    close(listener);
  }
}

// A board directory of a user ID the user database does not know, with
// group root: the run takes that user ID and the group of no one, never
// the directory's group, so a directory only root and root's group may
// write stays closed to it.
TEST(AccountRights, UnknownOwnerOfTheBoardGetsNoGroupFromItsDirectory) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  uid_t unknown = 3999999;
  while (getpwuid(unknown) != nullptr) ++unknown;
  Board board(head("NONE", "vault/out.asc", 0) + kNames);
  give(board.dir.path, unknown, 0, 0755);
  ASSERT_EQ(mkdir(board.path("vault").c_str(), 0770), 0);
  give(board.path("vault"), 0, 0, 0770);
  expect_run(board.run({"n7"}), 1, kBanner + kOpenAscii, ": Permission denied\n");
  EXPECT_EQ(e2e::list_dir(board.path("vault")), Names{});
}

// QRVN.CFG is read only when it is a regular file: a FIFO with a writer
// that never writes, or a link to a device that never ends, is refused at
// once instead of holding the run and its lock.
TEST(ConfigOpen, OnlyARegularFileIsReadAsTheConfiguration) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "link to /dev/zero");
    Board board(head("out.ans", "out.asc", 0) + kNames);
    ASSERT_EQ(unlink(board.path("QRVN.CFG").c_str()), 0);
    int writer = -1;
    if (fifo) {
      ASSERT_EQ(mkfifo(board.path("QRVN.CFG").c_str(), 0644), 0);
      writer = open(board.path("QRVN.CFG").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(writer, 0);
    } else {
      ASSERT_EQ(symlink("/dev/zero", board.path("QRVN.CFG").c_str()), 0);
    }
    e2e::RunOptions options;
    options.before_exec = [] { alarm(10); };  // a run that hangs ends by SIGALRM
    expect_run(board.run({"n7"}, options), 1,
               std::string(kBanner) + "\nCannot open Quorvanth configuration file!\n",
               ": Not a regular file\n");
    EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG"}));
    if (writer >= 0) close(writer);
  }
}

// A temporary that was created but could not be locked as live (its
// flock, or the look at it after, failed) is removed at once, not left
// for the next run.
TEST(Temporaries, TemporaryThatCannotBeLockedIsRemovedAtOnce) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  for (const char* call : {"flock", "newfstatat"}) {
    SCOPED_TRACE(call);
    Board traced(head("NONE", "out.asc", 0) + kNames);
    int ordinal = ordinal_of(traced.dir.path, "flock,newfstatat", call, "/.out.asc.qrvn-");
    ASSERT_GT(ordinal, 0);
    Board board(head("NONE", "out.asc", 0) + kNames);
    RunResult got =
        strace::run_injected(QRVN_BINARY, board.dir.path, {"n7"},
                             std::string(call) + ":error=EIO:when=" + std::to_string(ordinal));
    expect_run(got, 1, kBanner + kOpenAscii, ": Input/output error\n");
    EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG"}));
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The example run makes at most 105 system calls, loader and exit
// included: in a fresh directory, and again with its bulletins and lock
// file in place. (The sanitizers' runtime makes calls of its own.)
TEST(SystemCalls, ExampleRunMakesAtMost105) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime makes system calls of its own";
  constexpr size_t kMostCalls = 105;
  e2e::TempDir dir;
  write_file(dir / "QRVN.CFG", read_file(QRVN_SOURCE_DIR "/examples/QRVN.CFG"));
  write_file(dir / "DATABASE.QV", example_database());
  for (const char* when : {"fresh", "again"}) {
    std::vector<strace::Call> calls = strace::trace(QRVN_BINARY, dir.path, {}, "all");
    EXPECT_LE(calls.size(), kMostCalls) << when;
    EXPECT_EQ(read_file(dir / "QRVN.ASC").substr(0, 5), "@CLS@") << when;
  }
}

// DATABASE.QV is reached by the walk, as a bulletin is: another user's
// link in a sticky world-writable directory is refused, and anything but a
// regular file (a FIFO, a device that never ends) is refused at once
// instead of holding the run.
TEST(DatabaseOpen, OnlyARegularFileTheWalkReachesIsRead) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  Vault vault;
  struct Case {
    const char* what;
    const char* reason;
  };
  const Case cases[] = {
      {"nobody's link",
       "Symbolic link in a sticky world-writable directory, owned by neither you nor the "
       "directory's owner"},
      {"fifo", "Not a regular file"},
      {"link to /dev/zero", "Not a regular file"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Board board(head("out.ans", "out.asc", 0) + kNames);
    ASSERT_EQ(chmod(board.dir.path.c_str(), 01777), 0);
    ASSERT_EQ(unlink(board.path("DATABASE.QV").c_str()), 0);
    std::string what = k.what;
    if (what == "fifo") {
      ASSERT_EQ(mkfifo(board.path("DATABASE.QV").c_str(), 0644), 0);
    } else {
      std::string target = what == "nobody's link" ? vault.secret() : "/dev/zero";
      ASSERT_EQ(symlink(target.c_str(), board.path("DATABASE.QV").c_str()), 0);
      if (what == "nobody's link") give(board.path("DATABASE.QV"), kNobody, kNogroup, 0);
    }
    e2e::RunOptions options;
    options.before_exec = [] { alarm(10); };  // a run that hangs ends by SIGALRM
    expect_run(board.run({"n7"}, options), 1, kBanner + kCannotOpenDatabase,
               std::string(": ") + k.reason + "\n");
    EXPECT_EQ(board.files(), (Names{"DATABASE.QV", "QRVN.CFG"}));
  }
}

// SIGPIPE is ignored: a bulletin whose reader has gone (here its first
// write fails with EPIPE and raises SIGPIPE, as a FIFO's or a socket's
// does) is that bulletin's write failure, and the run goes on with the
// other one.
TEST(Signals, BrokenPipeOnABulletinIsThatBulletinsWriteFailure) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  Board board(head("out.ans", "out.asc", 0) + kNames);
  int ordinal = 0;
  for (const strace::Call& call : strace::trace(QRVN_BINARY, board.dir.path, {"n7"}, "write")) {
    if (ordinal == 0 && call.line.find(".out.asc.qrvn-") != std::string::npos)
      ordinal = call.ordinal;
  }
  ASSERT_GT(ordinal, 0);
  Board fresh(head("out.ans", "out.asc", 0) + kNames);
  RunResult got =
      strace::run_injected(QRVN_BINARY, fresh.dir.path, {"n7"},
                           "write:error=EPIPE:signal=SIGPIPE:when=" + std::to_string(ordinal));
  expect_run(got, 1,
             kBanner + searching(7) + kFound +
                 "\nCannot write ASCII bulletin file!\n\nFinished ANSI bulletin out.ans.\n",
             ": Broken pipe\n");
  EXPECT_EQ(fresh.files(), (Names{"DATABASE.QV", "QRVN.CFG", "out.ans"}));
}

// Two boards whose QRVN.CFG name one shared bulletin, run at once: no run
// takes another's live temporary for a killed run's and removes it.
TEST(Concurrency, TwoBoardsWritingOneSharedBulletin) {
  constexpr int kRunsEach = 15;
  e2e::TempDir shared;
  const std::string bulletin = shared / "out.asc";
  Board first(head("NONE", bulletin, 0) + kNames);
  Board second(head("NONE", bulletin, 0) + kNames);
  std::vector<e2e::Started> started;
  for (int i = 0; i < kRunsEach; ++i) {
    started.push_back(e2e::start_program(QRVN_BINARY, first.dir.path, {"n7"}));
    started.push_back(e2e::start_program(QRVN_BINARY, second.dir.path, {"n8"}));
  }
  int failed = 0;
  std::string reason;
  for (const e2e::Started& s : started) {
    RunResult got = e2e::finish_program(s);
    if (got.status == 0 && got.err.empty()) continue;
    ++failed;
    reason = got.err;
  }
  EXPECT_EQ(failed, 0) << "of " << started.size() << " runs; the last said " << reason;
  EXPECT_EQ(e2e::list_dir(shared.path), Names{"out.asc"});
}

// A socket bulletin is reached through the socket the walk found: another
// socket renamed over its name between the walk and the connect (as a
// rename loop by another user would) gets nothing.
TEST(SpecialFiles, SocketRenamedOverAfterTheWalkGetsNothing) {
  Board board(head("NONE", "out.sock", 0) + kNames);
  auto listen_at = [&](const std::string& name) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", board.path(name).c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << name;
    EXPECT_EQ(listen(fd, 4), 0) << name;
    return fd;
  };
  int walked = listen_at("out.sock");
  int swapped_in = listen_at("other.sock");
  std::string from = board.path("other.sock");
  std::string to = board.path("out.sock");
  e2e::RunOptions options;
  options.before_exec = [from, to] {
    setenv("LD_PRELOAD", SWAP_AT_SOCKET_SHIM, 1);
    setenv("QRVN_SWAP_FROM", from.c_str(), 1);
    setenv("QRVN_SWAP_TO", to.c_str(), 1);
    const char* asan = getenv("ASAN_OPTIONS");
    std::string value = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", value.c_str(), 1);
  };
  expect_run(board.run({"n7"}, options), 0, kBanner + completed(7, "", "out.sock"), "");
  int got = accept(walked, nullptr, nullptr);
  EXPECT_GE(got, 0) << "the socket the walk found got no connection";
  std::string bulletin(4096, '\0');
  ssize_t n = got >= 0 ? read(got, bulletin.data(), bulletin.size()) : -1;
  EXPECT_GT(n, 17);
  EXPECT_EQ(bulletin.substr(0, 17), std::string(17, ' '));
  EXPECT_LT(accept(swapped_in, nullptr, nullptr), 0)
      << "the socket renamed over it got the bulletin";
  for (int fd : {got, walked, swapped_in}) {
    if (fd >= 0) close(fd);
  }
}

// A run with a library preloaded (built without the sanitizers) and the
// variables it reads set.
e2e::RunOptions preloaded(const char* shim,
                          const std::vector<std::pair<std::string, std::string>>& variables) {
  e2e::RunOptions options;
  options.before_exec = [shim, variables] {
    setenv("LD_PRELOAD", shim, 1);
    for (const auto& [name, value] : variables) setenv(name.c_str(), value.c_str(), 1);
    const char* asan = getenv("ASAN_OPTIONS");
    std::string value = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", value.c_str(), 1);
  };
  return options;
}

// An in-place rewrite whose writes the file system takes a piece at a
// time goes on from where each piece ended: both hard-linked bulletins
// come out as a plain run makes them.
TEST(Failures, ShortWritesOfAnInPlaceRewriteGoOnWhereTheyStopped) {
  const std::string config = head("out.ans", "out.asc", 0) + kNames;
  Board plain(config);
  expect_run(plain.run({"n7"}), 0, kBanner + completed(7, "out.ans", "out.asc"), "");
  Board board(config);
  for (const char* name : {"out.ans", "out.asc"}) {
    write_file(board.path(name), std::string(5000, 'o'));
    ASSERT_EQ(link(board.path(name).c_str(), board.path(std::string("linked.") + name).c_str()), 0);
  }
  expect_run(board.run({"n7"}, preloaded(SHORT_PWRITE_SHIM, {{"QRVN_PWRITE_MAX", "100"}})), 0,
             kBanner + completed(7, "out.ans", "out.asc"), "");
  for (const char* name : {"out.ans", "out.asc"}) {
    SCOPED_TRACE(name);
    ASSERT_GT(plain.file(name).size(), 300u);  // three pieces or more
    EXPECT_EQ(board.file(name), plain.file(name));
    EXPECT_EQ(board.file(std::string("linked.") + name), plain.file(name));
  }
}

// A FIFO bulletin is opened by its name after the walk (a FIFO cannot be
// opened through the walk's descriptor) and checked to be the FIFO the walk
// found; when it is not, the path is walked again with every check. Here,
// in a sticky world-writable directory, another account's FIFO renamed over
// the run's own between the walk and the open is refused, and neither FIFO
// gets a byte.
TEST(SpecialFiles, FifoRenamedOverAfterTheWalkGetsNothing) {
  if (!is_root()) GTEST_SKIP() << kNeedsRoot;
  Board board(head("NONE", "pub/out.fifo", 0) + kNames);
  ASSERT_EQ(mkdir(board.path("pub").c_str(), 01777), 0);
  ASSERT_EQ(chmod(board.path("pub").c_str(), 01777), 0);
  int readers[2];
  const char* names[2] = {"pub/out.fifo", "pub/other.fifo"};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(mkfifo(board.path(names[i]).c_str(), 0666), 0);
    readers[i] = open(board.path(names[i]).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readers[i], 0);
  }
  ASSERT_EQ(chown(board.path("pub/other.fifo").c_str(), kNobody, kNogroup), 0);
  expect_run(board.run({"n7"}, preloaded(SWAP_AT_OPEN_SHIM,
                                         {{"QRVN_SWAP_FROM", board.path("pub/other.fifo")},
                                          {"QRVN_SWAP_TO", board.path("pub/out.fifo")}})),
             1, kBanner + kOpenAscii,
             ": File in a sticky world-writable directory, owned by neither you nor the "
             "directory's owner\n");
  for (int i = 0; i < 2; ++i) {
    char got[16];
    EXPECT_LT(read(readers[i], got, sizeof got), 1) << names[i] << "'s reader got bytes";
    close(readers[i]);
  }
}

}  // namespace
