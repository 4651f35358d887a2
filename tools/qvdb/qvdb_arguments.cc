#include <cstdlib>
// How every qvdb command reads its arguments, so that the commands agree on
// what they accept and name a mistake the same way.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qvdb_commands.h"

#include "code_page.h"

void print_command_help(const Command& command, FILE* stream) {
  fprintf(stream, "usage: qvdb %s %s\n%s", command.name, command.synopsis, command.details);
  if (command.more_help != nullptr) command.more_help(stream);
}

bool read_code_page(const char* command, const char* text, const CodePage*& page) {
  page = &default_code_page();
  if (text == nullptr) return true;
  char* end = nullptr;
  long number = strtol(text, &end, 10);
  const CodePage* found = *end == '\0' && number > 0 && number < 100000
                              ? find_code_page(static_cast<int>(number))
                              : nullptr;
  if (found == nullptr) {
    usage_error(command, "unknown code page '%s': qvdb knows %s", text, known_code_pages().c_str());
    return false;
  }
  page = found;
  return true;
}

ArgumentSpec code_page_option(const char** text) {
  return with_value("--code-page", "N", text, false);
}

// Ends the message with its own newline and hint, so a format carries none. The constant 2 lets a
// command refuse and exit in one statement, as run_build does with "return usage_error(...)".
int usage_error(const char* command, const char* format, ...) {
  fprintf(stderr, "qvdb: %s: ", command);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fprintf(stderr, "\nTry 'qvdb %s --help' for more information.\n", command);
  return 2;
}

ArgumentSpec positional(const char* placeholder, const char** text, bool required) {
  return {placeholder, nullptr, required, text, nullptr};
}

ArgumentSpec with_value(const char* option, const char* value_name, const char** text,
                        bool required) {
  return {option, value_name, required, text, nullptr};
}

// With value_name null, read_arguments takes no argument after the option; text stays null and is
// never written through.
ArgumentSpec flag(const char* option, bool* set) { return {option, nullptr, false, nullptr, set}; }

namespace {

// A spec stores no kind: the first character of its name decides, so a positional's placeholder
// must not begin with '-'.
bool is_option(const ArgumentSpec& spec) { return spec.name[0] == '-'; }

// "-o DATABASE.QV", "--cp437", "SOURCE": how a message names an argument.
void describe(const ArgumentSpec& spec, char* out, size_t size) {
  if (spec.value_name != nullptr) {
    snprintf(out, size, "%s %s", spec.name, spec.value_name);
  } else {
    snprintf(out, size, "%s", spec.name);
  }
}

// A part number such as -5 is a positional argument, not an option.
bool looks_like_option(const char* arg) {
  return arg[0] == '-' && arg[1] != '\0' && !(arg[1] >= '0' && arg[1] <= '9');
}

// What the reading of one command line has found so far.
struct Reading {
  const char* command;
  const ArgumentSpec* specs;
  size_t count;
  std::vector<bool> given;      // by spec
  const char* extra = nullptr;  // the first positional argument with no place
};

// The spec of the option named arg, or count when there is none.
size_t option_named(const Reading& reading, const char* arg) {
  size_t k = 0;
  while (k < reading.count) {
    const ArgumentSpec& spec = reading.specs[k];
    if (is_option(spec) && strcmp(spec.name, arg) == 0) break;
    ++k;
  }
  return k;
}

// The option argv[i] names, and its value (argv[i + 1], which i then
// passes) when it takes one.
bool read_option(Reading& reading, int argc, char** argv, int& i) {
  const char* arg = argv[i];
  size_t k = option_named(reading, arg);
  if (k == reading.count) {
    usage_error(reading.command, "unknown option '%s'", arg);
    return false;
  }
  const ArgumentSpec& spec = reading.specs[k];
  if (reading.given[k]) {
    usage_error(reading.command, "%s given twice", spec.name);
    return false;
  }
  reading.given[k] = true;
  if (spec.flag != nullptr) *spec.flag = true;
  if (spec.value_name == nullptr) return true;
  if (i + 1 >= argc || argv[i + 1][0] == '\0') {
    usage_error(reading.command, "missing %s after %s", spec.value_name, spec.name);
    return false;
  }
  *spec.text = argv[++i];
  return true;
}

// A positional argument takes the first place not yet filled; one with no
// place left is kept for the check of the whole line.
bool read_positional(Reading& reading, const char* arg) {
  size_t k = 0;
  while (k < reading.count && (is_option(reading.specs[k]) || reading.given[k])) ++k;
  if (k == reading.count) {
    if (reading.extra == nullptr) reading.extra = arg;
    return true;
  }
  const ArgumentSpec& spec = reading.specs[k];
  if (arg[0] == '\0') {
    usage_error(reading.command, "empty %s", spec.name);
    return false;
  }
  reading.given[k] = true;
  *spec.text = arg;
  return true;
}

// The first required option (or positional argument) not given.
const ArgumentSpec* first_missing(const Reading& reading, bool option) {
  for (size_t k = 0; k < reading.count; ++k) {
    const ArgumentSpec& spec = reading.specs[k];
    if (is_option(spec) == option && spec.required && !reading.given[k]) return &spec;
  }
  return nullptr;
}

// Once every argument is read: nothing required missing, nothing left over.
// A missing option is named before a stray argument: `qvdb build parts.txt
// DB.QV` lacks its -o.
bool check_complete(const Reading& reading) {
  const ArgumentSpec* missing = first_missing(reading, true);
  if (missing == nullptr && reading.extra != nullptr) {
    usage_error(reading.command, "unexpected argument '%s'", reading.extra);
    return false;
  }
  if (missing == nullptr) missing = first_missing(reading, false);
  if (missing != nullptr) {
    char name[64];
    describe(*missing, name, sizeof name);
    usage_error(reading.command, "missing %s", name);
    return false;
  }
  return true;
}

}  // namespace

bool read_arguments(int argc, char** argv, std::initializer_list<ArgumentSpec> specs) {
  Reading reading{argv[0], specs.begin(), specs.size(), std::vector<bool>(specs.size())};
  for (int i = 1; i < argc; ++i) {
    bool read = looks_like_option(argv[i]) ? read_option(reading, argc, argv, i)
                                           : read_positional(reading, argv[i]);
    if (!read) return false;
  }
  return check_complete(reading);
}
