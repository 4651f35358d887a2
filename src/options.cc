#include "options.h"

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

// The last three are read by read_command_line, before the run.
enum class Effect { kMoreoff, kNoAnsi, kNoAscii, kPel, kXvor, kDkam, kQuiet, kHelp, kVersion };

// Every argument acted on, apart from the fixed part, in the order they are
// compared.
struct Option {
  const char* name;
  Effect effect;
};
constexpr Option kOptions[] = {
    {"-moreoff", Effect::kMoreoff},    {"-noansi", Effect::kNoAnsi},     {"-noascii", Effect::kNoAscii},
    {"-pel", Effect::kPel},            {"-xvor", Effect::kXvor},         {"-vor", Effect::kXvor},
    {"-dkam", Effect::kDkam},          {"-quiet", Effect::kQuiet},       {"--quiet", Effect::kQuiet},
    {"-h", Effect::kHelp},             {"--help", Effect::kHelp},        {"--version", Effect::kVersion},
};

const Option* find_option(const char* arg) {
  for (const Option& option : kOptions) {
    if (matches(arg, option.name)) return &option;
  }
  return nullptr;
}

}  // namespace

const char kUsage[] =
    "Usage: qrvn [OPTION]...\n"
    "Picks one part of DATABASE.QV and writes it as an ASCII and an ANSI bulletin.\n"
    "\n"
    "Options (any letter case, written whole):\n"
    "  -moreoff      neither bulletin gets its closing @MOREOFF@\n"
    "  -noansi       no ANSI bulletin this run\n"
    "  -noascii      no ASCII bulletin this run\n"
    "  -pel          volume 1 out of play\n"
    "  -xvor, -vor   volume 2 out of play\n"
    "  -dkam         volume 3 out of play\n"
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
    const Option* option = find_option(argv[i]);
    if (option == nullptr) continue;
    if (option->effect == Effect::kQuiet) command_line.quiet = true;
    if (command_line.request != Request::kRun) continue;
    if (option->effect == Effect::kHelp) command_line.request = Request::kHelp;
    if (option->effect == Effect::kVersion) command_line.request = Request::kVersion;
  }
  return command_line;
}

bool is_ignored_argument(const char* arg) { return lower(arg[0]) != 'n' && find_option(arg) == nullptr; }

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
    const Option* option = find_option(arg);
    if (option != nullptr) {
      switch (option->effect) {
        case Effect::kMoreoff: flags.moreoff = 1; break;
        case Effect::kNoAnsi: flags.ansyes = 0; break;
        case Effect::kNoAscii: flags.ascyes = 0; break;
        case Effect::kPel: head.pel = 0; break;
        case Effect::kXvor: head.xvor = 0; break;
        case Effect::kDkam: head.dkam = 0; break;
        case Effect::kQuiet:
        case Effect::kHelp:
        case Effect::kVersion: break;
      }
    }
    if (arg[0] == 'n') {
      part_number = parse_part_number(arg + 1);
      flags.boom = 1;
    }
  }
}
