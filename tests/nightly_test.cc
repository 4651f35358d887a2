// The nightly set-up as the README gives it: the board's directory made as
// its set-up lines say, then the command of the systemd service and that of
// the crontab line run there as an unprivileged account (nobody standing
// for the account qrvn), and the units checked by systemd-analyze verify.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using e2e::read_file;
using e2e::RunResult;
using e2e::TempDir;

const std::string kSource = QRVN_SOURCE_DIR;

RunResult shell(const std::string& dir, const std::string& command) {
  return e2e::run_program("/bin/sh", dir, {"-c", command});
}

std::string sh_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of the README's first sh block that holds `marker`.
std::vector<std::string> readme_block(const std::string& marker) {
  std::vector<std::string> block;
  bool inside = false;
  for (const std::string& line : lines_of(read_file(kSource + "/README.md"))) {
    if (!inside && line == "```sh") {
      inside = true;
      block.clear();
    } else if (inside && line == "```") {
      inside = false;
      for (const std::string& l : block) {
        if (l.find(marker) != std::string::npos) return block;
      }
    } else if (inside) {
      block.push_back(line);
    }
  }
  return {};
}

// The board's directory of the README, under a scratch root; the account
// qrvn is played by nobody, which the test cannot create.
struct Board {
  TempDir root;
  std::string dir = root / "var/lib/qrvn";

  // Runs the README's set-up lines as root, as sudo would, on this root.
  Board() {
    if (geteuid() != 0) return;
    chmod(root.path.c_str(), 0755);  // so that nobody can reach the board
    // The build tree may stand where nobody cannot reach it (a clone in a
    // 0700 directory), so nobody runs a copy, as an installed qrvn would be.
    RunResult copied = shell(root.path, "mkdir -p bin && cp " + sh_quoted(QRVN_BINARY) + " bin/qrvn");
    EXPECT_EQ(copied.status, 0) << copied.err;
    std::vector<std::string> setup = readme_block("useradd");
    EXPECT_FALSE(setup.empty()) << "no set-up block in the README";
    for (std::string line : setup) {
      if (line.rfind("sudo ", 0) == 0) line.erase(0, 5);
      if (line.rfind("useradd ", 0) == 0) continue;
      replace_all(line, " -o qrvn", " -o nobody");
      replace_all(line, " -g qrvn", " -g nogroup");
      replace_all(line, "/usr/share/doc/qrvn/examples", kSource + "/examples");
      replace_all(line, "/var/lib/qrvn", dir);
      RunResult ran = shell(root.path, line);
      EXPECT_EQ(ran.status, 0) << line << "\n" << ran.err;
    }
  }

  // command run by sh as nobody, in the minimal environment cron and
  // systemd give a job, with a copy of the built qrvn first on PATH.
  RunResult run_as_nobody(std::string command, const std::string& path) const {
    replace_all(command, "/var/lib/qrvn", dir);
    return e2e::run_program("/usr/bin/setpriv", root.path,
                            {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", "/usr/bin/env", "-i",
                             "PATH=" + (root / "bin") + ":" + path, "HOME=/nonexistent", "/bin/sh", "-c", command});
  }

  uid_t owner(const std::string& name) const {
    struct stat st;
    return stat((dir + "/" + name).c_str(), &st) == 0 ? st.st_uid : 0;
  }
};

constexpr uid_t kNobody = 65534;

#define SKIP_UNLESS_ROOT()                                                            \
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to set up the board and drop to nobody"

// The [Service] settings of examples/qrvn.service, the last of each key.
std::map<std::string, std::string> service_settings() {
  std::map<std::string, std::string> settings;
  bool service = false;
  for (const std::string& line : lines_of(read_file(kSource + "/examples/qrvn.service"))) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      service = line == "[Service]";
      continue;
    }
    size_t eq = line.find('=');
    if (service && eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return settings;
}

TEST(Nightly, ServiceRunsAsTheBoardsAccountHardened) {
  std::map<std::string, std::string> unit = service_settings();
  EXPECT_EQ(unit["User"], "qrvn");
  EXPECT_EQ(unit["Group"], "qrvn");
  EXPECT_EQ(unit["Type"], "oneshot");  // so that qrvn's status is the unit's
  EXPECT_EQ(unit["NoNewPrivileges"], "yes");
  EXPECT_EQ(unit["ProtectSystem"], "strict");
  EXPECT_EQ(unit["PrivateTmp"], "yes");
  EXPECT_EQ(unit["WorkingDirectory"], "/var/lib/qrvn");
  EXPECT_NE((" " + unit["ReadWritePaths"] + " ").find(" /var/lib/qrvn "), std::string::npos);
  ASSERT_NE(unit["ExecStart"], "");

  SKIP_UNLESS_ROOT();
  Board board;
  const std::string path = "/usr/local/bin:/usr/bin:/bin";
  const std::string start = "cd " + unit["WorkingDirectory"] + " && exec " + unit["ExecStart"];
  RunResult random = board.run_as_nobody(start, path);
  EXPECT_EQ(random.status, 0) << random.out << random.err;
  EXPECT_NE(random.out.find("Finished ASCII bulletin QRVN.ASC."), std::string::npos) << random.out;
  EXPECT_EQ(board.owner("QRVN.ANS"), kNobody);
  EXPECT_EQ(board.owner("QRVN.ASC"), kNobody);

  // Sequential: the account rewrites QRVN.CFG in the board's directory.
  std::string config = read_file(board.dir + "/QRVN.CFG");
  size_t head_end = config.find(" 0\r\n");
  ASSERT_NE(head_end, std::string::npos) << config;
  e2e::write_file(board.dir + "/QRVN.CFG", config.substr(0, head_end) + " 7" + config.substr(head_end + 2));
  RunResult sequential = board.run_as_nobody(start, path);
  EXPECT_EQ(sequential.status, 0) << sequential.out << sequential.err;
  EXPECT_NE(sequential.out.find("Searching for part 7..."), std::string::npos) << sequential.out;
  EXPECT_EQ(read_file(board.dir + "/QRVN.CFG").substr(0, head_end + 4), config.substr(0, head_end) + " 8\r\n");

  // A failed run exits non-zero, which marks the oneshot unit failed.
  ASSERT_EQ(unlink((board.dir + "/DATABASE.QV").c_str()), 0);
  RunResult failed = board.run_as_nobody(start, path);
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.out.find("Cannot open Quorvanth database!"), std::string::npos) << failed.out;
}

TEST(Nightly, CronLineIsSilentUnlessTheRunFails) {
  std::map<std::string, std::string> environment;
  std::vector<std::string> jobs;
  for (const std::string& line : lines_of(read_file(kSource + "/examples/qrvn.cron"))) {
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq != std::string::npos && line.find(' ') > eq) {
      environment[line.substr(0, eq)] = line.substr(eq + 1);
      continue;
    }
    // Five time fields, then the command.
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 5; ++i) fields >> field;
    std::string command;
    std::getline(fields >> std::ws, command);
    jobs.push_back(command);
  }
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_NE(environment["PATH"], "");
  EXPECT_NE(environment["MAILTO"], "");

  SKIP_UNLESS_ROOT();
  Board board;
  RunResult quiet = board.run_as_nobody(jobs[0], environment["PATH"]);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "") << "cron would mail this";
  EXPECT_EQ(board.owner("QRVN.ASC"), kNobody);

  ASSERT_EQ(unlink((board.dir + "/DATABASE.QV").c_str()), 0);
  RunResult failed = board.run_as_nobody(jobs[0], environment["PATH"]);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, e2e::kBanner + std::string("\nCannot open Quorvanth database!\n"));
  EXPECT_EQ(failed.err, ": No such file or directory\n");
}

// systemd's own reading of the units: every key known, every value valid,
// the manual page of Documentation= found.
TEST(Nightly, SystemdAcceptsTheUnits) {
  if (shell("/", "command -v systemd-analyze >/dev/null").status != 0) {
    GTEST_SKIP() << "systemd-analyze is not installed (package systemd)";
  }
  TempDir scratch;
  std::string service = read_file(kSource + "/examples/qrvn.service");
  // systemd looks qrvn up in /usr/local/bin and /usr/bin, where the build's
  // qrvn is not installed: name the built one.
  replace_all(service, "\nExecStart=qrvn", std::string("\nExecStart=") + QRVN_BINARY);
  ASSERT_NE(service.find(std::string("\nExecStart=") + QRVN_BINARY), std::string::npos);
  e2e::write_file(scratch / "qrvn.service", service);
  e2e::write_file(scratch / "qrvn.timer", read_file(kSource + "/examples/qrvn.timer"));
  ASSERT_EQ(shell(scratch.path, "mkdir -p man/man1 && cp " + sh_quoted(kSource + "/docs/qrvn.1") + " man/man1/").status,
            0);
  // Documentation=man:qrvn(1) is looked up with man, where there is one.
  bool man = shell("/", "command -v man >/dev/null").status == 0;
  RunResult verify = shell(scratch.path, "MANPATH=" + sh_quoted(scratch / "man") + " systemd-analyze verify " +
                                             (man ? "" : "--man=no ") + "qrvn.service qrvn.timer");
  EXPECT_EQ(verify.status, 0) << verify.err;
  EXPECT_EQ(verify.err, "");
  EXPECT_EQ(verify.out, "");
}

}  // namespace
