// QRVN.CFG: ten head fields, then name records of four fields each, all
// separated by blanks. The reader follows the file's field rules exactly,
// including reads that stop early at a number without digits.
#ifndef QRVN_CONFIG_H
#define QRVN_CONFIG_H

#include "dos_stream.h"
#include "records.h"

// Fills config from the stream. Fields the file does not supply are empty
// paths and 0.
void read_config(DosReader& in, Config& config);

// Writes the head record and records 0 to co-1 in the file's own format.
void write_config(DosWriter& out, const Config& config);

// Switches off a bulletin whose path is exactly "NONE".
void apply_none_paths(const HeadRecord& head, int16_t& ansyes, int16_t& ascyes);

#endif
