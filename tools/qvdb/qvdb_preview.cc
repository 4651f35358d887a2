// qvdb preview: a bulletin as a caller sees it. Without -o its screen goes
// to this terminal in UTF-8, in its colours; with -o it becomes a picture of an 80-column CP437
// screen: the screen that qvdb html shows, cell for cell, drawn by
// libansilove. The BBS's @-codes and a SAUCE record are removed in both
// cases: the BBS acts on the codes, and a caller sees neither.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "caller_screen.h"
#include "cp437.h"
#include "qvdb_commands.h"
#include "qvdb_files.h"
#include "standard_streams.h"
#include "terminal_text.h"

#ifdef QVDB_HAVE_ANSILOVE
#include <ansilove.h>
#include <dlfcn.h>
#include <sys/mman.h>
#endif

namespace {

struct PreviewArgs {
  const char* bulletin = nullptr;
  const char* png = nullptr;
  const char* code_page = nullptr;
};

// The screen for a UTF-8 terminal, row by row: its glyphs in their
// colours and nothing else, so that no sequence of the bulletin reaches
// the terminal (see terminal_text.h). It is drawn straight from the file
// and written in pieces: what it costs beyond the file is the screen.
constexpr size_t kTerminalPiece = 64 * 1024;

// A failed write is reported at exit, where qvdb checks standard output.
int print_to_terminal(const std::string& file, const CodePage& page) {
  Screen screen = draw_bulletin(file);
  screen.page = &page;
  std::string text;
  text.reserve(kTerminalPiece + 1024);
  bool written = true;
  for (size_t r = 0; r < screen.rows.size() && written; ++r) {
    if (r > 0) text += '\n';
    append_terminal_row(text, screen, r);
    if (text.size() >= kTerminalPiece || r + 1 == screen.rows.size()) {
      written = write_standard_output(text.data(), text.size());
      text.clear();
    }
  }
  return written ? 0 : 1;
}

#ifdef QVDB_HAVE_ANSILOVE
#define QVDB_TEXT(x) #x
#define QVDB_NUMBER_TEXT(x) QVDB_TEXT(x)
// libansilove and the libraries it loads (libgd and its image codecs) take
// milliseconds to load, more than any command that draws no picture needs
// in all: it is loaded only when a picture is drawn.
constexpr const char* kAnsiloveLibrary = "libansilove.so." QVDB_NUMBER_TEXT(ANSILOVE_VERSION_MAJOR);

struct Ansilove {
  int (*init)(ansilove_ctx*, ansilove_options*);
  char* (*error)(ansilove_ctx*);
  int (*binary)(ansilove_ctx*, ansilove_options*);
  int (*tundra)(ansilove_ctx*, ansilove_options*);
  int (*clean)(ansilove_ctx*);
};

template <typename Function>
bool find_function(void* library, const char* name, Function& function) {
  void* address = dlsym(library, name);
  if (address == nullptr) {
    std::fprintf(stderr, "qvdb: cannot draw pictures: %s has no %s\n", kAnsiloveLibrary, name);
    return false;
  }
  static_assert(sizeof function == sizeof address);
  std::memcpy(&function, &address, sizeof function);
  return true;
}

// One line that says what is missing when the library cannot be loaded.
bool load_ansilove(Ansilove& lib) {
  void* library = dlopen(kAnsiloveLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "qvdb: cannot draw pictures: %s (install the package libansilove%d)\n", dlerror(),
                 ANSILOVE_VERSION_MAJOR);
    return false;
  }
  return find_function(library, "ansilove_init", lib.init) &&
         find_function(library, "ansilove_error", lib.error) &&
         find_function(library, "ansilove_binary", lib.binary) &&
         find_function(library, "ansilove_tundra", lib.tundra) &&
         find_function(library, "ansilove_clean", lib.clean);
}

// The cells to draw go to libansilove as a file it has loaded would: in a
// mapping of its own, which ansilove_clean unmaps. No copy of them ever
// stands on a disk.
bool give_bulletin(ansilove_ctx& ctx, const std::string& bytes) {
  size_t size = bytes.empty() ? 1 : bytes.size();
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return false;
  std::memcpy(map, bytes.data(), bytes.size());
  ctx.buffer = static_cast<uint8_t*>(map);
  ctx.maplen = size;
  ctx.length = bytes.size();
  return true;
}

// The picture is drawn in memory and written through the file layer, as
// every file qvdb writes: the old picture stays until the new one is whole.
// libansilove's font for each code page qvdb knows.
int font_of(const CodePage& page) {
  switch (page.number) {
    case 850: return ANSILOVE_FONT_CP850;
    case 852: return ANSILOVE_FONT_CP852;
    case 865: return ANSILOVE_FONT_CP865;
    case 866: return ANSILOVE_FONT_CP866;
    default: return ANSILOVE_FONT_CP437;
  }
}

int render_picture(Screen screen, const char* png_path, const CodePage& page) {
  if (screen.rows.size() > kMaxPictureRows) {
    std::fprintf(
        stderr,
        "qvdb: %s shows the first %zu of the screen's %zu rows (qvdb html shows them all)\n",
        png_path, kMaxPictureRows, screen.rows.size());
    screen.rows.resize(kMaxPictureRows);
  }
  // A screen in the PC's colours goes as a PC's text-mode memory holds it;
  // one with 256-colour or 24-bit cells as TundraDraw's 24-bit cells.
  bool pc = screen_has_pc_colours_only(screen);
  std::string bytes = pc ? text_mode_cells(screen) : tundra_cells(screen);
  Ansilove lib;
  if (!load_ansilove(lib)) return 1;
  ansilove_ctx ctx{};
  ansilove_options options{};
  if (lib.init(&ctx, &options) != 0) {
    std::fprintf(stderr, "qvdb: cannot start libansilove\n");
    return 1;
  }
  options.font = static_cast<decltype(options.font)>(font_of(page));
  options.columns = kScreenColumns;
  options.bits = 9;  // the VGA text mode's nine-pixel character cell
  bool drawn = give_bulletin(ctx, bytes) && (pc ? lib.binary : lib.tundra)(&ctx, &options) == 0 &&
               ctx.png.buffer != nullptr && ctx.png.length > 0;
  if (!drawn) {
    std::fprintf(stderr, "qvdb: cannot render %s: %s\n", png_path,
                 ctx.buffer == nullptr ? std::strerror(errno) : lib.error(&ctx));
    lib.clean(&ctx);
    return 1;
  }
  std::string png(reinterpret_cast<const char*>(ctx.png.buffer), static_cast<size_t>(ctx.png.length));
  lib.clean(&ctx);
  return qvdb_write_output(png_path, png) ? 0 : 1;
}
#else
int no_renderer() {
  std::fprintf(stderr,
               "qvdb: this qvdb was built without libansilove, so it cannot draw pictures.\n"
               "Install it (apt-get install libansilove-dev), then build qvdb again.\n");
  return 1;
}
#endif

int run_preview(int argc, char** argv) {
  PreviewArgs args;
  if (!read_arguments(
          argc, argv,
          {positional("BULLETIN", &args.bulletin, true),
           with_value("-o", "FILE.png", &args.png, false), code_page_option(&args.code_page)})) {
    return 2;
  }
  const CodePage* page = nullptr;
  if (!read_code_page(argv[0], args.code_page, page)) return 2;
  if (args.png != nullptr && qvdb_refuse_same_file(args.bulletin, args.png)) return 1;
#ifndef QVDB_HAVE_ANSILOVE
  if (args.png != nullptr) return no_renderer();
#endif
  std::string bytes;
  if (!qvdb_read_input(args.bulletin, nullptr, bytes)) return 1;
#ifdef QVDB_HAVE_ANSILOVE
  // The picture is libansilove's drawing of the screen's own cells, as a
  // PC's text-mode memory holds them: it reads no sequence again.
  if (args.png != nullptr) return render_picture(draw_bulletin(bytes), args.png, *page);
#endif
  return print_to_terminal(bytes, *page);
}

}  // namespace

extern const Command kPreviewCommand = {
    "preview", "BULLETIN [-o FILE.png] [--code-page N]", "show a bulletin as a caller sees it",
    "Shows an ANSI or ASCII bulletin as a caller sees it, without the BBS's\n"
    "@-codes and a SAUCE record: on this terminal, the screen that qvdb html\n"
    "shows, row by row in UTF-8 and its colours (no other sequence reaches the\n"
    "terminal), or with -o as a picture of that 80-column screen (when qvdb\n"
    "was built with libansilove), in code page 437 or the one --code-page\n"
    "names (850, 852, 865 or 866).\n",
    run_preview};
