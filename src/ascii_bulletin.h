// The ASCII bulletin: the part's text between the board's own codes.
#ifndef QRVN_ASCII_BULLETIN_H
#define QRVN_ASCII_BULLETIN_H

#include "dos_stream.h"
#include "records.h"

// "@CLS@", "@MOREON@", the title and its underline; written when the part
// is found.
void write_ascii_header(DosWriter& out, const HeadRecord& head);
// "@MOREOFF@" unless -moreoff was given; nothing else follows the text.
void write_ascii_trailer(DosWriter& out, const HeadRecord& head, const RunFlags& flags);

#endif
