// Proving a laid-out database by running qrvn's locator for every part on
// it, and saying where in the operator's texts the cause of each failure
// lies.
#ifndef QVDB_DATABASE_VERIFY_H
#define QVDB_DATABASE_VERIFY_H

#include <string>
#include <vector>

#include "database_layout.h"
#include "database_source.h"
#include "text_list.h"

// One problem for each carriage return outside a line end and each Ctrl-Z
// in the texts, which no layout can store. True when there are none.
bool check_text_bytes(const TextList& texts, BuildProblems& problems);

// Runs the locator for every part on the layout of `texts` and adds one
// problem per unsafe place: a part not found, found at the wrong place,
// ended early or late, not extracted as written, over the text capacity,
// or whose text holds its own marker on a line of its own. A place blamed
// twice (one digit run that ends one part early and hides the next part's
// marker, say) counts once.
void verify_layout(const std::vector<std::string>& texts, const Layout& layout,
                   BuildProblems& problems);

// Where, at or after `from`, the text of `part` holds its own marker the
// way a database lays a marker out: its digits as a line of their own (at
// the start of the text or after a line feed, and followed by one), or
// npos. qvdb check takes such a line for the real marker, left inside the
// text by a search that stopped at a false match before it; the number
// mentioned in the middle of a line is harmless, as the search has already
// stopped at the real marker.
size_t find_own_marker(const std::string& text, int part, size_t from = 0);

#endif
