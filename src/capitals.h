// Capitals highlighting: words in capitals (single spaces allowed between
// capitals) are put in the colours of record 1, unless they are a name that
// name highlighting colours.
#ifndef QRVN_CAPITALS_H
#define QRVN_CAPITALS_H

#include "colours.h"
#include "names.h"
#include "records.h"

struct InsertionObserver;

// One pass over the buffer, run when the table holds record 1; the names
// are those name highlighting looked for. False when a highlight did not
// fit in the buffer; later ones are then skipped. The observer, when
// given, is told of every insertion.
bool highlight_capitals(TextBuffer& buffer, const PreparedNames& names, const AnsiPalette& colours,
                        const InsertionObserver* observer = nullptr);

#endif
