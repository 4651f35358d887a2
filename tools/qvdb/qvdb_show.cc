// qvdb show: one part exactly as qrvn extracts it, in UTF-8: the form a
// source file gives it, so that what is shown builds the same bytes again.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "cp437.h"
#include "locator.h"
#include "numbering.h"
#include "qvdb_commands.h"
#include "qvdb_files.h"
#include "qvdb_locate.h"
#include "qvdb_problems.h"
#include "standard_streams.h"
#include "terminal_text.h"

namespace {

// A part number as qrvn holds one: a 16-bit signed number.
bool parse_number(const char* text, int16_t& number) {
  char* end = nullptr;
  errno = 0;
  long value = strtol(text, &end, 10);
  if (text[0] == '\0' || *end != '\0' || errno != 0 || value < -32768 || value > 32767) {
    return false;
  }
  number = static_cast<int16_t>(value);
  return true;
}

// For a number outside the volumes that shows nothing whole: which numbers
// are parts, and what 456 is.
void report_no_part(int16_t number) {
  std::string range = part_range(kFirstPart, kLastPart);
  std::string end = number == end_marker_number(kLastPart)
                        ? ", and " + std::to_string(number) + " is the end marker after the last"
                        : "";
  fprintf(stderr, "qvdb: %d is not a part number: a database holds %s%s\n", number, range.c_str(),
          end.c_str());
}

int run_show(int argc, char** argv) {
  const char* given = nullptr;
  const char* path = kDatabaseFileName;
  const char* code_page = nullptr;
  if (!read_arguments(argc, argv,
                      {positional("N", &given, true), positional(kDatabaseFileName, &path, false),
                       code_page_option(&code_page)})) {
    return 2;
  }
  const CodePage* page = nullptr;
  if (!read_code_page(argv[0], code_page, page)) return 2;
  int16_t number = 0;
  if (!parse_number(given, number)) {
    return usage_error(argv[0], "N must be a part number from -32768 to 32767, not '%s'", given);
  }
  std::string bytes;
  if (!qvdb_read_input(path, nullptr, bytes)) return 1;
  auto reader = std::make_unique<DosReader>();
  dos_reader_open_memory(*reader, bytes.data(), bytes.size());
  Extraction part = extract_part(*reader, number);
  bool in_volumes = number >= kFirstPart && number <= kLastPart;
  if (!in_volumes && (!part.found || !part.ended)) {
    report_no_part(number);
    return 1;
  }
  if (!part.found) {
    fprintf(stderr, "qvdb: part %d not found in %s\n", number, path);
    return 1;
  }
  std::string text = page_to_source_utf8(*page, part.text);
  // To a terminal, only the sequences that draw reach it; a file or a pipe
  // gets the part's own bytes, which build the same part again.
  if (isatty(STDOUT_FILENO)) text = terminal_safe(text);
  write_standard_output(text.data(), text.size());
  if (!part.ended) {
    fprintf(stderr, "qvdb: %s ends before the end marker of part %d\n", path, number);
    return 1;
  }
  return 0;
}

}  // namespace

extern const Command kShowCommand = {
    "show", "N [DATABASE.QV] [--code-page N]", "print part N as qrvn extracts it",
    "Prints part N exactly as qrvn extracts it, in UTF-8 (./DATABASE.QV when\n"
    "no database is named), read in code page 437 or the one --code-page names\n"
    "(850, 852, 865 or 866). On a terminal, an escape sequence that does more\n"
    "than draw, and a control byte, shows as \\xNN.\n",
    run_show};
