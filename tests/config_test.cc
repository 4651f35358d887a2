/*
 * Checks how a configuration is parsed into a Config, how it is written back, and how the word
 * NONE turns a bulletin off. Most tests pass a text through read(), flatten the result with
 * head_of() and records_of(), and compare plain values; the write tests also send the Config
 * through write() and read that text again, since a rewritten file must give the same settings.
 * One test feeds the reader from a socket instead of memory, to control how the bytes arrive. The
 * NONE test calls apply_none_paths() directly on a head it fills itself. Tests share only
 * constants, so they can run in any order.
 */
#include "config.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A complete head line: two paths, then eight numbers, of which the last, the day, is 0. Texts
// that start with it go straight on to the name records.
constexpr const char* kHead = "a.ans a.asc 1 1 1 1 1 1 1 0\r\n";

// Parses bytes from memory into a fresh Config. The fill pattern makes a field that read_config()
// leaves unset show up as garbage instead of passing for 0 or an empty string, which the tests of
// short input depend on.
std::unique_ptr<Config> read(const std::string& bytes) {
  auto reader = std::make_unique<DosReader>();
  dos_reader_open_memory(*reader, bytes.data(), bytes.size());
  auto config = std::make_unique<Config>();
  memset(config.get(), 0x5A, sizeof *config);  // no help from zeroed memory
  read_config(*reader, *config);
  return config;
}

// Returns the exact bytes write_config() produces. The flush must come before out is returned, or
// bytes still held in the writer would be missing. The writer keeps a pointer to out, so out is
// declared first and outlives it.
std::string write(const Config& config) {
  std::string out;
  auto writer = std::make_unique<DosWriter>();
  dos_writer_open_memory(*writer, &out);
  write_config(*writer, config);
  dos_flush(*writer);
  return out;
}

struct Head {
  std::string ansi, ascii;
  std::vector<int> numbers;  // pel xvor dkam ansi_cls more cls bbs_more day
};

// The numbers are listed in the order they have in the file, so an expected vector can be read
// straight off the test's text.
Head head_of(const Config& c) {
  const HeadRecord& h = c.head;
  return {h.ansi, h.ascii, {h.pel, h.xvor, h.dkam, h.ansi_cls, h.more, h.cls, h.bbs_more, h.day}};
}

struct Record {
  std::string name;
  int fg, bg, mode;
  // Compares all four fields, which lets EXPECT_EQ compare whole vectors of records.
  bool operator==(const Record&) const = default;
};

// GoogleTest finds this by its name and argument type when a comparison fails. The name goes
// through PrintToString so that bytes outside ASCII appear as escapes.
void PrintTo(const Record& r, std::ostream* os) {
  *os << "{" << testing::PrintToString(r.name) << ", " << r.fg << ", " << r.bg << ", " << r.mode
      << "}";
}

// Takes only the first co rows; those after them are not part of the table and may still hold the
// fill pattern.
std::vector<Record> records_of(const Config& c) {
  std::vector<Record> records;
  for (int i = 0; i < c.table.co; ++i) {
    records.push_back({c.table.names[i], c.table.namec[i][0], c.table.namec[i][1],
                       c.table.namec[i][2]});
  }
  return records;
}

TEST(ConfigReadTest, HeadFieldsWithEveryKindOfBlank) {
  // Line ends count as blanks like any other: the eight numbers are spread over several lines and
  // still fill one head. A plus sign is accepted, and the name keeps its bytes above 0x7F
  // unchanged.
  auto c = read(" \t\v\f\r\n ansi/x.ans\tC:\\ASCII.BBS \v1\f0\n\n2 +3 -4   5\r\n6 -32768 "
                "\xC9t\xE9 7 0 1");
  Head h = head_of(*c);
  EXPECT_EQ(h.ansi, "ansi/x.ans");
  EXPECT_EQ(h.ascii, "C:\\ASCII.BBS");
  EXPECT_EQ(h.numbers, (std::vector<int>{1, 0, 2, 3, -4, 5, 6, -32768}));
  EXPECT_EQ(records_of(*c), (std::vector<Record>{{"\xC9t\xE9", 7, 0, 1}}));
}

// A UTF-8 byte-order mark, which Windows editors put at the start of a
// file, is skipped there and nowhere else; without the skip it became the
// start of the ANSI bulletin's name.
TEST(ConfigReadTest, AByteOrderMarkAtTheStartIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string text;
    std::string ansi, ascii;
  };
  // Only one whole mark is skipped: of two, the second becomes part of the path, and one or two
  // bytes of a mark stay as ordinary characters. Some literals are joined with + because a hex
  // escape takes every hex digit after it, so an "a" written directly after \xBB would become part
  // of the escape.
  const Case cases[] = {
      {bom + kHead, "a.ans", "a.asc"},
      {bom + "\r\n  a.ans a.asc", "a.ans", "a.asc"},
      {bom + bom + "a.ans a.asc", bom + "a.ans", "a.asc"},
      {"a.ans " + bom + "a.asc", "a.ans", bom + "a.asc"},
      {"\xEF\xBB" + std::string("a.ans a.asc"), "\xEF\xBB" + std::string("a.ans"), "a.asc"},
      {"\xEF" + std::string("a.ans a.asc"), "\xEF" + std::string("a.ans"), "a.asc"},
      {bom, "", ""},
      {"\xEF\xBB", "\xEF\xBB", ""},
  };
  for (const Case& k : cases) {
    auto c = read(k.text);
    EXPECT_EQ(c->head.ansi, k.ansi) << testing::PrintToString(k.text);
    EXPECT_EQ(c->head.ascii, k.ascii) << testing::PrintToString(k.text);
  }
  // Read from a file whose reads hand out a byte at first, then the rest:
  // the mark is still whole.
  int fds[2];
  // A SOCK_SEQPACKET socket keeps message boundaries, so the first read returns the single byte EF
  // and the next one the rest. A stream socket could merge the two writes and hide the case.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  const std::string rest = "\xBB\xBF" + std::string(kHead);
  ASSERT_EQ(::write(fds[1], "\xEF", 1), 1);
  ASSERT_EQ(::write(fds[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  // Closing the writing end gives the reader an end of file after the queued messages; without it
  // a further read would block.
  close(fds[1]);
  auto reader = std::make_unique<DosReader>();
  dos_reader_open_fd(*reader, fds[0]);
  auto config = std::make_unique<Config>();
  read_config(*reader, *config);
  close(fds[0]);
  EXPECT_STREQ(config->head.ansi, "a.ans");
  EXPECT_EQ(config->head.bbs_more, 1);
}

TEST(ConfigReadTest, NumbersKeepTheirLowSixteenBits) {
  struct Case {
    const char* text;
    int value;
  };
  // Values wrap and are not clamped: 123456 - 2 * 65536 = -7616. The twenty-digit numbers exceed
  // 64 bits and must wrap too: 10^20 is a multiple of 65536, so 10^20 - 1 gives -1 and its
  // negative gives 1. Clamping the negative one to the lowest 64-bit value would give 0.
  const Case cases[] = {
      {"65535", -1},     {"65536", 0},       {"32767", 32767},         {"32768", -32768},
      {"-32769", 32767}, {"-65537", -1},     {"+65535", -1},           {"0000012", 12},
      {"123456", -7616}, {"4294967297", 1},  {"99999999999999999999", -1},
      {"-99999999999999999999", 1},          {"1234567890123", 1227},
  };
  for (const Case& k : cases) {
    auto c = read(std::string("a b ") + k.text + " 0 0 0 0 0 0 0");
    EXPECT_EQ(c->head.pel, k.value) << k.text;
    // A zero here and an empty table show that the long number was consumed whole, with no digits
    // left over for the next field or a record.
    EXPECT_EQ(c->head.xvor, 0) << k.text;
    EXPECT_EQ(c->table.co, 0) << k.text;
  }
}

// A number stops at the first non-digit, which begins the next field; a
// number without digits stops the whole read there (a sign is consumed),
// and the next read begins at that character.
TEST(ConfigReadTest, ReadsThatStopEarly) {
  struct Case {
    const char* text;
    std::vector<int> head_numbers;
    std::vector<Record> records;
  };
  // In the third case the head stops at x, leaving its other six numbers 0. Records then start at
  // x: it takes 1 1 1, the next 1 becomes a name with 1 1 1, and the final 0 is a name without
  // numbers. In "- 5 6 7" the sign is used up, so 5 becomes the name and the mode stays 0. The
  // byte 1A ends the input even in the middle of a record, so Bob is not read.
  const Case cases[] = {
      {"a b 1 1 1 1 1 1 1 12abc 3 4 5",
       {1, 1, 1, 1, 1, 1, 1, 12},
       {{"abc", 3, 4, 5}}},
      {"a b 1 1 1 1 1 1 1 0 Anna x 0 1\r\nBert 12 0 1\r\n",
       {1, 1, 1, 1, 1, 1, 1, 0},
       {{"Anna", 0, 0, 0}, {"x", 0, 1, 0}, {"Bert", 12, 0, 1}}},
      {"a b 1 1 x 1 1 1 1 1 1 1 0",
       {1, 1, 0, 0, 0, 0, 0, 0},
       {{"x", 1, 1, 1}, {"1", 1, 1, 1}, {"0", 0, 0, 0}}},
      {"a b 1 -x 5 6 7", {1, 0, 0, 0, 0, 0, 0, 0}, {{"x", 5, 6, 7}}},
      {"a b 1 - 5 6 7", {1, 0, 0, 0, 0, 0, 0, 0}, {{"5", 6, 7, 0}}},
      {"a b 1 1 1 1 1 1 1 7 Ann 1 2 3 Zed", {1, 1, 1, 1, 1, 1, 1, 7}, {{"Ann", 1, 2, 3}, {"Zed", 0, 0, 0}}},
      {"a b 1 1 1 1 1 1 1 7 Ann 1 2 3 Zed 5\n\n", {1, 1, 1, 1, 1, 1, 1, 7},
       {{"Ann", 1, 2, 3}, {"Zed", 5, 0, 0}}},
      {"a b 1 1 1 1 1 1 1 7 Ann 1 2 3 Zed 5 6 7 8", {1, 1, 1, 1, 1, 1, 1, 7},
       {{"Ann", 1, 2, 3}, {"Zed", 5, 6, 7}, {"8", 0, 0, 0}}},
      {"a b 1 1 1 1 1 1 1 7\r\n\r\n  \t\r\n", {1, 1, 1, 1, 1, 1, 1, 7}, {}},
      {"a b 1 1 1 1 1 1 1 7\r\n\x1a" "Ann 1 2 3\r\n", {1, 1, 1, 1, 1, 1, 1, 7}, {}},
      {"a b 1 1 1 1 1 1 1 7 Ann 1 2\x1a" "3 Bob 1 1 1", {1, 1, 1, 1, 1, 1, 1, 7}, {{"Ann", 1, 2, 0}}},
  };
  for (const Case& k : cases) {
    auto c = read(k.text);
    Head h = head_of(*c);
    EXPECT_EQ(h.ansi, "a") << k.text;
    EXPECT_EQ(h.ascii, "b") << k.text;
    EXPECT_EQ(h.numbers, k.head_numbers) << k.text;
    EXPECT_EQ(records_of(*c), k.records) << k.text;
  }
}

TEST(ConfigReadTest, FieldsTheFileDoesNotSupplyAreEmptyAndZero) {
  struct Case {
    const char* text;
    const char* ansi;
    const char* ascii;
    int pel;
  };
  const Case cases[] = {
      {"", "", "", 0},           {"\x1a", "", "", 0},
      {" \r\n\t", "", "", 0},   {"only.ans", "only.ans", "", 0},
      {"x.ans y.asc 1", "x.ans", "y.asc", 1},
  };
  for (const Case& k : cases) {
    auto c = read(k.text);
    Head h = head_of(*c);
    EXPECT_EQ(h.ansi, k.ansi) << k.text;
    EXPECT_EQ(h.ascii, k.ascii) << k.text;
    EXPECT_EQ(h.numbers, (std::vector<int>{k.pel, 0, 0, 0, 0, 0, 0, 0})) << k.text;
    EXPECT_EQ(c->table.co, 0) << k.text;
  }
}

// Over-long tokens keep their first characters; the rest of the token is
// dropped and the next field is read normally.
TEST(ConfigReadTest, LongPathsAndNamesAreTruncated) {
  // Paths keep 59 characters and names 19: the 58 or 18 filler letters plus the first letter of
  // the tail. A limit that was off by one would show as a missing X or A, or as an extra Y or B.
  std::string long_path = std::string(58, 'p') + "XYZ";  // 61 characters
  std::string long_name = std::string(18, 'n') + "ABCDEF";  // 24 characters
  auto c = read(long_path + " " + long_path + "Q 1 1 1 1 1 1 1 9 " + long_name + " 3 4 5 Bo 6 7 8");
  EXPECT_EQ(std::string(c->head.ansi), std::string(58, 'p') + "X");
  EXPECT_EQ(std::string(c->head.ascii), std::string(58, 'p') + "X");
  EXPECT_EQ(c->head.pel, 1);
  EXPECT_EQ(c->head.day, 9);
  EXPECT_EQ(records_of(*c), (std::vector<Record>{{std::string(18, 'n') + "A", 3, 4, 5}, {"Bo", 6, 7, 8}}));
}

TEST(ConfigReadTest, RecordsBeyondFiftyAreNotRead) {
  std::string text = kHead;
  for (int i = 0; i < 60; ++i) {
    // Each record's number equals its index, so the check of row 49 shows that the name and the
    // colour belong to the same record.
    text += 'N';
    text += std::to_string(i) + " " + std::to_string(i) + " 1 1\r\n";
  }
  auto c = read(text);
  // An ASSERT, because the lines below index row 49 and need a full table.
  ASSERT_EQ(c->table.co, kMaxRecords);
  EXPECT_STREQ(c->table.names[49], "N49");
  EXPECT_EQ(c->table.namec[49][kForeground], 49);
  std::string written = write(*c);
  EXPECT_EQ(written.find("N50"), std::string::npos);
  EXPECT_NE(written.find("N49 49 1 1\r\n"), std::string::npos);
}

TEST(ConfigWriteTest, WritesTheFileFormatAndReadsBackToTheSameValues) {
  auto c = read("  ANSI.ANS\tNONE  1 0 1\n2 -1 0 1\n-32768\n\n"
                "Default 7 0 1 Caps 14 1 1 Ann_Lee 65535 +3 2 Zed 4");
  // Writing normalizes: one space between fields, the head on one line, numbers as they were
  // stored (65535 as -1, +3 as 3), and zeros for the two numbers Zed lacks.
  std::string written = write(*c);
  EXPECT_EQ(written,
            "ANSI.ANS NONE 1 0 1 2 -1 0 1 -32768\r\n"
            "Default 7 0 1\r\n"
            "Caps 14 1 1\r\n"
            "Ann_Lee -1 3 2\r\n"
            "Zed 4 0 0\r\n");
  auto again = read(written);
  EXPECT_EQ(head_of(*again).numbers, head_of(*c).numbers);
  EXPECT_EQ(head_of(*again).ansi, "ANSI.ANS");
  EXPECT_EQ(head_of(*again).ascii, "NONE");
  EXPECT_EQ(records_of(*again), records_of(*c));
  // The written form is stable: reading and writing it again changes nothing, so repeated rewrites
  // cannot make the file drift.
  EXPECT_EQ(write(*again), written);
}

// The write-back drops a byte-order mark; but an ANSI path that itself
// begins with the mark's bytes (a file with two marks) is written behind a
// mark of its own, which the reader skips, so that it reads back whole.
TEST(ConfigWriteTest, AByteOrderMarkIsDroppedUnlessThePathBeginsWithOne) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string text;
    std::string written;
  };
  // In the third case the ANSI path is nothing but the three mark bytes. Written without a second
  // mark, they would be skipped on reading, b would become the ANSI path and every later field
  // would move up by one. A mark at the start of the ASCII path needs no such guard, because it
  // does not stand at the start of the file.
  const Case cases[] = {
      {bom + "a b 1 1 1 0 0 0 0 5", "a b 1 1 1 0 0 0 0 5\r\n"},
      {bom + bom + "a b 1 1 1 0 0 0 0 5", bom + bom + "a b 1 1 1 0 0 0 0 5\r\n"},
      {bom + bom + " b 1 1 1 0 0 0 0 5", bom + bom + " b 1 1 1 0 0 0 0 5\r\n"},
      {"a " + bom + "b 1 1 1 0 0 0 0 5", "a " + bom + "b 1 1 1 0 0 0 0 5\r\n"},
  };
  for (const Case& k : cases) {
    auto c = read(k.text);
    std::string written = write(*c);
    EXPECT_EQ(written, k.written) << testing::PrintToString(k.text);
    auto again = read(written);
    EXPECT_EQ(head_of(*again).ansi, head_of(*c).ansi) << testing::PrintToString(k.text);
    EXPECT_EQ(head_of(*again).ascii, head_of(*c).ascii) << testing::PrintToString(k.text);
    EXPECT_EQ(head_of(*again).numbers, head_of(*c).numbers) << testing::PrintToString(k.text);
  }
}

TEST(ConfigWriteTest, EmptyTableWritesTheHeadLineOnly) {
  auto c = read("x y 1 1 1 0 0 0 0 455");
  EXPECT_EQ(write(*c), "x y 1 1 1 0 0 0 0 455\r\n");
}

TEST(NonePathsTest, OnlyTheExactUpperCaseWordSwitchesABulletinOff) {
  struct Case {
    const char* ansi;
    const char* ascii;
    int ansyes, ascyes;
  };
  // The match is on the whole word: other capitalization, a longer name such as NONE.ANS and a
  // shorter one such as NON all leave the flag at 1. Each path affects only its own flag.
  const Case cases[] = {
      {"NONE", "b.asc", 0, 1}, {"a.ans", "NONE", 1, 0}, {"NONE", "NONE", 0, 0},
      {"none", "None", 1, 1},  {"NONE.ANS", "NON", 1, 1}, {"", "xNONE", 1, 1},
      {"a.ans", "NONE.ASC", 1, 1},
  };
  for (const Case& k : cases) {
    HeadRecord head{};
    strcpy(head.ansi, k.ansi);
    strcpy(head.ascii, k.ascii);
    int16_t ansyes = 1, ascyes = 1;
    apply_none_paths(head, ansyes, ascyes);
    EXPECT_EQ(ansyes, k.ansyes) << k.ansi;
    EXPECT_EQ(ascyes, k.ascyes) << k.ascii;
  }
  // Nothing switches a bulletin back on.
  HeadRecord head{};
  strcpy(head.ansi, "a");
  strcpy(head.ascii, "b");
  int16_t ansyes = 0, ascyes = 0;
  apply_none_paths(head, ansyes, ascyes);
  EXPECT_EQ(ansyes, 0);
  EXPECT_EQ(ascyes, 0);
}

}  // namespace

namespace {

// A NUL byte separates fields like a blank: a name or path that began with
// one would otherwise be written back as an empty field, and the rewritten
// file would read back shifted.
TEST(ConfigReadTest, NulSeparatesFieldsSoTheWriteBackReadsBackTheSame) {
  // The length is given because the text starts with a NUL, and building the string from the
  // pointer alone would make it empty. In "B\0ob 1 2 1" the NUL ends the name B; its first number
  // then meets the letter o, so B gets zeros and ob becomes the next record.
  auto c = read(std::string("\0a.ans a.asc 1 1 1 1 1 1 1 5\n\0Dflt\0 7 0 1\nB\0ob 1 2 1\n", 53));
  EXPECT_EQ(head_of(*c).ansi, "a.ans");
  EXPECT_EQ(head_of(*c).numbers.back(), 5);
  EXPECT_EQ(records_of(*c), (std::vector<Record>{{"Dflt", 7, 0, 1}, {"B", 0, 0, 0}, {"ob", 1, 2, 1}}));
  auto again = read(write(*c));
  EXPECT_EQ(head_of(*again).ansi, "a.ans");
  EXPECT_EQ(records_of(*again), records_of(*c));
}

}  // namespace
