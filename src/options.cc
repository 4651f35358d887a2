/*
 * Turns the command line into a CommandLine record and lays it over the settings of a run.
 * read_command_line classifies each argument through find_option, hands what follows a leading n
 * to parse_part_number, and only records what was asked. apply_options is the later step that
 * writes the record over the flags, the head record and the part number, so these must hold their
 * configured values before it is called. The volume options and their help lines are both taken
 * from kVolumes, so a change to that table reaches both.
 */
#include "options.h"

#include <cstdio>

#include "numbering.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// arg equals option (written in lower case) once arg's A to Z are lowered.
bool matches(const char* arg, const char* option) {
  // An arg shorter than option stops here too: its NUL differs from the option's next character,
  // so nothing behind the NUL is read.
  for (; *option != '\0'; ++arg, ++option) {
    if (lower(*arg) != *option) return false;
  }
  // Refuses an arg that merely begins with the option: "-quietly" is not "-quiet".
  return *arg == '\0';
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What an argument does: kQuiet, kHelp and kVersion act before the run,
// the rest once QRVN.CFG is read; kNone, nothing.
enum class Effect {
  kMoreoff,
  kNoAnsi,
  kNoAscii,
  kShuffle,
  kVolumeOff,
  kQuiet,
  kHelp,
  kVersion,
  // Also the result for nNUMBER, which read_command_line tells apart by its first letter.
  kNone
};

// Every argument acted on, apart from the fixed part and the volumes'
// options (kVolumes), which are compared between --shuffle and -quiet.
struct Option {
  // Must be in lower case, since matches lowers only the argument; a capital here would never
  // match.
  const char* name;
  Effect effect;
};
constexpr Option kRunOptions[] = {{"-moreoff", Effect::kMoreoff},
                                  {"-noansi", Effect::kNoAnsi},
                                  {"-noascii", Effect::kNoAscii},
                                  {"-shuffle", Effect::kShuffle},
                                  {"--shuffle", Effect::kShuffle}};
// -help, -? and /? too, as DOS programs are asked for their help.
constexpr Option kRequests[] = {{"-quiet", Effect::kQuiet}, {"--quiet", Effect::kQuiet},
                                {"-h", Effect::kHelp},      {"--help", Effect::kHelp},
                                {"-help", Effect::kHelp},   {"-?", Effect::kHelp},
                                {"/?", Effect::kHelp},      {"--version", Effect::kVersion}};

// What arg does; for kVolumeOff, `volume` is the index in kVolumes.
Effect find_option(const char* arg, int& volume) {
  for (const Option& option : kRunOptions) {
    if (matches(arg, option.name)) return option.effect;
  }
  // The caller's variable is the loop counter, so a match returns with its index in place. When no
  // volume option matches it is left at kVolumeCount, past the table: it may be used as an index
  // only with kVolumeOff.
  for (volume = 0; volume < kVolumeCount; ++volume) {
    for (const char* name : kVolumes[volume].options) {
      if (name != nullptr && matches(arg, name)) return Effect::kVolumeOff;
    }
  }
  for (const Option& option : kRequests) {
    if (matches(arg, option.name)) return option.effect;
  }
  return Effect::kNone;
}

constexpr const char* kUsageHead =
    "Usage: qrvn [OPTION]...\n"
    "Picks one part of DATABASE.QV and writes it as an ASCII and an ANSI bulletin.\n"
    "\n"
    "Options (any letter case, written whole):\n"
    "  -moreoff      neither bulletin gets its closing @MOREOFF@\n"
    "  -noansi       no ANSI bulletin this run\n"
    "  -noascii      no ASCII bulletin this run\n";
// Then a line for each volume: "  -xvor, -vor   volume 2 out of play".
constexpr const char* kUsageTail =
    "  -shuffle, --shuffle\n"
    "                take the parts in play in a shuffled order, each once before\n"
    "                any comes again; day is then the place in that order\n"
    "  nNUMBER       show part NUMBER (n212); the counter is neither used nor moved\n"
    "  -quiet, --quiet\n"
    "                print nothing unless the run fails; then print all of it\n"
    "  -h, --help    print this help and exit (also -help, -? and /?)\n"
    "  --version     print the version and exit\n"
    "Any other argument is ignored, and named on standard error.\n"
    "\n"
    "Files, in the current directory:\n"
    "  QRVN.CFG      settings and names; rewritten by a sequential run (day not 0,\n"
    "                or -shuffle)\n"
    "  DATABASE.QV   the parts, read only\n"
    "  and the two bulletins at the paths QRVN.CFG names (NONE for none), each\n"
    "  replaced only once it is complete.\n"
    "\n"
    "Exit status:\n"
    "  0  every bulletin that was on was written; also --help and --version\n"
    "  1  anything else: a file that cannot be read or written, both bulletins\n"
    "     off, or the part not in the database\n";

// The column where an option's description starts.
constexpr int kDescriptionColumn = 16;

}  // namespace

// The text is put together on the first call and kept in a static buffer, whose first byte tells
// later calls that it is ready. The caller gets a pointer into that buffer and must not free it.
const char* usage_text() {
  static char text[kUsageSize];
  if (text[0] != '\0') return text;
  int length = snprintf(text, sizeof text, "%s", kUsageHead);
  for (int v = 0; v < kVolumeCount; ++v) {
    char names[32];
    const char* const* options = kVolumes[v].options;
    if (options[1] != nullptr) {
      snprintf(names, sizeof names, "%s, %s", options[0], options[1]);
    } else {
      snprintf(names, sizeof names, "%s", options[0]);
    }
    // Two spaces, the names padded to 13 and one more space bring the description to column 16:
    // "-xvor, -vor" has 11 characters and gets 2 of padding.
    length += snprintf(text + length, sizeof text - static_cast<size_t>(length), "  %-*s volume %d out of play\n",
                       kDescriptionColumn - 3, names, v + 1);
  }
  snprintf(text + length, sizeof text - static_cast<size_t>(length), "%s", kUsageTail);
  return text;
}

CommandLine read_command_line(int argc, char** argv) {
  CommandLine command_line;
  char** ignored = argv + 1;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    int volume = 0;
    Effect effect = find_option(arg, volume);
    switch (effect) {
      case Effect::kMoreoff: command_line.moreoff = true; break;
      case Effect::kNoAnsi: command_line.no_ansi = true; break;
      case Effect::kNoAscii: command_line.no_ascii = true; break;
      case Effect::kShuffle: command_line.shuffle = true; break;
      case Effect::kVolumeOff: command_line.volume_off[volume] = true; break;
      case Effect::kQuiet: command_line.quiet = true; break;
      case Effect::kHelp:
      case Effect::kVersion:
        // The first request stands: "--version -h" asks for the version.
        if (command_line.request == Request::kRun) {
          command_line.request = effect == Effect::kHelp ? Request::kHelp : Request::kVersion;
        }
        break;
      case Effect::kNone: break;
    }
    // No option starts with n, so effect is kNone here. Any word with that first letter counts as
    // a fixed part, even one without digits, which gives part 0; the last such argument wins.
    if (lower(arg[0]) == 'n') {
      command_line.fixed = true;
      command_line.part = parse_part_number(arg + 1);
    } else if (effect == Effect::kNone) {
      // argv[1] to argv[ignored_count] hold the ignored ones so far, and
      // the one after them is already read: swapping keeps their order.
      argv[i] = ignored[command_line.ignored_count];
      // With "-quiet foo -noansi bar", foo changes places with -quiet and bar then with -quiet
      // again, leaving "foo bar -noansi -quiet". The count is always below i, so no unread
      // argument is moved.
      ignored[command_line.ignored_count++] = arg;
    }
  }
  command_line.ignored = ignored;
  return command_line;
}

// Reads leading white space, at most one sign, then digits up to the first other character; with
// no digits the result is 0. "212x" gives 212, "-5" gives -5, and "70000" wraps to 4464.
int16_t parse_part_number(const char* s) {
  while (is_space(*s)) ++s;
  bool negative = false;
  // Either sign is stepped over, but only '-' sets negative.
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  uint16_t value = 0;
  for (; is_digit(*s); ++s) value = with_digit(value, *s);
  return signed_number(value, negative);
}

void apply_options(const CommandLine& command_line, RunFlags& flags, HeadRecord& head,
                   int16_t& part_number) {
  if (command_line.moreoff) flags.moreoff = 1;
  if (command_line.no_ansi) flags.ansyes = 0;
  if (command_line.no_ascii) flags.ascyes = 0;
  if (command_line.shuffle) flags.shuffle = 1;
  for (int v = 0; v < kVolumeCount; ++v) {
    // Options only take volumes out of play: one that the head record already has at 0 stays so
    // without its option.
    if (command_line.volume_off[v]) head.*kVolumes[v].flag = 0;
  }
  // Without a fixed part, part_number and boom keep the values the caller passed in.
  if (command_line.fixed) {
    part_number = command_line.part;
    flags.boom = 1;
  }
}
