// qvdb publish as the operator runs it: the files of each board from the
// bulletins QRVN.CFG names, the errors that write nothing, and the file
// layer's promises in a board's or a web server's directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "account_support.h"
#include "board.h"
#include "e2e_support.h"

namespace {

using e2e::RunResult;
using e2e::TempDir;

RunResult run_qvdb(const TempDir& dir, const std::vector<std::string>& args) {
  return e2e::run_program(QVDB_BINARY, dir.path, args);
}

const std::string kAnsi =
    "\x1b[2J@MOREON@\x1b[40m\x1b[0;1;36mTitle\r\n\x1b[0;37;40mText@MOREOFF@\r\n\x1b[0m255D";
const std::string kAscii = "@CLS@@MOREON@Title\r\nText@MOREOFF@";

void make_bulletins(const TempDir& dir) {
  e2e::write_file(dir / "QRVN.CFG", "BULL.ANS BULL.ASC 1 1 1 1 1 1 1 0\r\nDefault 7 0 0\r\n");
  e2e::write_file(dir / "BULL.ANS", kAnsi);
  e2e::write_file(dir / "BULL.ASC", kAscii);
}

// Every board: one line per file, the files its row names and nothing else,
// the bulletins unchanged.
TEST(PublishCommand, WritesEachBoardsFilesFromTheConfiguredBulletins) {
  int count = 0;
  const Board* const* table = boards(count);
  for (int i = 0; i < count; ++i) {
    const Board& board = *table[i];
    TempDir dir;
    make_bulletins(dir);
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
    RunResult r = run_qvdb(dir, {"publish", "--board", board.name, "-o", "out"});
    ASSERT_EQ(r.status, 0) << board.name << ": " << r.err;
    std::vector<std::string> names = e2e::list_dir(dir / "out");
    EXPECT_EQ(names.size(), static_cast<size_t>(board.file_count)) << board.name;
    EXPECT_EQ(e2e::lines(r.out).size(), static_cast<size_t>(board.file_count)) << r.out;
    for (int k = 0; k < board.file_count; ++k) {
      std::string path = dir / ("out/qrvn" + std::string(board.files[k].suffix));
      EXPECT_TRUE(e2e::file_exists(path)) << path;
      EXPECT_NE(r.out.find("out/qrvn" + std::string(board.files[k].suffix)), std::string::npos);
      EXPECT_EQ(e2e::read_file(path).find("@MOREON@"), std::string::npos) << path;
    }
    EXPECT_EQ(e2e::read_file(dir / "BULL.ANS"), kAnsi);
    EXPECT_EQ(e2e::read_file(dir / "BULL.ASC"), kAscii);
  }
}

// Bad input is named, and no board file is written or changed.
TEST(PublishCommand, BadInputIsNamedAndNothingIsWritten) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
    std::function<void(const TempDir&)> spoil;
  } cases[] = {
      {{"publish", "--board", "pcboard"},
       2,
       "the boards: synchronet, enigma, mystic, wwiv, talisman, utf8",
       nullptr},
      {{"publish", "--board", "wwiv"},
       1,
       "cannot read BULL.ASC: ",
       [](const TempDir& d) { unlink((d / "BULL.ASC").c_str()); }},
      {{"publish", "--board", "wwiv"},
       1,
       "BULL.ANS is not a bulletin",
       [](const TempDir& d) {
         e2e::write_file(d / "BULL.ANS", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
       }},
      {{"publish", "--board", "wwiv"},
       1,
       "cannot read QRVN.CFG: ",
       [](const TempDir& d) { unlink((d / "QRVN.CFG").c_str()); }},
      {{"publish", "--board", "wwiv", "MISSING.ANS"}, 1, "cannot read MISSING.ANS: ", nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    make_bulletins(dir);
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
    e2e::write_file(dir / "out/qrvn.ans", "old");
    if (c.spoil) c.spoil(dir);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "out"});
    RunResult r = run_qvdb(dir, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(e2e::list_dir(dir / "out"), std::vector<std::string>{"qrvn.ans"}) << r.err;
    EXPECT_EQ(e2e::read_file(dir / "out/qrvn.ans"), "old");
  }
}

// A web root gets the files and no lock file a server would publish.
TEST(PublishCommand, LeavesNoLockFileWhereTheFilesAreServed) {
  TempDir dir;
  make_bulletins(dir);
  ASSERT_EQ(mkdir((dir / "www").c_str(), 0755), 0);
  RunResult r = run_qvdb(dir, {"publish", "--board", "utf8", "-o", "www"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(e2e::list_dir(dir / "www"), (std::vector<std::string>{"qrvn.txt", "qrvn.utf8.ans"}));
  EXPECT_FALSE(e2e::file_exists(dir / ("www/" + std::string(e2e::kLockFile))));
}

// Root publishing into a board account's tree writes with the account's
// rights: the new files are the account's, and a directory the account may
// not write is refused.
TEST(PublishCommand, RootPublishesIntoAnAccountsTreeAsTheAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  accounts::TestAccount board("qvpub");
  if (!board.made) GTEST_SKIP() << "cannot make an account";
  TempDir dir;
  chmod(dir.path.c_str(), 0755);
  make_bulletins(dir);
  std::string text = dir / "text";
  ASSERT_EQ(mkdir(text.c_str(), 0755), 0);
  ASSERT_EQ(chown(text.c_str(), board.uid, board.gid), 0);
  RunResult r = run_qvdb(dir, {"publish", "--board", "synchronet", "-o", "text"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat((text + "/qrvn.ans").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, board.uid);
  std::string locked = text + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);  // root's, in the account's tree
  r = run_qvdb(dir, {"publish", "--board", "synchronet", "-o", "text/locked"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(e2e::list_dir(locked).empty()) << r.out;
}

TEST(PublishCommand, HelpListsTheBoardsAndSetupFillsInTheDirectory) {
  TempDir dir;
  make_bulletins(dir);
  RunResult help = run_qvdb(dir, {"publish", "--help"});
  int count = 0;
  const Board* const* table = boards(count);
  for (int i = 0; i < count; ++i)
    EXPECT_NE(help.out.find(std::string("  ") + table[i]->name + " "), std::string::npos)
        << help.out;
  ASSERT_EQ(mkdir((dir / "menu").c_str(), 0755), 0);
  for (int i = 0; i < count; ++i) {
    RunResult setup =
        run_qvdb(dir, {"publish", "--board", table[i]->name, "--setup", "-o", "menu"});
    EXPECT_EQ(setup.status, 0);
    EXPECT_NE(setup.out.find(dir.path + "/menu/qrvn"), std::string::npos) << setup.out;
  }
  EXPECT_TRUE(e2e::list_dir(dir / "menu").empty());
}

}  // namespace

namespace {

// The service's way: the board, directory and name from the operator's
// settings file; none named, or no file, publishes nothing and succeeds.
TEST(PublishCommand, SettingsFileNamesTheBoardTheDirectoryAndTheName) {
  TempDir dir;
  make_bulletins(dir);
  ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
  e2e::write_file(dir / "defaults",
                  "# board\nQRVN_BOARD=\"wwiv\"\n  QRVN_PUBLISH_DIR=out \n"
                  "#QRVN_PUBLISH_NAME=wrong\nQRVN_PUBLISH_NAME='bull'\n");
  RunResult r = run_qvdb(dir, {"publish", "--settings", "defaults"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(e2e::list_dir(dir / "out"), (std::vector<std::string>{"bull.ans", "bull.msg"}));
  for (const char* text : {"QRVN_BOARD=\nQRVN_PUBLISH_DIR=out\n", ""}) {
    TempDir empty;
    make_bulletins(empty);
    if (*text != '\0') e2e::write_file(empty / "defaults", text);
    RunResult none = run_qvdb(empty, {"publish", "--settings", "defaults"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.out.find("nothing published"), std::string::npos) << none.out;
  }
  EXPECT_EQ(run_qvdb(dir, {"publish", "--settings", "defaults", "--board", "wwiv"}).status, 2);
}

}  // namespace

namespace {

// The UTF-8 files read the bulletin's bytes in the board's code page.
TEST(PublishCommand, UtfEightFilesReadTheBoardsCodePage) {
  struct Case {
    std::vector<std::string> page;
    const char* shown;  // byte 0xA5 in that page
  } cases[] = {{{}, "\xc3\x91"}, {{"--code-page", "852"}, "\xc4\x85"}};
  for (const Case& c : cases) {
    TempDir dir;
    e2e::write_file(dir / "BULL.ANS", "\x1b[0;37;40mA\xa5Z\r\n");
    std::vector<std::string> args = {"publish", "--board", "utf8", "BULL.ANS"};
    args.insert(args.end(), c.page.begin(), c.page.end());
    RunResult r = run_qvdb(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(e2e::read_file(dir / "qrvn.utf8.ans").find(std::string("A") + c.shown + "Z"),
              std::string::npos);
  }
}

}  // namespace
