// A DATABASE.QV laid out the way operators made theirs by hand, not by qvdb
// build: a title line, each part's marker on a line of its own, CR LF
// throughout. The text before the first part of each seek band is
// stretched past the band's offset and followed by a line holding the
// band's first digits, which become the harmless first candidates of its
// searches; the title's digits do the same for the searches from the start
// of the file. Some parts name their own number in their prose.
#ifndef QRVN_TESTS_HAND_LAID_DATABASE_H
#define QRVN_TESTS_HAND_LAID_DATABASE_H

#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "locator.h"

namespace hand_laid {

constexpr int kParts = 455;

// Parts whose prose names their own number, one, two and three digits.
const std::set<int> kNamesItsNumber = {2, 7, 27, 64, 212, 350, 455};

struct Database {
  std::vector<std::string> texts;  // by part - 1: CP437, LF line ends
  std::string bytes;
};

inline std::string name(int n) {
  return {static_cast<char>('a' + n % 26), static_cast<char>('a' + n / 26 % 26),
          static_cast<char>('a' + n % 7)};
}

inline std::string text(int n) {
  // A one-digit marker's test reads nothing behind it: its line end
  // begins the text. A longer one's test consumes the line end.
  std::string out = n < 10 ? "\n" : "";
  out += "  THE TALE OF THE " + name(n) + "\n";
  for (int i = 0; i < 8; ++i) out += "Out past the breakwater the " + name(n) + " boats rode.\n";
  if (kNamesItsNumber.count(n) != 0) {
    out += "A na\x8Bve how " + std::to_string(n) + " ember glowed by route 0.\n";
  }
  return out;
}

// The first digit of every marker the searches of the band starting at
// part `first` look for.
inline std::string band_digits(int first) {
  std::string digits;
  for (int m = first; m <= kParts + 1 && seek_band_offset(static_cast<int16_t>(m)) ==
                                              seek_band_offset(static_cast<int16_t>(first));
       ++m) {
    char d = std::to_string(m)[0];
    if (digits.find(d) == std::string::npos) digits += d;
  }
  return digits;
}

inline Database make() {
  Database db;
  db.bytes = "QUORVANTH STORIES, KEPT BY HAND: 1 2 3 4 5 6 7 8 9 AND ON\r\n";
  for (int n = 1; n <= kParts; ++n) {
    long offset = seek_band_offset(static_cast<int16_t>(n));
    if (n > 1 && offset != seek_band_offset(static_cast<int16_t>(n - 1))) {
      std::string& before = db.texts.back();
      std::string stretch = "The keepers walked the long harbour wall at night.\n";
      while (static_cast<long>(db.bytes.size()) <= offset) {
        before += stretch;
        db.bytes += e2e::crlf(stretch);
      }
      // Each digit is followed by a word, so no test reads on into another.
      std::string lamps = "Lamps lit:";
      for (char d : band_digits(n)) lamps += std::string(" ") + d + " red,";
      lamps += "\nThe night went on.\n";
      before += lamps;
      db.bytes += e2e::crlf(lamps);
    }
    db.texts.push_back(text(n));
    db.bytes += std::to_string(n) + (n < 10 ? "" : "\r\n") + e2e::crlf(db.texts.back());
  }
  db.bytes += std::to_string(kParts + 1) + "\r\n";
  return db;
}

// What qrvn shows for part n: its text, and for part 33 also the marker 34
// with its line end and the text of part 34.
inline std::string shown(const Database& db, int n) {
  std::string out = db.texts[static_cast<size_t>(n) - 1];
  if (n == 33) out += "34\n" + db.texts[33];
  return out;
}

}  // namespace hand_laid

#endif
