// How every qvdb command reads its arguments, so that the commands agree on
// what they accept and name a mistake the same way.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qvdb_commands.h"

void print_command_help(const Command& command, FILE* stream) {
  fprintf(stream, "usage: qvdb %s %s\n%s", command.name, command.synopsis, command.details);
  if (command.more_help != nullptr) command.more_help(stream);
}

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

ArgumentSpec flag(const char* option, bool* set) { return {option, nullptr, false, nullptr, set}; }

namespace {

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

}  // namespace

bool read_arguments(int argc, char** argv, std::initializer_list<ArgumentSpec> specs) {
  const char* command = argv[0];
  std::vector<bool> given(specs.size());
  const char* extra = nullptr;  // the first positional argument with no place
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    size_t k = 0;
    if (looks_like_option(arg)) {
      for (const ArgumentSpec& spec : specs) {
        if (is_option(spec) && strcmp(spec.name, arg) == 0) break;
        ++k;
      }
      if (k == specs.size()) {
        usage_error(command, "unknown option '%s'", arg);
        return false;
      }
      const ArgumentSpec& spec = specs.begin()[k];
      if (given[k]) {
        usage_error(command, "%s given twice", spec.name);
        return false;
      }
      given[k] = true;
      if (spec.flag != nullptr) *spec.flag = true;
      if (spec.value_name == nullptr) continue;
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        usage_error(command, "missing %s after %s", spec.value_name, spec.name);
        return false;
      }
      *spec.text = argv[++i];
      continue;
    }
    for (const ArgumentSpec& spec : specs) {
      if (!is_option(spec) && !given[k]) break;
      ++k;
    }
    if (k == specs.size()) {
      if (extra == nullptr) extra = arg;
      continue;
    }
    const ArgumentSpec& spec = specs.begin()[k];
    if (arg[0] == '\0') {
      usage_error(command, "empty %s", spec.name);
      return false;
    }
    given[k] = true;
    *spec.text = arg;
  }
  // A missing option before a stray argument: `qvdb build parts.txt DB.QV`
  // lacks its -o.
  const ArgumentSpec* missing_option = nullptr;
  const ArgumentSpec* missing_positional = nullptr;
  size_t k = 0;
  for (const ArgumentSpec& spec : specs) {
    const ArgumentSpec*& missing = is_option(spec) ? missing_option : missing_positional;
    if (spec.required && !given[k] && missing == nullptr) missing = &spec;
    ++k;
  }
  if (missing_option == nullptr && extra != nullptr) {
    usage_error(command, "unexpected argument '%s'", extra);
    return false;
  }
  const ArgumentSpec* missing = missing_option != nullptr ? missing_option : missing_positional;
  if (missing != nullptr) {
    char name[64];
    describe(*missing, name, sizeof name);
    usage_error(command, "missing %s", name);
    return false;
  }
  return true;
}
