// The boards qvdb publish writes for: each is one row of the table in
// boards.cc and one small file, board_NAME.cc, that says how that board
// reads a display file. The shared work (walking a bulletin's bytes, its
// escape sequences and @-codes, the colours in force, the code page) is in
// board_writer.cc; a board gives only what is its own.
#ifndef QVDB_BOARD_H
#define QVDB_BOARD_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct CodePage;

// Which of qrvn's two bulletins a board file is made from.
enum class BulletinKind { kAnsi, kAscii };

// What a board file's codes are written into, and what the writer knows at
// that point.
struct BoardOutput {
  std::string bytes;
  BulletinKind kind = BulletinKind::kAnsi;
  bool colour = false;  // the file carries colours: an ANSI bulletin's, or one with sequences
  // Things this board cannot show, one line each, said once per file.
  std::vector<std::string> warnings;
};

// The warning of a file of plain text made of a bulletin with colours.
extern const char* const kPlainTextWarning;
// The warning of a board that ends a file with a line end, where the
// bulletin reaches the screen's last row.
extern const char* const kLastLineEndWarning;
// The warning of an escape sequence whose bytes the board would read a code in.
extern const char* const kSequenceCodeWarning;

// Adds message to out's warnings unless it is there already.
void warn_once(BoardOutput& out, const char* message);

// How one board reads a display file.
struct BoardCodes {
  // The board's screen clear, for "@CLS@". Null: none, the code is dropped
  // with a warning.
  void (*clear)(BoardOutput& out);
  // The board's pause on and off, for "@MOREON@" and "@MOREOFF@". Null:
  // none, dropped with a warning.
  void (*pause_on)(BoardOutput& out);
  void (*pause_off)(BoardOutput& out);
  // The length of a code of the board's own that text shows at pos (the
  // bulletin's text would be read as one), or 0. The writer keeps the
  // first byte and breaks the code after it with break_code.
  size_t (*code_at)(std::string_view text, size_t pos);
  // Writes bytes that change nothing on the screen but part what stands
  // before them from what follows, so that no code is read across them.
  void (*break_code)(BoardOutput& out);
  // Writes one byte of text the board would act on rather than show (a
  // control it reads as a code); null: every byte goes as it is.
  bool (*literal)(BoardOutput& out, unsigned char c);
  // The file is UTF-8 rather than CP437.
  bool utf8;
  // The terminal is a VT one rather than a DOS ANSI driver: the file is the
  // screen the bulletin leaves, written row by row, since a VT terminal
  // wraps and clears otherwise.
  bool vt_terminal;
  // The board ends the file with a line end of its own (it sends a file a
  // line at a time, each ended): where the bulletin reaches the screen's
  // last row, that scrolls the screen one row more, with a warning.
  bool ends_with_line_end = false;
};

// One file a board reads.
struct BoardFile {
  const char* suffix;  // after the name: ".ans"
  BulletinKind from;
  const BoardCodes* codes;
};

constexpr int kMaxBoardFiles = 3;

struct Board {
  const char* name;          // on the command line: "synchronet"
  const char* title;         // in messages: "Synchronet"
  const char* summary;       // one line of `qvdb publish --help`
  const char* default_name;  // the file name before the suffix
  BoardFile files[kMaxBoardFiles];
  int file_count;
  // What the sysop puts in the board's configuration, with dir (where the
  // files are) and name filled in.
  std::string (*setup)(const std::string& dir, const std::string& name);
  // For `qvdb config --board`: whether the board has a code of its own for
  // the screen clear and for the pause, so a setting that asks for one
  // means something there.
  bool has_clear;
  bool has_pause;
};

// The table of boards, in the order --help lists them.
const Board* const* boards(int& count);
// The board of that name, or null.
const Board* board_named(const char* name);
// "synchronet, enigma, ...": every board's name, for usage messages.
std::string board_names();

// The board file made from bulletin (a whole file as qrvn wrote it, or any
// ANSI file): its SAUCE record and anything after a Ctrl-Z dropped, the
// bulletin's @CLS@, @MOREON@ and @MOREOFF@ in the board's codes, text the
// board would read as a code of its own broken, in the file's code page (a
// UTF-8 file's characters read in the board's code page, 437 when null).
BoardOutput write_board_file(const BoardFile& file, std::string_view bulletin,
                             const CodePage* code_page = nullptr);

// Helpers the boards share.
// An escape sequence that changes nothing, on a terminal or on the screen
// (SGR 10, the first font, which is the one in use): it parts the bytes
// before it from those after it.
void append_no_op(std::string& out);
// The pipe code of a PC colour: |00-|15 for the ink, |16-|23 for the paper.
void append_pipe_colour(std::string& out, int code);
// The break_code of a board of pipe codes: in a file with colours a
// sequence that changes nothing; in a plain one |07, the plain grey of the
// text, which a caller without colours never sees.
void break_with_grey_pipe_code(BoardOutput& out);
// The length of a pipe code "|" followed by two digits, or 0.
size_t pipe_digits_at(std::string_view text, size_t pos);

#endif
