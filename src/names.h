// Name highlighting: every occurrence of a name from records 2 onward is
// put in the record's colours and followed by the reset sequence.
#ifndef QRVN_NAMES_H
#define QRVN_NAMES_H

#include "colours.h"
#include "records.h"

struct InsertionObserver;

// The table's names as highlighting looks for them, record r's at
// text[r], with its case mode. A value of its own: the table keeps the
// names as they were read, which are what a sequential run writes back.
struct PreparedNames {
  char text[kMaxRecords][kMaxNameLength + 1];
  int16_t case_mode[kMaxRecords];
  int co;  // the table's record count
};

// Underscores become spaces; case mode 2 turns a name to upper case, 3 to
// lower case (ASCII letters only). Records 0 and 1 stay as read.
PreparedNames prepare_names(const NameTable& table);

// One pass per record 2 to co-1 whose case mode is not 0, in record order,
// each over the buffer as the earlier passes left it. False when a
// highlight did not fit in the buffer; later highlights are then skipped.
// The observer, when given, is told of every insertion.
bool highlight_names(TextBuffer& buffer, const PreparedNames& names, const AnsiPalette& colours,
                     const InsertionObserver* observer = nullptr);

#endif
