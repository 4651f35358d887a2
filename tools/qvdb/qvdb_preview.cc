// qvdb preview: a bulletin as a caller sees it. Without -o it goes to this
// terminal in UTF-8; with -o it becomes a picture of an 80-column CP437
// screen, drawn by libansilove. The BBS's @-codes are removed in both cases:
// the BBS acts on them and a caller never sees them.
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

#ifdef QVDB_HAVE_ANSILOVE
#include <ansilove.h>
#endif

namespace {

struct PreviewArgs {
  const char* bulletin = nullptr;
  const char* png = nullptr;
};

// The bulletin for a UTF-8 terminal: CR LF becomes LF and the rest is
// CP437; escape sequences and other control bytes pass unchanged because the
// terminal acts on them as a caller's would.
std::string for_terminal(const std::string& bytes) {
  std::string lines;
  lines.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    lines.push_back(bytes[i]);
  }
  return cp437_to_utf8(lines);
}

int print_to_terminal(const std::string& bytes) {
  std::string text = for_terminal(bytes);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "qvdb: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

#ifdef QVDB_HAVE_ANSILOVE
// libansilove reads its input from a file; the stripped bulletin goes to a
// temporary one that is removed again once it is loaded.
bool write_temporary(const std::string& bytes, std::string& path) {
  const char* base = std::getenv("TMPDIR");
  path = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/qvdb-preview-XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool complete = done == bytes.size() && close(fd) == 0;
  if (!complete) unlink(path.c_str());
  return complete;
}

int render_picture(const std::string& bytes, const char* png_path) {
  std::string input;
  if (!write_temporary(bytes, input)) {
    std::fprintf(stderr, "qvdb: cannot write a temporary file: %s\n", std::strerror(errno));
    return 1;
  }
  ansilove_ctx ctx{};
  ansilove_options options{};
  std::string output(png_path);
  bool ok = ansilove_init(&ctx, &options) == 0;
  if (ok) {
    options.font = ANSILOVE_FONT_CP437;
    options.columns = kScreenColumns;
    options.bits = 9;  // the VGA text mode's nine-pixel character cell
    ok = ansilove_loadfile(&ctx, input.data()) == 0 && ansilove_ansi(&ctx, &options) == 0 &&
         ansilove_savefile(&ctx, output.data()) == 0;
    if (!ok) std::fprintf(stderr, "qvdb: cannot render %s: %s\n", png_path, ansilove_error(&ctx));
    ansilove_clean(&ctx);
  } else {
    std::fprintf(stderr, "qvdb: cannot start libansilove\n");
  }
  unlink(input.c_str());
  return ok ? 0 : 1;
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
  if (!read_arguments(argc, argv,
                      {positional("BULLETIN", &args.bulletin, true),
                       with_value("-o", "FILE.png", &args.png, false)})) {
    return 2;
  }
  if (args.png != nullptr && qvdb_refuse_same_file(args.bulletin, args.png)) return 1;
#ifndef QVDB_HAVE_ANSILOVE
  if (args.png != nullptr) return no_renderer();
#endif
  std::string bytes;
  if (!qvdb_read_input(args.bulletin, nullptr, bytes)) return 1;
  std::string shown = without_bbs_codes(bytes);
#ifdef QVDB_HAVE_ANSILOVE
  if (args.png != nullptr) return render_picture(shown, args.png);
#endif
  return print_to_terminal(shown);
}

}  // namespace

extern const Command kPreviewCommand = {
    "preview", "BULLETIN [-o FILE.png]", "show a bulletin as a caller sees it",
    "Shows an ANSI or ASCII bulletin as a caller sees it, without the BBS's\n"
    "@-codes: on this terminal in UTF-8, or with -o as a picture of an\n"
    "80-column code page 437 screen (when qvdb was built with libansilove).\n",
    run_preview};
