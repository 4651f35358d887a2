#include "qvdb_config_review.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "colours.h"
#include "cp437.h"
#include "dos_stream.h"
#include "names.h"
#include "numbering.h"
#include "selection.h"

namespace {

// A character as qrvn's reader hands it out (CRs dropped, nothing after a
// Ctrl-Z), with its place in the file.
struct Placed {
  unsigned char c;
  ConfigPlace at;
};

std::vector<Placed> placed_characters(const std::string& bytes) {
  std::vector<Placed> out;
  ConfigPlace at{1, 1};
  for (char byte : bytes) {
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

std::string printable(const std::string& token) {
  std::string out;
  for (char byte : token) {
    unsigned char c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// The field rules of qrvn's reader, on placed characters, noting places
// and mistakes as it goes.
class Scanner {
 public:
  Scanner(const std::vector<Placed>& chars, std::vector<ConfigWarning>& warnings)
      : chars_(chars), warnings_(warnings) {}

  bool skip_blanks() {
    while (pos_ < chars_.size() && is_config_blank(chars_[pos_].c)) ++pos_;
    return pos_ < chars_.size();
  }

  ConfigPlace here() const { return pos_ < chars_.size() ? chars_[pos_].at : ConfigPlace{}; }

  // The token from here to the next blank.
  std::string token_here() const {
    std::string token;
    for (size_t i = pos_; i < chars_.size() && !is_config_blank(chars_[i].c); ++i)
      token += static_cast<char>(chars_[i].c);
    return token;
  }

  bool read_string(ConfigField& field, int max_length, const std::string& what) {
    if (!skip_blanks()) return false;
    field.filled = true;
    field.at = here();
    field.token = token_here();
    pos_ += field.token.size();
    if (static_cast<int>(field.token.size()) > max_length) {
      warn(field.at,
           what + " '" + printable(field.token) + "' is " + std::to_string(field.token.size()) +
               " characters long: qrvn keeps its first " + std::to_string(max_length) + ", '" +
               printable(field.token.substr(0, static_cast<size_t>(max_length))) + "'");
    }
    return true;
  }

  // False when the read fills no value: the data ends, or no digit comes.
  bool read_number(ConfigField& field, const std::string& what, const std::string& stop_note) {
    if (!skip_blanks()) return false;
    field.at = here();
    std::string token = token_here();
    size_t digits = 0;
    size_t sign = token[0] == '+' || token[0] == '-' ? 1 : 0;
    while (sign + digits < token.size() && is_digit(token[sign + digits])) ++digits;
    if (digits == 0) {
      pos_ += sign;  // qrvn's read takes the sign with it
      warn(field.at, what + ": '" + printable(token) + "' is not a number: " + stop_note);
      return false;
    }
    field.filled = true;
    field.token = token.substr(0, sign + digits);
    pos_ += sign + digits;
    if (token.size() > sign + digits) {
      warn(field.at, what + ": '" + printable(token) + "' is not a number: qrvn reads " +
                         field.token + ", and '" + printable(token.substr(sign + digits)) +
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

constexpr const char* kRecordFieldNames[kRecordFieldCount] = {"name", "foreground", "background",
                                                              "case mode"};

bool is_volume_flag(const HeadField& field) {
  for (const Volume& volume : kVolumes) {
    if (field.number == volume.flag) return true;
  }
  return false;
}

std::string record_label(const ConfigReview& review, int record) {
  return "record " + std::to_string(record) + " (" + printable(review.config.table.names[record]) +
         ")";
}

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
    if (!scanner.read_number(
            review.head[i], field.name,
            std::string("qrvn stops reading the head record here, takes ") + field.name +
                " and the fields after it as 0, and reads the name records from here on"))
      break;
  }
  for (int record = 0;; ++record) {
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
    for (int k = 1; k < kRecordFieldCount; ++k) {
      std::string what = record_label(review, record) + ", " + kRecordFieldNames[k];
      if (!scanner.read_number(
              fields[static_cast<size_t>(k)], what,
              "qrvn ends the record here, and the name of the next record begins here"))
        break;
    }
    review.records.push_back(fields);
  }
}

void check_values(const ConfigReview& review, const DirectoryExists& directory_exists,
                  std::vector<ConfigWarning>& warnings) {
  const HeadRecord& head = review.config.head;
  for (int i = 0; i < kHeadFieldCount; ++i) {
    const HeadField& field = kHeadFields[i];
    const ConfigField& found = review.head[i];
    if (!found.filled) continue;
    if (field.path != nullptr) {
      std::string path = head.*field.path;
      if (path == "NONE") continue;
      size_t slash = path.rfind('/');
      std::string dir = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
      if (!directory_exists(dir)) {
        warnings.push_back(
            {found.at, std::string(field.name) + ": the directory '" + printable(dir) +
                           "' does not exist: qrvn cannot make this bulletin and leaves it out"});
      }
      continue;
    }
    int16_t value = head.*field.number;
    if (field.number == &HeadRecord::day) {
      if (value < 0 || value > kLastPart) {
        warnings.push_back(
            {found.at, "day is " + std::to_string(value) + ", not a part number " +
                           std::to_string(kFirstPart) + " to " + std::to_string(kLastPart) +
                           ": the next sequential run looks for part " + std::to_string(value) +
                           ", which no database holds, and fails"});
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
    struct Range {
      int field;
      int index;
      int last;
    };
    for (Range range : {Range{1, kForeground, 15}, Range{2, kBackground, 7}}) {
      const ConfigField& found = fields[static_cast<size_t>(range.field)];
      int16_t value = table.namec[record][range.index];
      if (!found.filled || (value >= 0 && value <= range.last)) continue;
      warnings.push_back({found.at, record_label(review, record) + ": " +
                                        kRecordFieldNames[range.field] + " " +
                                        std::to_string(value) + " is not a PC colour 0 to " +
                                        std::to_string(range.last)});
    }
  }
}

// The first line end of LF alone, when there is one: all the file's line
// ends are so, or only some.
void check_line_ends(const std::string& bytes, std::vector<ConfigWarning>& warnings) {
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

}  // namespace

void review_config(const std::string& bytes, const DirectoryExists& directory_exists,
                   ConfigReview& review) {
  auto reader = std::make_unique<DosReader>();
  dos_reader_open_memory(*reader, bytes.data(), bytes.size());
  read_config(*reader, review.config);
  for (ConfigField& field : review.head) field = ConfigField();
  review.records.clear();
  review.warnings.clear();
  std::vector<Placed> chars = placed_characters(bytes);
  scan(chars, review);
  check_values(review, directory_exists, review.warnings);
  check_line_ends(bytes, review.warnings);
  std::stable_sort(review.warnings.begin(), review.warnings.end(),
                   [](const ConfigWarning& a, const ConfigWarning& b) {
                     return a.at.line != b.at.line ? a.at.line < b.at.line
                                                   : a.at.column < b.at.column;
                   });
}

namespace {

std::string glyphs(const char* cp437) {
  std::string out;
  for (const char* p = cp437; *p != '\0'; ++p)
    append_utf8(out, cp437_glyph_to_unicode(static_cast<unsigned char>(*p)));
  return out;
}

// Pads UTF-8 text to width characters.
std::string padded(const std::string& text, size_t width) {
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
  std::string pool;
  int first = 0;
  int last = 0;
  auto close_range = [&] {
    if (first == 0) return;
    pool += (pool.empty() ? "" : ", ") + std::to_string(first) + " to " + std::to_string(last);
    first = 0;
  };
  for (const Volume& volume : kVolumes) {
    int16_t flag = head.*volume.flag;
    if (flag != 0 && flag != 1) return "";
    if (flag == 0) {
      close_range();
      continue;
    }
    if (first == 0) first = volume.first;
    last = volume.last;
  }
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
  HeadRecord next = head;
  int16_t shown = advance_day(next);
  return "sequential: the next run shows part " + std::to_string(shown) + " and stores " +
         std::to_string(next.day) + " for the one after";
}

std::string head_value(const ConfigReview& review, int i) {
  const HeadField& field = kHeadFields[i];
  const HeadRecord& head = review.config.head;
  std::string value =
      field.path != nullptr ? printable(head.*field.path) : std::to_string(head.*field.number);
  if (!review.head[i].filled)
    return value.empty() ? "(not in the file: empty)" : "(not in the file: " + value + ")";
  return value;
}

std::string head_meaning(const ConfigReview& review, int i) {
  const HeadField& field = kHeadFields[i];
  const HeadRecord& head = review.config.head;
  if (field.path != nullptr) {
    bool ansi = field.path == &HeadRecord::ansi;
    if (strcmp(head.*field.path, "NONE") == 0)
      return ansi ? "no ANSI bulletin" : "no ASCII bulletin";
    return ansi ? "the ANSI bulletin" : "the ASCII bulletin";
  }
  int16_t value = head.*field.number;
  for (int v = 0; v < kVolumeCount; ++v) {
    if (field.number != kVolumes[v].flag) continue;
    std::string volume = "volume " + std::to_string(v + 1) + " (part " +
                         std::to_string(kVolumes[v].first) + " to " +
                         std::to_string(kVolumes[v].last) + ")";
    return value == 1   ? volume + " in play"
           : value == 0 ? volume + " out of play"
                        : volume + ": neither in play nor out";
  }
  if (field.number == &HeadRecord::ansi_cls)
    return switch_text(value, "the ANSI bulletin clears the screen first");
  if (field.number == &HeadRecord::more)
    return switch_text(value, "@MOREON@ and @MOREOFF@ in the ANSI bulletin");
  if (field.number == &HeadRecord::cls)
    return switch_text(value, "@CLS@ begins the ASCII bulletin");
  if (field.number == &HeadRecord::bbs_more)
    return switch_text(value, "@MOREON@ and @MOREOFF@ in the ASCII bulletin");
  return counter_text(head);
}

}  // namespace

std::string describe_config(const ConfigReview& review, bool colour) {
  std::string out = "Head record:\n";
  for (int i = 0; i < kHeadFieldCount; ++i) {
    out += "  " + padded(kHeadFields[i].name, 10) + padded(head_value(review, i), 24) +
           head_meaning(review, i) + "\n";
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
    auto number = [&](int k) {
      return fields[static_cast<size_t>(k + 1)].filled ? std::to_string(numbers[k])
                                                       : std::string("-");
    };
    std::string role;
    std::string shown = glyphs(prepared.text[record]);
    if (record == 0) {
      role = "the default colours";
    } else if (record == 1) {
      role = "the colours of words in capitals";
    } else {
      int16_t mode = numbers[kCaseMode];
      role = !fields[3].filled ? "highlighted as written (no case mode)"
             : mode == 0       ? "not highlighted"
             : mode == 2       ? "upper case"
             : mode == 3       ? "lower case"
                               : "highlighted as written";
    }
    out += "  " + padded(std::to_string(record), 4) + padded(glyphs(table.names[record]), 20) +
           padded(number(kForeground), 4) + " on " + padded(number(kBackground), 4) + "case " +
           padded(number(kCaseMode), 4) + padded(role, 34);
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
