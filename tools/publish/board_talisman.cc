// Talisman (talismanbbs.com documentation): gfiles NAME.ans for callers
// with ANSI and NAME.asc for the others (and size variants such as
// NAME.132x37.ans, tried first for a terminal of that size); pipe colour
// codes |00-|23 and macros are read in both, a SAUCE record is ignored (and
// the writer leaves it out). The clear is the terminal's own; no code in a
// file pauses: a bulletin is shown from bulletins.toml.
#include "board.h"

namespace {

void clear(BoardOutput& out) { out.bytes += "\x1b[2J"; }

size_t code_at(std::string_view text, size_t pos) {
  if (pipe_digits_at(text, pos) > 0) return 3;
  // Pipe codes of two capitals stand for data.
  auto capital = [&](size_t at) { return at < text.size() && text[at] >= 'A' && text[at] <= 'Z'; };
  return text[pos] == '|' && capital(pos + 1) && capital(pos + 2) ? 3 : 0;
}

constexpr BoardCodes kCodes = {clear,   nullptr, nullptr, code_at, break_with_grey_pipe_code,
                               nullptr, false,   false};

std::string setup(const std::string& dir, const std::string& name) {
  return "Talisman shows " + dir + "/" + name + ".ans (" + name + ".asc without ANSI).\n" +
         "Publish into its gfiles directory and add the bulletin to data/bulletins.toml:\n"
         "  [[bulletin]]\n"
         "  name = \"Tonight's bulletin\"\n"
         "  file = \"" +
         name +
         "\"\n"
         "  hotkey = \"Q\"\n"
         "Run qrvn and publish nightly with the qrvn.service timer or cron.\n";
}

}  // namespace

extern const Board kTalismanBoard = {
    "talisman",
    "Talisman",
    "pipe colour codes and macros; gfiles NAME.ans and NAME.asc, for bulletins.toml",
    "qrvn",
    {{".ans", BulletinKind::kAnsi, &kCodes}, {".asc", BulletinKind::kAscii, &kCodes}},
    2,
    setup,
    true,
    false,
};
