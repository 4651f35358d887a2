// Markers and offsets in a database's raw bytes. qrvn's stream never hands
// out a CR, so a count of characters steps over CRs, while the offsets that
// the locator, the seek bands and qvdb's reports use count every byte.
#ifndef QVDB_MARKER_OFFSETS_H
#define QVDB_MARKER_OFFSETS_H

#include <cstddef>
#include <string>

// The marker of part `number` as text ("7", "212").
std::string marker_text(int number);

// How many characters the marker of `number` has.
int marker_length(int number);

// The raw offset `count` characters before `at` (0 when there are fewer).
long chars_before(const std::string& bytes, long at, int count);

// The raw offset of character `index` of a text that begins at raw offset
// `from`; the bytes must hold that many characters.
long raw_offset(const std::string& bytes, long from, size_t index);

// How many of the `size` bytes at `data` are `c`, eight at a time.
size_t count_byte(const char* data, size_t size, char c);

// How many characters the raw bytes from `from` up to `to` hold.
size_t chars_between(const std::string& bytes, long from, long to);

// The characters of the raw bytes from `from` up to `to`, as read.
std::string chars_of(const std::string& bytes, long from, long to);

// Where the candidate stands of a test for the marker of `number` that
// left the stream at raw offset `stop`.
long candidate_before(const std::string& bytes, long stop, int number);

#endif
