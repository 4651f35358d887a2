// The Debian package, built by cpack from this build tree and unpacked with
// dpkg-deb -x: the programs, manual pages, units and example data are where
// an installed system looks for them, the Debian files (copyright,
// changelog) are in place, lintian finds nothing to object to, both
// programs run from the unpacked tree on the example data, and the
// maintainer scripts, run on the unpacked tree as dpkg runs them for a
// package installed under DPKG_ROOT, make the account and the board's
// directory and keep the board's data. (.ci/package installs the package on
// the machine itself.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::RunResult;
using e2e::TempDir;

RunResult shell(const std::string& dir, const std::string& command) {
  return e2e::run_program("/bin/sh", dir, {"-c", command});
}

std::string sh_quoted(const std::string& s) { return "'" + s + "'"; }

bool has_program(const char* name) {
  return shell("/", std::string("command -v ") + name + " >/dev/null").status == 0;
}

// The path in a "Finished ... bulletin PATH." line of qrvn's output.
std::string finished_path(const std::string& out, const std::string& kind) {
  std::string start = "Finished " + kind + " bulletin ";
  size_t at = out.find(start);
  if (at == std::string::npos) return "";
  size_t end = out.find(".\n", at);
  if (end == std::string::npos) return "";
  return out.substr(at + start.size(), end - at - start.size());
}

// One package for every test here: cpack, then dpkg-deb -x into root.
class Package : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    work = new TempDir;
    built = new RunResult(shell(work->path, sh_quoted(QRVN_CPACK) + " -G DEB --config " +
                                                sh_quoted(std::string(QRVN_BUILD_DIR) + "/CPackConfig.cmake") +
                                                " -B " + sh_quoted(*work / "out")));
    for (const std::string& name : e2e::list_dir(*work / "out")) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0) debs.push_back(name);
    }
    if (debs.size() != 1) return;
    deb = *work / ("out/" + debs[0]);
    root = *work / "root";
    unpacked = shell(work->path, "dpkg-deb -x " + sh_quoted(deb) + " " + sh_quoted(root)).status == 0;
  }
  static void TearDownTestSuite() {
    delete built;
    delete work;
  }
  void SetUp() override {
#if !QVDB_ANSILOVE
    GTEST_SKIP() << "this build has no libansilove, so cpack refuses the package (Package.RefusedWithoutPictures)";
#endif
    ASSERT_EQ(built->status, 0) << built->out << built->err;
    ASSERT_EQ(debs.size(), 1u) << built->out;
    ASSERT_TRUE(unpacked);
  }

  static TempDir* work;
  static RunResult* built;
  static std::vector<std::string> debs;
  static std::string deb;
  static std::string root;
  static bool unpacked;
};

TempDir* Package::work = nullptr;
RunResult* Package::built = nullptr;
std::vector<std::string> Package::debs;
std::string Package::deb;
std::string Package::root;
bool Package::unpacked = false;

TEST_F(Package, InstallsAndRunsFromTheUnpackedTree) {
  RunResult control = shell(work->path, "dpkg-deb -f " + sh_quoted(deb) + " Package Version Depends");
  ASSERT_EQ(control.status, 0) << control.err;
  EXPECT_NE(control.out.find("Package: qrvn\n"), std::string::npos) << control.out;
  EXPECT_NE(control.out.find(std::string("Version: ") + QRVN_VERSION + "\n"), std::string::npos) << control.out;
  // The same Depends on every build machine: pictures are always in. (Both
  // programs carry the C++ runtime they use, so libstdc++6 is none.)
  // The maintainer scripts' tools are there with or without systemd.
  for (const char* library : {"libc6", "libansilove1", "systemd | systemd-standalone-sysusers",
                              "systemd | systemd-standalone-tmpfiles"}) {
    EXPECT_NE(control.out.find(library), std::string::npos) << control.out;
  }

  const std::string examples = root + "/usr/share/doc/qrvn/examples/";
  for (const std::string& path :
       {root + "/usr/bin/qrvn", root + "/usr/bin/qvdb", root + "/usr/share/man/man1/qrvn.1.gz",
        root + "/usr/share/man/man1/qvdb.1.gz", examples + "QRVN.CFG", examples + "DATABASE.QV",
        examples + "DATABASE.TXT", examples + "qrvn.cron",
        root + "/lib/systemd/system/qrvn.service", root + "/lib/systemd/system/qrvn.timer",
        root + "/usr/lib/sysusers.d/qrvn.conf", root + "/usr/lib/tmpfiles.d/qrvn.conf"}) {
    EXPECT_NE(e2e::read_file(path), "") << path;
  }

  // qrvn on a copy of the example data, for a part from the first seek band
  // and for the last part.
  std::string data = *work / "data";
  ASSERT_EQ(shell(work->path, "mkdir " + sh_quoted(data) + " && cp " + sh_quoted(examples + "QRVN.CFG") +
                                  " " + sh_quoted(examples + "DATABASE.QV") + " " + sh_quoted(data))
                .status,
            0);
  std::string ansi_bulletin;
  for (const char* part : {"n1", "n455"}) {
    RunResult run = e2e::run_program(root + "/usr/bin/qrvn", data, {part});
    EXPECT_EQ(run.status, 0) << part << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find("Found it!  Creating bulletins... \n"), std::string::npos) << run.out;
    for (const char* kind : {"ANSI", "ASCII"}) {
      std::string path = finished_path(run.out, kind);
      ASSERT_NE(path, "") << kind << " in\n" << run.out;
      if (path[0] != '/') path = data + "/" + path;
      EXPECT_NE(e2e::read_file(path), "") << path;
      if (std::string(kind) == "ANSI") ansi_bulletin = path;
    }
  }

  RunResult check = e2e::run_program(root + "/usr/bin/qvdb", examples, {"check", "DATABASE.QV"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;

  // The packaged qvdb finds libansilove where the package's dependency puts it.
  RunResult preview =
      e2e::run_program(root + "/usr/bin/qvdb", data, {"preview", ansi_bulletin, "-o", "bulletin.png"});
  EXPECT_EQ(preview.status, 0) << preview.err;
  EXPECT_EQ(e2e::read_file(data + "/bulletin.png").compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
}

TEST_F(Package, CarriesTheDebianFiles) {
  const std::string doc = root + "/usr/share/doc/qrvn/";
  const std::string source = QRVN_SOURCE_DIR;

  // The copyright file holds LICENSE: its holders, and every line of its
  // text, indented, with " ." for an empty line.
  std::string copyright = e2e::read_file(doc + "copyright");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
  EXPECT_NE(copyright.find("\nCopyright: 2026 qrvn maintainers\nLicense: Expat\n Permission is hereby granted"),
            std::string::npos)
      << copyright;
  std::string license = e2e::read_file(source + "/LICENSE");
  std::string body = license.substr(license.find("Permission"));
  std::string indented;
  for (size_t at = 0; at < body.size();) {
    size_t end = body.find('\n', at);
    std::string line = body.substr(at, end - at);
    indented += line.empty() ? " .\n" : " " + line + "\n";
    at = end + 1;
  }
  EXPECT_NE(copyright.find(indented), std::string::npos) << copyright;

  // Compressed without a time stamp; each the file of the source tree.
  const struct {
    std::string packaged;
    std::string source;
  } gzipped[] = {
      {doc + "changelog.gz", source + "/packaging/changelog"},
      {root + "/usr/share/man/man1/qrvn.1.gz", source + "/docs/qrvn.1"},
      {root + "/usr/share/man/man1/qvdb.1.gz", source + "/docs/qvdb.1"},
  };
  for (const auto& g : gzipped) {
    std::string bytes = e2e::read_file(g.packaged);
    ASSERT_GE(bytes.size(), 10u) << g.packaged;
    EXPECT_EQ(bytes.compare(0, 2, "\x1f\x8b"), 0) << g.packaged;
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << g.packaged << ": time stamp";
    RunResult unzipped = shell(work->path, "gzip -dc " + sh_quoted(g.packaged));
    EXPECT_EQ(unzipped.out, e2e::read_file(g.source)) << g.packaged;
  }
  RunResult top = shell(work->path, "gzip -dc " + sh_quoted(doc + "changelog.gz") + " | head -n 1");
  EXPECT_EQ(top.out.rfind(std::string("qrvn (") + QRVN_VERSION + ") ", 0), 0u) << top.out;

  for (const char* program : {"qrvn", "qvdb"}) {
    RunResult kind = shell(work->path, "file -b " + sh_quoted(root + "/usr/bin/" + program));
    EXPECT_NE(kind.out.find(", stripped"), std::string::npos) << program << ": " << kind.out;
  }
}

// The maintainer scripts of the package, run with DPKG_ROOT on the
// unpacked tree: the account and the board's directory made on install,
// an operator's changes to the directory kept on upgrade, the data kept on
// remove and on purge, which says what it leaves.
TEST_F(Package, MaintainerScriptsSetUpTheBoardAndKeepItsData) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to own the board's directory as the package's account";
  if (!has_program("systemd-sysusers") || !has_program("systemd-tmpfiles")) {
    GTEST_SKIP() << "systemd-sysusers or systemd-tmpfiles is not installed (package systemd)";
  }
  const std::string control = *work / "control";
  ASSERT_EQ(shell(work->path, "dpkg-deb -e " + sh_quoted(deb) + " " + sh_quoted(control)).status,
            0);
  auto script = [&](const std::string& name, const std::string& argument) {
    return shell(work->path, "DPKG_ROOT=" + sh_quoted(root) + " " +
                                 sh_quoted(control + "/" + name) + " " + argument);
  };
  const std::string board = root + "/var/lib/qrvn";
  auto described = [&](const std::string& path) {
    return shell(work->path, "stat -c '%U:%G %a' " + sh_quoted(path) + " 2>&1").out;
  };

  // A system's root has an /etc, where systemd-sysusers takes its lock (the
  // package brings /etc/default/qrvn).
  ASSERT_TRUE(e2e::file_exists(root + "/etc/default/qrvn"));
  RunResult installed = script("postinst", "configure");
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  std::string passwd = "\n" + e2e::read_file(root + "/etc/passwd");
  size_t entry = passwd.find("\nqrvn:");
  ASSERT_NE(entry, std::string::npos) << passwd;
  std::string line = passwd.substr(entry + 1, passwd.find('\n', entry + 1) - entry - 1);
  EXPECT_NE(line.find(":/var/lib/qrvn:/usr/sbin/nologin"), std::string::npos) << line;
  EXPECT_NE(("\n" + e2e::read_file(root + "/etc/group")).find("\nqrvn:"), std::string::npos);
  // The names are the scratch root's, unknown here: compare the numbers.
  std::string uid = line.substr(line.find(':', 6) + 1);
  uid = uid.substr(0, uid.find(':'));
  RunResult numeric = shell(work->path, "stat -c '%u %a' " + sh_quoted(board));
  EXPECT_EQ(numeric.out, uid + " 755\n") << line;

  // The operator shares the directory with the board's group; an upgrade
  // leaves that alone.
  ASSERT_EQ(shell(work->path,
                  "chown root:root " + sh_quoted(board) + " && chmod 2775 " + sh_quoted(board))
                .status,
            0);
  RunResult upgraded = script("postinst", "configure 1.0.0");
  ASSERT_EQ(upgraded.status, 0) << upgraded.err;
  EXPECT_EQ(described(board), "root:root 2775\n");

  e2e::write_file(board + "/QRVN.CFG", "QRVN.ANS QRVN.ASC 1 1 1 1 1 1 1 0\r\n");
  for (const char* step : {"remove", "purge"}) {
    RunResult removed = script("postrm", step);
    EXPECT_EQ(removed.status, 0) << step << "\n" << removed.err;
    EXPECT_EQ(e2e::read_file(board + "/QRVN.CFG"), "QRVN.ANS QRVN.ASC 1 1 1 1 1 1 1 0\r\n") << step;
    if (std::string(step) == "purge") {
      EXPECT_EQ(removed.err,
                "qrvn: purge leaves /var/lib/qrvn and the files in it; to remove them: rm -r "
                "/var/lib/qrvn\n"
                "qrvn: purge leaves the account qrvn; to remove it: userdel qrvn\n"
                "qrvn: purge leaves the board files qvdb publish wrote, if any (in the directory "
                "QRVN_PUBLISH_DIR named)\n");
    }
  }
  // The operator's drop-in is named with how to remove it.
  ASSERT_EQ(shell(root,
                  "mkdir -p etc/systemd/system/qrvn.service.d && "
                  "touch etc/systemd/system/qrvn.service.d/override.conf")
                .status,
            0);
  RunResult dropin = script("postrm", "purge");
  EXPECT_NE(dropin.err.find("qrvn: purge leaves the operator's drop-in "
                            "/etc/systemd/system/qrvn.service.d (override.conf); to remove it: "
                            "rm -r /etc/systemd/system/qrvn.service.d\n"),
            std::string::npos)
      << dropin.err;
  // The board's account controls its directory: a lock "file" it made a
  // directory fails no purge, and stays, said to stay.
  ASSERT_EQ(unlink((board + "/QRVN.CFG").c_str()), 0);
  ASSERT_EQ(mkdir((board + "/.qrvn.lock").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((board + "/.qrvn.lock/inside").c_str(), 0755), 0);
  RunResult odd = script("postrm", "purge");
  EXPECT_EQ(odd.status, 0) << odd.err;
  EXPECT_NE(odd.err.find("purge leaves /var/lib/qrvn"), std::string::npos) << odd.err;
  ASSERT_EQ(rmdir((board + "/.qrvn.lock/inside").c_str()), 0);
  ASSERT_EQ(rmdir((board + "/.qrvn.lock").c_str()), 0);
  // A directory left empty but for the lock file that runs keep goes with
  // the purge.
  e2e::write_file(board + "/.qrvn.lock", "");
  RunResult purged = script("postrm", "purge");
  EXPECT_EQ(purged.status, 0) << purged.err;
  EXPECT_FALSE(e2e::file_exists(board));
  EXPECT_EQ(purged.err.find("/var/lib/qrvn"), std::string::npos) << purged.err;
}

TEST_F(Package, LintianReportsNoErrorOrWarning) {
  if (!has_program("lintian")) GTEST_SKIP() << "lintian is not installed (apt-get install lintian)";
  RunResult lint = shell(work->path, "lintian --fail-on error,warning --no-tag-display-limit " + sh_quoted(deb));
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  for (const char* level : {"E: ", "W: "}) {
    EXPECT_EQ(lint.out.find(level), std::string::npos) << lint.out;
  }
}

// Without libansilove the package would lose a dependency, so cpack refuses
// it and says how to get one that has it.
TEST(PackageRule, RefusedWithoutPictures) {
  TempDir work;
  const std::string script = sh_quoted(std::string(QRVN_SOURCE_DIR) + "/packaging/require_pictures.cmake");
  RunResult refused = shell(work.path, sh_quoted(QRVN_CMAKE) + " -DCPACK_QRVN_PICTURES=0 -P " + script);
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("apt-get install libansilove-dev, configure again"), std::string::npos) << refused.err;
  EXPECT_EQ(shell(work.path, sh_quoted(QRVN_CMAKE) + " -DCPACK_QRVN_PICTURES=1 -P " + script).status, 0);
#if !QVDB_ANSILOVE
  // And this build, which has none, is refused by cpack itself.
  RunResult built = shell(work.path, sh_quoted(QRVN_CPACK) + " -G DEB --config " +
                                         sh_quoted(std::string(QRVN_BUILD_DIR) + "/CPackConfig.cmake") +
                                         " -B " + sh_quoted(work / "out"));
  EXPECT_NE(built.status, 0);
  EXPECT_NE((built.out + built.err).find("apt-get install libansilove-dev"), std::string::npos) << built.out;
#endif
}

}  // namespace
