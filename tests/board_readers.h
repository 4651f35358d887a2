// How each board shows a display file to a caller's ANSI terminal, written
// from the board's own source and documentation and kept apart from qvdb's
// writers, so that a test of a writer does not restate it. Each reader
// turns a file into the bytes the caller's terminal receives (CP437, ANSI
// colours), for the screen model to draw, and says which of the board's
// codes it read and how the pause stood.
//
//   Synchronet  src/sbbs3/putmsg.cpp (putmsg: Ctrl-A, "`[", @-codes, the
//               pause flags saved and restored around a file),
//               con_out.cpp (ctrl_a), atcodes.cpp (the @-code table)
//   ENiGMA½     core/art.js (cut at the last Ctrl-Z, CP437 or UTF-8),
//               core/ansi_escape_parser.js (MCI codes %XX shown as blanks)
//   Mystic      wiki.mysticbbs.com displaycodes (|00-|23, |CL, |PA, |PO,
//               "|" and two capitals for data, $ formatting codes)
//   WWIV        common/printfile.cpp (a line at a time, each ended),
//               docs cfg/displaying_text (heart codes, pipe codes);
//               the default colour table as Synchronet's WWIV emulation
//               in putmsg.cpp gives it
//   Talisman    talismanbbs.com documentation: pipe colours in .ans and
//               .asc, a SAUCE record ignored
//   UTF-8       a VT terminal: UTF-8 text, ESC[2J clears without homing
#ifndef QRVN_TESTS_BOARD_READERS_H
#define QRVN_TESTS_BOARD_READERS_H

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cp437.h"

namespace readers {

struct View {
  std::string terminal;              // what the caller's terminal receives
  std::vector<std::string> codes;    // codes the board read in the text and replaced
  bool pause_at_first_text = false;  // the board's pause when the first character shows
  bool pause_at_end = false;         // and after the last byte of the file
};

// PC attribute as ANSI: ESC[0;(1;)(5;)3f;4bm.
inline void attr(std::string& out, int a) {
  static const char kAnsi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  out += "\x1b[0";
  if (a & 8) out += ";1";
  if (a & 0x80) out += ";5";
  out += ";3";
  out.push_back(kAnsi[a & 7]);
  out += ";4";
  out.push_back(kAnsi[(a >> 4) & 7]);
  out += "m";
}

inline bool printable(unsigned char c) { return c >= 0x20 && c != 0x7F; }

// The CP437 byte whose picture is code point u, or -1.
inline int cp437_byte_of(int u) {
  if (u < 0x80) return u;
  int b = unicode_to_cp437(u);
  for (int c = 0; b < 0 && c < 256; ++c)
    if (cp437_glyph_to_unicode(static_cast<unsigned char>(c)) == u) b = c;
  return b;
}

// --- Synchronet ---------------------------------------------------------

struct SynchronetState {
  bool pause_on = false;    // SS_PAUSEON, forced pause
  bool pause_off = false;   // SS_PAUSEOFF
  bool user_pause = false;  // the caller's own setting (UPAUSE)
};

inline bool synchronet_pause(const SynchronetState& s) {
  return (s.user_pause || s.pause_on) && !s.pause_off;
}

// The @-codes of atcodes.cpp that stand for data or actions (a name putmsg
// does not know is shown as text).
inline bool synchronet_knows(const std::string& name) {
  static const char* const kNames[] = {"VER",
                                       "REV",
                                       "FULL_VER",
                                       "VER_NOTICE",
                                       "OS_VER",
                                       "JS_VER",
                                       "PLATFORM",
                                       "COPYRIGHT",
                                       "COMPILER",
                                       "UPTIME",
                                       "SERVED",
                                       "SOCKET_LIB",
                                       "MSG_LIB",
                                       "BBS",
                                       "BOARDNAME",
                                       "BAUD",
                                       "BPS",
                                       "CONN",
                                       "SYSOP",
                                       "LOCATION",
                                       "NODE",
                                       "TNODE",
                                       "INETADDR",
                                       "HOSTNAME",
                                       "FIDOADDR",
                                       "EMAILADDR",
                                       "QWKID",
                                       "TIME",
                                       "SYSTIME",
                                       "DATE",
                                       "SYSDATE",
                                       "TMSG",
                                       "TUSER",
                                       "TFILE",
                                       "TCALLS",
                                       "NUMCALLS",
                                       "PREVON",
                                       "LASTCALLERNODE",
                                       "LASTCALLERSYSTEM",
                                       "CLS",
                                       "PAUSE",
                                       "MORE",
                                       "RESETPAUSE",
                                       "NOPAUSE",
                                       "POFF",
                                       "PON",
                                       "AUTOMORE",
                                       "BELL",
                                       "BEEP",
                                       "EVENT",
                                       "WHO",
                                       "USER",
                                       "ALIAS",
                                       "NAME",
                                       "FIRST",
                                       "USERNUM",
                                       "PHONE",
                                       "HOMEPHONE",
                                       "DATAPHONE",
                                       "DATA",
                                       "ADDR1",
                                       "FROM",
                                       "CITY",
                                       "STATE",
                                       "CPU",
                                       "HOST",
                                       "BDATE",
                                       "AGE",
                                       "CALLS",
                                       "NUMTIMESON",
                                       "MEMO",
                                       "SEC",
                                       "SECURITY",
                                       "SINCE",
                                       "TIMEON",
                                       "TIMEUSED",
                                       "TUSED",
                                       "TLEFT",
                                       "TPERD",
                                       "TPERC",
                                       "TIMELIMIT",
                                       "MINLEFT",
                                       "LEFT",
                                       "TIMELEFT",
                                       "LASTON",
                                       "LASTDATEON",
                                       "LASTTIMEON",
                                       "MSGLEFT",
                                       "MSGSLEFT",
                                       "MSGREAD",
                                       "FREESPACE",
                                       "FREESPACEK",
                                       "UPBYTES",
                                       "UPK",
                                       "UPS",
                                       "UPFILES",
                                       "DLBYTES",
                                       "DOWNK",
                                       "DOWNS",
                                       "DLFILES",
                                       "LASTNEW",
                                       "NEWFILETIME",
                                       "MAXDK",
                                       "DLKLIMIT",
                                       "KBLIMIT",
                                       "DAYBYTES",
                                       "BYTELIMIT",
                                       "KBLEFT",
                                       "BYTESLEFT",
                                       "CONF",
                                       "CONFNUM",
                                       "NUMDIR",
                                       "EXDATE",
                                       "EXPDATE",
                                       "EXPDAYS",
                                       "MEMO1",
                                       "MEMO2",
                                       "COMPANY",
                                       "ZIP",
                                       "HANGUP",
                                       "QUESTION",
                                       "HANDLE",
                                       "CID",
                                       "IP",
                                       "LOCAL-IP",
                                       "CRLF",
                                       "PUSHXY",
                                       "POPXY",
                                       "UP",
                                       "DOWN",
                                       "RIGHT",
                                       "LEFT",
                                       "GRP",
                                       "GRPL",
                                       "GN",
                                       "GL",
                                       "GA",
                                       "SUB",
                                       "SUBL",
                                       "SN",
                                       "SL",
                                       "SA",
                                       "LIB",
                                       "LIBL",
                                       "LN",
                                       "LL",
                                       "DIR",
                                       "DIRL",
                                       "DN",
                                       "DL",
                                       "DA",
                                       "STR",
                                       "PSTAT",
                                       "RAWIO",
                                       "OPTEXT",
                                       "REALNAME",
                                       "LOGOFF"};
  static const char* const kPrefixes[] = {
      "SETSTR:", "EXEC:", "EXEC_XTRN:", "MENU:",  "CONDMENU:", "TYPE:", "INCLUDE:",
      "UP:",     "DOWN:", "LEFT:",      "RIGHT:", "GOTOXY:",   "JS:",   "STRVAR:",
      "PROP:",   "WAIT:", "FILL:",      "POS:",   "NODE"};
  for (const char* n : kNames)
    if (name == n) return true;
  for (const char* p : kPrefixes)
    if (name.compare(0, strlen(p), p) == 0) return true;
  return false;
}

inline View read_synchronet(std::string_view f, SynchronetState s = {}) {
  View v;
  const SynchronetState start = s;
  int a = 7;  // putmsg starts a file in LIGHTGRAY
  bool text_seen = false;
  auto text = [&](char c) {
    if (!text_seen && printable(static_cast<unsigned char>(c))) {
      text_seen = true;
      v.pause_at_first_text = synchronet_pause(s);
    }
    v.terminal.push_back(c);
  };
  // putmsg shows the file as a C string: up to its first NUL.
  f = f.substr(0, f.find('\0'));
  for (size_t l = 0; l < f.size(); ++l) {
    auto c = static_cast<unsigned char>(f[l]);
    if (c == 0x01 && l + 1 < f.size()) {
      auto x = static_cast<unsigned char>(f[++l]);
      if (x >= 0x7F) {
        v.terminal += "\x1b[" + std::to_string(x - 0x7F) + "C";
        continue;
      }
      if (x >= '0' && x <= '7') {
        static const int kBg[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        a = (a & 0x8F) | (kBg[x - '0'] << 4);
        attr(v.terminal, a);
        continue;
      }
      switch (toupper(x)) {
        case 'Z': l = f.size(); continue;
        case 'K': a = (a & 0xF8) | 0; break;
        case 'R': a = (a & 0xF8) | 4; break;
        case 'G': a = (a & 0xF8) | 2; break;
        case 'Y': a = (a & 0xF8) | 6; break;
        case 'B': a = (a & 0xF8) | 1; break;
        case 'M': a = (a & 0xF8) | 5; break;
        case 'C': a = (a & 0xF8) | 3; break;
        case 'W': a = (a & 0xF8) | 7; break;
        case 'H': a |= 8; break;
        case 'I': a |= 0x80; break;
        case 'N': a = 7; break;
        case 'L': v.terminal += "\x1b[2J\x1b[H"; continue;
        case '[': v.terminal += "\r"; continue;
        case ']': v.terminal += "\n"; continue;
        case '>': v.terminal += "\x1b[K"; continue;
        case '<': v.terminal += "\b"; continue;
        case 'A': text('\x01'); continue;
        default: continue;  // delays, pause prompts, node sync: nothing on the screen
      }
      attr(v.terminal, a);
      continue;
    }
    if ((c == '`' || c == 0xA3 || c == 0xFA) && l + 1 < f.size() && f[l + 1] == '[') {
      v.terminal.push_back('\x1b');
      continue;
    }
    if (c == '@') {
      // show_atcode: the next '@' within the 128 bytes it copies, no blank before it.
      size_t end = f.find('@', l + 1);
      size_t space = f.find(' ', l + 1);
      if (end != std::string_view::npos && end - l <= 126 &&
          (space == std::string_view::npos || space > end)) {
        std::string name(f.substr(l + 1, end - l - 1));
        if (!name.empty() && synchronet_knows(name)) {
          if (name == "CLS") {
            v.terminal += "\x1b[2J\x1b[H";
          } else if (name == "PON" || name == "AUTOMORE") {
            s.pause_on = !s.pause_on;
          } else if (name == "POFF" || name == "NOPAUSE") {
            s.pause_off = !s.pause_off;
          } else if (name != "PAUSE" && name != "MORE" && name != "RESETPAUSE") {
            v.codes.push_back("@" + name + "@");
          }
          l = end;
          continue;
        }
      }
    }
    text(static_cast<char>(c));
  }
  v.pause_at_end = synchronet_pause(s);
  (void)start;
  return v;
}

// --- ENiGMA½ ------------------------------------------------------------

inline View read_enigma(std::string_view f, bool utf8) {
  View v;
  // sliceAtEOF: up to the last Ctrl-Z (not one at byte 0).
  for (size_t i = f.size(); i-- > 1;) {
    if (f[i] == 0x1A) {
      f = f.substr(0, i);
      break;
    }
  }
  std::string bytes;
  if (utf8) {
    const auto* data = reinterpret_cast<const unsigned char*>(f.data());
    for (size_t pos = 0; pos < f.size();) {
      int u = decode_utf8(data, f.size(), pos);
      int b = u < 0 ? -1 : cp437_byte_of(u);
      if (b < 0) v.codes.push_back("not CP437");
      bytes.push_back(static_cast<char>(b < 0 ? '?' : b));
    }
  } else {
    bytes.assign(f);
  }
  // The escape parser's sequence: ESC [ then [?=;0-9]* and one of ABCDHJKfhlmnpsu; the text
  // between sequences is read for MCI codes.
  auto mci_at = [&](size_t i) -> size_t {
    if (bytes[i] != '%' || i + 2 >= bytes.size()) return 0;
    auto cap = [&](size_t k) { return bytes[k] >= 'A' && bytes[k] <= 'Z'; };
    if (!cap(i + 1) || !cap(i + 2)) return 0;
    size_t n = 3;
    while (n < 5 && i + n < bytes.size() && bytes[i + n] >= '0' && bytes[i + n] <= '9') ++n;
    return n;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t k = i + 2;
      while (k < bytes.size() && strchr("?=;0123456789", bytes[k]) != nullptr && bytes[k] != 0) ++k;
      if (k < bytes.size() && strchr("ABCDHJKfhlmnpsu", bytes[k]) != nullptr && bytes[k] != 0) {
        v.terminal.append(bytes, i, k + 1 - i);
        i = k;
        continue;
      }
    }
    size_t mci = mci_at(i);
    if (mci > 0) {
      v.codes.push_back(bytes.substr(i, mci));
      v.terminal.append(mci, ' ');
      i += mci - 1;
      continue;
    }
    v.terminal.push_back(bytes[i]);
  }
  return v;
}

// --- pipe codes: Mystic, Talisman, WWIV -----------------------------------

// |00-|15 the ink, |16-|23 the paper, in PC colours.
inline bool pipe_colour(std::string_view f, size_t i, int& a, std::string& out) {
  if (i + 2 >= f.size() || f[i] != '|' || !isdigit(static_cast<unsigned char>(f[i + 1])) ||
      !isdigit(static_cast<unsigned char>(f[i + 2])))
    return false;
  int n = (f[i + 1] - '0') * 10 + (f[i + 2] - '0');
  if (n > 23) return false;
  a = n < 16 ? (a & 0xF0) | n : (a & 0x0F) | ((n - 16) << 4);
  attr(out, a);
  return true;
}

inline View read_mystic(std::string_view f) {
  View v;
  bool pause = true;  // a display file pauses by the caller's setting, on here
  bool text_seen = false;
  int a = 7;
  auto code_char = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  for (size_t i = 0; i < f.size(); ++i) {
    if (pipe_colour(f, i, a, v.terminal)) {
      i += 2;
      continue;
    }
    if (f[i] == '|' && i + 2 < f.size() && code_char(f[i + 1]) && code_char(f[i + 2])) {
      std::string code(f.substr(i + 1, 2));
      if (code == "CL") {
        v.terminal += "\x1b[2J\x1b[H";
      } else if (code == "PO") {
        pause = false;
      } else if (code != "PA") {
        v.codes.push_back("|" + code);
      }
      i += 2;
      continue;
    }
    if (f[i] == '$' && i + 3 < f.size() && f[i + 1] >= 'A' && f[i + 1] <= 'Z' &&
        isdigit(static_cast<unsigned char>(f[i + 2])) &&
        isdigit(static_cast<unsigned char>(f[i + 3]))) {
      v.codes.push_back(std::string(f.substr(i, 4)));
    }
    if (!text_seen && printable(static_cast<unsigned char>(f[i]))) {
      text_seen = true;
      v.pause_at_first_text = pause;
    }
    v.terminal.push_back(f[i]);
  }
  v.pause_at_end = pause;
  return v;
}

inline View read_talisman(std::string_view f) {
  View v;
  int a = 7;
  for (size_t i = 0; i < f.size(); ++i) {
    if (pipe_colour(f, i, a, v.terminal)) {
      i += 2;
      continue;
    }
    if (f[i] == '|' && i + 2 < f.size() && isupper(static_cast<unsigned char>(f[i + 1])) &&
        isupper(static_cast<unsigned char>(f[i + 2])))
      v.codes.push_back(std::string(f.substr(i, 3)));
    v.terminal.push_back(f[i]);
  }
  return v;
}

// WWIV's default colour table, for heart codes 0-9.
inline View read_wwiv(std::string_view f) {
  static const int kHeart[10] = {0x07, 0x0B, 0x0E, 0x05, 0x1F, 0x02, 0x8C, 0x09, 0x01, 0x03};
  View v;
  int a = 7;
  // printfile: a line at a time (the CR before its LF dropped), each ended.
  size_t start = 0;
  while (start < f.size()) {
    size_t end = f.find('\n', start);
    std::string_view line = f.substr(start, end == std::string_view::npos ? f.npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == 0x03 && i + 1 < line.size() &&
          isdigit(static_cast<unsigned char>(line[i + 1]))) {
        a = kHeart[line[i + 1] - '0'];
        attr(v.terminal, a);
        v.codes.push_back("heart");
        ++i;
        continue;
      }
      if (pipe_colour(line, i, a, v.terminal)) {
        i += 2;
        continue;
      }
      if (line[i] == '|' && i + 1 < line.size() && (line[i + 1] == '#' || line[i + 1] == '@'))
        v.codes.push_back(std::string(line.substr(i, 2)));
      v.terminal.push_back(line[i]);
    }
    v.terminal += "\r\n";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return v;
}

// --- UTF-8 terminal ---------------------------------------------------------

// A VT terminal, in the DOS driver's terms: a character in the 80th column
// leaves the cursor there until the next character wraps it, so a CR or LF
// just after it stays on the row (the driver has wrapped already); ESC[2J
// clears and leaves the cursor where it was.
inline View read_utf8_terminal(std::string_view f) {
  View v;
  const auto* data = reinterpret_cast<const unsigned char*>(f.data());
  int column = 0;
  bool pending = false;  // a character stands in the last column, the cursor on it
  for (size_t pos = 0; pos < f.size();) {
    if (f[pos] == '\x1b') {
      size_t end = pos + 1;
      if (end < f.size() && f[end] == '[') {
        ++end;
        while (end < f.size() && (f[end] < 0x40 || f[end] > 0x7E)) ++end;
      }
      std::string_view seq = f.substr(pos, end + 1 - pos);
      if (seq == "\x1b[2J") {
        v.terminal += "\x1b[s\x1b[2J\x1b[u";
      } else {
        v.terminal.append(seq);
        if (seq.back() != 'm') {
          pending = false;
          column = 0;  // only moves home are written for a VT terminal
        }
      }
      pos = end + 1;
      continue;
    }
    int u = decode_utf8(data, f.size(), pos);
    if (u < 0) {
      v.codes.push_back("malformed UTF-8");
      continue;
    }
    if (u == '\r' || u == '\n') {
      if (pending) v.terminal += "\x1b[A";  // back to the row the driver left
      pending = false;
      if (u == '\r') column = 0;
      v.terminal.push_back(static_cast<char>(u));
      continue;
    }
    int b = cp437_byte_of(u);
    if (b < 0) {
      v.codes.push_back("U+" + std::to_string(u));
      b = '?';
    }
    pending = false;
    if (++column == 80) {
      column = 0;
      pending = true;
    }
    v.terminal.push_back(static_cast<char>(b));
  }
  return v;
}

// How the board named board (as qvdb publish names it) shows its file with
// that suffix; any other board's is read as the UTF-8 terminal reads it.
inline View read_board(std::string_view board, std::string_view suffix, std::string_view f) {
  if (board == "synchronet") return read_synchronet(f);
  if (board == "enigma") return read_enigma(f, suffix == ".utf8ans");
  if (board == "mystic") return read_mystic(f);
  if (board == "wwiv") return read_wwiv(f);
  if (board == "talisman") return read_talisman(f);
  return read_utf8_terminal(f);
}

}  // namespace readers

#endif
