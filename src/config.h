// QRVN.CFG: ten head fields, then name records of four fields each, all
// separated by blanks. The reader follows the file's field rules exactly,
// including reads that stop early at a number without digits.
#ifndef QRVN_CONFIG_H
#define QRVN_CONFIG_H

#include "dos_stream.h"
#include "numbering.h"
#include "records.h"

// The ten head fields in the order QRVN.CFG holds them: a string (path
// set) or a number (number set). Reading and writing the file go by it.
struct HeadField {
  const char* name;
  char (HeadRecord::*path)[kMaxPathLength + 1];
  int16_t HeadRecord::*number;
};

// The file's name, in the directory qrvn runs in.
constexpr const char* kConfigFileName = "QRVN.CFG";

// A bulletin path that means no bulletin (case-sensitive, the whole path).
constexpr const char* kNoBulletin = "NONE";
bool is_no_bulletin(const char* path);

// A volume's flag as a head field.
constexpr HeadField volume_field(int v) { return {kVolumes[v].field, nullptr, kVolumes[v].flag}; }

constexpr int kHeadFieldCount = 10;
constexpr HeadField kHeadFields[kHeadFieldCount] = {
    {"ansi", &HeadRecord::ansi, nullptr},
    {"ascii", &HeadRecord::ascii, nullptr},
    volume_field(0),
    volume_field(1),
    volume_field(2),
    {"ansi_cls", nullptr, &HeadRecord::ansi_cls},
    {"more", nullptr, &HeadRecord::more},
    {"cls", nullptr, &HeadRecord::cls},
    {"bbs_more", nullptr, &HeadRecord::bbs_more},
    {"day", nullptr, &HeadRecord::day},
};

// Blanks separate fields. A NUL counts as one too: a token never holds a
// NUL, so every name and path written back reads back as the same string.
bool is_config_blank(int c);

// The UTF-8 byte-order mark, which Windows editors put at the start of a
// file. read_config skips it there: no DOS editor writes one, so no
// QRVN.CFG ever meant these bytes as the start of its ANSI path.
constexpr unsigned char kUtf8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// Fills config from the stream, after a byte-order mark at its start.
// Fields the file does not supply are empty paths and 0.
void read_config(DosReader& in, Config& config);

// Writes the head record and records 0 to co-1 in the file's own format.
void write_config(DosWriter& out, const Config& config);

// Switches off a bulletin whose path is exactly "NONE".
void apply_none_paths(const HeadRecord& head, int16_t& ansyes, int16_t& ascyes);

#endif
