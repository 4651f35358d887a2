// A database damaged by a transfer: check says what happened, and repair
// gives back the database as it was built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

e2e::RunResult qvdb(const std::string& dir, const std::vector<std::string>& args) {
  return e2e::run_program(QVDB_BINARY, dir, args);
}

// Drops each CR wherever it stands, so repair can give the example back exactly only if its CRs
// all belong to line ends.
std::string without_crs(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c != '\r') out += c;
  }
  return out;
}

// Doubles only a CR directly before an LF: "a\r\nb" becomes "a\r\r\nb", while a lone CR, or one as
// the last byte, stays single.
std::string crs_doubled(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') out += '\r';
    out += bytes[i];
  }
  return out;
}

TEST(TransferDamageTest, CheckSaysWhatHappenedAndRepairUndoesIt) {
  struct Case {
    const char* name;
    // A plain function pointer, so a lambda in the table must capture nothing.
    std::string (*damage)(const std::string&);
    std::string said;    // check's first line after "DAMAGED.QV: "
    // Sets two expectations: check exits non-zero and advises repair. Doubled CRs lengthen the
    // file too, yet that case expects neither.
    bool offsets_moved;  // qrvn fails on it
  };
  const Case cases[] = {
      {"lost carriage returns", without_crs,
       "its lines end in LF alone, with no carriage return anywhere: a copy in text mode (FTP's "
       "ascii mode) dropped them, and qrvn's seek offsets count them",
       true},
      {"doubled carriage returns", crs_doubled, "its lines end in CR CR LF (", false},
      {"a Ctrl-Z added", [](const std::string& b) { return b + "\x1a"; },
       "a Ctrl-Z stands behind its data, as a DOS copy adds one: harmless, qrvn stops reading "
       "there",
       false},
  };
  const std::string example =
      e2e::read_file(std::string(QRVN_SOURCE_DIR) + "/examples/DATABASE.QV");
  for (const Case& c : cases) {
    // A fresh directory for each case keeps an earlier REPAIRED.QV from passing for this one's.
    e2e::TempDir dir;
    e2e::write_file(dir / "DAMAGED.QV", c.damage(example));
    e2e::RunResult check = qvdb(dir.path, {"check", "DAMAGED.QV"});
    std::vector<std::string> report = e2e::lines(check.out);
    ASSERT_FALSE(report.empty()) << c.name;
    // rfind from position 0 matches only at the start, so the line may go on after the expected
    // words.
    EXPECT_EQ(report[0].rfind("DAMAGED.QV: " + c.said, 0), 0u) << c.name << "\n" << check.out;
    bool advised = check.out.find("qvdb repair DAMAGED.QV -o REPAIRED.QV") != std::string::npos;
    EXPECT_EQ(check.status != 0, c.offsets_moved) << c.name << "\n" << check.out;
    EXPECT_EQ(advised, c.offsets_moved) << c.name << "\n" << check.out;
    e2e::RunResult repaired = qvdb(dir.path, {"repair", "DAMAGED.QV", "-o", "REPAIRED.QV"});
    ASSERT_EQ(repaired.status, 0) << c.name << repaired.err;
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print two whole databases.
    EXPECT_TRUE(e2e::read_file(dir / "REPAIRED.QV") == example) << c.name;
  }
  // A file with no part in it is refused, and the database is never
  // replaced by its repair.
  e2e::TempDir dir;
  e2e::write_file(dir / "NOTES.TXT", "no parts here\n");
  EXPECT_EQ(qvdb(dir.path, {"repair", "NOTES.TXT", "-o", "R.QV"}).status, 1);
  EXPECT_FALSE(e2e::file_exists(dir / "R.QV"));
  // The loop has shown this damage to be repairable, so the refusal here comes from the output
  // naming the input.
  e2e::write_file(dir / "D.QV", without_crs(example));
  EXPECT_EQ(qvdb(dir.path, {"repair", "D.QV", "-o", "D.QV"}).status, 1);
  EXPECT_EQ(e2e::read_file(dir / "D.QV"), without_crs(example));
}

}  // namespace
