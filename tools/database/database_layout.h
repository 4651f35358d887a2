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

// Lays out texts[0] = part 1 ... texts[N-1] = part N: a title line whose
// digits 1-9 are the harmless first candidates of band 0, each part's marker
// ("\r\n" behind markers of two or more digits), its text with CR LF line
// ends, and the end marker; CR padding (never read) puts each seek band's
// offset before a harmless candidate ahead of the band's markers. The
// result is not checked: database_verify proves it.
Layout lay_out(const std::vector<std::string>& texts);

#endif
