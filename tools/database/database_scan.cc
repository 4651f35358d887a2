#include "database_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <tuple>

#include "dos_stream.h"
#include "locator.h"
#include "marker_offsets.h"
#include "numbering.h"

namespace {

// One search waiting on a chain: the characters its marker needs behind the
// candidate, packed (0 for a one-character marker), and its number.
struct Search {
  uint32_t key;
  int id;
};

bool key_before(const Search& a, const Search& b) { return a.key < b.key; }

// How a search ended: matched at `candidate` with the stream left at
// `after`; or the data ended, during the test of `candidate` or, when that
// is -1, with no candidate left.
struct Outcome {
  bool matched = false;
  long candidate = -1;
  long after = -1;
};

// The bytes one kind of search walks: from its start up to `end`, where
// the data ends for it (the first Ctrl-Z at or after its seek offset, or
// the end of the file).
struct Bytes {
  const unsigned char* b;
  long end;
};

long next_candidate(const Bytes& data, long from, unsigned char first) {
  if (from >= data.end) return -1;
  const void* at = memchr(data.b + from, first, static_cast<size_t>(data.end - from));
  return at == nullptr ? -1 : static_cast<const unsigned char*>(at) - data.b;
}

// The marker test on the candidate at c, reading `reads` characters behind
// it: where it leaves the stream, or -1 when the data ends first. `key`
// gets the characters it compares.
long run_test(const Bytes& data, long c, int reads, uint32_t& key) {
  key = 0;
  long at = c + 1;
  for (int k = 0; k < reads; ++k) {
    while (at < data.end && data.b[at] == kCarriageReturn) ++at;
    if (at >= data.end) return -1;
    if (k < reads - 1) key = key << 8 | data.b[at];
    ++at;
  }
  return at;
}

uint32_t marker_key(const std::string& marker) {
  uint32_t key = 0;
  for (size_t k = 1; k < marker.size(); ++k) key = key << 8 | static_cast<unsigned char>(marker[k]);
  return key;
}

// The searches of one chain: the same first character, the same length and
// the same end of the data. Each looks for its first candidate at or after
// a raw offset (-1: it has none).
struct Chain {
  Bytes data;
  unsigned char first;
  int reads;
  std::vector<std::pair<long, Search>> searches;
};

// Walks a chain for all its searches at once. The one furthest behind
// moves first, on its own until it passes where another waits; two that
// wait at the same offset, or one that meets no candidate before the next
// one's offset, go on as one: from there on they meet the same candidates.
// So each stretch of the bytes is looked at about once for all of them.
void walk(const Chain& chain, std::vector<Outcome>& outcomes) {
  std::map<long, std::vector<Search>> waiting;
  for (const auto& [from, search] : chain.searches) {
    if (from < 0) {
      outcomes[static_cast<size_t>(search.id)] = Outcome{};
      continue;
    }
    waiting[from].push_back(search);
  }
  for (auto& entry : waiting) std::sort(entry.second.begin(), entry.second.end(), key_before);
  auto end_all = [&outcomes](std::vector<Search>& group, const Outcome& outcome) {
    for (const Search& s : group) outcomes[static_cast<size_t>(s.id)] = outcome;
    group.clear();
  };
  while (!waiting.empty()) {
    long from = waiting.begin()->first;
    std::vector<Search> group = std::move(waiting.begin()->second);
    waiting.erase(waiting.begin());
    long next_waiting = waiting.empty() ? chain.data.end : waiting.begin()->first;
    while (!group.empty() && from < next_waiting) {
      Bytes before_next{chain.data.b, next_waiting};
      long c = next_candidate(before_next, from, chain.first);
      if (c < 0) {
        from = next_waiting;
        break;
      }
      uint32_t key = 0;
      long after = run_test(chain.data, c, chain.reads, key);
      if (after < 0) {
        end_all(group, {false, c, -1});
        break;
      }
      auto [hit, past] = chain.reads == 0 ? std::make_pair(group.begin(), group.end())
                                          : std::equal_range(group.begin(), group.end(),
                                                             Search{key, 0}, key_before);
      for (auto s = hit; s != past; ++s) outcomes[static_cast<size_t>(s->id)] = {true, c, after};
      group.erase(hit, past);
      from = after;
    }
    if (group.empty()) continue;
    if (from >= chain.data.end) {
      end_all(group, Outcome{});
      continue;
    }
    std::vector<Search>& there = waiting[from];
    std::vector<Search> merged;
    merged.reserve(there.size() + group.size());
    std::merge(there.begin(), there.end(), group.begin(), group.end(), std::back_inserter(merged),
               key_before);
    there = std::move(merged);
  }
}

// The chains of a set of searches, one per first character, length and end
// of the data.
struct Chains {
  std::map<std::tuple<long, unsigned char, int>, Chain> by_kind;

  void add(const Bytes& data, const std::string& marker, long from, int id) {
    unsigned char first = static_cast<unsigned char>(marker[0]);
    int reads = marker_test_reads(static_cast<int>(marker.size()));
    Chain& chain = by_kind[{data.end, first, reads}];
    chain.data = data;
    chain.first = first;
    chain.reads = reads;
    chain.searches.push_back({from, Search{marker_key(marker), id}});
  }

  void walk_all(std::vector<Outcome>& outcomes) const {
    for (const auto& entry : by_kind) walk(entry.second, outcomes);
  }
};

}  // namespace

std::vector<PartPlace> scan_parts(const std::string& bytes, int last) {
  last = std::clamp(last, 0, kMaxScannedPart);
  size_t slots = static_cast<size_t>(last) + 1;
  std::vector<PartPlace> places(slots);
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  long size = static_cast<long>(bytes.size());
  // Where the data ends for each part: the search seeks to its band's
  // offset, which clears the end of the data a Ctrl-Z before it set.
  std::vector<Bytes> data(slots);
  // The first Ctrl-Z at or after an offset is the one found from a smaller
  // offset when that one lies at or after it: one look serves every band.
  std::map<long, long> end_from;
  for (int n = 1; n <= last; ++n) end_from[seek_band_offset(static_cast<int16_t>(n))] = size;
  long z_at = -1;  // the first Ctrl-Z found so far, or -1 before any look
  for (auto& [offset, end] : end_from) {
    if (offset >= size) break;
    if (z_at < offset) {
      const void* z = memchr(b + offset, kCtrlZ, static_cast<size_t>(size - offset));
      z_at = z == nullptr ? size : static_cast<const unsigned char*>(z) - b;
    }
    end = z_at;
  }
  for (int n = 1; n <= last; ++n) {
    data[static_cast<size_t>(n)] = Bytes{b, end_from[seek_band_offset(static_cast<int16_t>(n))]};
    places[static_cast<size_t>(n)].data_end = data[static_cast<size_t>(n)].end;
  }

  // The start: the first candidate after the offset is tested and never
  // accepted, so each search waits on its chain from behind that test. The
  // searches of a band that share a first character and a length share it.
  Chains starts;
  std::map<std::tuple<long, unsigned char, int>, long> behind_first;
  for (int n = 1; n <= last; ++n) {
    const Bytes& d = data[static_cast<size_t>(n)];
    std::string marker = marker_text(n);
    unsigned char first = static_cast<unsigned char>(marker[0]);
    int reads = marker_test_reads(static_cast<int>(marker.size()));
    long offset = seek_band_offset(static_cast<int16_t>(n));
    auto known = behind_first.find({offset, first, reads});
    if (known == behind_first.end()) {
      long at = next_candidate(d, offset, first);
      uint32_t key = 0;
      known = behind_first
                  .emplace(std::make_tuple(offset, first, reads),
                           at < 0 ? -1 : run_test(d, at, reads, key))
                  .first;
    }
    starts.add(d, marker, known->second, n);
  }
  std::vector<Outcome> found(slots);
  starts.walk_all(found);

  // The end: every found part's copy walks the chain of its end marker from
  // where its text begins; there is no first candidate to pass.
  Chains ends;
  for (int n = 1; n <= last; ++n) {
    const Outcome& start = found[static_cast<size_t>(n)];
    PartPlace& place = places[static_cast<size_t>(n)];
    if (!start.matched) continue;
    place.found = true;
    place.marker_at = start.candidate;
    place.start = start.after;
    const Bytes& d = data[static_cast<size_t>(n)];
    std::string marker = marker_text(end_marker_number(static_cast<int16_t>(n)));
    ends.add(d, marker, place.start, n);
  }
  std::vector<Outcome> ended(slots);
  ends.walk_all(ended);
  for (int n = 1; n <= last; ++n) {
    PartPlace& place = places[static_cast<size_t>(n)];
    if (!place.found) continue;
    const Outcome& end = ended[static_cast<size_t>(n)];
    place.ended = end.matched;
    place.text_end = end.candidate >= 0 ? end.candidate : data[static_cast<size_t>(n)].end;
    if (end.matched) place.stop = end.after;
  }
  return places;
}
