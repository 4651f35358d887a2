// The code-page tables against glibc's iconv, byte by byte.
#include "code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// The code point iconv reads byte c of code page `number` as, or -1.
int iconv_reads(int number, unsigned char c) {
  std::string name = "CP" + std::to_string(number);
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
  char in[1] = {static_cast<char>(c)};
  unsigned char out[8] = {};
  char* in_at = in;
  size_t in_left = 1;
  char* out_at = reinterpret_cast<char*>(out);
  size_t out_left = sizeof out;
  size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1) || out_left != sizeof out - 4) return -1;
  return out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24;
}

TEST(CodePageTest, EveryPageReadsAsIconvReadsItAndMapsBack) {
  for (int number : {437, 850, 852, 865, 866}) {
    const CodePage* page = find_code_page(number);
    ASSERT_NE(page, nullptr) << number;
    for (int c = 0x20; c < 0x100; ++c) {
      if (c == 0x7F) continue;
      unsigned char byte = static_cast<unsigned char>(c);
      EXPECT_EQ(page_to_unicode(*page, byte), iconv_reads(number, byte)) << number << " " << c;
      EXPECT_EQ(unicode_to_page(*page, page_to_unicode(*page, byte)), c) << number << " " << c;
      EXPECT_EQ(unicode_to_page(*page, page_to_source_unicode(*page, byte)), c) << number;
    }
  }
  EXPECT_EQ(find_code_page(737), nullptr);
  EXPECT_EQ(known_code_pages(), "437, 850, 852, 865 and 866");
}

// The bulletins' one fixed byte beyond ASCII, the line under the title,
// is the same in every page.
TEST(CodePageTest, TheHorizontalLineIsOneByteInEveryPage) {
  for (int number : {437, 850, 852, 865, 866}) {
    EXPECT_EQ(unicode_to_page(*find_code_page(number), 0x2500), 0xC4) << number;
  }
}

}  // namespace

#include "e2e_support.h"

namespace {

e2e::RunResult qvdb(const std::string& dir, const std::vector<std::string>& args) {
  return e2e::run_program(QVDB_BINARY, dir, args);
}

// Every command that reads or writes the board's bytes reads and writes
// them in the code page it is given, the same one.
TEST(CodePageCommandsTest, EveryCommandReadsThePageItIsGiven) {
  struct Case {
    int page;
    std::string text;  // UTF-8, every character held by the page
  };
  const Case cases[] = {
      {852,
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA, \xC4\x8C"
       "ESK\xC3\x9D \xC5\xBEivot"},
      {866, "\xD0\xA9\xD0\xB8 \xD0\xB4\xD0\xB0 \xD0\xBA\xD0\xB0\xD1\x88\xD0\xB0"},
      {850,
       "S\xC3\xA3o Jo\xC3\xA3o, \xC3\xB8l, \xC3\x8D"
       "ndia"},
      {865, "\xC3\x98l og \xC3\xA6\xC3\xB8\xC3\xA5"},
  };
  for (const Case& c : cases) {
    e2e::TempDir dir;
    std::string source = "\n" + c.text + "\n";
    e2e::write_file(dir / "S.TXT", source);
    std::string page = std::to_string(c.page);
    e2e::RunResult built = qvdb(dir.path, {"build", "S.TXT", "-o", "D.QV", "--code-page", page});
    ASSERT_EQ(built.status, 0) << page << built.err;
    EXPECT_EQ(built.err.find(" part 1: "), std::string::npos) << page << built.err;
    EXPECT_EQ(qvdb(dir.path, {"show", "1", "D.QV", "--code-page", page}).out, source) << page;
    EXPECT_NE(qvdb(dir.path, {"show", "1", "D.QV"}).out, source) << page;
    ASSERT_EQ(qvdb(dir.path, {"extract", "D.QV", "-o", "X.TXT", "--code-page", page}).status, 0);
    EXPECT_EQ(e2e::read_file(dir / "X.TXT"), source) << page;
    // A bulletin of the same bytes, on the terminal and on the web page.
    std::string database = e2e::read_file(dir / "D.QV");
    size_t at = database.find("\r\n", database.find("1\r\n") + 1);
    std::string bytes = database.substr(at + 2, database.find("\r\n", at + 2) - at - 2);
    e2e::write_file(dir / "B.ANS", bytes + "\r\n");
    EXPECT_EQ(qvdb(dir.path, {"preview", "B.ANS", "--code-page", page}).out, c.text + "\n") << page;
    ASSERT_EQ(qvdb(dir.path, {"html", "B.ANS", "-o", "B.HTML", "--code-page", page}).status, 0);
    EXPECT_NE(e2e::read_file(dir / "B.HTML").find(c.text), std::string::npos) << page;
  }
  e2e::TempDir dir;
  e2e::write_file(dir / "S.TXT", "\nx\n");
  e2e::RunResult unknown = qvdb(dir.path, {"build", "S.TXT", "-o", "D.QV", "--code-page", "737"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(e2e::lines(unknown.err).at(0),
            "qvdb: build: unknown code page '737': qvdb knows 437, 850, 852, 865 and 866");
}

}  // namespace

namespace {

// qvdb config shows the names in the board's code page.
TEST(CodePageCommandsTest, ConfigShowsNamesInThePage) {
  e2e::TempDir dir;
  const std::string head = "NONE NONE 1 1 1 0 0 0 0 0\r\nDefault 7 0 0\r\nCaps 14 1 0\r\n";
  // Names written in code page 852, shown as such; in 437 they read as
  // other letters.
  e2e::write_file(dir / "CP852.CFG", head +
                                         "Gl\x81"
                                         "ck 11 0 1\r\nZ\xA2\x88w 11 0 1\r\n");
  e2e::RunResult page = qvdb(dir.path, {"config", "CP852.CFG", "--code-page", "852"});
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_NE(page.out.find("  2   Gl\xC3\xBC"
                          "ck "),
            std::string::npos)
      << page.out;
  EXPECT_NE(page.out.find("  3   Z\xC3\xB3\xC5\x82w "), std::string::npos) << page.out;
  EXPECT_EQ(qvdb(dir.path, {"config", "CP852.CFG"}).out.find("  3   Z\xC3\xB3\xC5\x82w "),
            std::string::npos);
}

}  // namespace

namespace {

// preview -o draws in the font of the page it is given: the same bytes
// make another picture in code page 866 than in 437, and the same one in
// 437 whether named or not.
TEST(CodePageCommandsTest, PicturesAreDrawnInThePagesFont) {
  if (!QVDB_ANSILOVE) GTEST_SKIP() << "qvdb was built without libansilove";
  e2e::TempDir dir;
  e2e::write_file(dir / "B.ANS", "\x1b[1;33m\x91\xAB\xAE\xA2\xAE \xC4\xC4\r\n");
  for (const char* page : {"437", "866"}) {
    e2e::RunResult drawn = qvdb(dir.path, {"preview", "B.ANS", "-o",
                                           std::string("B") + page + ".png", "--code-page", page});
    ASSERT_EQ(drawn.status, 0) << page << drawn.err;
  }
  ASSERT_EQ(qvdb(dir.path, {"preview", "B.ANS", "-o", "B.png"}).status, 0);
  EXPECT_NE(e2e::read_file(dir / "B866.png"), e2e::read_file(dir / "B437.png"));
  EXPECT_EQ(e2e::read_file(dir / "B.png"), e2e::read_file(dir / "B437.png"));
}

}  // namespace
