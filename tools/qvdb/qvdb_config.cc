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

#include "code_page.h"
#include "qvdb_commands.h"
#include "qvdb_config_review.h"
#include "qvdb_files.h"
#include "standard_streams.h"

namespace {

// Whether the bytes are UTF-8 with a character beyond ASCII in them.
bool utf8_beyond_ascii(const std::string& bytes) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
  bool beyond = false;
  for (size_t pos = 0; pos < bytes.size();) {
    beyond = beyond || data[pos] >= 0x80;
    if (decode_utf8(data, bytes.size(), pos) < 0) return false;
  }
  return beyond;
}

// A name typed in a UTF-8 editor ("Glück") is two or three bytes a letter,
// which the bulletin's text, in the code page, never holds: it never
// matches. The warning shows it as qrvn reads it and gives the code page's
// form.
void warn_utf8_names(ConfigReview& review, const CodePage& page) {
  for (size_t record = 0; record < review.records.size(); ++record) {
    const ConfigField& name = review.records[record][kRecordName];
    if (!name.filled || !utf8_beyond_ascii(name.token)) continue;
    std::string shown;
    for (char c : name.token)
      append_utf8(shown, page_glyph_to_unicode(page, static_cast<unsigned char>(c)));
    std::string message = "record " + std::to_string(record) + ": the name '" + shown + "' is '" +
                          name.token +
                          "' written in UTF-8, which never matches: qrvn "
                          "compares the bytes of code page " +
                          std::to_string(page.number);
    std::string escaped;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(name.token.data());
    for (size_t pos = 0; pos < name.token.size();) {
      int u = decode_utf8(data, name.token.size(), pos);
      int c = unicode_to_page(page, u);
      if (c < 0) {
        escaped.clear();
        message += ", which has no form for '";
        append_utf8(message, u);
        message += "'";
        break;
      }
      char hex[8];
      snprintf(hex, sizeof hex, c < 0x80 ? "%c" : "\\x%02X", c);
      escaped += hex;
    }
    if (!escaped.empty()) message += ", in which it is written \"" + escaped + "\"";
    review.warnings.push_back({name.at, message});
  }
  std::stable_sort(review.warnings.begin(), review.warnings.end(),
                   [](const ConfigWarning& a, const ConfigWarning& b) {
                     return a.at.line != b.at.line ? a.at.line < b.at.line
                                                   : a.at.column < b.at.column;
                   });
}

int run_config(int argc, char** argv) {
  const char* path = "QRVN.CFG";
  const char* code_page = nullptr;
  if (!read_arguments(argc, argv,
                      {positional("QRVN.CFG", &path, false), code_page_option(&code_page)})) {
    return 2;
  }
  const CodePage* page = nullptr;
  if (!read_code_page(argv[0], code_page, page)) return 2;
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
  review->page = page;
  warn_utf8_names(*review, *page);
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
    "config", "[QRVN.CFG] [--code-page N]", "show how qrvn reads QRVN.CFG, and what is amiss",
    "Prints how qrvn reads QRVN.CFG (./QRVN.CFG when none is named): the\n"
    "bulletin paths, the volumes in play, the screen codes, the counter and\n"
    "what the next sequential run shows, then each name record, drawn in its\n"
    "colours on a terminal. Then one line on standard error for each likely\n"
    "mistake, QRVN.CFG:LINE:COLUMN: what it is. Exit status 0 when there is\n"
    "nothing to warn of, 1 when there is (or the file cannot be read), 2 for\n"
    "bad usage. The names are shown in code page 437, or the board's own with\n"
    "--code-page N (850, 852, 865 or 866).\n",
    run_config};
