// qvdb html: a bulletin as one web page (or the <pre> block alone) that
// shows what a caller's 80-column screen shows, for the board's web site.
#include <cstdio>
#include <cstring>
#include <string>

#include "caller_screen.h"
#include "html_page.h"
#include "qvdb_commands.h"
#include "qvdb_files.h"

const char* const kHtmlUsage =
    "usage: qvdb html BULLETIN -o PAGE.html [--fragment]\n"
    "Makes a web page that shows the bulletin as a caller's 80-column screen\n"
    "shows it, without the BBS's @-codes; with --fragment, only its <pre>\n"
    "block, for a page of the board's own.\n";

namespace {

struct HtmlArgs {
  const char* bulletin = nullptr;
  const char* page = nullptr;
  bool fragment = false;
};

bool parse_args(int argc, char** argv, HtmlArgs& args) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc || args.page != nullptr || argv[i + 1][0] == '\0') return false;
      args.page = argv[++i];
    } else if (std::strcmp(argv[i], "--fragment") == 0) {
      args.fragment = true;
    } else if (args.bulletin == nullptr && argv[i][0] != '-' && argv[i][0] != '\0') {
      args.bulletin = argv[i];
    } else {
      return false;
    }
  }
  return args.bulletin != nullptr && args.page != nullptr;
}

}  // namespace

int qvdb_html(int argc, char** argv) {
  HtmlArgs args;
  if (!parse_args(argc, argv, args)) {
    std::fputs(kHtmlUsage, stderr);
    return 2;
  }
  std::string bytes;
  if (!qvdb_read_input(args.bulletin, args.page, bytes)) return 1;
  Screen screen = draw_bulletin(bytes);
  std::string html = args.fragment ? html_fragment(screen) : html_page(screen);
  int error = 0;
  if (!qvdb_replace_file(args.page, html, error)) {
    std::fprintf(stderr, "qvdb: cannot write %s: %s\n", args.page, std::strerror(error));
    return 1;
  }
  return 0;
}
