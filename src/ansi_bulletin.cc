#include "ansi_bulletin.h"

#include <cstdio>

#include "bbs_codes.h"
#include "capitals.h"
#include "names.h"

namespace {

constexpr int kUnderlineLength = 43;
constexpr unsigned char kHorizontalLine = 0xC4;  // code page 437
// Light grey on black, for a table without record 0.
constexpr int16_t kPlainForeground = 37;
constexpr int16_t kPlainBackground = 40;

// The default colour prints both numbers in full, unlike the 10-byte
// sequences of the body.
void write_default_colour(DosWriter& out, const AnsiPalette& colours) {
  int fg = colours.co > 0 ? colours.records[0].fg : kPlainForeground;
  int bg = colours.co > 0 ? colours.records[0].bg : kPlainBackground;
  char colour[32];
  if (fg > 39) snprintf(colour, sizeof colour, "\x1b[1;%d;%dm", fg - 10, bg);
  else snprintf(colour, sizeof colour, "\x1b[0;%d;%dm", fg, bg);
  dos_puts(out, colour);
}

void highlight_with(TextBuffer& buffer, const PreparedNames& names, const AnsiPalette& colours,
                    const InsertionObserver* observer) {
  if (highlight_names(buffer, names, colours, observer)) {
    highlight_capitals(buffer, names, colours, observer);
  }
}

}  // namespace

void write_ansi_header(DosWriter& out, const HeadRecord& head, const AnsiPalette& colours) {
  if (head.ansi_cls == 1) dos_puts(out, "\x1b[2J");
  if (head.more == 1) dos_puts(out, kMoreOnCode);
  dos_puts(out, "\x1b[40m\x1b[17C\x1b[0;1;36mQuorvanth Bulletin Maker    \x1b[34mby Hollisbrey\n");
  dos_puts(out, "\x1b[16C\x1b[0;36m");
  for (int i = 0; i < kUnderlineLength; ++i) dos_putc(out, kHorizontalLine);
  write_default_colour(out, colours);
}

void write_ansi_trailer(DosWriter& out, const HeadRecord& head, const RunFlags& flags) {
  if (head.more == 1 && flags.moreoff == 0) dos_puts(out, kMoreOffCode);
  // No escape introducer before 255D: boards that show these bulletins
  // expect the trailer as it has always been.
  dos_puts(out, "\n\x1b[0m255D");
}

void highlight_text(TextBuffer& buffer, const NameTable& table, const InsertionObserver* observer) {
  highlight_with(buffer, prepare_names(table), map_colours(table), observer);
}

void write_ansi_bulletin(DosWriter& out, const HeadRecord& head, const NameTable& table,
                         TextBuffer& buffer, const RunFlags& flags) {
  AnsiPalette colours = map_colours(table);
  write_ansi_header(out, head, colours);
  highlight_with(buffer, prepare_names(table), colours, nullptr);
  dos_write(out, buffer.text, buffer.p);
  write_ansi_trailer(out, head, flags);
}
