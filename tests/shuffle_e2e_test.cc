// Runs of qrvn -shuffle on the example data: each shows the part qvdb config
// said it would and stores the counter it said, a run that stops still
// moves the counter on, and volumes taken out of play on the command line
// are stored as in a plain sequential run.
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using e2e::read_file;
using e2e::RunResult;
using e2e::write_file;

// The example configuration with the volume flags and day given.
std::string config(const std::string& flags, int day) {
  std::string example = read_file(QRVN_SOURCE_DIR "/examples/QRVN.CFG");
  return "QRVN.ANS QRVN.ASC " + flags + " 1 1 1 1 " + std::to_string(day) +
         example.substr(example.find("\r\n"));
}

// The ten head fields of QRVN.CFG.
std::vector<std::string> head_fields(const std::string& cfg) {
  std::istringstream in(cfg.substr(0, cfg.find("\r\n")));
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// What qvdb config says the next shuffled run shows and stores, from the
// line "... the next run shows part P (place ...) and stores D for ...".
struct Forecast {
  std::string part;
  std::string day;
};

Forecast forecast(const std::string& dir, const std::vector<std::string>& options) {
  std::vector<std::string> args = {"config"};
  args.insert(args.end(), options.begin(), options.end());
  RunResult got = e2e::run_program(QVDB_BINARY, dir, args);
  const std::string shows = "shuffled: the next run shows part ";
  size_t at = got.out.find(shows);
  if (at == std::string::npos) return {};
  std::istringstream line(got.out.substr(at + shows.size()));
  Forecast f;
  line >> f.part;
  std::string word;
  while (line >> word && word != "stores") {
  }
  line >> f.day;
  return f;
}

struct Board {
  e2e::TempDir dir;
  explicit Board(const std::string& cfg) {
    write_file(dir / "QRVN.CFG", cfg);
    write_file(dir / "DATABASE.QV", e2e::example_database());
  }
  std::string day() const { return head_fields(read_file(dir / "QRVN.CFG"))[9]; }
};

TEST(ShuffledRun, ShowsAndStoresWhatQvdbConfigForesaw) {
  Board board(config("1 1 1", 0));
  std::set<std::string> shown;
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    // Read as a plain run reads it, the file gives the same forecast on its
    // "with -shuffle" line.
    Forecast expected = forecast(board.dir.path, {"--shuffle"});
    Forecast plain = forecast(board.dir.path, {});
    ASSERT_NE(expected.part, "");
    EXPECT_EQ(plain.part, expected.part);
    EXPECT_EQ(plain.day, expected.day);
    RunResult got = e2e::run_qrvn(board.dir.path, {run % 2 == 0 ? "-shuffle" : "--SHUFFLE"});
    EXPECT_EQ(got.status, 0) << got.out << got.err;
    EXPECT_NE(got.out.find("Searching for part " + expected.part + "...\n"), std::string::npos)
        << got.out;
    EXPECT_EQ(board.day(), expected.day);
    shown.insert(expected.part);
  }
  EXPECT_EQ(shown.size(), 6u) << "a part came twice";
}

// As in a plain sequential run, the counter is stored before any bulletin
// is made: a run that then stops has moved it on all the same, and the
// volumes taken out of play on its command line are stored with it.
TEST(ShuffledRun, ARunThatStopsStillMovesTheCounter) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool remove_database;
    std::string stored_flags;
  };
  const Case cases[] = {
      {"no database", {"-shuffle"}, true, "1 1 1"},
      {"both bulletins off", {"-shuffle", "-noansi", "-noascii"}, false, "1 1 1"},
      {"volume 2 out of play, no database", {"-shuffle", "-xvor"}, true, "1 0 1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Board board(config("1 1 1", 2000));
    Board expected_board(config(k.stored_flags, 2000));
    Forecast expected = forecast(expected_board.dir.path, {"--shuffle"});
    ASSERT_NE(expected.day, "");
    if (k.remove_database) {
      ASSERT_EQ(unlink((board.dir / "DATABASE.QV").c_str()), 0);
    }
    RunResult got = e2e::run_qrvn(board.dir.path, k.args);
    EXPECT_EQ(got.status, 1) << got.out << got.err;
    EXPECT_EQ(read_file(board.dir / "QRVN.CFG"), config(k.stored_flags, std::stoi(expected.day)));
  }
  // A fixed part leaves the counter alone, as it does without -shuffle.
  Board fixed(config("1 1 1", 2000));
  EXPECT_EQ(e2e::run_qrvn(fixed.dir.path, {"-shuffle", "n7"}).status, 0);
  EXPECT_EQ(fixed.day(), "2000");
}

}  // namespace
