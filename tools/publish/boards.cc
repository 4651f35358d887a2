// The boards qvdb publish knows, one row each: a new board is its file
// board_NAME.cc and a line here.
#include <cstring>

#include "board.h"

extern const Board kSynchronetBoard;
extern const Board kEnigmaBoard;
extern const Board kMysticBoard;
extern const Board kWwivBoard;
extern const Board kTalismanBoard;
extern const Board kUtf8Board;

namespace {

const Board* const kBoards[] = {
    &kSynchronetBoard, &kEnigmaBoard, &kMysticBoard, &kWwivBoard, &kTalismanBoard, &kUtf8Board,
};

}  // namespace

const Board* const* boards(int& count) {
  count = static_cast<int>(sizeof kBoards / sizeof kBoards[0]);
  return kBoards;
}

const Board* board_named(const char* name) {
  for (const Board* board : kBoards)
    if (strcmp(board->name, name) == 0) return board;
  return nullptr;
}

std::string board_names() {
  std::string names;
  for (const Board* board : kBoards) {
    if (!names.empty()) names += ", ";
    names += board->name;
  }
  return names;
}
