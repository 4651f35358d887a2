#include <cstring>

#include "bbs_codes.h"
#include "board.h"
#include "caller_screen.h"
#include "code_page.h"
#include "dos_stream.h"
#include "terminal_text.h"

namespace {

constexpr unsigned char kEscape = 0x1B;
enum class BbsCode { kNone, kClear, kPauseOn, kPauseOff };

struct BbsCodeName {
  const char* text;
  BbsCode code;
};

// The bulletins' own codes, which a DOS board acted on.
constexpr BbsCodeName kBbsCodes[] = {{kClearCode, BbsCode::kClear},
                                     {kMoreOnCode, BbsCode::kPauseOn},
                                     {kMoreOffCode, BbsCode::kPauseOff}};

BbsCode bbs_code_at(std::string_view bytes, size_t pos, size_t& length) {
  for (const BbsCodeName& name : kBbsCodes) {
    length = strlen(name.text);
    if (bytes.compare(pos, length, name.text) == 0) return name.code;
  }
  length = 0;
  return BbsCode::kNone;
}

// A control sequence at bytes[pos] (ESC "["): its length up to and with its
// final byte, or up to the byte that breaks it (which is not part of it),
// with its final byte and parameters.
size_t sequence_at(std::string_view bytes, size_t pos, unsigned char& final, int* params,
                   int& count) {
  size_t at = pos + 2;
  int value = -1;
  count = 0;
  final = 0;
  for (; at < bytes.size(); ++at) {
    auto c = static_cast<unsigned char>(bytes[at]);
    if (c >= '0' && c <= '9') {
      value = value < 0 ? c - '0' : value * 10 + (c - '0');
      if (value > kMaxSequenceParameter) value = kMaxSequenceParameter;
    } else if (c == ';' || c == ':') {
      if (count < kMaxSequenceParameters) params[count++] = value;
      value = -1;
    } else if (c >= 0x20 && c <= 0x3F) {
      // private markers and intermediate bytes
    } else if (c >= 0x40 && c <= 0x7E) {
      if ((value >= 0 || count > 0) && count < kMaxSequenceParameters) params[count++] = value;
      final = c;
      return at + 1 - pos;
    } else {
      break;
    }
  }
  return at - pos;
}

// A string (DCS, OSC, SOS, PM, APC: ESC and P ] X ^ _) at bytes[pos], as
// the screen skips it: up to a BEL or ESC \ with them, or up to another
// ESC, a Ctrl-Z or the end without. Its end.
size_t string_end(std::string_view bytes, size_t pos) {
  for (size_t at = pos + 2; at < bytes.size(); ++at) {
    char c = bytes[at];
    if (c == '\a') return at + 1;
    if (c == static_cast<char>(kCtrlZ)) return at;
    if (c == '\x1b') return at + 1 < bytes.size() && bytes[at + 1] == '\\' ? at + 2 : at;
  }
  return bytes.size();
}

bool starts_string(std::string_view bytes, size_t pos) {
  if (pos + 1 >= bytes.size()) return false;
  char c = bytes[pos + 1];
  return c == 'P' || c == ']' || c == 'X' || c == '^' || c == '_';
}

void append_text_byte(BoardOutput& out, const BoardCodes& codes, const CodePage& page,
                      unsigned char c) {
  if (!codes.utf8) {
    out.bytes.push_back(static_cast<char>(c));
    return;
  }
  // The bytes a terminal obeys stay themselves; every other one is the
  // picture a CP437 screen shows for it.
  switch (c) {
    case '\n':
    case '\r':
    case '\t':
    case '\b':
    case '\a': out.bytes.push_back(static_cast<char>(c)); return;
    default: append_utf8(out.bytes, page_glyph_to_unicode(page, c)); return;
  }
}

void write_bbs_code(BoardOutput& out, const BoardCodes& codes, BbsCode code) {
  switch (code) {
    case BbsCode::kClear:
      if (codes.clear != nullptr) {
        codes.clear(out);
      } else {
        warn_once(out, "has no screen clear of its own: @CLS@ is left out");
      }
      return;
    case BbsCode::kPauseOn:
    case BbsCode::kPauseOff: {
      void (*write)(BoardOutput&) = code == BbsCode::kPauseOn ? codes.pause_on : codes.pause_off;
      if (write != nullptr) {
        write(out);
      } else {
        warn_once(out, code == BbsCode::kPauseOn
                           ? "has no code that turns the pause on: @MOREON@ is left out"
                           : "has no code that turns the pause off: @MOREOFF@ is left out");
      }
      return;
    }
    case BbsCode::kNone: return;
  }
}

// For a VT terminal: the screen the bulletin leaves, drawn as a DOS ANSI
// driver draws it, written row by row. A VT terminal differs from the
// driver where a line fills the 80th column (it wraps only at the next
// character, so the driver's line end after it makes no empty row there)
// and in the clear (which does not move the cursor home): a row written
// whole and ended with CR LF, after a clear and a move home, is the same
// screen on both.
void write_vt_screen(BoardOutput& out, const BoardCodes& codes, const CodePage& page,
                     std::string_view bulletin) {
  std::string_view bytes = without_sauce(bulletin);
  bool cleared = false;
  for (size_t pos = 0; pos < bytes.size(); ++pos) {
    size_t length = 0;
    BbsCode code = bytes[pos] == '@' ? bbs_code_at(bytes, pos, length) : BbsCode::kNone;
    if (code != BbsCode::kNone) {
      BoardOutput scratch;
      write_bbs_code(scratch, codes, code);
      for (const std::string& w : scratch.warnings) warn_once(out, w.c_str());
      cleared = cleared || (code == BbsCode::kClear && codes.clear != nullptr);
    }
    cleared = cleared || (out.colour && bytes.compare(pos, 4, "\x1b[2J") == 0);
  }
  Screen screen = draw_bulletin(bulletin);
  screen.page = &page;
  if (screen.rows.size() >= static_cast<size_t>(screen_row_bound(bulletin.size())))
    warn_once(out,
              "gets the screen the bulletin leaves: its last rows, as many as the screen holds");
  if (cleared) out.bytes += "\x1b[2J\x1b[H";
  for (size_t r = 0; r < screen.rows.size(); ++r) {
    if (r > 0) out.bytes += "\r\n";
    if (out.colour) {
      append_terminal_row(out.bytes, screen, r);
      continue;
    }
    for (const ScreenCell& cell : screen.rows[r]) {
      if (cell.foreground != kDefaultForeground || cell.background != kDefaultBackground)
        warn_once(out, kPlainTextWarning);
      append_utf8(out.bytes, screen_glyph(cell, &page));
    }
  }
}

// Where something of the bulletin was left out or replaced, what stands
// before it in the file and what follows it in the bulletin meet: a code
// of the board's that would begin before the meeting and end after it is
// broken.
void part_where_they_meet(BoardOutput& out, const BoardCodes& codes, std::string_view bytes,
                          size_t next) {
  if (codes.code_at == nullptr || out.bytes.empty()) return;
  // Longer than any code a board reads (Synchronet's @-codes, 128 bytes).
  constexpr size_t kLongestCode = 128;
  size_t before = out.bytes.size() < kLongestCode ? out.bytes.size() : kLongestCode;
  std::string probe = out.bytes.substr(out.bytes.size() - before);
  probe.append(bytes.substr(next, kLongestCode));
  for (size_t at = 0; at < before; ++at) {
    if (at + codes.code_at(probe, at) > before) {
      codes.break_code(out);
      return;
    }
  }
}

}  // namespace

const char* const kPlainTextWarning = "writes plain text: the bulletin's colours are left out";
const char* const kLastLineEndWarning =
    "ends the file with a line end of its own: at the screen's last row, it scrolls the "
    "screen one row";
const char* const kSequenceCodeWarning =
    "would read a code of its own inside an escape sequence: one that changes nothing on the "
    "screen is left out, one that does is kept and shown otherwise";

void warn_once(BoardOutput& out, const char* message) {
  for (const std::string& seen : out.warnings)
    if (seen == message) return;
  out.warnings.emplace_back(message);
}

void append_no_op(std::string& out) { out += "\x1b[10m"; }

void append_pipe_colour(std::string& out, int code) {
  out.push_back('|');
  out.push_back(static_cast<char>('0' + code / 10));
  out.push_back(static_cast<char>('0' + code % 10));
}

void break_with_grey_pipe_code(BoardOutput& out) {
  if (out.colour) {
    append_no_op(out.bytes);
  } else {
    append_pipe_colour(out.bytes, 7);
  }
}

size_t pipe_digits_at(std::string_view text, size_t pos) {
  auto digit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  return text[pos] == '|' && digit(pos + 1) && digit(pos + 2) ? 3 : 0;
}

BoardOutput write_board_file(const BoardFile& file, std::string_view bulletin,
                             const CodePage* code_page) {
  const CodePage& page = code_page != nullptr ? *code_page : default_code_page();
  const BoardCodes& codes = *file.codes;
  BoardOutput out;
  out.kind = file.from;
  out.colour = file.from == BulletinKind::kAnsi;
  if (codes.vt_terminal) {
    write_vt_screen(out, codes, page, bulletin);
    return out;
  }
  std::string_view bytes = without_sauce(bulletin);
  out.bytes.reserve(bytes.size() + bytes.size() / 8 + 64);
  int params[kMaxSequenceParameters];
  // How far down the bulletin may take the cursor, for a board that adds a
  // line end: line ends and moves down count, a move to a row sets it.
  long reach = 0;
  for (size_t pos = 0; pos < bytes.size();) {
    auto c = static_cast<unsigned char>(bytes[pos]);
    // A Ctrl-Z ends the data, as it does on the screen.
    if (c == kCtrlZ) break;
    if (c == '@') {
      size_t length = 0;
      BbsCode code = bbs_code_at(bytes, pos, length);
      if (code != BbsCode::kNone) {
        write_bbs_code(out, codes, code);
        pos += length;
        part_where_they_meet(out, codes, bytes, pos);
        continue;
      }
    }
    if (c == kEscape && pos + 1 < bytes.size() && bytes[pos + 1] == '[') {
      unsigned char final = 0;
      int count = 0;
      size_t length = sequence_at(bytes, pos, final, params, count);
      // Intermediate bytes may begin a code of the board's, which reads
      // codes without regard to sequences ("ESC[ %UN" on ENiGMA½). The
      // screen shows nothing of a sequence it does not obey: that one is
      // left out; one it obeys is kept, and the board shows it otherwise.
      bool holds_code = false;
      for (size_t at = pos + 2; codes.code_at != nullptr && at + 1 < pos + length; ++at)
        holds_code = holds_code || codes.code_at(bytes, at) > 0;
      if (holds_code) {
        bool obeyed = final != 0 && strchr("mABCDHfJKsu", final) != nullptr;
        warn_once(out, kSequenceCodeWarning);
        if (!obeyed) {
          pos += length;
          part_where_they_meet(out, codes, bytes, pos);
          continue;
        }
      }
      out.bytes.append(bytes.substr(pos, length));
      // A file with escape sequences of its own is for ANSI terminals.
      out.colour = true;
      int n = count > 0 && params[0] > 0 ? params[0] : 1;
      if (final == 'B') reach += n;
      if ((final == 'H' || final == 'f') && n > reach) reach = n;
      // A final byte may begin a code of the board's ("ESC[@" and "USER@"
      // after it): the board reads codes without regard to sequences.
      if (final != 0 && codes.code_at != nullptr && codes.code_at(bytes, pos + length - 1) > 0)
        codes.break_code(out);
      pos += length;
      continue;
    }
    if (c == kEscape && starts_string(bytes, pos)) {
      // The screen shows nothing of it; a board that would read a code in
      // it (or act on an @-code there) gets nothing of it either.
      size_t end = string_end(bytes, pos);
      bool holds_code = false;
      for (size_t at = pos + 2; at < end; ++at) {
        size_t length = 0;
        holds_code = holds_code || (codes.code_at != nullptr && codes.code_at(bytes, at) > 0) ||
                     (bytes[at] == '@' && bbs_code_at(bytes, at, length) != BbsCode::kNone);
      }
      if (holds_code) {
        warn_once(out, kSequenceCodeWarning);
        pos = end;
        part_where_they_meet(out, codes, bytes, pos);
      } else if (codes.utf8) {
        // Its text in the file's code page, as the rest.
        for (; pos < end; ++pos) {
          auto b = static_cast<unsigned char>(bytes[pos]);
          if (b < 0x80) {
            out.bytes.push_back(static_cast<char>(b));
          } else {
            append_utf8(out.bytes, page_to_unicode(page, b));
          }
        }
      } else {
        out.bytes.append(bytes.substr(pos, end - pos));
        pos = end;
      }
      continue;
    }
    if (codes.literal != nullptr && codes.literal(out, c)) {
      ++pos;
      continue;
    }
    if (c == '\n') ++reach;
    size_t code = codes.code_at != nullptr ? codes.code_at(bytes, pos) : 0;
    append_text_byte(out, codes, page, c);
    if (code > 0) codes.break_code(out);
    ++pos;
  }
  if (codes.ends_with_line_end && reach >= screen_row_bound(bulletin.size()) - 1)
    warn_once(out, kLastLineEndWarning);
  return out;
}
