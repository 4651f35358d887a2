// The command line: options that switch bulletins and volumes off, drop the
// closing more code, or fix the part number; and the requests read before a
// run starts (usage, version, a quiet run).
#ifndef QRVN_OPTIONS_H
#define QRVN_OPTIONS_H

#include <cstddef>
#include <cstdint>

#include "numbering.h"
#include "records.h"

// What the command line asks of the program as a whole.
enum class Request { kRun, kHelp, kVersion };

// Everything the command line says, read once before the run starts, so
// that a help or version request touches no file. The run applies it with
// apply_options once QRVN.CFG is read. Arguments are compared whole, with
// A to Z read as a to z.
struct CommandLine {
  Request request = Request::kRun;  // the first help or version request
  bool quiet = false;               // -quiet or --quiet: output only on failure
  bool moreoff = false;
  bool no_ansi = false;
  bool no_ascii = false;
  bool volume_off[kVolumeCount] = {};  // by index of kVolumes
  bool shuffle = false;                // -shuffle or --shuffle
  bool fixed = false;                  // an argument beginning with "n" fixes the part
  int16_t part = 0;                    // the number of the last such argument
  // The arguments a run ignores, in order and as given: none of the options
  // and not beginning with "n".
  char* const* ignored = nullptr;
  int ignored_count = 0;
};

// Reads arguments 1 to argc-1 once. Their texts are left as they are; the
// ignored ones are gathered, in order, at argv[1] onward (the array is not
// read again), where CommandLine::ignored points.
CommandLine read_command_line(int argc, char** argv);

// What the options do to a run, at its place after QRVN.CFG is read: each
// switches its flag off (nothing turns one back on), -shuffle sets
// shuffle, and a fixed part sets the part number and boom.
void apply_options(const CommandLine& command_line, RunFlags& flags, HeadRecord& head,
                   int16_t& part_number);

// The number after a fixed-part "n", read as atoi reads it and reduced to
// its low 16 bits, read as signed.
int16_t parse_part_number(const char* s);

// The text --help prints, with a line for each volume's options.
constexpr size_t kUsageSize = 2048;
const char* usage_text();

#endif
