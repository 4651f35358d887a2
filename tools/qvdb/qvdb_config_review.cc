/*
 * Works out how qrvn would read a QRVN.CFG and what in it is likely a mistake, then renders both
 * as text. review_config reads the bytes twice: read_config gives the values qrvn holds, and a
 * scan that keeps line and column gives the place and raw token of each field. The checks join the
 * two, taking a value from the first and its place from the second, so both readings must agree on
 * where fields and records begin. describe_config only formats a review that review_config has
 * filled, and indexes the scanned records by qrvn's own record count.
 */
#include "qvdb_config_review.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "colours.h"
#include "cp437.h"
#include "dos_stream.h"
#include "names.h"
#include "numbering.h"
#include "qvdb_config_mend.h"
#include "selection.h"

namespace {

// A character as qrvn's reader hands it out (a byte-order mark at the start
// skipped, CRs dropped, nothing after a Ctrl-Z), with its place in the
// file. A copy of the reader's rules, so that each character keeps its
// place: the review's fuzzer holds it to qrvn's reader.
struct Placed {
  unsigned char c;
  ConfigPlace at;
};

// Columns count bytes of the file, not characters handed out: a dropped CR still takes a column.
// For "a", CR, LF, "b" the result is a at 1:1, LF at 1:3 and b at 2:1. A skipped byte-order mark
// takes no column, so the character after it stands at 1:1.
std::vector<Placed> placed_characters(const std::string& bytes) {
  std::vector<Placed> out;
  ConfigPlace at{1, 1};
  size_t from = 0;
  // Only one mark is skipped; a second one stays in the data and becomes part of the first path.
  if (config_encoding(bytes) == ConfigEncoding::kUtf8Mark) from = sizeof kUtf8ByteOrderMark;
  for (char byte : std::string_view(bytes).substr(from)) {
    unsigned char c = static_cast<unsigned char>(byte);
    if (c == kCtrlZ) break;
    if (c != kCarriageReturn) out.push_back({c, at});
    if (c == '\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
  }
  return out;
}

// The field rules of qrvn's reader, on placed characters, noting places
// and mistakes as it goes.
class Scanner {
 public:
  // Both arguments are held by reference and must outlive the scanner; mistakes go straight into
  // the caller's list.
  Scanner(const std::vector<Placed>& chars, std::vector<ConfigWarning>& warnings)
      : chars_(chars), warnings_(warnings) {}

  // False means the data has ended. On true the position is on a character that is not blank,
  // which here() and token_here() rely on for a real place and a token that is not empty.
  bool skip_blanks() {
    while (pos_ < chars_.size() && is_config_blank(chars_[pos_].c)) ++pos_;
    return pos_ < chars_.size();
  }

  ConfigPlace here() const { return pos_ < chars_.size() ? chars_[pos_].at : ConfigPlace{}; }

  // The token from here to the next blank.
  std::string token_here() const {
    // Looks ahead without moving; the caller decides how much of the token to consume. As CRs are
    // already gone, a token may join bytes that a CR separates in the file.
    std::string token;
    for (size_t i = pos_; i < chars_.size() && !is_config_blank(chars_[i].c); ++i)
      token += static_cast<char>(chars_[i].c);
    return token;
  }

  // False only at the end of the data. A token that is too long is a warning, not a failure, and
  // field.token keeps it uncut, while the value qrvn holds is the cut one.
  bool read_string(ConfigField& field, int max_length, const std::string& what) {
    if (!skip_blanks()) return false;
    field.filled = true;
    field.at = here();
    field.token = token_here();
    // The whole token is passed over, even what exceeds max_length, so the excess does not turn
    // into the next field.
    pos_ += field.token.size();
    if (static_cast<int>(field.token.size()) > max_length) {
      warn(field.at,
           what + " '" + escaped_text(field.token) + "' is " + std::to_string(field.token.size()) +
               " characters long: qrvn keeps its first " + std::to_string(max_length) + ", '" +
               escaped_text(field.token.substr(0, static_cast<size_t>(max_length))) + "'");
    }
    return true;
  }

  // False when the read fills no value: the data ends, or no digit comes.
  // Where qrvn's read of a number stops, copied so that the scan keeps each
  // place: the fuzzer holds the token it takes to the value qrvn reads.
  bool read_number(ConfigField& field, const std::string& what, const std::string& stop_note) {
    if (!skip_blanks()) return false;
    field.at = here();
    std::string token = token_here();
    size_t digits = 0;
    // token[0] exists because skip_blanks() has just stopped at a character that is not blank.
    size_t sign = token[0] == '+' || token[0] == '-' ? 1 : 0;
    while (sign + digits < token.size() && is_digit(token[sign + digits])) ++digits;
    // The field stays unfilled but has its place. For "-abc" the sign is consumed and the next
    // read begins at "abc"; for "abc" nothing is consumed.
    if (digits == 0) {
      pos_ += sign;  // qrvn's read takes the sign with it
      warn(field.at, what + ": '" + escaped_text(token) + "' is not a number: " + stop_note);
      return false;
    }
    field.filled = true;
    // Only the sign and digits are taken: "12abc" gives 12 and leaves "abc" to be read as the next
    // field, which is why one slip can shift all that follows.
    field.token = token.substr(0, sign + digits);
    pos_ += sign + digits;
    if (token.size() > sign + digits) {
      warn(field.at, what + ": '" + escaped_text(token) + "' is not a number: qrvn reads " +
                         field.token + ", and '" + escaped_text(token.substr(sign + digits)) +
                         "' begins the next field");
    }
    return true;
  }

  void warn(ConfigPlace at, const std::string& message) { warnings_.push_back({at, message}); }

 private:
  const std::vector<Placed>& chars_;
  std::vector<ConfigWarning>& warnings_;
  size_t pos_ = 0;
};

// Indexed by the position of a field within a record, so the order must stay that of the record's
// fields in the file.
constexpr const char* kRecordFieldNames[kRecordFieldCount] = {"name", "foreground", "background",
                                                              "case mode"};

// Compares pointers to members, so it asks which field this is, not what it holds.
bool is_volume_flag(const HeadField& field) {
  for (const Volume& volume : kVolumes) {
    if (field.number == volume.flag) return true;
  }
  return false;
}

// Uses the name as qrvn's reader stored it, so review.config must be read before the scan builds
// its messages. It is escaped because a name may hold bytes outside printable ASCII.
std::string record_label(const ConfigReview& review, int record) {
  return "record " + std::to_string(record) + " (" +
         escaped_text(review.config.table.names[record]) + ")";
}

// Follows the reader's path through the file: the head fields in the order of kHeadFields, then
// records until the data or the table ends. It fills review.head, review.records and the warnings,
// and reads review.config only for labels.
void scan(const std::vector<Placed>& chars, ConfigReview& review) {
  Scanner scanner(chars, review.warnings);
  for (int i = 0; i < kHeadFieldCount; ++i) {
    const HeadField& field = kHeadFields[i];
    if (field.path != nullptr) {
      if (!scanner.read_string(review.head[i], kMaxPathLength,
                               std::string(field.name) + ": the path"))
        return;
      continue;
    }
    // Leaving the loop, rather than the function, lets the records start at the character where
    // the number failed. With "x5" in place of a number, "x5" becomes the name of record 0.
    if (!scanner.read_number(
            review.head[i], field.name,
            std::string("qrvn stops reading the head record here, takes ") + field.name +
                " and the fields after it as 0, and reads the name records from here on"))
      break;
  }
  for (int record = 0;; ++record) {
    // Tested before a record is read, so exactly kMaxRecords can be kept. Blanks after the last
    // one are no mistake; anything else is.
    if (record == kMaxRecords) {
      if (scanner.skip_blanks()) {
        scanner.warn(scanner.here(), "the name table holds " + std::to_string(kMaxRecords) +
                                         " records: qrvn reads nothing from here on");
      }
      return;
    }
    std::vector<ConfigField> fields(kRecordFieldCount);
    if (!scanner.read_string(fields[kRecordName], kMaxNameLength,
                             "record " + std::to_string(record) + ": the name")) {
      return;
    }
    // A number that cannot be read ends this record only. Its later fields stay unfilled, and the
    // outer loop takes the next token as a name.
    for (int k = 1; k < kRecordFieldCount; ++k) {
      std::string what = record_label(review, record) + ", " + kRecordFieldNames[k];
      if (!scanner.read_number(
              fields[static_cast<size_t>(k)], what,
              "qrvn ends the record here, and the name of the next record begins here"))
        break;
    }
    // Stored even when its numbers broke off, so that index r here and record r of qrvn's table
    // stay the same record.
    review.records.push_back(fields);
  }
}

// Judges the values qrvn holds, not the raw tokens, and points at the places the scan noted. A
// field that was not filled is passed over, as it has no value in the file to complain of.
void check_values(const ConfigReview& review, const DirectoryExists& directory_exists,
                  std::vector<ConfigWarning>& warnings) {
  const HeadRecord& head = review.config.head;
  for (int i = 0; i < kHeadFieldCount; ++i) {
    const HeadField& field = kHeadFields[i];
    const ConfigField& found = review.head[i];
    if (!found.filled) continue;
    if (field.path != nullptr) {
      if (is_no_bulletin(head.*field.path)) continue;
      std::string path = head.*field.path;
      size_t slash = path.rfind('/');
      // "q.ans" gives "", "/q.ans" gives "/" and "/srv/bbs/q.ans" gives "/srv/bbs". The callback
      // decides what "" means; qvdb config takes it as the directory that holds the QRVN.CFG.
      std::string dir = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
      if (!directory_exists(dir)) {
        warnings.push_back(
            {found.at, std::string(field.name) + ": the directory '" + escaped_text(dir) +
                           "' does not exist: qrvn cannot make this bulletin and leaves it out"});
      }
      continue;
    }
    int16_t value = head.*field.number;
    // The same number means a place in the order with -shuffle and a part without it, so the
    // limits differ. In both readings 0 passes without a warning.
    if (field.number == &HeadRecord::day && review.shuffled) {
      if (value < 0 || value > kLastShufflePlace) {
        warnings.push_back(
            {found.at, "day is " + std::to_string(value) + ", not a place 1 to " +
                           std::to_string(kLastShufflePlace) +
                           " of the shuffled order: the next run starts the order again at "
                           "place 1"});
      }
    } else if (field.number == &HeadRecord::day) {
      // A day above the last part may still be a valid place left by a shuffled run, so the
      // message adds that hint when the value is within the order.
      if (value < 0 || value > kLastPart) {
        warnings.push_back(
            {found.at, "day is " + std::to_string(value) + ", not a part number " +
                           std::to_string(kFirstPart) + " to " + std::to_string(kLastPart) +
                           ": the next sequential run looks for part " + std::to_string(value) +
                           ", which no database holds, and fails" +
                           (value > kLastPart && value <= kLastShufflePlace
                                ? " (unless qrvn runs with -shuffle, where it is a place of the "
                                  "shuffled order: see qvdb config --shuffle)"
                                : "")});
      }
    } else if (value != 0 && value != 1) {
      warnings.push_back(
          {found.at, std::string(field.name) + " is " + std::to_string(value) + ", not 0 or 1: " +
                         (is_volume_flag(field) ? "while a volume flag holds anything else, a "
                                                  "random run shows part 1 every time"
                                                : "a switch is on only when it holds 1")});
    }
  }
  const NameTable& table = review.config.table;
  for (int record = 0; record < table.co; ++record) {
    const std::vector<ConfigField>& fields = review.records[static_cast<size_t>(record)];
    // The highest colour allowed differs by position: a foreground of 8 passes, a background of 8
    // is warned of.
    struct Range {
      int index;  // in namec
      int last;
    };
    for (Range range : {Range{kForeground, 15}, Range{kBackground, 7}}) {
      // namec holds the numbers of a record without its name, so its index has to be turned into
      // the index of the scanned field.
      const ConfigField& found = fields[record_field_of(range.index)];
      int16_t value = table.namec[record][range.index];
      if (!found.filled || (value >= 0 && value <= range.last)) continue;
      warnings.push_back({found.at, record_label(review, record) + ": " +
                                        kRecordFieldNames[record_field_of(range.index)] + " " +
                                        std::to_string(value) + " is not a PC colour 0 to " +
                                        std::to_string(range.last)});
    }
  }
}

// The first line end of LF alone, when there is one: all the file's line
// ends are so, or only some.
void check_line_ends(const std::string& bytes, std::vector<ConfigWarning>& warnings) {
  // Works on the raw bytes, since the placed characters have lost the CRs it looks for. For "a",
  // CR, LF, "b", LF it reports mixed line ends at 2:2.
  int line = 1;
  int column = 1;
  bool crlf = false;
  ConfigPlace first_lf;
  for (size_t i = 0; i < bytes.size() && bytes[i] != static_cast<char>(kCtrlZ); ++i) {
    if (bytes[i] == '\n') {
      bool after_cr = i > 0 && bytes[i - 1] == static_cast<char>(kCarriageReturn);
      if (after_cr) crlf = true;
      if (!after_cr && first_lf.line == 0) first_lf = {line, column};
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  if (first_lf.line == 0) return;
  warnings.push_back(
      {first_lf, crlf ? "mixed line ends: this line ends with LF alone, others with CR LF"
                      : "the line ends are LF alone: QRVN.CFG is a DOS text file, with CR LF, "
                        "as qrvn writes it back"});
}

// What a file from Windows or DOS brings: a byte-order mark, UTF-16,
// bulletin paths in DOS form, names in UTF-8. True when the file is UTF-16,
// which nothing else in the review then makes sense of.
bool check_windows_habits(const std::string& bytes, const ConfigReview& review,
                          std::vector<ConfigWarning>& warnings) {
  const ConfigPlace start{1, 1};
  ConfigEncoding encoding = config_encoding(bytes);
  if (encoding == ConfigEncoding::kUtf16Le || encoding == ConfigEncoding::kUtf16Be) {
    // This must be the last warning added before returning true: review_config keeps the last one
    // and drops the others.
    warnings.push_back({start,
                        "the file is UTF-16 (Windows' \"Unicode\"), two bytes a character: qrvn "
                        "reads a byte at a time, so the ANSI bulletin is named '" +
                            escaped_text(review.config.head.ansi) + "' and the ASCII one '" +
                            escaped_text(review.config.head.ascii) +
                            "'; save it as plain text in code page 437 (qvdb config --fix does)"});
    return true;
  }
  if (encoding == ConfigEncoding::kUtf8Mark) {
    warnings.push_back(
        {start,
         "the file begins with a UTF-8 byte-order mark, as Windows editors save it: "
         "qrvn skips it, but DOS programs take it for the start of the ANSI path; save "
         "the file without it (qvdb config --fix does)"});
  }
  // Takes the raw token, not the stored path, so a path that qrvn would cut is still shown and
  // judged in full.
  for (int i = 0; i < kHeadFieldCount; ++i) {
    const ConfigField& found = review.head[i];
    if (kHeadFields[i].path == nullptr || !found.filled) continue;
    const std::string& path = found.token;
    std::string what = std::string(kHeadFields[i].name) + ": '" + escaped_text(path) + "' ";
    // Cuts at the last backslash or colon, for the suggested path: "C:\BBS\Q.ANS" and "C:Q.ANS"
    // both give "Q.ANS".
    size_t name_at = path.find_last_of("\\:");
    std::string file = name_at == std::string::npos ? path : path.substr(name_at + 1);
    // Tested before the backslashes, so that a path with both gets this one warning. mend_config
    // makes the same choice and leaves such a path alone.
    if (has_drive_letter(path)) {
      warnings.push_back(
          {found.at, what +
                         "is a DOS path: on Linux qrvn makes a file of that very name in "
                         "its own directory; write the Linux path of the file the board "
                         "shows, with / between directories (such as /srv/bbs/" +
                         escaped_text(file) + ")"});
    } else if (path.find('\\') != std::string::npos) {
      std::string slashed = path;
      std::replace(slashed.begin(), slashed.end(), '\\', '/');
      warnings.push_back({found.at, what +
                                        "has backslashes, which Linux takes as part of a "
                                        "file name: write '" +
                                        escaped_text(slashed) + "' (qvdb config --fix does)"});
    }
  }
  for (size_t r = kFirstNameRecord; r < review.records.size(); ++r) {
    const ConfigField& found = review.records[r][kRecordName];
    std::string cp437;
    std::string missing;
    if (!name_in_utf8(found.token, cp437, missing)) continue;
    std::string what = "record " + std::to_string(r) + " (" + shown_text(found.token) +
                       "): the name is UTF-8, but the bulletin's text is code page 437, where "
                       "qrvn never finds it";
    // An empty cp437 can only mean a lacking character here, as a true result requires at least
    // one character beyond ASCII in the name.
    warnings.push_back({found.at, cp437.empty()
                                      ? what + "; code page 437 has no '" + shown_text(missing) +
                                            "' that a name can hold, so write the name without it"
                                      : what + ": write it in code page 437, '" +
                                            escaped_text(cp437) + "' (qvdb config --fix does)"});
  }
  return false;
}

}  // namespace

// Everything found by an earlier review is reset, so the same object can be filled again; page is
// left as it is, for the caller to set. directory_exists is called only for bulletin paths in a
// file that is not UTF-16.
void review_config(const std::string& bytes, const DirectoryExists& directory_exists,
                   ConfigReview& review, bool shuffled) {
  review.shuffled = shuffled;
  auto reader = std::make_unique<DosReader>();
  dos_reader_open_memory(*reader, bytes.data(), bytes.size());
  // Comes before the scan and the checks, which take names and values from review.config.
  read_config(*reader, review.config);
  for (ConfigField& field : review.head) field = ConfigField();
  review.records.clear();
  review.warnings.clear();
  std::vector<Placed> chars = placed_characters(bytes);
  scan(chars, review);
  if (check_windows_habits(bytes, review, review.warnings)) {
    // Only that one: the scan's warnings all follow from the two bytes a
    // character.
    ConfigWarning utf16 = review.warnings.back();
    // Filled from a copy, because assign may not be given a reference to an element of the same
    // vector.
    review.warnings.assign(1, utf16);
  } else {
    check_values(review, directory_exists, review.warnings);
    check_line_ends(bytes, review.warnings);
  }
  // Stable, so that warnings at one place keep the order in which the passes added them.
  std::stable_sort(review.warnings.begin(), review.warnings.end(),
                   [](const ConfigWarning& a, const ConfigWarning& b) {
                     return a.at.line != b.at.line ? a.at.line < b.at.line
                                                   : a.at.column < b.at.column;
                   });
}

namespace {

// Takes text ended by NUL and gives one character per byte, though a character may be several
// bytes of UTF-8. A null page means the default code page.
std::string glyphs(const char* bytes, const CodePage* page) {
  const CodePage& shown = page != nullptr ? *page : default_code_page();
  std::string out;
  for (const char* p = bytes; *p != '\0'; ++p)
    append_utf8(out, page_glyph_to_unicode(shown, static_cast<unsigned char>(*p)));
  return out;
}

// Pads UTF-8 text to width characters.
std::string padded(const std::string& text, size_t width) {
  // Counts the bytes that do not continue a UTF-8 character (10xxxxxx), so C3 A9 is one column.
  // Text wider than the column is returned uncut.
  size_t characters = 0;
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return characters >= width ? text : text + std::string(width - characters, ' ');
}

std::string switch_text(int16_t value, const char* on) {
  if (value == 1) return std::string("on: ") + on;
  return value == 0 ? "off" : "off (only 1 is on)";
}

// "1 to 174, 318 to 455": the parts of the volumes in play, adjoining
// volumes as one range; "" when a random run shows part 1 alone.
std::string parts_in_play(const HeadRecord& head) {
  bool in_play[kVolumeCount];
  if (!volumes_in_play(head, in_play)) return "";
  std::string pool;
  // 0 means that no range is open, which works because part numbers start at 1.
  int first = 0;
  int last = 0;
  auto close_range = [&] {
    if (first == 0) return;
    pool += (pool.empty() ? "" : ", ") + std::to_string(first) + " to " + std::to_string(last);
    first = 0;
  };
  for (int v = 0; v < kVolumeCount; ++v) {
    if (!in_play[v]) {
      close_range();
      continue;
    }
    if (first == 0) first = kVolumes[v].first;
    // Extends the open range without comparing numbers, so kVolumes must list adjoining volumes in
    // order of their parts. With only the middle volume out, it closes the first range at 174 and
    // the third volume opens another at 318.
    last = kVolumes[v].last;
  }
  // Closes a range that runs up to the last volume, which the loop leaves open.
  close_range();
  return pool;
}

std::string counter_text(const HeadRecord& head) {
  if (head.day == 0) {
    std::string pool = parts_in_play(head);
    if (pool.empty())
      return "random, but with no volume in play (or a flag neither 0 nor 1) each run shows part 1";
    return "random: each run draws one of the parts " + pool;
  }
  // advance_day changes the day of the record it is given, so it works on a copy and the review
  // keeps what the file says.
  HeadRecord next = head;
  int16_t shown = advance_day(next);
  return "sequential: the next run shows part " + std::to_string(shown) + " and stores " +
         std::to_string(next.day) + " for the one after";
}

// What the next run with -shuffle shows, and where in the order it stands.
std::string shuffled_text(const HeadRecord& head) {
  ShuffledStep step = shuffled_step(head);
  std::string stores = " and stores " + std::to_string(step.next_day) + " for the one after";
  if (parts_in_play(head).empty()) {
    return "shuffled, but with no volume in play (or a flag neither 0 nor 1) the next run "
           "shows part 1" +
           stores;
  }
  // The place is derived from the day stored next, because a day outside the order starts again at
  // place 1 and would not name the place shown. A next day of 6 means place 5; a next day of 1
  // means the order has just wrapped after its last place.
  int shown_at = step.next_day == 1 ? kLastShufflePlace : step.next_day - 1;
  return "shuffled: the next run shows part " + std::to_string(step.part) + " (place " +
         std::to_string(shown_at) + ", cycle " +
         std::to_string((shown_at - 1) / kShufflePlaces + 1) + " of " +
         std::to_string(kShuffleCycles) + ")" + stores;
}

std::string head_value(const ConfigReview& review, int i) {
  const HeadField& field = kHeadFields[i];
  const HeadRecord& head = review.config.head;
  std::string value =
      field.path != nullptr ? escaped_text(head.*field.path) : std::to_string(head.*field.number);
  // The brackets tell a value that qrvn assumed from one that the file gives: an absent switch
  // shows as "(not in the file: 0)", not as a plain 0.
  if (!review.head[i].filled)
    return value.empty() ? "(not in the file: empty)" : "(not in the file: " + value + ")";
  return value;
}

// What each screen-code switch does when it holds 1.
struct SwitchMeaning {
  int16_t HeadRecord::*field;
  const char* on;
};
// Holds only fields whose meaning depends on their own value; the volume flags and day are handled
// separately in head_meaning.
constexpr SwitchMeaning kSwitchMeanings[] = {
    {&HeadRecord::ansi_cls, "the ANSI bulletin clears the screen first"},
    {&HeadRecord::more, "@MOREON@ and @MOREOFF@ in the ANSI bulletin"},
    {&HeadRecord::cls, "@CLS@ begins the ASCII bulletin"},
    {&HeadRecord::bbs_more, "@MOREON@ and @MOREOFF@ in the ASCII bulletin"},
};
// The meaning shown for a head field none of the above describes, which
// only a field added to kHeadFields without its meaning here would be.
constexpr const char* kUndescribedField = "(no description)";

std::string head_meaning(const ConfigReview& review, int i) {
  const HeadField& field = kHeadFields[i];
  const HeadRecord& head = review.config.head;
  // Paths are settled first, as the rest of the function reads field.number, which only the number
  // fields have.
  if (field.path != nullptr) {
    bool ansi = field.path == &HeadRecord::ansi;
    if (is_no_bulletin(head.*field.path)) return ansi ? "no ANSI bulletin" : "no ASCII bulletin";
    return ansi ? "the ANSI bulletin" : "the ASCII bulletin";
  }
  int16_t value = head.*field.number;
  for (int v = 0; v < kVolumeCount; ++v) {
    if (field.number != kVolumes[v].flag) continue;
    std::string volume = "volume " + std::to_string(v + 1) + " (part " +
                         std::to_string(kVolumes[v].first) + " to " +
                         std::to_string(kVolumes[v].last) + ")";
    // Unlike a switch, a flag other than 0 or 1 is not simply off: it makes a random run show part
    // 1, so it gets a wording of its own.
    return value == 1   ? volume + " in play"
           : value == 0 ? volume + " out of play"
                        : volume + ": neither in play nor out";
  }
  for (const SwitchMeaning& meaning : kSwitchMeanings) {
    if (field.number == meaning.field) return switch_text(value, meaning.on);
  }
  if (field.number == &HeadRecord::day) {
    return review.shuffled ? shuffled_text(head) : counter_text(head);
  }
  return kUndescribedField;
}

}  // namespace

std::string describe_config(const ConfigReview& review, bool colour) {
  std::string out = "Head record:\n";
  for (int i = 0; i < kHeadFieldCount; ++i) {
    out += "  " + padded(kHeadFields[i].name, 10) + padded(head_value(review, i), 24) +
           head_meaning(review, i) + "\n";
  }
  // Shows what -shuffle would do with the same day. When the review is already shuffled, the day
  // field says this itself.
  if (!review.shuffled) {
    out += "  " + padded("", 10) + padded("with -shuffle", 24) + shuffled_text(review.config.head) +
           "\n";
  }
  const NameTable& table = review.config.table;
  out += "Name records: " + std::to_string(table.co) + " (at most " + std::to_string(kMaxRecords) +
         ")\n";
  // What the run does with the table: its colours mapped to the bulletin's
  // codes, and the names as the highlighting matches them.
  AnsiPalette mapped = map_colours(table);
  PreparedNames prepared = prepare_names(table);
  for (int record = 0; record < table.co; ++record) {
    const int16_t* numbers = table.namec[record];
    const std::vector<ConfigField>& fields = review.records[static_cast<size_t>(record)];
    // A dash keeps a number that the file lacks apart from a 0 that it gives.
    auto number = [&](int k) {
      return fields[record_field_of(k)].filled ? std::to_string(numbers[k]) : std::string("-");
    };
    std::string role;
    std::string shown = glyphs(prepared.text[record], review.page);
    if (record == 0) {
      role = "the default colours";
    } else if (record == 1) {
      role = "the colours of words in capitals";
    } else {
      int16_t mode = numbers[kCaseMode];
      // The unfilled case comes first, since the mode held in the table is then not one the file
      // gave and must not be read as a choice.
      role = !fields[record_field_of(kCaseMode)].filled ? "highlighted as written (no case mode)"
             : mode == 0                                ? "not highlighted"
             : mode == 2                                ? "upper case"
             : mode == 3                                ? "lower case"
                                                        : "highlighted as written";
    }
    out += "  " + padded(std::to_string(record), 4) +
           padded(glyphs(table.names[record], review.page), 20) + padded(number(kForeground), 4) +
           " on " + padded(number(kBackground), 4) + "case " + padded(number(kCaseMode), 4) +
           padded(role, 34);
    // The coloured name comes last on the line, after all the padding, so that the escape bytes do
    // not upset the column widths. The reset that follows keeps its colours out of the next line.
    if (colour) {
      unsigned char sequence[kSequenceLength];
      record_sequence(mapped, record, sequence);
      out.append(reinterpret_cast<const char*>(sequence), kSequenceLength);
      out += shown + "\x1b[0m";
    } else {
      out += shown;
    }
    out += "\n";
  }
  return out;
}
