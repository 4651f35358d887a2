// The README's demo command, after its build: qrvn's progress, the ASCII
// bulletin ended by a line end on the screen (not in the file), then the
// ANSI bulletin through qvdb preview without the clear-screen that would
// wipe it.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using e2e::read_file;
using e2e::RunResult;
using e2e::TempDir;

const std::string kSource = QRVN_SOURCE_DIR;

// The README's command line that makes build/demo.
std::string demo_command() {
  std::istringstream readme(read_file(kSource + "/README.md"));
  for (std::string line; std::getline(readme, line);) {
    if (line.find("mkdir -p build/demo") != std::string::npos) return line;
  }
  return "";
}

TEST(ReadmeDemo, ShowsBothBulletinsReadably) {
  std::string command = demo_command();
  const std::string build = "cmake -S . -B build && cmake --build build -j && ";
  ASSERT_EQ(command.rfind(build, 0), 0u) << command;
  command.erase(0, build.size());  // the suite has built it already

  // A tree laid out as a clone with its build directory.
  TempDir tree;
  std::string built = QRVN_BINARY;
  built.erase(built.rfind('/'));
  RunResult made = e2e::run_program(
      "/bin/sh", tree.path,
      {"-c", "mkdir -p build/tools && cp -r \"$1/examples\" . && ln -s \"$2/qrvn\" build/qrvn && "
             "ln -s \"$2/tools/qvdb\" build/tools/qvdb",
       "sh", kSource, built});
  ASSERT_EQ(made.status, 0) << made.err;

  RunResult demo = e2e::run_program("/bin/sh", tree.path, {"-c", command});
  ASSERT_EQ(demo.status, 0) << demo.out << demo.err;
  EXPECT_EQ(demo.err, "");
  std::string ascii = read_file(tree / "build/demo/QRVN.ASC");
  ASSERT_EQ(ascii.substr(ascii.size() - 9), "@MOREOFF@");  // no final line end in the file
  size_t at = demo.out.find(ascii + "\n");
  ASSERT_NE(at, std::string::npos) << demo.out;
  EXPECT_NE(demo.out.find("Finished ASCII bulletin QRVN.ASC.\n" + ascii), std::string::npos);
  std::string ansi = demo.out.substr(at + ascii.size() + 1);
  EXPECT_EQ(
      ansi.rfind(std::string(17, ' ') +
                     "\x1b[0;96;40mQuorvanth Bulletin Maker    \x1b[0;94;40mby Hollisbrey\x1b[0m\n",
                 0),
      0u)
      << ansi.substr(0, 80);
  EXPECT_EQ(demo.out.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(ansi.find('\r'), std::string::npos);        // preview's lines, not the file's
  EXPECT_NE(ansi.find("\xe2\x94\x80"), std::string::npos);  // the underline in UTF-8
  EXPECT_EQ(ansi.substr(ansi.size() - 5), "255D\n");  // the last echo ends its line
}

}  // namespace
