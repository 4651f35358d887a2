// Name highlighting: every occurrence of a name from records 2 onward is
// put in the record's colours and followed by the reset sequence.
#ifndef QRVN_NAMES_H
#define QRVN_NAMES_H

#include "records.h"

struct InsertionObserver;

// Underscores become spaces; case mode 2 turns a name to upper case, 3 to
// lower case (ASCII letters only). Records 0 and 1 are left alone.
void prepare_names(NameTable& table);

// One pass per record 2 to co-1 whose case mode is not 0, in record order,
// each over the buffer as the earlier passes left it. False when a
// highlight did not fit in the buffer; later highlights are then skipped.
// The observer, when given, is told of every insertion.
bool highlight_names(TextBuffer& buffer, const NameTable& table,
                     const InsertionObserver* observer = nullptr);

#endif
