// Choosing the part number of each text so that qrvn's search finds every
// text whole and no number the database does not hold: a digit run that is
// fatal in one place is harmless in another.
#ifndef QVDB_DATABASE_ARRANGE_H
#define QVDB_DATABASE_ARRANGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Why each text was left out, by index in the source: a number per text
// into the few distinct reasons, so that a source of millions of texts
// (most of them left out for one of a handful of reasons) costs a few
// bytes a text rather than a string each.
class TextReasons {
 public:
  // `count` texts, none given a reason yet (each reads as empty).
  void assign(size_t count);
  void set(size_t text, const std::string& reason);
  const std::string& operator[](size_t text) const { return distinct_[of_text_[text]]; }
  size_t size() const { return of_text_.size(); }

 private:
  std::vector<uint32_t> of_text_;
  std::vector<std::string> distinct_{std::string()};  // [0] the empty one
  std::unordered_map<std::string, uint32_t> index_;   // into distinct_
};

struct Arrangement {
  // The index in the source of the text of part 1, 2 ...
  std::vector<size_t> order;
  // The indexes of the texts left out, in source order, and why each one
  // is ("no room, 455 parts are full").
  std::vector<size_t> left_out;
  TextReasons reasons;
  // By index: why the text did not fit the last number it was tried at,
  // empty when it was never refused (a text left out when the parts are full
  // has "no room" for its reason whatever this says).
  TextReasons refusals;
  // How many texts the proof of the result sent back among those left out
  // (build_arranged_database): none, unless the arrangement's own account
  // of qrvn's search is wrong or the layout of fewer parts than planned
  // pads less.
  int sent_back = 0;
  // When the filling stopped because no text left fits the next number
  // (not because the volumes are full): that number, and what a text there
  // may not hold, found by trying texts of a digit or two at it. 0 when it
  // did not stop early.
  int stopped_at = 0;
  std::vector<int> digits_never;  // a lone digit that may not stand there at all
  std::vector<int> digits_twice;  // a lone digit that may stand there once only
  std::vector<int> runs;          // two digits that may not stand side by side
  // The indexes of the texts left when it stopped that hold one of these.
  std::vector<size_t> holding;
  // The parts (1 to N) that repeat a text placed at an earlier one, where
  // no text left fits (with reuse only).
  std::vector<int> repeats;
};

// Whether `text` holds what a text at `arrangement.stopped_at` may not.
bool holds_unsafe_digits(const Arrangement& arrangement, const std::string& text);

// Fills part 1, 2 ... in turn, each with the first text in source order
// that fits there: its search and its copy stop at its own markers, and
// no search for a later number (held or not) stops inside it. A text that
// fits where the source puts it keeps its place; the others move on to
// the first part number where they fit. The filling stops when the
// volumes are full or no text left fits the next number, so the parts held
// are always 1 to N. The same texts give the same arrangement every time.
// The result still has to be proven on its layout.
//
// With `reuse`, a number that no text left fits, while the parts are not
// full, is given a copy of a text already placed that fits there, the
// shortest first, and the filling goes on: it then stops only when every
// text is placed, the volumes are full, or not even a copy fits.
Arrangement arrange_texts(const std::vector<std::string>& texts, bool reuse = false);

#endif
