// The command line: options that switch bulletins and volumes off, drop the
// closing more code, or fix the part number; and the requests read before a
// run starts (usage, version, a quiet run).
#ifndef QRVN_OPTIONS_H
#define QRVN_OPTIONS_H

#include <cstddef>
#include <cstdint>

#include "records.h"

// What the command line asks of the program as a whole.
enum class Request { kRun, kHelp, kVersion };

struct CommandLine {
  Request request = Request::kRun;  // the first of -h, --help, --version
  bool quiet = false;               // -quiet or --quiet: output only on failure
};

// Reads the requests of arguments 1 to argc-1 in any letter case, without
// changing them. It runs before the configuration is read, so a help or
// version request touches no file.
CommandLine read_command_line(int argc, char* const* argv);

// True when a run ignores arg (in any letter case): it is none of the
// options and does not begin with "n", which fixes the part.
bool is_ignored_argument(const char* arg);

// Applies arguments 1 to argc-1, lower-casing each in place. An argument
// that matches nothing is ignored.
void apply_options(int argc, char** argv, RunFlags& flags, HeadRecord& head, int16_t& part_number);

// The number after a fixed-part "n", read as atoi reads it and reduced to
// its low 16 bits, read as signed.
int16_t parse_part_number(const char* s);

// The text --help prints, with a line for each volume's options.
constexpr size_t kUsageSize = 2048;
const char* usage_text();

#endif
