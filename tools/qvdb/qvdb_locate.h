// One part located and copied by qrvn's own locator, with where it stood.
#ifndef QVDB_LOCATE_H
#define QVDB_LOCATE_H

#include <cstdint>
#include <string>

#include "dos_stream.h"

struct Extraction {
  bool found = false;  // the start marker was accepted
  bool ended = false;  // and the end marker met after it
  long start = -1;     // raw offset where the text begins
  long stop = -1;      // raw offset behind the end marker's test, once ended
  std::string text;    // the whole text as copied (LF line ends), even past
                       // the capacity of qrvn's text buffer
};

// Runs find_part_start and copy_part_text on the reader, which stands at the
// start of the database.
Extraction extract_part(DosReader& reader, int16_t number);

#endif
