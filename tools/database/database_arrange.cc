#include "database_arrange.h"

#include <algorithm>
#include <cstring>

#include "database_layout.h"
#include "database_verify.h"
#include "locator.h"
#include "marker_offsets.h"
#include "numbering.h"
#include "records.h"

namespace {

// One of qrvn's scans followed along the layout as it grows: the search
// for a number from its band's offset, or the copy of a part up to its end
// marker. It works on the raw bytes as qrvn's stream reads them: CRs are
// skipped, and the layout holds no Ctrl-Z.
struct Scan {
  char marker[kPartTextSize];
  int length;
  int expected;  // the marker it must stop at: the number sought, or the end marker
  bool copy;     // a copy stops at its first match, a search never at its first candidate
  size_t pos;    // raw offset of the next byte it looks at, no test pending
  int candidates;
  size_t last_candidate;
};

Scan make_scan(int number, int expected, bool copy, size_t pos) {
  Scan scan{};
  std::string digits = marker_text(number);
  memcpy(scan.marker, digits.c_str(), digits.size() + 1);
  scan.length = static_cast<int>(digits.size());
  scan.expected = expected;
  scan.copy = copy;
  scan.pos = pos;
  scan.last_candidate = pos;
  return scan;
}

// Runs the marker test on each candidate, as the locator does, until one
// is accepted (true, with the offset after its test) or a test needs bytes
// not yet written (false: the scan waits at that candidate).
bool advance(Scan& scan, const std::string& bytes, size_t& after) {
  const char* data = bytes.data();
  size_t size = bytes.size();
  while (scan.pos < size) {
    const void* hit = memchr(data + scan.pos, scan.marker[0], size - scan.pos);
    if (hit == nullptr) {
      scan.pos = size;
      return false;
    }
    size_t at = static_cast<size_t>(static_cast<const char*>(hit) - data);
    size_t next = at + 1;
    int equal = 1;
    int reads = marker_test_reads(scan.length);
    for (int k = 0; k < reads; ++k) {
      while (next < size && data[next] == '\r') ++next;
      if (next == size) {
        scan.pos = at;
        return false;
      }
      if (k < scan.length - 1 && data[next] == scan.marker[k + 1]) ++equal;
      ++next;
    }
    scan.last_candidate = at;
    scan.pos = next;
    if (!scan.copy) ++scan.candidates;
    if (equal == scan.length && (scan.copy || scan.candidates >= 2)) {
      after = next;
      return true;
    }
  }
  return false;
}

struct Arranger {
  TextList texts;
  int planned;  // the parts the layout is planned for
  LayoutWriter writer;
  std::vector<Scan> scans;  // those that have not stopped yet
  int next_search = 1;      // the lowest number whose search has not started
  size_t last_size = 0;     // the characters of the text placed last, as its copy holds them
  // Room for a try's scans, kept from one try to the next: a source of
  // millions of texts tries each of them.
  std::vector<Scan> started;
  std::vector<Scan> kept;
};

bool marker_written(const Layout& layout, int number, long& after) {
  size_t index = static_cast<size_t>(number);
  if (index >= layout.marker_at.size() || layout.marker_at[index] < 0) return false;
  after = layout.after_marker[index];
  return true;
}

// Why a text cannot stand at part `part`, from the raw offset the failure
// is blamed on.
std::string reason_at(const Arranger& a, int part, const std::string& text, size_t raw) {
  const Layout& layout = a.writer.layout;
  size_t index = static_cast<size_t>(part);
  long begin = layout.text_begin[index];
  long end = layout.text_end[index];
  long at = static_cast<long>(raw);
  if (at < begin || at >= end) return "no free part finds it whole";
  size_t i = chars_between(layout.bytes, begin, at);
  if (i >= text.size() || !is_digit(static_cast<unsigned char>(text[i]))) {
    return "no free part finds it whole";
  }
  size_t run = i;
  while (run > 0 && is_digit(static_cast<unsigned char>(text[run - 1]))) --run;
  size_t run_end = i;
  while (run_end < text.size() && is_digit(static_cast<unsigned char>(text[run_end]))) ++run_end;
  return "its digit run \"" + text.substr(run, run_end - run) +
         "\" would be taken for a marker in every free part";
}

// Why `text` cannot stand at `part` whatever the scans meet, or empty: over
// the capacity, alone or as the rest of the copy of the part before that
// runs on through it (33, which ends at the marker 35), or holding the
// marker of either.
std::string refused_unscanned(const Arranger& a, int part, const std::string& text) {
  int outer = part - 1;
  bool inside = outer >= 1 && end_marker_number(static_cast<int16_t>(outer)) > part;
  // Its text, this marker and what its test consumes, and this text, counted
  // as the copy holds them: the CRs of the line ends are not read.
  long outer_copy = 0;
  if (inside) {
    int length = marker_length(part);
    outer_copy = static_cast<long>(a.last_size) + length + marker_test_consumes(length) +
                 static_cast<long>(text.size());
  }
  if (text.size() > kTextCapacity || outer_copy > static_cast<long>(kTextCapacity)) {
    return "over the text capacity of " + std::to_string(kTextCapacity) + " bytes";
  }
  size_t own = find_own_marker(text, part);
  if (own == std::string::npos && inside) own = find_own_marker(text, outer);
  if (own == std::string::npos) return "";
  return "its digit run \"" + text.substr(own, text.find('\n', own) - own) +
         "\" would be taken for a marker in every free part";
}

// Writes `text` as part `part` and the marker `next` behind it, and starts
// the scans that begin with it (into a.started): its copy, and the
// searches whose band's offset the layout now reaches. The number of the
// first search not started.
int write_and_start(Arranger& a, int part, const std::string& text, int next) {
  Layout& layout = a.writer.layout;
  std::vector<Scan>& started = a.started;
  started.clear();
  started.push_back(make_scan(end_marker_number(static_cast<int16_t>(part)),
                              end_marker_number(static_cast<int16_t>(part)), true,
                              static_cast<size_t>(layout.after_marker[static_cast<size_t>(part)])));
  layout_write_text(a.writer, part, text);
  layout_write_marker(a.writer, next);
  int next_search = a.next_search;
  for (; next_search <= kLastPart && seek_band_offset(static_cast<int16_t>(next_search)) <
                                         static_cast<long>(layout.bytes.size());
       ++next_search) {
    started.push_back(
        make_scan(next_search, next_search, false,
                  static_cast<size_t>(seek_band_offset(static_cast<int16_t>(next_search)))));
  }
  return next_search;
}

// Follows the scans under way and those started over the new bytes, each
// on a copy (into a.kept), so that a text that does not fit (most tries)
// costs no more than the scans' steps over it. True when each scan that
// meets its own marker stops there and none stops anywhere else;
// otherwise `blame` is the raw offset of the candidate that went wrong.
bool scans_fit(Arranger& a, size_t& blame) {
  const Layout& layout = a.writer.layout;
  std::vector<Scan>& kept = a.kept;
  kept.clear();
  size_t count = a.scans.size() + a.started.size();
  for (size_t k = 0; k < count; ++k) {
    Scan scan = k < a.scans.size() ? a.scans[k] : a.started[k - a.scans.size()];
    size_t after = 0;
    long expected_after = 0;
    bool written = marker_written(layout, scan.expected, expected_after);
    bool stopped = advance(scan, layout.bytes, after);
    if (stopped && written && static_cast<long>(after) == expected_after) {
      continue;  // stopped where it should
    }
    if (stopped || written) {  // stopped elsewhere, or passed its marker without stopping
      blame = scan.last_candidate;
      return false;
    }
    kept.push_back(scan);
  }
  return true;
}

// Takes back a try: the bytes from `size` on and the marker `next`.
void take_back(Arranger& a, size_t size, int next) {
  Layout& layout = a.writer.layout;
  layout.bytes.resize(size);
  layout.marker_at[static_cast<size_t>(next)] = -1;
  layout.after_marker[static_cast<size_t>(next)] = -1;
}

// Writes `text` as part `part` and the marker behind it, and follows every
// scan over the new bytes. True, with the bytes and scans kept, when each
// scan that meets its own marker stops there and none stops anywhere else;
// otherwise the bytes are taken back and `reason` says why.
bool try_text(Arranger& a, int part, const std::string& text, std::string& reason) {
  reason = refused_unscanned(a, part, text);
  if (!reason.empty()) return false;
  size_t snapshot = a.writer.layout.bytes.size();
  int next = part == a.planned ? end_marker_number(static_cast<int16_t>(part)) : part + 1;
  int next_search = write_and_start(a, part, text, next);
  size_t blame = 0;
  if (scans_fit(a, blame)) {
    a.scans.swap(a.kept);
    a.next_search = next_search;
    a.last_size = text.size();
    return true;
  }
  reason = reason_at(a, part, text, blame);
  take_back(a, snapshot, next);
  return false;
}

// Whether a text of `probe` fits at `part` where the arranger stands: it is
// tried on a copy, so the arranger is left as it was.
bool fits_at(const Arranger& a, int part, const std::string& probe) {
  Arranger copy = a;
  std::string reason;
  return try_text(copy, part, probe, reason);
}

// What a text at `part` may not hold, where no text left fits: the lone
// digits and pairs of digits whose text of a few letters does not fit
// there, while the same text without them does.
void describe_stop(const Arranger& a, int part, const std::vector<size_t>& pending,
                   Arrangement& result) {
  result.stopped_at = part;
  if (!fits_at(a, part, "\nx\n")) return;  // it is not the digits
  for (int d = 0; d <= 9; ++d) {
    std::string digit(1, static_cast<char>('0' + d));
    if (!fits_at(a, part, "\nx " + digit + "\n")) {
      result.digits_never.push_back(d);
    } else if (!fits_at(a, part, "\nx " + digit + " x " + digit + "\n")) {
      result.digits_twice.push_back(d);
    }
  }
  for (int run = 10; run <= 99; ++run) {
    if (std::find(result.digits_never.begin(), result.digits_never.end(), run / 10) !=
        result.digits_never.end()) {
      continue;  // its first digit alone does not fit
    }
    if (!fits_at(a, part, "\nx " + std::to_string(run) + "\n")) result.runs.push_back(run);
  }
  for (size_t i : pending) {
    if (holds_unsafe_digits(result, a.texts[i])) result.holding.push_back(i);
  }
}

}  // namespace

bool holds_unsafe_digits(const Arrangement& arrangement, const std::string& text) {
  auto listed = [](const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
  };
  int seen[10] = {};
  for (size_t k = 0; k < text.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(text[k]);
    if (!is_digit(c)) continue;
    int d = c - '0';
    if (listed(arrangement.digits_never, d)) return true;
    if (++seen[d] > 1 && listed(arrangement.digits_twice, d)) return true;
    if (k + 1 < text.size() && is_digit(static_cast<unsigned char>(text[k + 1])) &&
        listed(arrangement.runs, 10 * d + (text[k + 1] - '0'))) {
      return true;
    }
  }
  return false;
}

namespace {

// How many tries of a text at a part number an arrangement makes before it
// tries only texts not yet tried: far more than any collection needs (a
// text with a year in it fits a few dozen numbers on), but a bound on a
// source made of texts that fit nowhere, which would otherwise be tried at
// every number in turn.
constexpr size_t kTryBudget = 200000;

}  // namespace

namespace {

// The texts not yet placed, in the order they are tried (source order, or
// another), as a list: placing one, or giving up on it, takes it out where
// it stands, so that a source of millions of texts is not moved up for
// each of the 455 placed.
class PendingTexts {
 public:
  // `order` holds each of the `count` texts once. [count] is both the
  // head, whose next is the first, and the end.
  PendingTexts(size_t count, const std::vector<size_t>& order) : next_(count + 1), head_(count) {
    size_t at = head_;
    for (size_t i : order) at = next_[at] = i;
    next_[at] = head_;
  }
  static constexpr size_t kNone = static_cast<size_t>(-1);
  // The first text, and the one after `text` (kNone: the first); end()
  // past the last.
  size_t first() const { return next_[head_]; }
  size_t after(size_t text) const { return next_[text == kNone ? head_ : text]; }
  size_t end() const { return next_.size() - 1; }
  // Takes out `text`, which follows `before` (kNone: it is the first).
  void remove(size_t before, size_t text) { next_[before == kNone ? head_ : before] = next_[text]; }
  std::vector<size_t> in_order() const {
    std::vector<size_t> out;
    for (size_t i = first(); i != end(); i = after(i)) out.push_back(i);
    return out;
  }

 private:
  std::vector<size_t> next_;  // by text, the next pending one; end() ends the list
  size_t head_;
};

}  // namespace

void TextReasons::assign(size_t count) {
  of_text_.assign(count, 0);
  distinct_.assign(1, std::string());
  index_.clear();
}

void TextReasons::set(size_t text, const std::string& reason) {
  auto [known, added] = index_.emplace(reason, static_cast<uint32_t>(distinct_.size()));
  if (added) distinct_.push_back(reason);
  of_text_[text] = known->second;
}

namespace {

// One filling of parts 1 to `planned` (see arrange_texts), trying the
// texts in `order`.
Arrangement fill_parts(const TextList& texts, int planned, bool reuse,
                       const std::vector<size_t>& order) {
  Arrangement result;
  result.reasons.assign(texts.size());
  PendingTexts pending(texts.size(), order);
  std::vector<size_t> given_up;
  // The texts placed, shortest first: the copies a stop may use.
  std::vector<size_t> by_length;
  if (planned > 0) {
    Arranger a{texts, planned, {}, {}, 1, 0, {}, {}};
    layout_begin(a.writer, planned);
    layout_write_marker(a.writer, 1);
    size_t tries = 0;
    for (int part = 1; part <= planned; ++part) {
      if (reuse && pending.first() == pending.end()) break;
      if (tries > kTryBudget) {
        // Past the budget, a text that did not fit once is not tried again.
        // Each part tries the texts from the first on, so those tried so
        // far, the ones with a reason, come first.
        while (pending.first() != pending.end() && !result.reasons[pending.first()].empty()) {
          given_up.push_back(pending.first());
          pending.remove(PendingTexts::kNone, pending.first());
        }
      }
      bool placed = false;
      size_t before = PendingTexts::kNone;
      for (size_t i = pending.first(); i != pending.end() && !placed; i = pending.after(before)) {
        std::string reason;
        ++tries;
        if (try_text(a, part, texts[i], reason)) {
          result.order.push_back(i);
          auto at =
              std::lower_bound(by_length.begin(), by_length.end(), i, [&texts](size_t x, size_t y) {
                return texts[x].size() != texts[y].size() ? texts[x].size() < texts[y].size()
                                                          : x < y;
              });
          by_length.insert(at, i);
          pending.remove(before, i);
          placed = true;
        } else {
          result.reasons.set(i, reason);
          before = i;
        }
      }
      for (size_t k = 0; reuse && !placed && k < by_length.size(); ++k) {
        std::string reason;
        ++tries;
        if (try_text(a, part, texts[by_length[k]], reason)) {
          result.order.push_back(by_length[k]);
          result.repeats.push_back(part);
          placed = true;
        }
      }
      if (!placed) {
        describe_stop(a, part, pending.in_order(), result);
        break;
      }
    }
  }
  result.refusals = result.reasons;
  bool full = result.order.size() == static_cast<size_t>(kLastPart);
  std::vector<size_t> left = pending.in_order();
  for (size_t i : left) {
    if (full || result.reasons[i].empty()) {
      result.reasons.set(i, "no room, " + std::to_string(kLastPart) + " parts are full");
    }
  }
  std::sort(left.begin(), left.end());  // tried in another order, left out in source order
  std::sort(given_up.begin(), given_up.end());
  result.left_out.resize(left.size() + given_up.size());
  std::merge(left.begin(), left.end(), given_up.begin(), given_up.end(), result.left_out.begin());
  return result;
}

}  // namespace

Arrangement arrange_texts(const TextList& texts, bool reuse) {
  int planned = static_cast<int>(std::min(texts.size(), static_cast<size_t>(kLastPart)));
  std::vector<size_t> in_order(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) in_order[i] = i;
  Arrangement best = fill_parts(texts, planned, false, in_order);
  auto parts_free = [](const Arrangement& a) {
    return a.stopped_at > 0 && !a.left_out.empty() &&
           a.order.size() < static_cast<size_t>(kLastPart);
  };
  if (!reuse || !parts_free(best)) return best;
  // It stopped with texts left and parts free: again, planned for every
  // part, with copies at the numbers no text left fits; and then with the
  // texts left out tried first, for a text that fits few numbers loses them
  // to the texts before it in source order.
  Arrangement again = fill_parts(texts, kLastPart, true, in_order);
  if (again.left_out.size() < best.left_out.size()) best = std::move(again);
  if (!parts_free(best)) return best;
  std::vector<size_t> first = best.left_out;
  std::vector<bool> left(texts.size(), false);
  for (size_t i : first) left[i] = true;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!left[i]) first.push_back(i);
  }
  Arrangement promoted = fill_parts(texts, kLastPart, true, first);
  if (promoted.left_out.size() < best.left_out.size()) best = std::move(promoted);
  return best;
}
