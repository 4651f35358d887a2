// Laying out a DATABASE.QV around the operator's texts: a title, each
// part's marker and text, the end marker, and CR padding that puts every
// seek band's offset before a harmless candidate.
#ifndef QVDB_DATABASE_LAYOUT_H
#define QVDB_DATABASE_LAYOUT_H

#include <string>
#include <vector>

#include "marker_offsets.h"
#include "numbering.h"

// The bytes of a database and where each of its pieces stands in them.
struct Layout {
  std::string bytes;
  // By marker number (1 to the end marker): where its first digit stands and
  // where the character after its test stands.
  std::vector<long> marker_at;
  std::vector<long> after_marker;
  // By part: the raw span of its text (padding behind it excluded).
  std::vector<long> text_begin;
  std::vector<long> text_end;
};

// The marker whose CR padding puts it at the band's offset: the nearest one
// before the band's first part that holds the first digit of that part, so
// that the band's first candidate is that harmless digit; 0 when none lies
// within reach (the band is then not padded).
int padded_marker(const SeekBand& band);

// A layout written one piece at a time, as lay_out writes it: the
// arrangement of texts tries a text at a part number, then takes the
// bytes back when it does not fit.
struct LayoutWriter {
  Layout layout;
  std::vector<long> pad_to;  // by marker number: the offset its CR padding reaches
};

// The title, with room and padding planned for `parts` parts (whose end
// marker is the highest marker written).
void layout_begin(LayoutWriter& writer, int parts);
// Marker `number`, with the padding planned before it.
void layout_write_marker(LayoutWriter& writer, int number);
// The text of part `number`, behind its marker, with CR LF line ends.
void layout_write_text(LayoutWriter& writer, int number, const std::string& text);
// What follows the end marker `number` of the last part.
void layout_finish(LayoutWriter& writer, int end_marker);

// Lays out texts[0] = part 1 ... texts[N-1] = part N: a title line whose
// digits 1-9 are the harmless first candidates of band 0, each part's marker
// ("\r\n" behind markers of two or more digits), its text with CR LF line
// ends, and the end marker; CR padding (never read) puts each seek band's
// offset before a harmless candidate ahead of the band's markers. The
// result is not checked: database_verify proves it.
Layout lay_out(const std::vector<std::string>& texts);

#endif
