// qvdb html: a bulletin as one web page (or the <pre> block alone) that
// shows what a caller's 80-column screen shows, for the board's web site.
#include <cstdio>
#include <cstring>
#include <string>

#include "caller_screen.h"
#include "html_page.h"
#include "qvdb_commands.h"
#include "qvdb_files.h"
#include "standard_streams.h"

namespace {

struct HtmlArgs {
  const char* bulletin = nullptr;
  const char* page = nullptr;
  bool fragment = false;
  const char* code_page = nullptr;
};

int run_html(int argc, char** argv) {
  HtmlArgs args;
  if (!read_arguments(argc, argv,
                      {positional("BULLETIN", &args.bulletin, true),
                       with_value("-o", "PAGE.html", &args.page, true),
                       flag("--fragment", &args.fragment), code_page_option(&args.code_page)})) {
    return 2;
  }
  const CodePage* code_page = nullptr;
  if (!read_code_page(argv[0], args.code_page, code_page)) return 2;
  // "-o -" writes the page to standard output, where a failed write is
  // reported at exit.
  bool to_standard_output = std::strcmp(args.page, "-") == 0;
  std::string bytes;
  if (!qvdb_read_input(args.bulletin, to_standard_output ? nullptr : args.page, bytes)) return 1;
  Screen screen = draw_bulletin(bytes);
  screen.page = code_page;
  std::string html = args.fragment ? html_fragment(screen) : html_page(screen);
  if (to_standard_output) return write_standard_output(html.data(), html.size()) ? 0 : 1;
  // A page goes where a web server serves every file: the lock taken is the
  // bulletin's directory's.
  return qvdb_write_served_output(args.page, html, args.bulletin) ? 0 : 1;
}

}  // namespace

extern const Command kHtmlCommand = {
    "html", "BULLETIN -o PAGE.html [--fragment] [--code-page N]", "make a web page of a bulletin",
    "Makes a web page that shows the bulletin as a caller's 80-column screen\n"
    "shows it, without the BBS's @-codes; with --fragment, only its <pre>\n"
    "block, for a page of the board's own. -o - writes it to standard output.\n"
    "The bulletin's bytes are drawn in code page 437, or the one --code-page\n"
    "names (850, 852, 865 or 866).\n",
    run_html};
