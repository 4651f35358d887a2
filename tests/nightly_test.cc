// The nightly set-up as the package and the README give it: the board's
// directory as the package makes it, the example data put in as the
// README's set-up lines say, then the command of the systemd service and
// that of the crontab line run there as an unprivileged account (nobody
// standing for the account qrvn), the service's run under the unit's own
// restrictions as far as this machine can impose them, and the units
// checked and rated by systemd-analyze.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "strace_support.h"

namespace {

using e2e::kNobody;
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

// The board's directory, under a scratch root, as the package makes it
// (0755, owned by its account), with the README's set-up lines run on it as
// root; the account qrvn is played by nobody, which the test cannot create.
struct Board {
  TempDir root;
  std::string dir = root / "var/lib/qrvn";

  Board() {
    if (geteuid() != 0) return;
    chmod(root.path.c_str(), 0755);  // so that nobody can reach the board
    // The build tree may stand where nobody cannot reach it (a clone in a
    // 0700 directory), so nobody runs a copy, as an installed qrvn would be.
    RunResult copied =
        shell(root.path, "mkdir -p bin var/lib && cp " + sh_quoted(QRVN_BINARY) + " bin/qrvn && " +
                             "install -d -o nobody -g nogroup -m 0755 " + sh_quoted(dir));
    EXPECT_EQ(copied.status, 0) << copied.err;
    std::vector<std::string> setup = readme_block("/var/lib/qrvn/");
    EXPECT_FALSE(setup.empty()) << "no set-up block in the README";
    for (std::string line : setup) {
      if (line.rfind("sudo ", 0) == 0) line.erase(0, 5);
      replace_all(line, " -o qrvn", " -o nobody");
      replace_all(line, " -g qrvn", " -g nogroup");
      replace_all(line, "/usr/share/doc/qrvn/examples", kSource + "/examples");
      replace_all(line, "/var/lib/qrvn", dir);
      RunResult ran = shell(root.path, line);
      EXPECT_EQ(ran.status, 0) << line << "\n" << ran.err;
    }
  }

  std::vector<std::string> account(const std::string& path) const {
    return {"/usr/bin/setpriv",
            "--reuid=nobody",
            "--regid=nogroup",
            "--clear-groups",
            "--",
            "/usr/bin/env",
            "-i",
            "PATH=" + (root / "bin") + ":" + path,
            "HOME=/nonexistent"};
  }

  // command run by sh as nobody, in the minimal environment cron and
  // systemd give a job, with a copy of the built qrvn first on PATH.
  RunResult run_as_nobody(std::string command, const std::string& path) const {
    replace_all(command, "/var/lib/qrvn", dir);
    std::vector<std::string> args = account(path);
    args.insert(args.end(), {"/bin/sh", "-c", command});
    return e2e::run_program(args[0], root.path,
                            std::vector<std::string>(args.begin() + 1, args.end()));
  }

  uid_t owner(const std::string& name) const {
    struct stat st;
    return stat((dir + "/" + name).c_str(), &st) == 0 ? st.st_uid : 0;
  }
};

#define SKIP_UNLESS_ROOT()                                                            \
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to set up the board and drop to nobody"

// The [Service] settings of the packaged qrvn.service: every value of each
// key, in order.
std::map<std::string, std::vector<std::string>> service_settings() {
  std::map<std::string, std::vector<std::string>> settings;
  bool service = false;
  for (const std::string& line : lines_of(read_file(kSource + "/packaging/qrvn.service"))) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      service = line == "[Service]";
      continue;
    }
    size_t eq = line.find('=');
    if (service && eq != std::string::npos)
      settings[line.substr(0, eq)].push_back(line.substr(eq + 1));
  }
  return settings;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The system calls a name of SystemCallFilter= stands for: itself, or the
// members of its group as systemd-analyze lists them, groups expanded.
std::set<std::string> syscalls_of(const std::string& name) {
  if (name[0] != '@') return {name};
  std::set<std::string> calls;
  std::vector<std::string> listed =
      lines_of(shell("/", "systemd-analyze syscall-filter " + sh_quoted(name)).out);
  for (size_t i = 1; i < listed.size(); ++i) {
    std::vector<std::string> w = words(listed[i]);
    if (w.empty() || w[0][0] == '#') continue;
    std::set<std::string> member = syscalls_of(w[0]);
    calls.insert(member.begin(), member.end());
  }
  return calls;
}

// What a run may call under the unit's SystemCallFilter= lines: the first
// allows its list, a later "~" line takes its list away, a later plain one
// adds its list back.
std::set<std::string> allowed_syscalls(const std::vector<std::string>& filters) {
  std::set<std::string> allowed;
  for (const std::string& filter : filters) {
    bool deny = !filter.empty() && filter[0] == '~';
    for (const std::string& name : words(deny ? filter.substr(1) : filter)) {
      for (const std::string& call : syscalls_of(name)) {
        if (deny) {
          allowed.erase(call);
        } else {
          allowed.insert(call);
        }
      }
    }
  }
  return allowed;
}

bool has_program(const std::string& name) {
  return shell("/", "command -v " + name + " >/dev/null").status == 0;
}

using Settings = std::map<std::string, std::vector<std::string>>;

std::string last(const Settings& unit, const std::string& key) {
  auto at = unit.find(key);
  return at == unit.end() || at->second.empty() ? std::string() : at->second.back();
}

// What the machine needs to confine a run as the unit does.
std::string cannot_confine() {
  if (geteuid() != 0) return "needs root, to set up the board and drop to nobody";
  if (!strace::available()) return strace::kMissing;
  if (!has_program("unshare") ||
      shell("/", "unshare --mount --propagation private true").status != 0) {
    return "needs unshare (util-linux) and mount namespaces";
  }
  return "";
}

// A run of the unit's ExecStart= and, when it succeeds, each
// ExecStartPost=, as the unit makes it: in a mount namespace of its own
// where every mount is read-only but the unit's ReadWritePaths=; as nobody,
// with no capability, none to gain, and the unit's umask; each command
// traced, so that its system calls can be held against the unit's filter.
// Paths under /var/lib/qrvn and /srv are the board's scratch root's.
struct ConfinedRun {
  RunResult result;
  std::string forbidden;  // the system calls the unit's filter refuses
};

ConfinedRun run_confined(const Board& board, const Settings& unit) {
  auto mapped = [&](std::string path) {
    replace_all(path, "/var/lib/qrvn", board.dir);
    // The operator's settings are the board's scratch root's.
    if (path == "/etc/default/qrvn") path = board.root / "etc-default-qrvn";
    if (path.rfind("/srv/", 0) == 0) path = board.root / path.substr(1);
    return path;
  };
  std::string writable;
  for (const std::string& paths : unit.at("ReadWritePaths")) {
    for (const std::string& path : words(paths)) writable += " " + sh_quoted(mapped(path));
  }
  std::vector<std::string> commands = {last(unit, "ExecStart")};
  if (unit.count("ExecStartPost") != 0) {
    for (const std::string& post : unit.at("ExecStartPost")) commands.push_back(post);
  }
  std::vector<std::string> as_nobody = board.account("/usr/local/bin:/usr/bin:/bin");
  as_nobody.insert(as_nobody.begin() + 4,
                   {"--no-new-privs", "--bounding-set=-all", "--inh-caps=-all"});
  // LeakSanitizer cannot work under a tracer (a sanitizer build's untraced
  // runs check for leaks); other builds ignore the variable.
  as_nobody.push_back(strace::kNoLeakCheck);
  std::string prefix;
  for (const std::string& arg : as_nobody) prefix += sh_quoted(arg) + " ";

  // The traces go to a tmpfs of the namespace's own, then to standard
  // error after the run's own lines.
  const std::string calls = board.root / "calls";
  mkdir(calls.c_str(), 0755);
  const std::string marker = "--- system calls";
  std::string script =
      "set -e; for p in" + writable + "; do mount --bind \"$p\" \"$p\"; done; " +
      "for m in $(awk '{print $5}' /proc/self/mountinfo | sort -u); do " +
      "mount -o remount,bind,ro \"$m\" 2>/dev/null || :; done; " +
      "for p in" + writable + "; do mount -o remount,bind,rw \"$p\"; done; " +
      "if touch " + sh_quoted(board.root / "outside") + " 2>/dev/null; then " +
      "echo 'the root is not read-only' >&2; exit 99; fi; " +
      "mount -t tmpfs -o mode=0777 calls " + sh_quoted(calls) + "; " +
      "cd " + sh_quoted(mapped(last(unit, "WorkingDirectory"))) + "; umask " + last(unit, "UMask") +
      "; set +e; ";
  for (size_t i = 0; i < commands.size(); ++i) {
    std::vector<std::string> argv = words(commands[i]);
    std::string command = prefix + "strace -qq -o " + sh_quoted(calls + "/" + std::to_string(i));
    for (const std::string& arg : argv) command += " " + sh_quoted(mapped(arg));
    script += (i == 0 ? "" : " && ") + command;
  }
  script += "; status=$?; echo '" + marker + "' >&2; cat " + sh_quoted(calls) + "/* >&2; exit $status";

  ConfinedRun run;
  run.result = e2e::run_program("/usr/bin/unshare", board.root.path,
                                {"--mount", "--propagation", "private", "/bin/sh", "-c", script});
  size_t at = run.result.err.find(marker + "\n");
  if (at == std::string::npos) {
    run.forbidden = " (no trace)";
    return run;
  }
  std::string traces = run.result.err.substr(at + marker.size() + 1);
  run.result.err.erase(at);
  const std::set<std::string> allowed = allowed_syscalls(unit.at("SystemCallFilter"));
  if (allowed.size() < 100) run.forbidden = " (systemd-analyze syscall-filter listed too little)";
  std::set<std::string> forbidden;
  for (const std::string& line : lines_of(traces)) {
    size_t paren = line.find('(');
    if (paren != std::string::npos && allowed.count(line.substr(0, paren)) == 0) {
      forbidden.insert(line.substr(0, paren));
    }
  }
  if (traces.rfind("execve(", 0) != 0) run.forbidden += " (no trace of the run)";
  for (const std::string& call : forbidden) run.forbidden += " " + call;
  return run;
}

TEST(Nightly, ServiceRunsAsTheBoardsAccountHardened) {
  Settings unit = service_settings();
  EXPECT_EQ(last(unit, "User"), "qrvn");
  EXPECT_EQ(last(unit, "Group"), "qrvn");
  EXPECT_EQ(last(unit, "Type"), "oneshot");  // so that qrvn's status is the unit's
  EXPECT_EQ(last(unit, "WorkingDirectory"), "/var/lib/qrvn");
  ASSERT_NE(last(unit, "ExecStart"), "");

  std::string missing = cannot_confine();
  if (!missing.empty()) GTEST_SKIP() << missing;
  Board board;
  // The unit runs qvdb publish after qrvn (which, with no board named,
  // writes nothing).
  ASSERT_EQ(shell(board.root.path, "cp " + sh_quoted(QVDB_BINARY) + " bin/qvdb").status, 0);
  ConfinedRun random = run_confined(board, unit);
  EXPECT_EQ(random.result.status, 0) << random.result.out << random.result.err;
  EXPECT_NE(random.result.out.find("Finished ASCII bulletin QRVN.ASC."), std::string::npos)
      << random.result.out;
  EXPECT_EQ(board.owner("QRVN.ANS"), kNobody);
  EXPECT_EQ(board.owner("QRVN.ASC"), kNobody);
  struct stat st;
  ASSERT_EQ(stat((board.dir + "/QRVN.ANS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "the board's account reads the bulletins";
  EXPECT_EQ(random.forbidden, "") << "system calls the unit's filter refuses";

  // Sequential: the account rewrites QRVN.CFG in the board's directory,
  // replacing it and the bulletins by renaming, owner kept.
  std::string config = read_file(board.dir + "/QRVN.CFG");
  size_t head_end = config.find(" 0\r\n");
  ASSERT_NE(head_end, std::string::npos) << config;
  e2e::write_file(board.dir + "/QRVN.CFG",
                  config.substr(0, head_end) + " 7" + config.substr(head_end + 2));
  ConfinedRun sequential = run_confined(board, unit);
  EXPECT_EQ(sequential.result.status, 0) << sequential.result.out << sequential.result.err;
  EXPECT_NE(sequential.result.out.find("Searching for part 7..."), std::string::npos)
      << sequential.result.out;
  EXPECT_EQ(read_file(board.dir + "/QRVN.CFG").substr(0, head_end + 4),
            config.substr(0, head_end) + " 8\r\n");
  EXPECT_EQ(sequential.forbidden, "") << "system calls the unit's filter refuses";

  // A failed run exits non-zero, which marks the oneshot unit failed.
  ASSERT_EQ(unlink((board.dir + "/DATABASE.QV").c_str()), 0);
  ConfinedRun failed = run_confined(board, unit);
  EXPECT_EQ(failed.result.status, 1);
  EXPECT_NE(failed.result.out.find("Cannot open Quorvanth database!"), std::string::npos)
      << failed.result.out;
}

// The README's publishing step: the page's directory made with its
// command, the service's drop-in with the page's ExecStartPost= and
// ReadWritePaths=, and two nights' runs under the service's restrictions,
// the second replacing the first night's page.
TEST(Nightly, PublishingStepRunsUnderTheService) {
  std::vector<std::string> setup = readme_block("-m 2775");
  ASSERT_EQ(setup.size(), 1u) << "the README's command that makes the page's directory";
  Settings unit = service_settings();
  bool in_block = false;
  for (const std::string& line : lines_of(read_file(kSource + "/README.md"))) {
    if (line == "```ini") {
      in_block = true;
    } else if (line == "```") {
      in_block = false;
    } else if (in_block && line.find('=') != std::string::npos) {
      unit[line.substr(0, line.find('='))].push_back(line.substr(line.find('=') + 1));
    }
  }
  ASSERT_EQ(unit["ExecStartPost"].size(), 2u) << "the unit's publish and the README's drop-in";

  std::string missing = cannot_confine();
  if (!missing.empty()) GTEST_SKIP() << missing;
  Board board;
  ASSERT_EQ(shell(board.root.path, "cp " + sh_quoted(QVDB_BINARY) + " bin/qvdb").status, 0);
  std::string line = setup[0];
  replace_all(line, " -g qrvn", " -g nogroup");
  size_t srv = line.find(" /srv/");
  ASSERT_NE(srv, std::string::npos) << line;
  line.replace(srv + 1, 1, board.root.path + "/");
  RunResult made = shell(board.root.path, "mkdir -p srv/www && " + line);
  ASSERT_EQ(made.status, 0) << line << "\n" << made.err;

  std::vector<std::string> post = words(unit["ExecStartPost"].back());
  ASSERT_EQ(post.back().rfind("/srv/", 0), 0u) << unit["ExecStartPost"].back();
  const std::string page = board.root / post.back().substr(1);
  for (int night = 0; night < 2; ++night) {
    ConfinedRun run = run_confined(board, unit);
    EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    EXPECT_EQ(run.forbidden, "") << "system calls the unit's filter refuses";
    struct stat st;
    ASSERT_EQ(stat(page.c_str(), &st), 0) << page;
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, 65534u) << "the page stays in the directory's group";
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "the web server reads the page";
    EXPECT_NE(read_file(page).find("<pre"), std::string::npos);
  }
}

// The unit publishes for the board /etc/default/qrvn names, beside the
// bulletins, as the board's account and within the unit's filter; with no
// board named (the file as the package installs it), it publishes nothing.
TEST(Nightly, ServicePublishesForTheBoardTheDefaultsFileNames) {
  Settings unit = service_settings();
  std::string missing = cannot_confine();
  if (!missing.empty()) GTEST_SKIP() << missing;
  Board board;
  ASSERT_EQ(shell(board.root.path, "cp " + sh_quoted(QVDB_BINARY) + " bin/qvdb").status, 0);
  std::string defaults = read_file(kSource + "/packaging/default");
  e2e::write_file(board.root / "etc-default-qrvn", defaults);
  ConfinedRun none = run_confined(board, unit);
  EXPECT_EQ(none.result.status, 0) << none.result.out << none.result.err;
  EXPECT_NE(none.result.out.find("nothing published"), std::string::npos) << none.result.out;
  EXPECT_FALSE(e2e::file_exists(board.dir + "/qrvn.ans"));

  replace_all(defaults, "\nQRVN_BOARD=\n", "\nQRVN_BOARD=synchronet\n");
  e2e::write_file(board.root / "etc-default-qrvn", defaults);
  ConfinedRun run = run_confined(board, unit);
  EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  EXPECT_EQ(run.forbidden, "") << "system calls the unit's filter refuses";
  for (const char* name : {"qrvn.ans", "qrvn.asc"}) {
    ASSERT_TRUE(e2e::file_exists(board.dir + "/" + name)) << run.result.out << run.result.err;
    EXPECT_EQ(board.owner(name), kNobody);
  }
  EXPECT_EQ(read_file(board.dir + "/qrvn.asc").find("@MOREON@"), std::string::npos);
}

// systemd's own rating of the unit's exposure: 2.0 or lower is "OK".
TEST(Nightly, SystemdRatesTheServiceSafe) {
  if (!has_program("systemd-analyze"))
    GTEST_SKIP() << "systemd-analyze is not installed (package systemd)";
  TempDir scratch;
  std::string service = read_file(kSource + "/packaging/qrvn.service");
  replace_all(service, "\nExecStart=qrvn", std::string("\nExecStart=") + QRVN_BINARY);
  e2e::write_file(scratch / "qrvn.service", service);
  RunResult rated =
      shell(scratch.path, "systemd-analyze security --offline=yes --no-pager ./qrvn.service");
  const std::string overall = "Overall exposure level for qrvn.service: ";
  size_t at = rated.out.find(overall);
  ASSERT_NE(at, std::string::npos) << rated.out << rated.err;
  double exposure = atof(rated.out.c_str() + at + overall.size());
  EXPECT_LE(exposure, 2.0) << rated.out;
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

// The shuffled line the cron example shows in a comment runs as silently,
// and moves the example's counter from 0 onto the shuffled order.
TEST(Nightly, CronShuffleLineIsSilentAndMovesTheCounter) {
  std::string command;
  for (const std::string& line : lines_of(read_file(kSource + "/examples/qrvn.cron"))) {
    if (line.rfind("# ", 0) != 0 || line.find("-shuffle") == std::string::npos) continue;
    std::istringstream fields(line.substr(2));
    std::string field;
    for (int i = 0; i < 5; ++i) fields >> field;
    std::getline(fields >> std::ws, command);
  }
  ASSERT_NE(command.find("qrvn "), std::string::npos) << "no commented -shuffle line";

  SKIP_UNLESS_ROOT();
  Board board;
  const std::string before = read_file(board.dir + "/QRVN.CFG");
  RunResult quiet = board.run_as_nobody(command, "/usr/bin:/bin");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "") << "cron would mail this";
  const std::string after = read_file(board.dir + "/QRVN.CFG");
  ASSERT_NE(before.find(" 0\r\n"), std::string::npos) << before;
  EXPECT_EQ(after.substr(0, after.find("\r\n")), before.substr(0, before.find(" 0\r\n")) + " 2");
}

// systemd's own reading of the units: every key known, every value valid,
// the manual page of Documentation= found.
TEST(Nightly, SystemdAcceptsTheUnits) {
  if (shell("/", "command -v systemd-analyze >/dev/null").status != 0) {
    GTEST_SKIP() << "systemd-analyze is not installed (package systemd)";
  }
  TempDir scratch;
  std::string service = read_file(kSource + "/packaging/qrvn.service");
  // systemd looks qrvn up in /usr/local/bin and /usr/bin, where the build's
  // qrvn is not installed: name the built one.
  replace_all(service, "\nExecStart=qrvn", std::string("\nExecStart=") + QRVN_BINARY);
  ASSERT_NE(service.find(std::string("\nExecStart=") + QRVN_BINARY), std::string::npos);
  replace_all(service, "\nExecStartPost=qvdb ",
              std::string("\nExecStartPost=") + QVDB_BINARY + " ");
  ASSERT_NE(service.find(std::string("\nExecStartPost=") + QVDB_BINARY), std::string::npos);
  e2e::write_file(scratch / "qrvn.service", service);
  e2e::write_file(scratch / "qrvn.timer", read_file(kSource + "/packaging/qrvn.timer"));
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
