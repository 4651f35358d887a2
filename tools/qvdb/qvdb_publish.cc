// qvdb publish: the two bulletins as the display files of a board in use
// today, with its names, colour and screen codes and code page.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board.h"
#include "caller_screen.h"
#include "config.h"
#include "dos_stream.h"
#include "qvdb_commands.h"
#include "qvdb_config_review.h"
#include "qvdb_files.h"

namespace {

struct PublishArgs {
  const char* settings = nullptr;
  const char* board = nullptr;
  const char* dir = nullptr;
  const char* name = nullptr;
  const char* ansi = nullptr;
  const char* ascii = nullptr;
  const char* code_page = nullptr;
  bool setup = false;
};

// A bulletin to publish: its path and bytes.
struct Source {
  BulletinKind kind;
  std::string path;
  std::string bytes;
};

struct Planned {
  std::string path;
  const Source* source;
  BoardOutput output;
};

// The bulletins QRVN.CFG in the current directory names, as qrvn reads it;
// a path "NONE" is a bulletin switched off. False after saying why.
bool configured_bulletins(std::vector<Source>& sources) {
  std::string bytes;
  if (!qvdb_read_input("QRVN.CFG", nullptr, bytes)) return false;
  auto review = std::make_unique<ConfigReview>();
  review_config(
      bytes, [](const std::string&) { return true; }, *review);
  const HeadRecord& head = review->config.head;
  int16_t ansyes = 1;
  int16_t ascyes = 1;
  apply_none_paths(head, ansyes, ascyes);
  if (ansyes == 1 && head.ansi[0] != '\0') sources.push_back({BulletinKind::kAnsi, head.ansi, {}});
  if (ascyes == 1 && head.ascii[0] != '\0')
    sources.push_back({BulletinKind::kAscii, head.ascii, {}});
  if (sources.empty()) {
    fputs("qvdb: publish: QRVN.CFG names no bulletin (both paths are NONE or empty)\n", stderr);
    return false;
  }
  return true;
}

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The directory as the board's configuration needs it: absolute.
std::string absolute(const std::string& dir) {
  char resolved[PATH_MAX];
  if (realpath(dir.c_str(), resolved) != nullptr) return resolved;
  return dir;
}

// A bulletin is text: CP437 bytes, controls and escape sequences, and
// never a NUL outside its SAUCE record (whose fields NULs may pad). A
// picture, an archive or a program has NULs within its first bytes.
bool looks_like_bulletin(const Source& source) {
  std::string_view bytes = without_sauce(source.bytes);
  size_t nul = bytes.find('\0');
  if (nul == std::string_view::npos) return true;
  fprintf(stderr, "qvdb: publish: %s is not a bulletin: byte %zu is a NUL, which no text holds\n",
          source.path.c_str(), nul);
  return false;
}

// The value of KEY=VALUE lines as /etc/default files hold them: blanks
// around, one pair of quotes, # comments.
std::string setting(const std::string& bytes, const std::string& key) {
  std::string value;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    line = line.substr(first);
    if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
    value = line.substr(key.size() + 1);
    size_t last = value.find_last_not_of(" \t\r");
    value = last == std::string::npos ? "" : value.substr(0, last + 1);
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
  }
  return value;
}

void print_boards(FILE* stream) {
  fputs("\nBoards:\n", stream);
  int count = 0;
  const Board* const* table = boards(count);
  for (int i = 0; i < count; ++i)
    fprintf(stream, "  %-11s %s\n", table[i]->name, table[i]->summary);
}

int run_publish(int argc, char** argv) {
  PublishArgs args;
  if (!read_arguments(
          argc, argv,
          {with_value("--settings", "FILE", &args.settings, false),
           with_value("--board", "BOARD", &args.board, false),
           with_value("-o", "DIR", &args.dir, false),
           with_value("--name", "NAME", &args.name, false), flag("--setup", &args.setup),
           code_page_option(&args.code_page), positional("ANSI", &args.ansi, false),
           positional("ASCII", &args.ascii, false)})) {
    return 2;
  }
  // The package's service names the board, the directory and the name in a
  // file the operator edits; with no board named there, there is nothing to do.
  std::string board_setting, dir_setting, name_setting;
  if (args.settings != nullptr) {
    if (args.board != nullptr) return usage_error(argv[0], "--board and --settings both given");
    std::string bytes;
    int error = 0;
    if (qvdb_read_file(args.settings, bytes, error)) {
      board_setting = setting(bytes, "QRVN_BOARD");
      dir_setting = setting(bytes, "QRVN_PUBLISH_DIR");
      name_setting = setting(bytes, "QRVN_PUBLISH_NAME");
    } else if (error != ENOENT) {
      qvdb_report_read_error(args.settings, error);
      return 1;
    }
    if (board_setting.empty()) {
      printf("No board named in %s (QRVN_BOARD): nothing published\n", args.settings);
      return 0;
    }
    args.board = board_setting.c_str();
    if (!dir_setting.empty() && args.dir == nullptr) args.dir = dir_setting.c_str();
    if (!name_setting.empty() && args.name == nullptr) args.name = name_setting.c_str();
  }
  if (args.board == nullptr) return usage_error(argv[0], "missing --board BOARD");
  const CodePage* page = nullptr;
  if (!read_code_page(argv[0], args.code_page, page)) return 2;
  const Board* board = board_named(args.board);
  if (board == nullptr) {
    return usage_error(argv[0], "unknown board '%s' (the boards: %s)", args.board,
                       board_names().c_str());
  }
  std::string name = args.name != nullptr ? args.name : board->default_name;
  if (name.find('/') != std::string::npos) {
    return usage_error(argv[0], "--name %s: a file name, without a directory", name.c_str());
  }
  std::vector<Source> sources;
  if (args.ansi != nullptr) {
    sources.push_back({BulletinKind::kAnsi, args.ansi, {}});
    if (args.ascii != nullptr) sources.push_back({BulletinKind::kAscii, args.ascii, {}});
  } else if (!configured_bulletins(sources)) {
    return 1;
  }
  if (args.setup) {
    std::string dir = absolute(args.dir != nullptr ? args.dir : directory_of(sources[0].path));
    std::string text = board->setup(dir, name);
    fputs(text.c_str(), stdout);
    return 0;
  }
  // Everything is read and made before anything is written: a missing or
  // wrong input leaves every board file as it was.
  std::vector<Planned> planned;
  for (Source& source : sources) {
    if (!qvdb_read_input(source.path.c_str(), nullptr, source.bytes)) return 1;
    if (!looks_like_bulletin(source)) return 1;
  }
  for (const Source& source : sources) {
    std::string dir = args.dir != nullptr ? args.dir : directory_of(source.path);
    for (int i = 0; i < board->file_count; ++i) {
      const BoardFile& file = board->files[i];
      if (file.from != source.kind) continue;
      std::string path = dir + "/" + name + file.suffix;
      for (const Source& other : sources)
        if (qvdb_refuse_same_file(other.path.c_str(), path.c_str())) return 1;
      planned.push_back({path, &source, write_board_file(file, source.bytes, page)});
    }
  }
  for (const Planned& file : planned) {
    const std::string& bytes = file.output.bytes;
    // Under the lock of the bulletin's directory, which qrvn's runs take:
    // none is left among the board's files.
    if (!qvdb_write_served_output(file.path.c_str(), bytes, file.source->path.c_str())) return 1;
    printf("Published %s for %s (%zu bytes, from %s)\n", file.path.c_str(), board->title,
           bytes.size(), file.source->path.c_str());
  }
  // Each thing the board cannot show, once, with the files it concerns.
  std::vector<std::string> said;
  for (const Planned& file : planned) {
    for (const std::string& warning : file.output.warnings) {
      bool seen = false;
      for (const std::string& s : said) seen = seen || s == warning;
      if (seen) continue;
      said.push_back(warning);
      fprintf(stderr, "qvdb: publish: %s %s (qvdb publish --board %s --setup)\n", board->title,
              warning.c_str(), board->name);
    }
  }
  return 0;
}

}  // namespace

extern const Command kPublishCommand = {
    "publish",
    "(--board BOARD | --settings FILE) [-o DIR] [--name NAME] [--setup] [--code-page N] "
    "[ANSI [ASCII]]",
    "make a board's display files of the bulletins",
    "Makes the display files BOARD reads of the two bulletins that ./QRVN.CFG\n"
    "names (or of ANSI and ASCII): the board's file names, colour codes, screen\n"
    "clear and pause codes and code page, in DIR (by default beside each\n"
    "bulletin) and named NAME (by default qrvn). The bulletins stay as they are.\n"
    "Text the board would read as a code of its own is kept from being read so;\n"
    "a code the board has no equivalent for is left out, with a warning. Each\n"
    "file is replaced whole, and no lock file is left in DIR. One line for each\n"
    "file written. With --setup, prints what the board's configuration needs to\n"
    "show the files, DIR filled in, and writes nothing. The UTF-8 files read the\n"
    "bulletins in code page 437, or the board's own with --code-page N (850,\n"
    "852, 865 or 866). With --settings, BOARD, DIR and NAME are QRVN_BOARD,\n"
    "QRVN_PUBLISH_DIR and QRVN_PUBLISH_NAME of FILE (/etc/default/qrvn, which\n"
    "qrvn.service passes); with no board named there, or no FILE, nothing is\n"
    "published.\n",
    run_publish,
    print_boards};
