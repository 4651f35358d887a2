// What qvdb and make_example do to the files they write: through the file
// layer, under the directory's lock, with its reasons in words; and qvdb
// loading libansilove only to draw a picture.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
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
using e2e::example_source;
using e2e::kNobody;
using e2e::read_file;
using e2e::RunResult;
using e2e::TempDir;
using e2e::write_file;
using lock_support::lock_directory;
using Names = std::vector<std::string>;

RunResult qvdb(const TempDir& dir, const std::vector<std::string>& args, const e2e::RunOptions& options = {}) {
  return e2e::run_program(QVDB_BINARY, dir.path, args, options);
}

// An ANSI bulletin of a few lines, colours and CP437 line drawing.
const std::string kBulletin = "\x1b[2J\x1b[0;1;36mTitle\r\n\x1b[0;36m\xc4\xc4\xc4\x1b[0;37;40m\r\nA caf\x82\r\n";

// Twenty builds of one database started at once take turns at writing it:
// each succeeds and the database is whole, with no temporary left.
TEST(QvdbLockTest, TwentyBuildsOfOneOutputAtOnceAllSucceed) {
  constexpr int kBuilds = 20;
  TempDir dir;
  write_file(dir / "DATABASE.TXT", example_source());
  std::vector<e2e::Started> started;
  for (int i = 0; i < kBuilds; ++i) {
    started.push_back(e2e::start_program(QVDB_BINARY, dir.path, {"build", "DATABASE.TXT", "-o", "DATABASE.QV"}));
  }
  for (const e2e::Started& s : started) {
    RunResult got = e2e::finish_program(s);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
  }
  EXPECT_EQ(read_file(dir / "DATABASE.QV"), example_database());
  EXPECT_EQ(e2e::list_dir(dir.path), (Names{"DATABASE.QV", "DATABASE.TXT"}));
}

// A write waits while the directory's lock is held (by a nightly run, say)
// and is made once it is free.
TEST(QvdbLockTest, WriteWaitsForTheDirectorysLock) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  TempDir dir;
  write_file(dir / "DATABASE.TXT", example_source());
  int held = -1;
  int error = 0;
  ASSERT_TRUE(lock_directory(dir.path.c_str(), 100, held, error));
  const std::string log = dir.path + "/../.qvdb-lock-trace-" + std::to_string(getpid());
  e2e::Started build = strace::start_traced(
      QVDB_BINARY, dir.path, {"build", "DATABASE.TXT", "-o", "DATABASE.QV"}, "flock", log);
  // It found the lock held, and tried again: it waits rather than write.
  bool refused = strace::wait_for_traced(log, "EAGAIN", 2);
  EXPECT_TRUE(refused) << read_file(log);
  EXPECT_FALSE(e2e::file_exists(dir / "DATABASE.QV"));
  close(held);
  RunResult got = e2e::finish_program(build);
  unlink(log.c_str());
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(read_file(dir / "DATABASE.QV"), example_database());
}

// A FIFO (or a device) is written as a stream, never replaced: it takes no
// lock, and no lock file is left beside it (in /dev, say).
TEST(QvdbLockTest, StreamTakesNoLock) {
  TempDir dir;
  write_file(dir / "BULL.ANS", kBulletin);
  ASSERT_EQ(mkfifo((dir / "PAGE.html").c_str(), 0644), 0);
  int reader = open((dir / "PAGE.html").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RunResult got = qvdb(dir, {"html", "BULL.ANS", "-o", "PAGE.html"});
  EXPECT_EQ(got.status, 0) << got.err;
  char page[65536];
  ssize_t n = read(reader, page, sizeof page);
  close(reader);
  ASSERT_GT(n, 0);
  EXPECT_NE(std::string(page, static_cast<size_t>(n)).find("<pre"), std::string::npos);
  EXPECT_FALSE(e2e::file_exists(dir / ".qrvn.lock"));
}

// The file layer's own refusals, in its words rather than as a number.
TEST(QvdbOutputTest, FileLayerReasonsAreWords) {
  TempDir dir;
  write_file(dir / "DATABASE.TXT", example_source());
  ASSERT_EQ(qvdb(dir, {"build", "DATABASE.TXT", "-o", "DATABASE.QV"}).status, 0);
  struct Case {
    const char* output;
    int error;
    bool needs_root;
  } cases[] = {
      {".qrvn.lock", kErrorIsLockFile, false},
      {"pub/DATABASE.QV", kErrorUnsafeLink, true},  // another user's link in a sticky directory
      {"disk", kErrorBlockDevice, true},
  };
  if (geteuid() == 0) {
    ASSERT_EQ(mkdir((dir / "pub").c_str(), 0700), 0);
    ASSERT_EQ(chmod((dir / "pub").c_str(), 01777), 0);
    write_file(dir / "secret", "root's own");
    ASSERT_EQ(chmod((dir / "secret").c_str(), 0600), 0);
    ASSERT_EQ(symlink((dir / "secret").c_str(), (dir / "pub/DATABASE.QV").c_str()), 0);
    ASSERT_EQ(lchown((dir / "pub/DATABASE.QV").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(mknod((dir / "disk").c_str(), S_IFBLK | 0600, makedev(7, 250)), 0);
  }
  for (const Case& c : cases) {
    if (c.needs_root && geteuid() != 0) continue;
    RunResult got = qvdb(dir, {"extract", "DATABASE.QV", "-o", c.output});
    EXPECT_EQ(got.status, 1) << c.output;
    EXPECT_EQ(got.err, std::string("qvdb: cannot write ") + c.output + ": " + file_error_text(c.error) + "\n");
  }
  // An arranged build's rest file is an output too.
  RunResult rest = qvdb(
      dir, {"build", "DATABASE.TXT", "-o", "ARRANGED.QV", "--arrange", "--rest", ".qrvn.lock"});
  EXPECT_EQ(rest.status, 1);
  EXPECT_NE(rest.err.find(std::string("qvdb: cannot write .qrvn.lock: ") +
                          file_error_text(kErrorIsLockFile) + "\n"),
            std::string::npos)
      << rest.err;
  if (geteuid() == 0) {
    EXPECT_EQ(read_file(dir / "secret"), "root's own");
  }
  struct stat st;
  ASSERT_EQ(lstat((dir / ".qrvn.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

// Root's qvdb writing into a directory another account owns walks it with
// that account's rights: the account's link from there to a directory only
// root may write leads nowhere, and no lock file is made in it; in the
// account's own directory the page is the account's, and a page, served
// with every file beside it, leaves no lock file there (the lock is the
// bulletin's directory's).
TEST(QvdbOutputTest, RootWritesInAnAccountsDirectoryWithItsRights) {
  if (!accounts::can_make()) GTEST_SKIP() << accounts::kCannotMake;
  accounts::TestAccount board("qvo");
  ASSERT_TRUE(board.made);
  TempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  write_file(dir / "BULL.ANS", kBulletin);
  ASSERT_EQ(mkdir((dir / "vault").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir / "board").c_str(), 0755), 0);
  ASSERT_EQ(chown((dir / "board").c_str(), board.uid, board.gid), 0);
  ASSERT_EQ(symlink((dir / "vault").c_str(), (dir / "board/www").c_str()), 0);
  ASSERT_EQ(lchown((dir / "board/www").c_str(), board.uid, board.gid), 0);

  RunResult got = qvdb(dir, {"html", "BULL.ANS", "-o", "board/www/page.html"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "qvdb: cannot write board/www/page.html: Permission denied\n");
  EXPECT_FALSE(e2e::file_exists(dir / "vault/.qrvn.lock"));

  got = qvdb(dir, {"html", "BULL.ANS", "-o", "board/page.html"});
  EXPECT_EQ(got.status, 0) << got.err;
  struct stat page_st;
  ASSERT_EQ(lstat((dir / "board/page.html").c_str(), &page_st), 0);
  EXPECT_EQ(page_st.st_uid, board.uid);
  EXPECT_FALSE(e2e::file_exists(dir / "board/.qrvn.lock"));

  // What root reads there it reads with the account's rights: the
  // account's bulletin, a link to a file only root may read, does not put
  // root's text on the account's page.
  write_file(dir / "vault/secret", "root's secret\r\n");
  ASSERT_EQ(chmod((dir / "vault/secret").c_str(), 0600), 0);
  ASSERT_EQ(symlink((dir / "vault/secret").c_str(), (dir / "board/QRVN.ANS").c_str()), 0);
  ASSERT_EQ(lchown((dir / "board/QRVN.ANS").c_str(), board.uid, board.gid), 0);
  std::string page = read_file(dir / "board/page.html");
  got = qvdb(dir, {"html", "board/QRVN.ANS", "-o", "board/page.html"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "qvdb: cannot read board/QRVN.ANS: Permission denied\n");
  EXPECT_EQ(read_file(dir / "board/page.html"), page);

  // A pipe root hands qvdb as /dev/stdin is its own to read, though no
  // walk leads to it.
  e2e::RunOptions from_pipe;
  from_pipe.before_exec = [] {
    int ends[2];
    if (pipe(ends) != 0 || write(ends[1], "Piped\r\n", 7) != 7) _exit(99);
    close(ends[1]);
    dup2(ends[0], STDIN_FILENO);
  };
  got = qvdb(dir, {"html", "/dev/stdin", "-o", "board/page.html"}, from_pipe);
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_NE(read_file(dir / "board/page.html").find("Piped"), std::string::npos);
}

// Output names up to the longest a directory entry may have (255 bytes)
// are written, though the temporary beside them cannot take a longer name;
// one byte more is refused in words.
TEST(QvdbOutputTest, NamesUpToTheLongestAreWritten) {
  TempDir dir;
  write_file(dir / "DATABASE.TXT", example_source());
  write_file(dir / "BULL.ANS", kBulletin);
  for (size_t length : {233u, 240u, 255u}) {
    const std::string database = std::string(length - 3, 'd') + ".QV";
    const std::string page = std::string(length - 5, 'p') + ".html";
    RunResult built = qvdb(dir, {"build", "DATABASE.TXT", "-o", database});
    EXPECT_EQ(built.status, 0) << length << ": " << built.err;
    EXPECT_EQ(built.out.rfind("Built " + database + ": ", 0), 0u) << built.out;
    EXPECT_EQ(read_file(dir / database), example_database()) << length;
    RunResult html = qvdb(dir, {"html", "BULL.ANS", "-o", page});
    EXPECT_EQ(html.status, 0) << length << ": " << html.err;
    EXPECT_NE(read_file(dir / page), "") << length;
    EXPECT_EQ(e2e::list_dir(dir.path), (Names{"BULL.ANS", "DATABASE.TXT", database, page})) << length;
    unlink((dir / database).c_str());
    unlink((dir / page).c_str());
  }
  const std::string too_long(256, 'x');
  RunResult refused = qvdb(dir, {"build", "DATABASE.TXT", "-o", too_long});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "qvdb: cannot write " + too_long + ": File name too long\n");
}

#if QVDB_ANSILOVE

// A picture that cannot be written whole (a file-size limit here, a full
// disk alike) leaves the old picture, or none, and no stub beside it.
TEST(QvdbOutputTest, PictureThatCannotBeWrittenLeavesTheOldOne) {
  for (bool old_picture : {true, false}) {
    TempDir dir;
    write_file(dir / "BULL.ANS", kBulletin);
    if (old_picture) write_file(dir / "BULL.png", "the old picture");
    e2e::RunOptions limited;
    limited.file_size_limit = 100;
    RunResult got = qvdb(dir, {"preview", "BULL.ANS", "-o", "BULL.png"}, limited);
    EXPECT_EQ(got.status, 1) << old_picture;
    EXPECT_EQ(got.err, "qvdb: cannot write BULL.png: File too large\n");
    if (old_picture) {
      EXPECT_EQ(read_file(dir / "BULL.png"), "the old picture");
      EXPECT_EQ(e2e::list_dir(dir.path), (Names{"BULL.ANS", "BULL.png"}));
    } else {
      EXPECT_EQ(e2e::list_dir(dir.path), Names{"BULL.ANS"});
    }
  }
}

// Another user's link in a sticky world-writable directory, at the
// picture's path, is not followed by a root preview.
TEST(QvdbOutputTest, PictureIsNoWayIntoAnotherUsersLink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a link another owner";
  TempDir dir;
  write_file(dir / "BULL.ANS", kBulletin);
  write_file(dir / "secret", "root's own");
  ASSERT_EQ(chmod((dir / "secret").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "pub").c_str(), 0700), 0);
  ASSERT_EQ(chmod((dir / "pub").c_str(), 01777), 0);
  ASSERT_EQ(symlink((dir / "secret").c_str(), (dir / "pub/BULL.png").c_str()), 0);
  ASSERT_EQ(lchown((dir / "pub/BULL.png").c_str(), kNobody, kNobody), 0);
  RunResult got = qvdb(dir, {"preview", "BULL.ANS", "-o", "pub/BULL.png"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, std::string("qvdb: cannot write pub/BULL.png: ") + file_error_text(kErrorUnsafeLink) + "\n");
  EXPECT_EQ(read_file(dir / "secret"), "root's own");
  struct stat st;
  ASSERT_EQ(stat((dir / "secret").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A preview ended by SIGTERM at its first write leaves no file behind: none
// of its own in TMPDIR, no temporary beside the picture.
TEST(QvdbOutputTest, InterruptedPreviewLeavesNoFile) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  TempDir dir;
  TempDir tmp;
  write_file(dir / "BULL.ANS", kBulletin);
  RunResult got = e2e::run_program(strace::kStrace, dir.path,
                                   {"-f", "-qq", "-o", "/dev/null", "-E", strace::kNoLeakCheck, "-E",
                                    "TMPDIR=" + tmp.path, "-e", "trace=write", "-e", "inject=write:signal=SIGTERM:when=1",
                                    QVDB_BINARY, "preview", "BULL.ANS", "-o", "BULL.png"});
  EXPECT_NE(got.status, 0);
  EXPECT_EQ(e2e::list_dir(tmp.path), Names{});
  EXPECT_EQ(e2e::list_dir(dir.path), Names{"BULL.ANS"});
}

// libansilove missing when a picture is drawn: one line that names it.
TEST(QvdbStartTest, MissingLibansiloveIsOneLine) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  TempDir dir;
  write_file(dir / "BULL.ANS", kBulletin);
  const std::vector<std::string> args = {"preview", "BULL.ANS", "-o", "BULL.png"};
  // The loader's first open of the library, then the same run with that
  // open and every later one failing as if the file were not there (the
  // loader tries the other library directories in turn).
  int library_open = 0;
  for (const strace::Call& call : strace::trace(QVDB_BINARY, dir.path, args, "openat")) {
    if (library_open == 0 && call.line.find("libansilove.so") != std::string::npos) library_open = call.ordinal;
  }
  ASSERT_NE(library_open, 0);
  unlink((dir / "BULL.png").c_str());
  RunResult got =
      strace::run_injected(QVDB_BINARY, dir.path, args, "openat:error=ENOENT:when=" + std::to_string(library_open) + "+");
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
  EXPECT_EQ(got.err.rfind("qvdb: cannot draw pictures: libansilove.so.1", 0), 0u) << got.err;
  EXPECT_EQ(e2e::list_dir(dir.path), Names{"BULL.ANS"});
}

#endif

// Commands that draw no picture never load libansilove and the libraries
// it needs, which cost more than the rest of their start-up.
TEST(QvdbStartTest, OnlyAPictureLoadsLibansilove) {
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  TempDir dir;
  write_file(dir / "DATABASE.QV", example_database());
  write_file(dir / "BULL.ANS", kBulletin);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"check", "DATABASE.QV"}, {"show", "7", "DATABASE.QV"},
        {"preview", "BULL.ANS"}, {"html", "BULL.ANS", "-o", "BULL.html"}}) {
    std::string opened;
    for (const strace::Call& call : strace::trace(QVDB_BINARY, dir.path, args, "openat")) opened += call.line + "\n";
    EXPECT_NE(opened, "") << args[0];
    EXPECT_EQ(opened.find("libansilove"), std::string::npos) << args[0] << "\n" << opened;
    EXPECT_EQ(opened.find("libgd"), std::string::npos) << args[0];
  }
}

// make_example replaces the example files only once they are whole: a
// write that fails keeps the old ones.
TEST(MakeExampleTest, FailedWriteKeepsTheOldFiles) {
  TempDir dir;
  write_file(dir / "DATABASE.TXT", "old source");
  write_file(dir / "DATABASE.QV", "old database");
  e2e::RunOptions limited;
  limited.file_size_limit = 1000;
  RunResult got = e2e::run_program(MAKE_EXAMPLE_BINARY, dir.path, {dir.path}, limited);
  EXPECT_EQ(got.status, 1);
  EXPECT_NE(got.err.find("File too large"), std::string::npos) << got.err;
  EXPECT_EQ(read_file(dir / "DATABASE.TXT"), "old source");
  EXPECT_EQ(read_file(dir / "DATABASE.QV"), "old database");
  EXPECT_EQ(e2e::list_dir(dir.path), (Names{"DATABASE.QV", "DATABASE.TXT"}));

  got = e2e::run_program(MAKE_EXAMPLE_BINARY, dir.path, {dir.path});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(read_file(dir / "DATABASE.TXT"), example_source());
  EXPECT_EQ(read_file(dir / "DATABASE.QV"), example_database());
}

}  // namespace
