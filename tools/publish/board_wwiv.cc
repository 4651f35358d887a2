// WWIV: gfiles NAME.ans for callers with ANSI and colour, NAME.b&w for
// ANSI without colour, NAME.msg for the others (common/printfile.cpp). A
// file is sent a line at a time, each followed by a line end, and each line
// goes through bputs: heart codes (Ctrl-C and a digit: a colour of the
// caller's own table) and pipe codes (|00-|23, |#n, |@ macros) are read,
// the rest is sent as it stands. A file has no pause codes: the display
// line in the menu does it (NAME pause=on, pause=off, pause=end), and a
// line with an escape sequence never pauses.
#include "board.h"

namespace {

constexpr char kCtrlC = 0x03;

void clear(BoardOutput& out) { out.bytes += "\x1b[2J"; }

size_t code_at(std::string_view text, size_t pos) {
  if (pos + 1 >= text.size()) return 0;
  char next = text[pos + 1];
  if (text[pos] == kCtrlC && next >= '0' && next <= '9') return 2;
  if (text[pos] == '|' &&
      ((next >= '0' && next <= '9') || next == '#' || next == '@' || next == '{' || next == '}'))
    return 2;
  return 0;
}

constexpr BoardCodes kAnsiCodes = {clear,   nullptr, nullptr, code_at, break_with_grey_pipe_code,
                                   nullptr, false,   false,   true};
// A caller without ANSI has no clear WWIV can send from a file.
constexpr BoardCodes kPlainCodes = {nullptr, nullptr, nullptr, code_at, break_with_grey_pipe_code,
                                    nullptr, false,   false,   true};

std::string setup(const std::string& dir, const std::string& name) {
  return "WWIV shows " + dir + "/" + name + ".ans to callers with ANSI and " + name +
         ".msg to the others.\n"
         "Publish into gfiles (or the menu set's gfiles directory), then display it from a\n"
         "menu item with the command PrintFile and the data \"" +
         name +
         " pause=on\" (pause=on is\n"
         "the bulletin's more prompt: WWIV pauses per display, not by codes in the file),\n"
         "or from the logon: in wwivconfig's logon commands, PrintFile " +
         name +
         ".\n"
         "Run qrvn and publish nightly from wwivconfig's events or the qrvn.service timer.\n";
}

}  // namespace

extern const Board kWwivBoard = {
    "wwiv",
    "WWIV",
    "heart and pipe codes; NAME.ans and NAME.msg in gfiles, pause per display",
    "qrvn",
    {{".ans", BulletinKind::kAnsi, &kAnsiCodes}, {".msg", BulletinKind::kAscii, &kPlainCodes}},
    2,
    setup,
    true,
    false,
};
