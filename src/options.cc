#include "options.h"

#include <cstring>

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void lower_case(char* s) {
  for (; *s != '\0'; ++s) *s = lower(*s);
}

// arg equals option (written in lower case) once arg's A to Z are lowered.
bool matches(const char* arg, const char* option) {
  for (; *option != '\0'; ++arg, ++option) {
    if (lower(*arg) != *option) return false;
  }
  return *arg == '\0';
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Every argument a run acts on, apart from the fixed part.
constexpr const char* kOptions[] = {
    "-moreoff", "-noansi", "-noascii", "-pel", "-xvor",  "-vor",
    "-dkam",    "-quiet",  "--quiet",  "-h",   "--help", "--version",
};

}  // namespace

const char kUsage[] =
    "Usage: qrvn [OPTION]...\n"
    "Picks one part of DATABASE.QV and writes it as an ASCII and an ANSI bulletin.\n"
    "\n"
    "Options (any letter case, written whole):\n"
    "  -moreoff      neither bulletin gets its closing @MOREOFF@\n"
    "  -noansi       no ANSI bulletin this run\n"
    "  -noascii      no ASCII bulletin this run\n"
    "  -pel          volume 1 (parts 1-174) out of play\n"
    "  -xvor, -vor   volume 2 (parts 175-317) out of play\n"
    "  -dkam         volume 3 (parts 318-455) out of play\n"
    "  nNUMBER       show part NUMBER (n212); the counter is neither used nor moved\n"
    "  -quiet        print nothing unless the run fails; then print all of it\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the version and exit\n"
    "Any other argument is ignored, and named on standard error.\n"
    "\n"
    "Files, in the current directory:\n"
    "  QRVN.CFG      settings and names; rewritten by a sequential run (day not 0)\n"
    "  DATABASE.QV   the parts, read only\n"
    "  and the two bulletins at the paths QRVN.CFG names (NONE for none), each\n"
    "  replaced only once it is complete.\n"
    "\n"
    "Exit status:\n"
    "  0  every bulletin that was on was written; also --help and --version\n"
    "  1  anything else: a file that cannot be read or written, both bulletins\n"
    "     off, or the part not in the database\n";

CommandLine read_command_line(int argc, char* const* argv) {
  CommandLine command_line;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (matches(arg, "-quiet") || matches(arg, "--quiet")) command_line.quiet = true;
    if (command_line.request != Request::kRun) continue;
    if (matches(arg, "-h") || matches(arg, "--help")) command_line.request = Request::kHelp;
    else if (matches(arg, "--version")) command_line.request = Request::kVersion;
  }
  return command_line;
}

bool is_ignored_argument(const char* arg) {
  if (lower(arg[0]) == 'n') return false;
  for (const char* option : kOptions) {
    if (matches(arg, option)) return false;
  }
  return true;
}

int16_t parse_part_number(const char* s) {
  while (is_space(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  // Unsigned arithmetic wraps exactly as reducing the whole number would.
  uint16_t value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*s - '0'));
  }
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

void apply_options(int argc, char** argv, RunFlags& flags, HeadRecord& head, int16_t& part_number) {
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    lower_case(arg);
    if (strcmp(arg, "-moreoff") == 0) flags.moreoff = 1;
    else if (strcmp(arg, "-noansi") == 0) flags.ansyes = 0;
    else if (strcmp(arg, "-noascii") == 0) flags.ascyes = 0;
    else if (strcmp(arg, "-pel") == 0) head.pel = 0;
    else if (strcmp(arg, "-xvor") == 0 || strcmp(arg, "-vor") == 0) head.xvor = 0;
    else if (strcmp(arg, "-dkam") == 0) head.dkam = 0;
    if (arg[0] == 'n') {
      part_number = parse_part_number(arg + 1);
      flags.boom = 1;
    }
  }
}
