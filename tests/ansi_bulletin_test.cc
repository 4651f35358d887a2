/*
 * Builds head, name table and text in memory, runs the ANSI writer on them and compares the bytes
 * that come out with sequences written by hand. Most tests go through write(), which gives them
 * two default records unless they bring a table of their own. The last test calls highlight_text
 * directly and compares it with model_highlight, a plain string version of the same two passes:
 * names first, in table order, then runs of capitals.
 */
#include "ansi_bulletin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string kClear = "\x1b[2J";
const std::string kTitle =
    "\x1b[40m\x1b[17C\x1b[0;1;36mQuorvanth Bulletin Maker    \x1b[34mby Hollisbrey\r\n";
// 0xC4 is the horizontal line character of the PC character set (code page 437).
const std::string kUnderline = "\x1b[16C\x1b[0;36m" + std::string(43, '\xc4');
const std::string kTrailer = "\r\n\x1b[0m255D";

// The layout cases fill this by position, {ansi_cls, more, moreoff}, so the order of the fields
// matters; the rest then keep their defaults.
struct Options {
  int16_t ansi_cls = 0;
  int16_t more = 0;
  int16_t moreoff = 0;
  int co = 2;
  int16_t fg = 7;  // record 0, in PC colour numbers as read
  int16_t bg = 0;
};

// A table whose co is not 0 is used as it stands, and the co, fg and bg of the options are
// ignored. The body is copied without a length check, so it must fit the text buffer.
std::string write(const Options& s, const std::string& body, NameTable table = NameTable{}) {
  HeadRecord head{};
  strcpy(head.ansi, "QRVN.ANS");
  head.ansi_cls = s.ansi_cls;
  head.more = s.more;
  // With s.co 0 the colours are still filled in but the count stays 0, which shows that the writer
  // goes by the count and not by what the records hold.
  if (table.co == 0) {
    table.co = s.co;
    table.namec[0][kForeground] = s.fg;
    table.namec[0][kBackground] = s.bg;
    table.namec[1][kForeground] = 12;
    table.namec[1][kBackground] = 0;
  }
  RunFlags flags;
  flags.moreoff = s.moreoff;
  auto buffer = std::make_unique<TextBuffer>();
  memcpy(buffer->text, body.data(), body.size());
  buffer->p = body.size();
  std::string sink;
  DosWriter out;
  dos_writer_open_memory(out, &sink);
  write_ansi_bulletin(out, head, table, *buffer, flags);
  // The sink is compared as a whole, so what the writer still holds must be flushed before it is
  // returned.
  EXPECT_TRUE(dos_flush(out));
  return sink;
}

struct LayoutCase {
  const char* what;
  Options setup;
  std::string body;
  std::string expected;
};

TEST(AnsiBulletin, LayoutByteForByte) {
  const std::string plain = "\x1b[0;37;40m";
  // The default table has a capitals record, but no body here has three capitals in a row, so
  // nothing in them is coloured. The body with a NUL gives its length, since a plain literal would
  // end there.
  const LayoutCase cases[] = {
      {"clear screen and more codes", {1, 1, 0}, "Hi\nthere",
       kClear + "@MOREON@" + kTitle + kUnderline + plain + "Hi\r\nthere@MOREOFF@" + kTrailer},
      {"neither", {0, 0, 0}, "Hi", kTitle + kUnderline + plain + "Hi" + kTrailer},
      {"switches other than 1", {2, -1, 0}, "Hi", kTitle + kUnderline + plain + "Hi" + kTrailer},
      {"-moreoff keeps @MOREON@", {1, 1, 1}, "Hi",
       kClear + "@MOREON@" + kTitle + kUnderline + plain + "Hi" + kTrailer},
      {"-moreoff without more", {0, 0, 1}, "Hi", kTitle + kUnderline + plain + "Hi" + kTrailer},
      {"empty text", {0, 1, 0}, "", "@MOREON@" + kTitle + kUnderline + plain + "@MOREOFF@" + kTrailer},
      {"line ends and odd bytes in the body", {0, 0, 0}, std::string("\n\0\xff\x1a\n", 5),
       kTitle + kUnderline + plain + std::string("\r\n\0\xff\x1a\r\n", 7) + kTrailer},
  };
  for (const LayoutCase& c : cases) {
    EXPECT_EQ(write(c.setup, c.body), c.expected) << c.what;
  }
}

// The default colour prints its numbers in full.
TEST(AnsiBulletin, DefaultColour) {
  struct Case {
    int co;
    int16_t fg;
    int16_t bg;
    const char* expected;
  };
  // A foreground above 39 is printed 10 lower with a leading 1 for bold: 123 gives 1;113, while 39
  // stays 0;39.
  const Case cases[] = {
      {2, 15, 0, "\x1b[1;37;40m"},     // white on black
      {2, 14, 1, "\x1b[1;33;44m"},     // yellow on blue
      {2, 8, 0, "\x1b[1;30;40m"},      // dark grey
      {2, 0, 7, "\x1b[0;30;47m"},      // black on light grey
      {2, 39, 40, "\x1b[0;39;40m"},    // outside the palettes; 39 is not above 39
      {1, 3, 4, "\x1b[0;36;41m"},      // record 0 alone
      {2, 123, 44, "\x1b[1;113;44m"},  // three digits, in full
      {2, 5, 100, "\x1b[0;35;100m"},   // magenta, on a number in full
      {2, -3, 100, "\x1b[0;-3;100m"},  // a sign, in full
      {0, 13, 4, "\x1b[0;37;40m"},     // no record: light grey on black
  };
  for (const Case& c : cases) {
    Options s;
    s.co = c.co;
    s.fg = c.fg;
    s.bg = c.bg;
    EXPECT_EQ(write(s, "x"), kTitle + kUnderline + c.expected + "x" + kTrailer)
        << c.fg << " " << c.bg;
  }
}

TEST(AnsiBulletin, NamesThenCapitalsInTheBody) {
  NameTable table{};
  table.co = 5;
  // Each row is foreground, background, case mode, copied over a table row in one go, so it must
  // keep the order of the table's columns.
  const int16_t colours[5][3] = {{7, 0, 0}, {12, 0, 0}, {14, 1, 1}, {2, 0, -1}, {11, 0, 1}};
  const char* names[5] = {"Default", "Capitals", "Ann_Lee", "BOB", "CAT"};
  for (int r = 0; r < 5; ++r) {
    strcpy(table.names[r], names[r]);
    memcpy(table.namec[r], colours[r], sizeof colours[r]);
  }
  const std::string r = "\x1b[0;37;40m";
  const std::string c = "\x1b[1;31;40m";
  const std::string ann = "\x1b[1;33;44m";
  const std::string bob = "\x1b[0;32;40m";
  const std::string cat = "\x1b[1;36;40m";
  // "Ann_Lee" matches "Ann Lee" because an underscore in a name stands for a blank. CAT has a
  // positive mode, so the capitals pass leaves it alone. "I AM" is coloured as one run of four,
  // blank included.
  std::string file = write({}, "Ann Lee met BOB and CAT at NOON.\nI AM here", table);
  // A negative case mode highlights the name but leaves it to the capitals
  // pass, whose sequences then stand inside the name's.
  std::string body = ann + "Ann Lee" + r + " met " + bob + c + "BOB" + r + r + " and " + cat +
                     "CAT" + r + " at " + c + "NOON" + r + ".\r\n" + c + "I AM" + r + " here";
  EXPECT_EQ(file, kTitle + kUnderline + r + body + kTrailer);
}

TEST(AnsiBulletin, FullBufferIsWrittenUnchanged) {
  NameTable table{};
  table.co = 3;
  strcpy(table.names[2], "Bob");
  const int16_t colours[3][3] = {{7, 0, 0}, {12, 0, 0}, {14, 1, 1}};
  for (int r = 0; r < 3; ++r) memcpy(table.namec[r], colours[r], sizeof colours[r]);
  // Colouring a name or a run adds two sequences of 10 bytes each. The body leaves 19 bytes free,
  // one too few for the 20, so neither "Bob" nor "THE" is coloured.
  std::string body = "Bob THE" + std::string(kTextCapacity - 19 - 7, '.');
  EXPECT_EQ(write({}, body, table), kTitle + kUnderline + "\x1b[0;37;40m" + body + kTrailer);
}

// The two passes as the bulletin defines them, on a string, for comparing
// whole results on many small texts. Capacity is left to the tests above.
struct ModelRecord {
  std::string name;  // prepared
  // 0 skips the record, a positive mode also shields the name from the capitals pass, and a
  // negative one does not.
  int mode;
  std::string sequence;
};

std::string model_highlight(std::string t, const std::vector<ModelRecord>& records,
                            const std::string& capitals, const std::string& reset) {
  for (const ModelRecord& r : records) {
    if (r.mode == 0) continue;
    for (size_t i = 0; i < t.size();) {
      // The start of the text counts as a blank. The range from 'A' to 'z' has no gaps, so '[',
      // '_' and '`' before a name block it as letters do. The byte after the name is not looked
      // at.
      auto before = static_cast<unsigned char>(i > 0 ? t[i - 1] : ' ');
      if ((i == 0 || before < 'A' || before > 'z') && t.compare(i, r.name.size(), r.name) == 0) {
        // The reset goes in first, so that i still marks the start of the name for the second
        // insert.
        t.insert(i + r.name.size(), reset);
        t.insert(i, r.sequence);
        // This is 20 inserted bytes plus one, whatever the name's length, so the scan can resume
        // inside the reset. For "m " the reset starts at offset 12 and the scan lands on its final
        // "m", which matches again if a blank follows.
        i += 21;
      } else {
        ++i;
      }
    }
  }
  // An index past the end is no capital, so the look-ahead to j + 1 needs no check of its own.
  auto capital = [&](size_t j) { return j < t.size() && t[j] >= 'A' && t[j] <= 'Z'; };
  for (size_t i = 0; i < t.size();) {
    if (!capital(i)) {
      ++i;
      continue;
    }
    // Single blanks between capitals belong to the run; two blanks end it.
    size_t j = i + 1;
    while (capital(j) || (j < t.size() && t[j] == ' ' && capital(j + 1))) ++j;
    std::string word = t.substr(i, j - i);
    bool excluded = false;
    // The name must equal the whole run: "BOB" shields BOB but not "BOB Z".
    for (const ModelRecord& r : records) excluded |= r.mode > 0 && r.name == word;
    if (!excluded && word.size() >= 3) {
      t.insert(j, reset);
      t.insert(i, capitals);
      i += 20;
    }
    // The extra one skips the byte that ended the run, which is never a capital.
    i += word.size() + 1;
  }
  return t;
}

TEST(HighlightText, AgreesWithTheModelOnRandomTexts) {
  // Bytes on both sides of the "A" to "z" range, and names that can start
  // inside the sequences, whose tails are ";37;40m" and the like.
  const std::vector<std::string> pieces = {
      "Ann", "ANN", "Ann Lee", "LEE", "Lee", " ",  "  ", "_", "[",   "m",   "0",    ";",
      "z",   "{",   "@",       "`",   "x",   "\n", "\x80", "\xc4", "AB", "Z",   "BOB", "I AM"};
  const std::vector<std::string> names = {"Ann", "Ann_Lee", "Lee", "ann",      "m",     "m_",
                                          "BOB", "A",       "nn",  ";37;40m_", "m_Ann", "I_AM"};
  const int16_t modes[] = {-1, 0, 1, 2, 3};
  const std::string reset = "\x1b[0;37;40m";
  const std::string capitals = "\x1b[1;31;40m";
  // Colour numbers outside the palettes pass the map unchanged, which makes
  // each record's sequence plain to write.
  std::mt19937 random(20261222);
  for (int round = 0; round < 2000; ++round) {
    NameTable table{};
    // Two to six records, so between none and four names.
    table.co = 2 + static_cast<int>(random() % 5);
    table.namec[0][kForeground] = 37;
    table.namec[0][kBackground] = 40;
    table.namec[1][kForeground] = 41;
    table.namec[1][kBackground] = 40;
    std::vector<ModelRecord> records;
    for (int r = 2; r < table.co; ++r) {
      strcpy(table.names[r], names[random() % names.size()].c_str());
      // Foregrounds 32 to 35 print as they are, without bold; r must stay a single digit for the
      // sequence to keep its 10 bytes.
      table.namec[r][kForeground] = static_cast<int16_t>(30 + r);
      table.namec[r][kBackground] = 40;
      table.namec[r][kCaseMode] = modes[random() % 5];
      std::string name = table.names[r];
      // Prepares the name for the model: underscores become blanks, mode 2 raises the letters and
      // mode 3 lowers them.
      for (char& c : name) {
        if (c == '_') c = ' ';
        if (table.namec[r][kCaseMode] == 2 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (table.namec[r][kCaseMode] == 3 && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      }
      records.push_back({name, table.namec[r][kCaseMode], "\x1b[0;3" + std::to_string(r) + ";40m"});
    }
    std::string text;
    for (int k = static_cast<int>(random() % 40); k > 0; --k) text += pieces[random() % pieces.size()];
    auto buffer = std::make_unique<TextBuffer>();
    // Capitals behind the text expose a read past p: a final "AB" would then look like a longer
    // run and be coloured.
    memset(buffer->text, 'A', kTextCapacity);
    memcpy(buffer->text, text.data(), text.size());
    buffer->p = text.size();
    highlight_text(*buffer, table);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(buffer->text), buffer->p),
              model_highlight(text, records, capitals, reset))
        << "round " << round << " text " << text;
  }
}

}  // namespace
