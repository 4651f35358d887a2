// The data a run holds from start to end: the head record and name table
// read from QRVN.CFG, the text buffer that becomes the ANSI body, and the
// run flags. Every capacity here is fixed; writers enforce them.
#ifndef QRVN_RECORDS_H
#define QRVN_RECORDS_H

#include <cstddef>
#include <cstdint>

constexpr int kMaxRecords = 50;         // name records in the table
constexpr int kMaxNameLength = 19;      // characters of a name
constexpr int kMaxPathLength = 59;      // characters of a bulletin path
constexpr size_t kTextCapacity = 60000; // bytes of the ANSI body
constexpr int kMaxWordLength = 49;      // characters kept of a capitals word

struct HeadRecord {
  char ansi[kMaxPathLength + 1];
  char ascii[kMaxPathLength + 1];
  int16_t pel;
  int16_t xvor;
  int16_t dkam;
  int16_t ansi_cls;
  int16_t more;
  int16_t cls;
  int16_t bbs_more;
  int16_t day;
};

// Record 0 holds the default colours, record 1 those of words in capitals;
// the names to highlight start here.
constexpr int kFirstNameRecord = 2;

// The three numbers of a name record.
enum { kForeground = 0, kBackground = 1, kCaseMode = 2 };

struct NameTable {
  char names[kMaxRecords][kMaxNameLength + 1];
  int16_t namec[kMaxRecords][3];
  int co; // records read, 0 to kMaxRecords
};

struct Config {
  HeadRecord head;
  NameTable table;
};

struct TextBuffer {
  unsigned char text[kTextCapacity];
  size_t p; // bytes in use
};

struct RunFlags {
  int16_t ansyes = 1;
  int16_t ascyes = 1;
  int16_t moreoff = 0;
  int16_t boom = 0;
  int16_t shuffle = 0;  // -shuffle: the counter walks a shuffled order
};

#endif
