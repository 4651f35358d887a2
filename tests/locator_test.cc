#include "locator.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Memory {
  std::string bytes;
  std::unique_ptr<DosReader> reader = std::make_unique<DosReader>();
  explicit Memory(std::string data) : bytes(std::move(data)) {
    dos_reader_open_memory(*reader, bytes.data(), bytes.size());
  }
  // What is left to read, up to the end of the data.
  std::string rest() {
    std::string got;
    for (int c = dos_getc(*reader); c != kEndOfData; c = dos_getc(*reader)) got.push_back(static_cast<char>(c));
    return got;
  }
};

// The test runs on a candidate already read; the input is what follows it.
TEST(MarkerTestTest, ReadsLCharactersAndComparesLMinusOne) {
  struct Case {
    const char* marker;
    const char* after;
    bool matched;
    const char* consumed;
    const char* rest;
  };
  const Case cases[] = {
      {"7", "8xy", true, "", "8xy"},  // one character: nothing read
      {"12", "2xy", true, "2x", "y"},
      {"12", "3xy", false, "3x", "y"},
      {"12", "x2y", false, "x2", "y"},
      {"212", "12xy", true, "12x", "y"},
      {"212", "x12y", false, "x12", "y"},  // every character read after a mismatch
      {"212", "13xy", false, "13x", "y"},
      {"212", "1\r\n2\r\nxy", false, "1\n2", "\nxy"},  // CRs are not characters
      {"-5", "5\n", true, "5\n", ""},
      {"-32768", "32768!T", true, "32768!", "T"},
      {"-32768", "3276x-32768", false, "3276x-", "32768"},
      {"32767", "27679z", true, "27679", "z"},
  };
  for (const Case& k : cases) {
    Memory db(k.after);
    MarkerTest t = test_marker(*db.reader, k.marker);
    SCOPED_TRACE(testing::Message() << k.marker << " on " << testing::PrintToString(k.after));
    EXPECT_EQ(t.matched, k.matched);
    EXPECT_FALSE(t.end_of_data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.read), static_cast<size_t>(t.read_count)),
              k.consumed);
    EXPECT_EQ(db.rest(), k.rest);
  }
}

// The tools place candidates and consumed characters from these counts
// instead of running the test: they must be what the test does.
TEST(MarkerTestTest, ExportedCountsAreWhatTheTestReads) {
  for (const char* marker : {"7", "12", "212", "-32768"}) {
    int length = static_cast<int>(strlen(marker));
    for (const char* after : {"12345678", "\r2\r1\r2xyzw"}) {
      Memory db(after);
      MarkerTest t = test_marker(*db.reader, marker);
      SCOPED_TRACE(testing::Message() << marker << " on " << testing::PrintToString(after));
      EXPECT_EQ(t.read_count, marker_test_reads(length));
      EXPECT_EQ(marker_test_span(length), 1 + t.read_count);
      // A match consumes what the test read beyond the marker's own digits.
      EXPECT_EQ(marker_test_consumes(length), t.read_count - (length - 1));
    }
  }
  EXPECT_EQ(marker_test_consumes(1), 0);
  EXPECT_EQ(marker_test_consumes(3), 1);
}

TEST(MarkerTestTest, EndOfDataDuringTheTest) {
  const char* cases[][2] = {{"12", ""}, {"12", "2"}, {"212", "12"}, {"212", "\x1a" "12x"}, {"-32768", "3276"}};
  for (const auto& k : cases) {
    Memory db(k[1]);
    MarkerTest t = test_marker(*db.reader, k[0]);
    EXPECT_TRUE(t.end_of_data) << k[0] << " on " << k[1];
    EXPECT_FALSE(t.matched) << k[0] << " on " << k[1];
  }
}

TEST(FindPartStartTest, FirstCandidateIsNeverAccepted) {
  struct Case {
    int number;
    const char* db;
    bool found;
    const char* rest;  // where the stream stands when found
  };
  const Case cases[] = {
      {7, "no 7 here\n7\nSeven.\n8", true, "\nSeven.\n8"},
      {7, "7\nSeven.\n8\n", false, ""},  // the marker is the first candidate
      {7, "77Seven", true, "Seven"},
      {1, "x1y1z2", true, "z2"},
      {12, "12;12;Text", true, "Text"},
      {12, "12;Text13", false, ""},
      {12, "13;12;Text", true, "Text"},  // a failed first candidate counts too
      // The failed test on the first 1 of "112" consumed "12", which is not
      // looked at again: the next match is the one before "Right".
      {12, "1;;112xWrong12yRight", true, "Right"},
      {212, "2112213x212\n\nText", true, "\nText"},
      {0, "0 0Zero", true, "Zero"},
      {-5, "-5 -5 Minus", true, "Minus"},
      {-5, "-6 -5 Minus", true, "Minus"},
      {-32768, "-32768 -32768 Low", true, "Low"},
      {3, "nothing", false, ""},
      {3, "3 x\x1a" "3 Hidden", false, ""},  // Ctrl-Z ends the data
      {212, "2 2 21", false, ""},            // the data ends inside the test
      {100, "100;Text101", false, ""},
      {449, "4;;;449;Text", true, "Text"},
  };
  for (const Case& k : cases) {
    // Digits before the band's offset are never seen.
    size_t offset = static_cast<size_t>(seek_band_offset(static_cast<int16_t>(k.number)));
    Memory db(std::string(offset, '2') + k.db);
    SCOPED_TRACE(testing::Message() << k.number << " in " << testing::PrintToString(k.db));
    bool found = find_part_start(*db.reader, static_cast<int16_t>(k.number));
    EXPECT_EQ(found, k.found);
    if (found) {
      EXPECT_EQ(db.rest(), k.rest);
    }
  }
}

// For each part number the search must start exactly at its band's offset:
// a match just before it would be taken by a search that started earlier,
// and the one at the offset is missed by a search that starts later. The
// filler holds CRs, so the offsets count raw bytes.
TEST(FindPartStartTest, SearchStartsAtTheBandOffset) {
  std::string filler;
  while (filler.size() < 520000) filler += "Filler line.\r\n";
  const int numbers[] = {-7, 0, 1, 49, 50, 99, 100, 149, 150, 199, 200, 249,
                         250, 299, 300, 349, 350, 399, 400, 449, 450, 455, 999};
  for (int number : numbers) {
    std::string marker = std::to_string(number);
    long offset = seek_band_offset(static_cast<int16_t>(number));
    // A one-character marker reads nothing after it, longer ones one more.
    std::string gap = marker.size() == 1 ? "" : ";";
    std::string right = marker + gap + marker + gap + "RIGHT";
    std::string wrong = marker + gap + marker + gap + "WRONG";
    std::string db = filler;
    db.replace(static_cast<size_t>(offset), right.size(), right);
    if (offset >= 40) db.replace(static_cast<size_t>(offset - 40), wrong.size(), wrong);
    Memory memory(db);
    ASSERT_TRUE(find_part_start(*memory.reader, static_cast<int16_t>(number))) << number;
    EXPECT_EQ(memory.rest().substr(0, 5), "RIGHT") << number;
  }
}

TEST(FindPartStartTest, OffsetBeyondTheEndFindsNothing) {
  Memory db("60;60;60;60;Text\n61\n");
  EXPECT_FALSE(find_part_start(*db.reader, 60));
}

struct Copy {
  std::unique_ptr<TextBuffer> text = std::make_unique<TextBuffer>();
  std::string ascii;
  std::unique_ptr<DosWriter> writer = std::make_unique<DosWriter>();
  Copy() {
    text->p = 0;
    dos_writer_open_memory(*writer, &ascii);
  }
  std::string text_bytes() const { return std::string(reinterpret_cast<const char*>(text->text), text->p); }
};

// The stream stands after the start marker; the copy runs to the end
// marker, which is not copied, nor the character its test consumed.
TEST(CopyPartTextTest, CopiesUpToTheEndMarker) {
  struct Case {
    int number;
    const char* db;
    bool complete;
    const char* text;
    const char* rest;  // what follows the end marker
  };
  const Case cases[] = {
      {7, "\nSeven\r\n8\nEight", true, "\nSeven\n", "\nEight"},
      {7, "a7b8c", true, "a7b", "c"},
      {9, "a1x 10Yrest", true, "a1x ", "rest"},  // 9 ends at the two-character 10
      {9, "a1b10Yrest", false, "a1b10Yrest", ""},  // the test on 1 consumed the 1 of 10
      {99, "9 10 x100.rest", true, "9 10 x", "rest"},
      {99, "9 10 100.rest", false, "9 10 100.rest", ""},  // the test on 1 consumed the 1 of 100
      {212, "x2213yz213!after", true, "x2213yz", "after"},
      {33, "a34b34 35 c", true, "a34b34 ", "c"},  // 33 runs past 34 to 35
      {34, "a34b35 c", true, "a34b", "c"},
      {33, "3x3", false, "3x3", ""},
      {455, "end 456\r\n", true, "end ", ""},
      {32767, "ab-32767 -32768!T", true, "ab-32767 ", "T"},
      {-1, "x-1 0y", true, "x-1 ", "y"},
      {212, "abc21", false, "abc", ""},  // the data ends inside the test
      {212, "abc\x1a" "213!", false, "abc", ""},
  };
  for (const Case& k : cases) {
    Memory db(k.db);
    Copy copy;
    TextSinks sinks{copy.text.get(), true, copy.writer.get()};
    SCOPED_TRACE(testing::Message() << k.number << " on " << testing::PrintToString(std::string(k.db)));
    EXPECT_EQ(copy_part_text(*db.reader, static_cast<int16_t>(k.number), sinks), k.complete);
    dos_flush(*copy.writer);
    std::string expected_ascii;
    for (const char* c = k.text; *c != '\0'; ++c) {
      if (*c == '\n') expected_ascii += '\r';
      expected_ascii += *c;
    }
    // When the data ends first, both sinks hold the text copied so far.
    EXPECT_EQ(copy.text_bytes(), k.text);
    EXPECT_EQ(copy.ascii, expected_ascii);
    if (k.complete) {
      EXPECT_EQ(db.rest(), k.rest);
    }
  }
}

TEST(CopyPartTextTest, EveryByteButTheEndOfDataIsACharacter) {
  std::string raw("a\0b\xff\x1b\r\nc2", 9);
  Memory db(raw);
  Copy copy;
  TextSinks sinks{copy.text.get(), true, copy.writer.get()};
  ASSERT_TRUE(copy_part_text(*db.reader, 1, sinks));
  dos_flush(*copy.writer);
  EXPECT_EQ(copy.text_bytes(), std::string("a\0b\xff\x1b\nc", 7));
  EXPECT_EQ(copy.ascii, std::string("a\0b\xff\x1b\r\nc", 8));
}

TEST(CopyPartTextTest, EachSinkCanBeOff) {
  {
    Memory db("one\ntwo8");
    Copy copy;
    TextSinks sinks{copy.text.get(), false, copy.writer.get()};
    ASSERT_TRUE(copy_part_text(*db.reader, 7, sinks));
    dos_flush(*copy.writer);
    EXPECT_EQ(copy.text->p, 0u);
    EXPECT_EQ(copy.ascii, "one\r\ntwo");
  }
  {
    Memory db("one\ntwo8");
    Copy copy;
    TextSinks sinks{copy.text.get(), true, nullptr};
    ASSERT_TRUE(copy_part_text(*db.reader, 7, sinks));
    dos_flush(*copy.writer);
    EXPECT_EQ(copy.text_bytes(), "one\ntwo");
    EXPECT_EQ(copy.ascii, "");
  }
}

// The text buffer fills to its last byte, whichever way that byte is
// copied: in a run of plain text, or as a candidate whose test failed (the
// characters the test read then go to the ASCII bulletin only).
TEST(CopyPartTextTest, TextStopsAtCapacityWhileTheAsciiCopyGoesOn) {
  auto letters = [](size_t size) {
    std::string out;
    for (size_t i = 0; out.size() < size; ++i) out += static_cast<char>('a' + i % 26);
    return out;
  };
  struct Case {
    int number;
    std::string body;
    const char* end;  // the end marker and the character its test consumes
  };
  const Case cases[] = {
      {7, letters(kTextCapacity + 10000), "8"},
      // The last byte that fits is a candidate whose test fails.
      {9, letters(kTextCapacity - 1) + "1x" + letters(100), "10Y"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.number);
    Memory db(k.body + k.end + "tail");
    Copy copy;
    TextSinks sinks{copy.text.get(), true, copy.writer.get()};
    ASSERT_TRUE(copy_part_text(*db.reader, static_cast<int16_t>(k.number), sinks));
    dos_flush(*copy.writer);
    EXPECT_EQ(copy.text->p, kTextCapacity);
    // Compared whole, not printed: 60,000 bytes each.
    EXPECT_TRUE(copy.text_bytes() == k.body.substr(0, kTextCapacity));
    EXPECT_TRUE(copy.ascii == k.body);
    EXPECT_EQ(db.rest(), "tail");
  }
}

}  // namespace
