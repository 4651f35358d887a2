#include "ascii_bulletin.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr const char* kTitle =
    "                 Quorvanth Bulletin Maker    by Hollisbrey\r\n"
    "                -------------------------------------------";

// Header and trailer around an empty text: the switches count only when
// they hold exactly 1, and -moreoff drops only the closing code.
TEST(AsciiBulletinTest, HeaderAndTrailerBySwitches) {
  struct Case {
    int cls, bbs_more, moreoff;
    std::string expected;
  };
  const std::string t = kTitle;
  const Case cases[] = {
      {0, 0, 0, t},
      {1, 0, 0, "@CLS@" + t},
      {0, 1, 0, "@MOREON@" + t + "@MOREOFF@"},
      {1, 1, 0, "@CLS@@MOREON@" + t + "@MOREOFF@"},
      {1, 1, 1, "@CLS@@MOREON@" + t},
      {0, 1, 1, "@MOREON@" + t},
      {2, 2, 0, t},
      {-1, 257, 0, t},
      {0, 0, 1, t},
  };
  for (const Case& k : cases) {
    HeadRecord head{};
    head.cls = static_cast<int16_t>(k.cls);
    head.bbs_more = static_cast<int16_t>(k.bbs_more);
    head.more = 1;  // the ANSI switch has no say here
    RunFlags flags;
    flags.moreoff = static_cast<int16_t>(k.moreoff);
    std::string out;
    auto writer = std::make_unique<DosWriter>();
    dos_writer_open_memory(*writer, &out);
    write_ascii_header(*writer, head);
    write_ascii_trailer(*writer, head, flags);
    ASSERT_TRUE(dos_flush(*writer));
    EXPECT_EQ(out, k.expected) << "cls=" << k.cls << " bbs_more=" << k.bbs_more << " moreoff=" << k.moreoff;
  }
}

}  // namespace
