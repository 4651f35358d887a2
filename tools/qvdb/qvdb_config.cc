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
#include "qvdb_commands.h"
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

int run_config(int argc, char** argv) {
  const char* path = "QRVN.CFG";
  const char* board_name = nullptr;
  if (!read_arguments(argc, argv,
                      {positional("QRVN.CFG", &path, false),
                       with_value("--board", "BOARD", &board_name, false)}))
    return 2;
  const Board* board = board_name != nullptr ? board_named(board_name) : nullptr;
  if (board_name != nullptr && board == nullptr) {
    return usage_error(argv[0], "unknown board '%s' (the boards: %s)", board_name,
                       board_names().c_str());
  }
  std::string bytes;
  if (!qvdb_read_input(path, nullptr, bytes)) return 1;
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
  review_config(bytes, directory_exists, *review);
  std::string advice;
  if (board != nullptr) review_for_board(*board, *review, advice);
  const char* term = getenv("TERM");
  bool colour = isatty(STDOUT_FILENO) && term != nullptr && strcmp(term, "dumb") != 0;
  std::string text = describe_config(*review, colour);
  text += advice;
  write_standard_output(text.data(), text.size());
  for (const ConfigWarning& warning : review->warnings) {
    fprintf(stderr, "%s:%d:%d: %s\n", path, warning.at.line, warning.at.column,
            warning.message.c_str());
  }
  return review->warnings.empty() ? 0 : 1;
}

}  // namespace

extern const Command kConfigCommand = {
    "config", "[QRVN.CFG] [--board BOARD]", "show how qrvn reads QRVN.CFG, and what is amiss",
    "Prints how qrvn reads QRVN.CFG (./QRVN.CFG when none is named): the\n"
    "bulletin paths, the volumes in play, the screen codes, the counter and\n"
    "what the next sequential run shows, then each name record, drawn in its\n"
    "colours on a terminal. Then one line on standard error for each likely\n"
    "mistake, QRVN.CFG:LINE:COLUMN: what it is; with --board, also each screen\n"
    "code the configuration asks for that means nothing on BOARD, and a last\n"
    "line with the settings that suit it. Exit status 0 when there is nothing\n"
    "to warn of, 1 when there is (or the file cannot be read), 2 for bad usage.\n",
    run_config};
