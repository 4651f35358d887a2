// ENiGMA½: art files named in a menu's `art:`. core/art.js decodes .ans and
// .asc as CP437 and prefers NAME.utf8ans on a UTF-8 terminal; it cuts the
// file at its last Ctrl-Z and sends every byte on as it stands, save for
// MCI codes: its escape parser reads %XX (two capitals, an optional one- or
// two-digit id) between escape sequences as a view and shows blanks in its
// place. There are no @-codes, and no code in a file pauses: a menu pauses
// with `pause: true` (or 'pageBreak'), so the bulletin's pause codes are
// the menu's to give (see --setup).
#include "board.h"

namespace {

void clear(BoardOutput& out) { out.bytes += "\x1b[2J"; }

bool capital(std::string_view text, size_t at) {
  return at < text.size() && text[at] >= 'A' && text[at] <= 'Z';
}

size_t code_at(std::string_view text, size_t pos) {
  return text[pos] == '%' && capital(text, pos + 1) && capital(text, pos + 2) ? 3 : 0;
}

// An escape sequence between the "%" and its capitals parts them: one that
// changes nothing, or in a file without colours the cursor saved and
// restored where it stands.
void break_code(BoardOutput& out) {
  if (out.colour) {
    append_no_op(out.bytes);
  } else {
    out.bytes += "\x1b[s\x1b[u";
  }
}

constexpr BoardCodes kCodes = {clear, nullptr, nullptr, code_at, break_code, nullptr, false, false};
constexpr BoardCodes kUtf8Codes = {clear,      nullptr, nullptr, code_at,
                                   break_code, nullptr, true,    false};

std::string setup(const std::string& dir, const std::string& name) {
  return "ENiGMA½ reads " + dir + "/" + name + ".ans (" + name +
         ".utf8ans on UTF-8 terminals) by the art name " + name +
         ":\n"
         "publish into an art directory ENiGMA½ looks in (the theme's, under art/themes/,\n"
         "or art/general). Add the bulletin to the login sequence in\n"
         "config/menus/<board>-login.hjson, after the welcome screen:\n"
         "\n"
         "    qrvnBulletin: {\n"
         "        desc: Bulletin\n"
         "        art: " +
         name +
         "\n"
         "        config: { pause: true }\n"
         "        next: fullLoginSequenceLastCallers\n"
         "    }\n"
         "\n"
         "and in fullLoginSequenceLoginArt, next: qrvnBulletin. pause: true is the\n"
         "bulletin's more prompt: ENiGMA½ pauses per menu, not by codes in the file.\n"
         "Run qrvn and publish nightly from the event scheduler (config.hjson,\n"
         "eventScheduler.events, action: @execute:...) or with the qrvn.service timer.\n";
}

}  // namespace

extern const Board kEnigmaBoard = {
    "enigma",
    "ENiGMA½",
    "MCI art files NAME.ans, NAME.asc (CP437) and NAME.utf8ans; pause per menu",
    "qrvn",
    {{".ans", BulletinKind::kAnsi, &kCodes},
     {".asc", BulletinKind::kAscii, &kCodes},
     {".utf8ans", BulletinKind::kAnsi, &kUtf8Codes}},
    3,
    setup,
    true,
    false,
};
