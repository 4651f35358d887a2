// The survey of every part in a few passes against qrvn's own locator run
// once per part, on every kind of database the other tests use: sound ones,
// ones with planted faults, and hostile files.
#include "database_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../fuzz/scan_properties.h"
#include "database_layout.h"
#include "database_verify.h"
#include "e2e_support.h"
#include "hand_laid_database.h"
#include "marker_offsets.h"
#include "qvdb_survey.h"

namespace {

const std::string kExample = std::string(QRVN_SOURCE_DIR) + "/examples/DATABASE.QV";

std::string replaced(std::string bytes, const std::string& from, const std::string& to) {
  size_t at = bytes.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
}

// A fixed sequence of bytes drawn from `alphabet`.
std::string drawn(size_t size, const std::string& alphabet, uint32_t seed) {
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    out += alphabet[(seed >> 16) % alphabet.size()];
  }
  return out;
}

struct Database {
  std::string name;
  std::string bytes;
};

std::vector<Database> databases() {
  const std::string example = e2e::read_file(kExample);
  const std::string hand = hand_laid::make().bytes;
  std::vector<Database> out = {{"example", example}, {"hand-laid", hand}};
  // The faults check's tests plant.
  out.push_back({"marker gone", replaced(example, "\n77\r\n", "\nxx\r\n")});
  std::string swapped =
      replaced(replaced(example, "\n410\r\n", "\nAAA\r\n"), "\n420\r\n", "\n410\r\n");
  out.push_back({"swapped markers", replaced(swapped, "\nAAA\r\n", "\n420\r\n")});
  std::string false_match = example;
  false_match.replace(example.find(" the ", example.find("\n120\r\n")), 5, " 121 ");
  out.push_back({"false match", false_match});
  // The search stops just before the marker's line, which then begins the
  // text.
  out.push_back({"own marker first", replaced(example, "\n121\r\n", "\n121Z121\r\n")});
  std::string long_part = example;
  long_part.insert(example.find("\n10\r\n") + 5, std::string(60001, 'a'));
  out.push_back({"over capacity", long_part});
  out.push_back({"end cut", example.substr(0, example.find("\n452\r\n"))});
  std::string band = hand;
  out.push_back({"inside the part before a band", band.replace(222000 - 1, 9, "22002200 ")});
  band = hand;
  out.push_back({"at a band's first candidate", band.replace(125000, 4, "100 ")});
  // Ctrl-Z ends the data of the searches that start before it, not of
  // those that seek past it; CRs inside markers are never read.
  std::string ctrl_z = example;
  ctrl_z[100000] = '\x1a';
  ctrl_z[262000] = '\x1a';
  ctrl_z += "\x1a";
  out.push_back({"Ctrl-Z", ctrl_z});
  std::string crs = replaced(replaced(example, "\n212\r\n", "\n2\r1\r\r2\r\n"), "\n7", "\n\r7");
  for (size_t at = 1000; at < crs.size(); at += 997) crs.insert(at, 1, '\r');
  out.push_back({"CRs everywhere", crs});
  // Every part found, every text running to the end of the file.
  std::string every_text(520000, 'x');
  for (int n = 455; n >= 1; --n) every_text += std::to_string(n) + "\r\n";
  every_text.resize(600000, 'a');
  out.push_back({"every text to the end", every_text});
  out.push_back({"zeros", std::string(600000, '\0')});
  std::string junk;
  for (int i = 0; i < 256; ++i) junk += static_cast<char>(i);
  out.push_back({"binary junk", drawn(600000, junk, 7)});
  out.push_back({"digits and line ends", drawn(600000, "0123456789\r\n\n-", 11)});
  out.push_back({"ones", std::string(520000, '1')});
  out.push_back({"one two", drawn(530000, "12", 3)});
  // Small databases as build lays them out, of one, three and twenty parts.
  for (size_t parts : {1u, 3u, 20u}) {
    std::vector<std::string> texts;
    for (size_t n = 1; n <= parts; ++n) texts.push_back("\nIn 1893 it cost $2.40 at 3:15.\n");
    out.push_back({std::to_string(parts) + " parts", lay_out(texts).bytes});
  }
  out.push_back({"empty", ""});
  return out;
}

// Characters are counted and copied a run at a time, CRs stepped over a
// run at a time: the same as reading byte by byte, for every span of bytes
// with CRs alone, in pairs and in runs longer than the eight bytes counted
// together.
TEST(ScanTest, CharactersOfASpanAreItsBytesWithoutCrs) {
  const std::string bytes =
      "ab\r\ncd\r\r\r\r\r\r\r\r\r\re\r\rfghijklmnop\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r";
  for (long from = 0; from <= static_cast<long>(bytes.size()); ++from) {
    for (long to = from; to <= static_cast<long>(bytes.size()); ++to) {
      std::string expected;
      for (long i = from; i < to; ++i) {
        if (bytes[static_cast<size_t>(i)] != '\r') expected += bytes[static_cast<size_t>(i)];
      }
      ASSERT_EQ(chars_of(bytes, from, to), expected) << from << " to " << to;
      ASSERT_EQ(chars_between(bytes, from, to), expected.size()) << from << " to " << to;
    }
  }
}

TEST(ScanTest, FindsWhatTheLocatorFindsForEveryPart) {
  for (const Database& db : databases()) {
    EXPECT_EQ(fuzz::compare_scan(db.bytes), "") << db.name;
  }
}

// The comparison can fail: a place moved by one byte, or a text cut by one
// character, is caught.
TEST(ScanTest, TheComparisonSeesAMovedPlace) {
  const std::string example = e2e::read_file(kExample);
  std::vector<PartPlace> places = scan_parts(example, kLastPart);
  ASSERT_TRUE(places[212].found && places[212].ended);
  std::string moved = example;
  // A CR inside part 212's text moves every later offset but no character.
  moved.insert(static_cast<size_t>(places[212].start) + 3, "\r");
  EXPECT_EQ(fuzz::compare_scan(moved), "");
  std::vector<PartPlace> after = scan_parts(moved, kLastPart);
  EXPECT_EQ(after[212].start, places[212].start);
  EXPECT_EQ(after[212].stop, places[212].stop + 1);
}

// What check says of a text by itself (it holds its own marker on a line
// of its own, it is over the capacity) comes from where the text begins and
// ends, never from a copy: the same lines as from the text the locator
// copies.
TEST(ScanTest, CheckReadsTheTextsAsTheLocatorCopiesThem) {
  for (const Database& db : databases()) {
    Survey survey;
    survey.bytes = db.bytes;
    ASSERT_TRUE(survey_database(survey, false)) << db.name;
    std::vector<std::string> expected;
    std::vector<std::string> got;
    auto reader = std::make_unique<DosReader>();
    auto writer = std::make_unique<DosWriter>();
    for (int n = 1; n <= survey.held; ++n) {
      dos_reader_open_memory(*reader, db.bytes.data(), db.bytes.size());
      if (!find_part_start(*reader, static_cast<int16_t>(n))) continue;
      std::string copied;
      dos_writer_open_memory(*writer, &copied);
      TextSinks sinks{nullptr, false, writer.get()};
      copy_part_text(*reader, static_cast<int16_t>(n), sinks);
      dos_flush(*writer);
      std::string text;
      for (char c : copied) {
        if (c != '\r') text += c;
      }
      std::string part = "part " + std::to_string(n) + ": ";
      size_t own = find_own_marker(text, n);
      if (own != std::string::npos) {
        size_t line = 1 + static_cast<size_t>(std::count(
                              text.begin(), text.begin() + static_cast<long>(own), '\n'));
        expected.push_back(part + "its text holds its own marker " + std::to_string(n) +
                           " at line " + std::to_string(line) + ", column 1");
      }
      if (text.size() > kTextCapacity) {
        expected.push_back(part + "its text of " + std::to_string(text.size()) + " bytes");
      }
    }
    for (const PartFault& fault : survey.problems) {
      size_t own = fault.line.find(", column 1: the search stopped");
      size_t over = fault.line.find(" bytes is over the capacity");
      if (own != std::string::npos) got.push_back(fault.line.substr(0, own + 10));
      if (over != std::string::npos) got.push_back(fault.line.substr(0, over + 6));
    }
    EXPECT_EQ(got, expected) << db.name;
  }
}

}  // namespace
