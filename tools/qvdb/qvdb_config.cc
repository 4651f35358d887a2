// qvdb config: how qrvn reads a QRVN.CFG, field by field and record by
// record, and a line for each thing in it that is likely a mistake.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "qvdb_commands.h"
#include "qvdb_config_review.h"
#include "qvdb_files.h"
#include "standard_streams.h"

namespace {

int run_config(int argc, char** argv) {
  const char* path = "QRVN.CFG";
  bool shuffled = false;
  if (!read_arguments(argc, argv,
                      {positional("QRVN.CFG", &path, false), flag("--shuffle", &shuffled)})) {
    return 2;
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
  review_config(bytes, directory_exists, *review, shuffled);
  const char* term = getenv("TERM");
  bool colour = isatty(STDOUT_FILENO) && term != nullptr && strcmp(term, "dumb") != 0;
  std::string text = describe_config(*review, colour);
  write_standard_output(text.data(), text.size());
  for (const ConfigWarning& warning : review->warnings) {
    fprintf(stderr, "%s:%d:%d: %s\n", path, warning.at.line, warning.at.column,
            warning.message.c_str());
  }
  return review->warnings.empty() ? 0 : 1;
}

}  // namespace

extern const Command kConfigCommand = {
    "config", "[--shuffle] [QRVN.CFG]", "show how qrvn reads QRVN.CFG, and what is amiss",
    "Prints how qrvn reads QRVN.CFG (./QRVN.CFG when none is named): the\n"
    "bulletin paths, the volumes in play, the screen codes, the counter and\n"
    "what the next run shows, and would show with qrvn -shuffle; then each\n"
    "name record, drawn in its colours on a terminal. With --shuffle, the\n"
    "file is read as qrvn -shuffle reads it, day a place in the shuffled\n"
    "order. Then one line on standard error for each likely\n"
    "mistake, QRVN.CFG:LINE:COLUMN: what it is. Exit status 0 when there is\n"
    "nothing to warn of, 1 when there is (or the file cannot be read), 2 for\n"
    "bad usage.\n",
    run_config};
