// QRVN.CFG as qrvn reads it, and what in it is likely a mistake. The bytes
// go through qrvn's own reader, so what is shown is what a run uses; a scan
// of the same bytes by the same field rules places every field at its line
// and column, and the rules below look at both.
#ifndef QVDB_CONFIG_REVIEW_H
#define QVDB_CONFIG_REVIEW_H

#include <functional>
#include <string>
#include <vector>

#include "config.h"
#include "records.h"

struct CodePage;

// A place in the file: line and column (a byte count) from 1.
struct ConfigPlace {
  int line = 0;
  int column = 0;
};

// One field as the scan found it.
struct ConfigField {
  bool filled = false;  // the read gave it a value
  ConfigPlace at;       // where its token begins, when the file has one
  std::string token;    // the whole token as written (CRs dropped)
};

struct ConfigWarning {
  ConfigPlace at;
  std::string message;
};

// The four fields of a name record, in the file's order: the name, then
// the three numbers of namec in theirs (kForeground, kBackground,
// kCaseMode).
enum { kRecordName = 0, kRecordFieldCount = 4 };
// The field of a record that holds namec number k.
constexpr size_t record_field_of(int k) { return static_cast<size_t>(kRecordName + 1 + k); }

struct ConfigReview {
  bool shuffled = false;                          // read as qrvn -shuffle reads it
  Config config;                                  // what qrvn's reader gives
  ConfigField head[kHeadFieldCount];              // in kHeadFields order
  std::vector<std::vector<ConfigField>> records;  // co records, kRecordFieldCount fields each
  std::vector<ConfigWarning> warnings;            // in the order of their places
  const CodePage* page = nullptr;                 // the names are shown in it; nullptr: 437
};

// Whether the directory dir exists; "" is the directory qrvn runs in, the
// one that holds QRVN.CFG.
using DirectoryExists = std::function<bool(const std::string& dir)>;

// Reads bytes, the contents of a QRVN.CFG, and finds:
//   a volume flag or switch that is not 0 or 1;
//   characters where a number goes (a field qrvn stops at, or the rest of
//     a token after its digits, which begins the next field);
//   a path or name longer than qrvn keeps;
//   records past the table's capacity;
//   a colour outside the PC range (foreground 0-15, background 0-7);
//   a bulletin path whose directory does not exist;
//   line ends of LF alone, in all or only some lines;
//   a counter that is not a part number (with shuffled, that is not a
//     place of the shuffled order, as qrvn -shuffle reads it).
void review_config(const std::string& bytes, const DirectoryExists& directory_exists,
                   ConfigReview& review, bool shuffled = false);

// The reading, field by field, with what the next run shows in the
// counter's mode and, unless the review is shuffled already, what a run
// with -shuffle would show; then the name table, one record a line. With
// colour, each record's text is drawn in the colours the ANSI bulletin
// gives it; text is UTF-8 either way (names are code page 437).
std::string describe_config(const ConfigReview& review, bool colour);

#endif
