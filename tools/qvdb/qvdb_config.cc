// qvdb config: how qrvn reads a QRVN.CFG, field by field and record by
// record, and a line for each thing in it that is likely a mistake.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "board.h"
#include "code_page.h"
#include "qvdb_commands.h"
#include "qvdb_config_mend.h"
#include "qvdb_config_review.h"
#include "qvdb_files.h"
#include "standard_streams.h"

namespace {

int field_index(int16_t HeadRecord::*number) {
  for (int i = 0; i < kHeadFieldCount; ++i)
    if (kHeadFields[i].number == number) return i;
  return 0;
}

// What the screen codes the configuration asks for mean on board: none of
// today's boards reads @MOREON@ or @MOREOFF@, and only Synchronet @CLS@, so
// publish gives them the board's own codes. Where the board has none, the
// setting only makes a code publish leaves out. Then the settings that suit
// the board.
void review_for_board(const Board& board, ConfigReview& review, std::string& advice) {
  const HeadRecord& head = review.config.head;
  auto warn = [&](int16_t HeadRecord::*field, const std::string& message) {
    review.warnings.push_back({review.head[field_index(field)].at, message});
  };
  std::string publish = std::string("qvdb publish --board ") + board.name;
  if (head.cls == 1 && !board.has_clear) {
    warn(&HeadRecord::cls, std::string("cls is 1: ") + board.title +
                               " has no screen clear a file can give; set cls to 0");
  }
  for (int16_t HeadRecord::*field : {&HeadRecord::more, &HeadRecord::bbs_more}) {
    if (head.*field != 1 || board.has_pause) continue;
    std::string name = field == &HeadRecord::more ? "more" : "bbs_more";
    warn(field, name + " is 1: " + board.title +
                    " reads no pause code in a file, so @MOREON@ and @MOREOFF@ mean nothing "
                    "there; set " +
                    name + " to 0 and pause where the board does (" + publish + " --setup)");
  }
  auto sorted = [](const ConfigWarning& a, const ConfigWarning& b) {
    return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
  };
  std::stable_sort(review.warnings.begin(), review.warnings.end(), sorted);
  int pause = board.has_pause ? 1 : 0;
  advice = std::string("For ") + board.title + ": ansi_cls 1, more " + std::to_string(pause) +
           ", cls " + std::to_string(board.has_clear ? 1 : 0) + ", bbs_more " +
           std::to_string(pause) + ", and show the files " + publish + " makes.\n";
}

// The copy of the old file that --fix keeps, beside it.
constexpr const char* kConfigBackupSuffix = ".bak";

std::string place_line(const char* path, ConfigPlace at, const std::string& text) {
  return std::string(path) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
         ": " + text + "\n";
}

// --fix: what changes, on standard output, and what cannot, on standard
// error; then the old file kept as PATH.bak and the mended one written, each
// through the file layer. Status 0 when nothing is left unmended.
int fix_config(const char* path, const std::string& bytes) {
  ConfigMend mend;
  mend_config(bytes, mend);
  std::string shown;
  for (const ConfigChange& change : mend.changes) shown += place_line(path, change.at, change.what);
  if (mend.changes.empty()) shown = std::string("Nothing in ") + path + " for --fix to change.\n";
  write_standard_output(shown.data(), shown.size());
  for (const ConfigChange& left : mend.left) {
    fputs(place_line(path, left.at, "left as it is: " + left.what).c_str(), stderr);
  }
  if (mend.changes.empty()) return mend.left.empty() ? 0 : 1;
  // A qrvn run may have rewritten the file since it was read: its counter
  // must not be lost.
  std::string now;
  if (!qvdb_read_input(path, nullptr, now)) return 1;
  if (now != bytes) {
    fprintf(stderr, "qvdb: %s changed while qvdb read it; nothing written: run it again\n", path);
    return 1;
  }
  const std::string backup = std::string(path) + kConfigBackupSuffix;
  if (!qvdb_write_output(backup.c_str(), bytes) || !qvdb_write_output(path, mend.bytes)) return 1;
  shown = std::string("Mended ") + path + "; the old file is kept as " + backup + ".\n";
  write_standard_output(shown.data(), shown.size());
  return mend.left.empty() ? 0 : 1;
}

int run_config(int argc, char** argv) {
  const char* path = kConfigFileName;
  bool shuffled = false;
  bool fix = false;
  const char* code_page = nullptr;
  const char* board_name = nullptr;
  if (!read_arguments(argc, argv,
                      {positional(kConfigFileName, &path, false), flag("--shuffle", &shuffled),
                       flag("--fix", &fix), code_page_option(&code_page),
                       with_value("--board", "BOARD", &board_name, false)})) {
    return 2;
  }
  const CodePage* page = nullptr;
  if (!read_code_page(argv[0], code_page, page)) return 2;
  const Board* board = board_name != nullptr ? board_named(board_name) : nullptr;
  if (board_name != nullptr && board == nullptr) {
    return usage_error(argv[0], "unknown board '%s' (the boards: %s)", board_name,
                       board_names().c_str());
  }
  std::string bytes;
  if (!qvdb_read_input(path, nullptr, bytes)) return 1;
  if (fix) return fix_config(path, bytes);
  // qrvn runs in the directory that holds QRVN.CFG: relative bulletin
  // paths are relative to it.
  std::string base = path;
  size_t slash = base.rfind('/');
  base = slash == std::string::npos ? "" : base.substr(0, slash + 1);
  auto directory_exists = [&](const std::string& dir) {
    std::string full = dir.empty() ? (base.empty() ? "." : base) : dir[0] == '/' ? dir : base + dir;
    struct stat st;
    return stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  auto review = std::make_unique<ConfigReview>();
  review_config(bytes, directory_exists, *review, shuffled);
  review->page = page;
  std::string advice;
  if (board != nullptr) review_for_board(*board, *review, advice);
  const char* term = getenv("TERM");
  bool colour = isatty(STDOUT_FILENO) && term != nullptr && strcmp(term, "dumb") != 0;
  std::string text = describe_config(*review, colour) + advice;
  write_standard_output(text.data(), text.size());
  for (const ConfigWarning& warning : review->warnings) {
    fprintf(stderr, "%s:%d:%d: %s\n", path, warning.at.line, warning.at.column,
            warning.message.c_str());
  }
  return review->warnings.empty() ? 0 : 1;
}

}  // namespace

extern const Command kConfigCommand = {
    "config", "[--shuffle] [--fix] [--code-page N] [--board BOARD] [QRVN.CFG]",
    "show how qrvn reads QRVN.CFG, and what is amiss",
    "Prints how qrvn reads QRVN.CFG (./QRVN.CFG when none is named): the\n"
    "bulletin paths, the volumes in play, the screen codes, the counter and\n"
    "what the next run shows, and would show with qrvn -shuffle; then each\n"
    "name record, drawn in its colours on a terminal. With --shuffle, the\n"
    "file is read as qrvn -shuffle reads it, day a place in the shuffled\n"
    "order. Then one line on standard error for each likely mistake,\n"
    "QRVN.CFG:LINE:COLUMN: what it is; with --board, also each screen code the\n"
    "configuration asks for that BOARD has no equivalent for, and a last line\n"
    "with the settings that suit it. Exit status 0 when there is nothing to\n"
    "warn of, 1 when there is (or the file cannot be read), 2 for bad usage.\n"
    "The names are shown in code page 437, or the board's own with\n"
    "--code-page N (850, 852, 865 or 866).\n"
    "With --fix, mends what a Windows or DOS machine left in it: drops a\n"
    "UTF-8 byte-order mark, turns UTF-16 into code page 437, writes the\n"
    "backslashes of a bulletin path as slashes and names in UTF-8 in code\n"
    "page 437. It shows each change, keeps the old file as QRVN.CFG.bak and\n"
    "writes the mended one; what it cannot mend (a drive letter, a character\n"
    "code page 437 lacks) it names on standard error, and the status is 1.\n",
    run_config};
