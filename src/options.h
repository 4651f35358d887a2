// The command line: options that switch bulletins and volumes off, drop the
// closing more code, or fix the part number.
#ifndef QRVN_OPTIONS_H
#define QRVN_OPTIONS_H

#include <cstdint>

#include "records.h"

// Applies arguments 1 to argc-1, lower-casing each in place. An argument
// that matches nothing is ignored.
void apply_options(int argc, char** argv, RunFlags& flags, HeadRecord& head, int16_t& part_number);

// The number after a fixed-part "n", read as atoi reads it and reduced to
// its low 16 bits, read as signed.
int16_t parse_part_number(const char* s);

#endif
