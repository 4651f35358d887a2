#include "options.h"

#include <cstring>

namespace {

void lower_case(char* s) {
  for (; *s != '\0'; ++s) {
    if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s - 'A' + 'a');
  }
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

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
