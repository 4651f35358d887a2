// UTF-8 terminals (web terminals, SSH): NAME.utf8.ans, the ANSI bulletin
// with every CP437 character as its Unicode one, and NAME.txt, the ASCII
// bulletin as plain UTF-8 text. No board reads them, so there are no codes
// of a board to break and none for the pause. Each is the screen the
// bulletin leaves, row by row, so that a VT terminal, which wraps at the
// 80th column and clears unlike a DOS driver, shows it the same.
#include "board.h"

namespace {

void clear(BoardOutput& out) { out.bytes += "\x1b[2J"; }

constexpr BoardCodes kAnsiCodes = {clear, nullptr, nullptr, nullptr, nullptr, nullptr, true, true};
constexpr BoardCodes kTextCodes = {nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, true,    true};

std::string setup(const std::string& dir, const std::string& name) {
  return "For UTF-8 terminals: " + dir + "/" + name + ".utf8.ans (cat it to an SSH session's\n" +
         "terminal, or feed it to a web terminal such as xterm.js) and " + dir + "/" + name +
         ".txt (plain\ntext for a web page or a mail). Publishing into a web root leaves no lock "
         "file there.\n";
}

}  // namespace

extern const Board kUtf8Board = {
    "utf8",
    "UTF-8",
    "UTF-8 ANSI NAME.utf8.ans and plain NAME.txt, for web and SSH terminals",
    "qrvn",
    {{".utf8.ans", BulletinKind::kAnsi, &kAnsiCodes}, {".txt", BulletinKind::kAscii, &kTextCodes}},
    2,
    setup,
    true,
    false,
};
