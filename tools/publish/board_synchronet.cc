// Synchronet: display files in text/menu, NAME.ans for ANSI callers and
// NAME.asc for the others (menu() tries .rip .mon .ans .seq .msg .asc in
// turn); its logon module shows one random*.* screen at every logon.
//
// putmsg() reads Ctrl-A codes and @-codes in every file, and turns "`["
// into ESC "[". Its @-code table (atcodes.cpp) has no code that sets the
// pause: @PON@/@AUTOMORE@ and @POFF@/@NOPAUSE@ each toggle a flag. putmsg
// saves both flags before a file and restores them after it, so the
// bulletin's pause on is one toggle of the forced-pause flag and its
// pause off the same toggle again: after the text the flag is what it was
// before, whatever that was, and no toggle outlives the file.
#include "board.h"

namespace {

constexpr char kCtrlA = 0x01;
// The longest @-code putmsg looks at: show_atcode copies 128 bytes.
constexpr size_t kLongestAtCode = 128;

void clear(BoardOutput& out) {
  out.bytes.push_back(kCtrlA);  // Ctrl-A L: the screen clear
  out.bytes.push_back('L');
}

void pause_toggle(BoardOutput& out) { out.bytes += "@PON@"; }

// "@NAME@" with no blank in NAME (line ends and sequences may be in it) is
// an @-code when Synchronet knows NAME,
// and it knows hundreds; "`[" and "ú[" become ESC "[" (ú is 0xA3 in CP437,
// 0xFA in Latin-1, and the source has been both).
size_t code_at(std::string_view text, size_t pos) {
  auto c = static_cast<unsigned char>(text[pos]);
  if ((c == '`' || c == 0xA3 || c == 0xFA) && pos + 1 < text.size() && text[pos + 1] == '[')
    return 2;
  if (c != '@') return 0;
  for (size_t at = pos + 1; at < text.size() && at - pos < kLongestAtCode; ++at) {
    char d = text[at];
    if (d == '@') return at > pos + 1 ? at + 1 - pos : 0;
    if (d == ' ' || d == '\0') return 0;  // a line end does not stop the code
  }
  return 0;
}

// In a file with colours a sequence that changes nothing; in a plain one Ctrl-A
// N, the normal attribute putmsg starts a file with.
void break_code(BoardOutput& out) {
  if (out.colour) {
    append_no_op(out.bytes);
  } else {
    out.bytes.push_back(kCtrlA);
    out.bytes.push_back('N');
  }
}

// A Ctrl-A in the text would start a code: Ctrl-A A shows it. putmsg
// shows a file as a C string, up to its first NUL: the blank a screen
// shows for a NUL goes as a blank.
bool literal(BoardOutput& out, unsigned char c) {
  if (c == '\0') {
    out.bytes.push_back(' ');
    warn_once(out, "ends a file at a NUL: each is sent as the blank the screen shows for it");
    return true;
  }
  if (c != kCtrlA) return false;
  out.bytes.push_back(kCtrlA);
  out.bytes.push_back('A');
  return true;
}

constexpr BoardCodes kCodes = {clear,      pause_toggle, pause_toggle, code_at,
                               break_code, literal,      false,        false};

std::string setup(const std::string& dir, const std::string& name) {
  return "Synchronet shows " + dir + "/" + name +
         ".ans to ANSI callers and .asc to the others.\n"
         "To show it among the logon screens, publish into text/menu with --name random1\n"
         "(logon.js shows one random*.* file at each logon):\n"
         "  qvdb publish --board synchronet -o /sbbs/text/menu --name random1\n"
         "To show it from a menu or another display file: @MENU:" +
         name +
         "@ (from text/menu),\n"
         "or in a Baja or JavaScript module: bbs.menu(\"" +
         name +
         "\");\n"
         "Run qrvn and publish nightly as a timed event (SCFG > External Programs >\n"
         "Timed Events), or with the qrvn.service timer and /etc/default/qrvn.\n";
}

}  // namespace

extern const Board kSynchronetBoard = {
    "synchronet",
    "Synchronet",
    "Ctrl-A codes and @-codes; NAME.ans and NAME.asc in text/menu",
    "qrvn",
    {{".ans", BulletinKind::kAnsi, &kCodes}, {".asc", BulletinKind::kAscii, &kCodes}},
    2,
    setup,
    true,
    true,
};
