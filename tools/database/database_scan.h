// Where qrvn's locator finds every part of a database and where its copy of
// each part stops, in a few passes over the bytes for all the parts
// together instead of one search and one copy per part.
//
// The positions a search looks at depend only on the first character of
// the marker sought, on its length (a test reads the same number of
// characters whether it matches or not) and on where the search starts.
// So the searches for all markers that share a first character and a
// length walk one chain of candidates, and a search that meets a candidate
// another one has reached walks on with it from there.
#ifndef QVDB_DATABASE_SCAN_H
#define QVDB_DATABASE_SCAN_H

#include <string>
#include <vector>

// What find_part_start and copy_part_text do for one part number on a
// reader of the bytes. Offsets are raw (CRs counted).
struct PartPlace {
  bool found = false;   // the search accepted a marker
  bool ended = false;   // and the copy met the end marker after it
  long marker_at = -1;  // the accepted candidate (found)
  long start = -1;      // where the text begins: behind the start test (found)
  long text_end = -1;   // where the copied text stops (found): the end
                        // marker's candidate once ended; else the candidate
                        // whose test met the end of the data, or that end
  long stop = -1;       // behind the end marker's test (ended)
  long data_end = -1;   // where the data ends for its search: the first
                        // Ctrl-Z at or after its seek offset, or the end
};

// The highest part number scan_parts takes: its end marker is the next one.
constexpr int kMaxScannedPart = 32766;

// The places of parts 1 to `last` (at most kMaxScannedPart), by number
// ([0] unused). The text qrvn copies for a found part is the characters of
// the bytes from start up to text_end.
std::vector<PartPlace> scan_parts(const std::string& bytes, int last);

#endif
