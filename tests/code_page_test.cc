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
