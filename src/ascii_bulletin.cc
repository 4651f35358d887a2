/*
 * Frames the part's text with board codes picked by the head record's flags; the text itself must
 * be written between the two calls.
 */
#include "ascii_bulletin.h"

#include "bbs_codes.h"

void write_ascii_header(DosWriter& out, const HeadRecord& head) {
  if (head.cls == 1) dos_puts(out, kClearCode);
  if (head.bbs_more == 1) dos_puts(out, kMoreOnCode);
  dos_puts(out, "                 Quorvanth Bulletin Maker    by Hollisbrey\n");
  // No line feed ends the underline, so the text that follows must bring its own.
  dos_puts(out, "                -------------------------------------------");
}

void write_ascii_trailer(DosWriter& out, const HeadRecord& head, const RunFlags& flags) {
  if (head.bbs_more == 1 && flags.moreoff == 0) dos_puts(out, kMoreOffCode);
}
