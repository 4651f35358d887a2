// The Debian package, built by cpack from this build tree and unpacked with
// dpkg-deb -x: the programs, manual pages and example data are where an
// installed system looks for them, the dependencies are named, and both
// programs run from the unpacked tree on the example data.
#include <gtest/gtest.h>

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

// The path in a "Finished ... bulletin PATH." line of qrvn's output.
std::string finished_path(const std::string& out, const std::string& kind) {
  std::string start = "Finished " + kind + " bulletin ";
  size_t at = out.find(start);
  if (at == std::string::npos) return "";
  size_t end = out.find(".\n", at);
  if (end == std::string::npos) return "";
  return out.substr(at + start.size(), end - at - start.size());
}

TEST(Package, InstallsAndRunsFromTheUnpackedTree) {
  TempDir work;
  RunResult built = shell(work.path, sh_quoted(QRVN_CPACK) + " -G DEB --config " +
                                         sh_quoted(std::string(QRVN_BUILD_DIR) + "/CPackConfig.cmake") +
                                         " -B " + sh_quoted(work / "out"));
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  std::vector<std::string> debs;
  for (const std::string& name : e2e::list_dir(work / "out")) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0) debs.push_back(name);
  }
  ASSERT_EQ(debs.size(), 1u) << built.out;
  std::string deb = work / ("out/" + debs[0]);

  RunResult control = shell(work.path, "dpkg-deb -f " + sh_quoted(deb) + " Package Depends");
  ASSERT_EQ(control.status, 0) << control.err;
  EXPECT_NE(control.out.find("Package: qrvn\n"), std::string::npos) << control.out;
  for (const char* library : {"libc6", "libstdc++6"}) {
    EXPECT_NE(control.out.find(library), std::string::npos) << control.out;
  }
  EXPECT_EQ(control.out.find("libansilove1") != std::string::npos, QVDB_ANSILOVE == 1) << control.out;

  std::string root = work / "root";
  RunResult unpacked = shell(work.path, "dpkg-deb -x " + sh_quoted(deb) + " " + sh_quoted(root));
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  const std::string examples = root + "/usr/share/doc/qrvn/examples/";
  for (const std::string& path :
       {root + "/usr/bin/qrvn", root + "/usr/bin/qvdb", root + "/usr/share/man/man1/qrvn.1",
        root + "/usr/share/man/man1/qvdb.1", examples + "QRVN.CFG", examples + "DATABASE.QV",
        examples + "DATABASE.TXT", examples + "qrvn.cron", examples + "qrvn.service",
        examples + "qrvn.timer"}) {
    EXPECT_NE(e2e::read_file(path), "") << path;
  }

  // qrvn on a copy of the example data, for a part from the first seek band
  // and for the last part.
  std::string data = work / "data";
  ASSERT_EQ(shell(work.path, "mkdir " + sh_quoted(data) + " && cp " + sh_quoted(examples + "QRVN.CFG") +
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

#if QVDB_ANSILOVE
  // The packaged qvdb finds libansilove where the package's dependency puts it.
  RunResult preview =
      e2e::run_program(root + "/usr/bin/qvdb", data, {"preview", ansi_bulletin, "-o", "bulletin.png"});
  EXPECT_EQ(preview.status, 0) << preview.err;
  EXPECT_EQ(e2e::read_file(data + "/bulletin.png").compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
#endif
}

}  // namespace
