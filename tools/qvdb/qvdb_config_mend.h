// A QRVN.CFG written on Windows or for DOS, as qvdb config finds it and as
// qvdb config --fix mends it for qrvn on Linux: a UTF-8 byte-order mark,
// UTF-16, DOS paths (a drive letter, backslashes) and names in UTF-8 where
// the bulletins are code page 437. The mend works on the bytes and keeps
// the file's layout: only what it names changes.
#ifndef QVDB_CONFIG_MEND_H
#define QVDB_CONFIG_MEND_H

#include <string>
#include <vector>

#include "qvdb_config_review.h"

// How the file's text is written, from its first bytes: a UTF-16 file with
// or without its byte-order mark (NUL as every other byte), or single bytes
// after a UTF-8 byte-order mark or none.
enum class ConfigEncoding { kBytes, kUtf8Mark, kUtf16Le, kUtf16Be };
ConfigEncoding config_encoding(const std::string& bytes);

// text with each byte outside printable ASCII (0x20 to 0x7E) as \\xNN.
std::string escaped_text(const std::string& text);

// text for a message: as it is when it is UTF-8 without controls, else
// with each byte outside printable ASCII as \xNN.
std::string shown_text(const std::string& text);

// A path as DOS writes it: a drive letter ("C:") before it.
bool has_drive_letter(const std::string& path);

// For a name written in UTF-8 with some character beyond ASCII: true, with
// cp437 set to its code page 437 form, or empty (and missing set to the
// first character the code page lacks, as UTF-8) when there is none; a
// character the code page writes as a control byte counts as lacking. False
// for ASCII and for bytes that are not UTF-8 (code page 437 already).
bool name_in_utf8(const std::string& name, std::string& cp437, std::string& missing);

struct ConfigChange {
  ConfigPlace at;    // in the file as read, once in single bytes
  std::string what;  // "drops the UTF-8 byte-order mark"
};

struct ConfigMend {
  std::string bytes;                  // the mended file
  std::vector<ConfigChange> changes;  // what the mend changed, in order
  std::vector<ConfigChange> left;     // what it found but cannot mend
};

// Mends bytes, a QRVN.CFG: UTF-16 turned into code page 437 (a character
// the code page lacks becomes '?', and is listed as left), the byte-order
// mark dropped, backslashes in a bulletin path without a drive letter
// turned into slashes, and names in UTF-8 written in code page 437. A path
// with a drive letter, and a name with a character code page 437 lacks,
// are left as they are. Mending the mended bytes changes nothing.
void mend_config(const std::string& bytes, ConfigMend& mend);

#endif
