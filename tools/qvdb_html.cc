// qvdb html: a bulletin as one web page (or the <pre> block alone) that
// shows what a caller's 80-column screen shows, for the board's web site.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "caller_screen.h"
#include "html_page.h"
#include "qvdb_commands.h"
#include "qvdb_files.h"

namespace {

// Draws a bulletin into a grid of screen cells and writes that grid out as HTML. qvdb_html reads
// the file whole, makes sure the page would not land on it, strips the @-codes, lets draw_screen
// play the rest, and passes the Screen to html_page or html_fragment. The page is replaced only
// after all of it has been made in memory.
constexpr const char* kUsage = "usage: qvdb html BULLETIN -o PAGE.html [--fragment]\n";

struct HtmlArgs {
  const char* bulletin = nullptr;
  const char* page = nullptr;
  bool fragment = false;
  bool help = false;
};

bool parse_args(int argc, char** argv, HtmlArgs& args) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      args.help = true;
      // Help ends the parse with the paths possibly still null, so the caller must test help
      // before it uses them.
      return true;
    }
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

// Whether path names the file already open as the bulletin (through another
// name or a link too).
bool is_the_bulletin(const char* path, const struct stat& bulletin) {
  struct stat st;
  // A page that does not exist yet fails stat and so counts as a different file.
  return stat(path, &st) == 0 && st.st_dev == bulletin.st_dev && st.st_ino == bulletin.st_ino;
}

}  // namespace

int qvdb_html(int argc, char** argv) {
  HtmlArgs args;
  if (!parse_args(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (args.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string bytes;
  int error = 0;
  struct stat bulletin;
  if (!qvdb_read_file(args.bulletin, bytes, error) || stat(args.bulletin, &bulletin) != 0) {
    // When the read worked and stat failed, error is still 0 and the reason is in errno.
    if (error == 0) error = errno;
    std::fprintf(stderr, "qvdb: cannot read %s: %s\n", args.bulletin, std::strerror(error));
    return 1;
  }
  if (is_the_bulletin(args.page, bulletin)) {
    std::fprintf(stderr, "qvdb: %s is the bulletin itself; not written\n", args.page);
    return 1;
  }
  // The codes go first because draw_screen would show "@CLS@" as five ordinary characters.
  Screen screen = draw_screen(without_bbs_codes(bytes));
  std::string html = args.fragment ? html_fragment(screen) : html_page(screen);
  if (!qvdb_replace_file(args.page, html, error)) {
    std::fprintf(stderr, "qvdb: cannot write %s: %s\n", args.page, std::strerror(error));
    return 1;
  }
  return 0;
}
