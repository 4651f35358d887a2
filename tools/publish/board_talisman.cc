// Talisman: gfiles NAME.ans and NAME.asc (and size variants such as
// NAME.80x25.ans, tried first for a terminal of that size); pipe colour
// codes |00-|23 are read in both, SAUCE is not (so a record would show as
// text, and the writer leaves it out). Talisman's callers have ANSI
// terminals, which take the clear as it stands; no code in a file pauses.
#include "board.h"

namespace {

void clear(BoardOutput& out) { out.bytes += "\x1b[2J"; }

size_t code_at(std::string_view text, size_t pos) {
  if (pipe_digits_at(text, pos) > 0) return 3;
  // Pipe codes of two capitals stand for data.
  auto capital = [&](size_t at) { return at < text.size() && text[at] >= 'A' && text[at] <= 'Z'; };
  return text[pos] == '|' && capital(pos + 1) && capital(pos + 2) ? 3 : 0;
}

void break_code(BoardOutput& out) {
  if (out.colour) {
    append_sgr(out.bytes, out.colours);
  } else {
    append_pipe_colour(out.bytes, 7);
  }
}

constexpr BoardCodes kCodes = {clear, nullptr, nullptr, code_at, break_code, nullptr, false, false};

std::string setup(const std::string& dir, const std::string& name) {
  return "Talisman shows " + dir + "/" + name + ".ans (" + name + ".asc without ANSI).\n" +
         "Publish into the gfiles directory, then show it from a menu (menus/*.toml):\n"
         "  [[menuitem]]\n"
         "  command = \"DISPLAYFILE\"\n"
         "  data = \"" + name + "\"\n"
         "  hotkey = \"!\"\n"
         "(hotkey \"!\" runs the item as the menu opens), or add it to the logon screens.\n"
         "Run qrvn and publish nightly with the qrvn.service timer or cron.\n";
}

}  // namespace

extern const Board kTalismanBoard = {
    "talisman",
    "Talisman",
    "pipe colour codes; gfiles NAME.ans and NAME.asc, SAUCE left out",
    "qrvn",
    {{".ans", BulletinKind::kAnsi, &kCodes}, {".asc", BulletinKind::kAscii, &kCodes}},
    2,
    setup,
    true,
    false,
};
