// Mystic: display files NAME.ANS for ANSI callers and NAME.ASC for the
// others, in the theme's text directory (wiki: display_files); on Linux
// its themes keep the names in lower case, as these are written. Its display
// codes (wiki: displaycodes) are "|" and two characters, case sensitive:
// |00-|15 set the ink, |16-|23 the paper, |CL clears the screen, |PA waits
// at a pause prompt and |PO turns the pause off for the rest of the file;
// the others stand for the caller's and the board's data. Pipe colours are
// allowed in .ASC. No code turns the pause on: a display file pauses by the
// caller's own setting.
#include "board.h"

namespace {

void clear(BoardOutput& out) { out.bytes += "|CL"; }
void pause_off(BoardOutput& out) { out.bytes += "|PO"; }

bool code_character(std::string_view text, size_t at) {
  if (at >= text.size()) return false;
  char c = text[at];
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '$' || c == '&';
}

// "|" and two capitals or digits is a code; "$" and a capital and two
// digits formats the code after it.
size_t code_at(std::string_view text, size_t pos) {
  if (text[pos] == '|' && code_character(text, pos + 1) && code_character(text, pos + 2)) return 3;
  if (text[pos] == '$' && pos + 3 < text.size() && text[pos + 1] >= 'A' && text[pos + 1] <= 'Z' &&
      text[pos + 2] >= '0' && text[pos + 2] <= '9' && text[pos + 3] >= '0' && text[pos + 3] <= '9')
    return 4;
  return 0;
}

constexpr BoardCodes kCodes = {clear,   nullptr, pause_off, code_at, break_with_grey_pipe_code,
                               nullptr, false,   false};

std::string setup(const std::string& dir, const std::string& name) {
  return "Mystic shows " + dir + "/" + name + ".ans to ANSI callers and " + name +
         ".asc to the others.\n"
         "Publish into the theme's text directory (themes/<theme>/text), then show it\n"
         "with the menu command GD (display a file) and the data " +
         name + ",\nor from the login sequence: add a GD " + name +
         " item to the startup menu (prelogin\n"
         "or the menu named in the theme's login settings).\n"
         "Run qrvn and publish nightly from Mystic's event editor (mystic -cfg, Event\n"
         "Editor, a shell event) or with the qrvn.service timer and /etc/default/qrvn.\n";
}

}  // namespace

extern const Board kMysticBoard = {
    "mystic",
    "Mystic",
    "pipe codes |00-|23, |CL, |PO; NAME.ans and NAME.asc",
    "qrvn",
    {{".ans", BulletinKind::kAnsi, &kCodes}, {".asc", BulletinKind::kAscii, &kCodes}},
    2,
    setup,
    true,
    true,
};
