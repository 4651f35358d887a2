// The ANSI bulletin: coloured title, default colour, the highlighted body
// and the trailer.
#ifndef QRVN_ANSI_BULLETIN_H
#define QRVN_ANSI_BULLETIN_H

#include "colours.h"
#include "dos_stream.h"
#include "records.h"

struct InsertionObserver;

// Clear screen, "@MOREON@", title, underline and the default colour.
void write_ansi_header(DosWriter& out, const HeadRecord& head, const AnsiPalette& colours);
// "@MOREOFF@" unless -moreoff was given, then the closing reset.
void write_ansi_trailer(DosWriter& out, const HeadRecord& head, const RunFlags& flags);
// Runs name and capitals highlighting on the buffer, with the table's names
// prepared and its colours mapped; the observer, when given, is told of
// every insertion.
void highlight_text(TextBuffer& buffer, const NameTable& table,
                    const InsertionObserver* observer = nullptr);
// The whole bulletin: header, highlighting, body, trailer. The table is
// the one read from QRVN.CFG; what the bulletin needs of it is derived
// here, and the table stays as read.
void write_ansi_bulletin(DosWriter& out, const HeadRecord& head, const NameTable& table,
                         TextBuffer& buffer, const RunFlags& flags);

#endif
