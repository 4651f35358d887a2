// What a file transfer does to a database, and getting its texts back. A
// copy in text mode (FTP's ascii mode) drops the carriage returns or adds
// one before each, and a DOS copy may add a Ctrl-Z at the end; qrvn's seek
// offsets count the CRs, so such a copy fails part after part.
#ifndef QVDB_DATABASE_TRANSFER_H
#define QVDB_DATABASE_TRANSFER_H

#include <cstddef>
#include <string>
#include <vector>

struct TransferDamage {
  bool lost_carriage_returns = false;  // line ends of LF alone, and no CR anywhere
  size_t doubled_line_ends = 0;        // CR CR LF
  bool ctrl_z_at_end = false;          // Ctrl-Z bytes behind the data
};

TransferDamage find_transfer_damage(const std::string& bytes);

// Whether a transfer did anything that changes qrvn's offsets.
bool offsets_moved(const TransferDamage& damage);

// One line each for what the damage is, for check to print after the name
// of the database.
std::vector<std::string> describe_transfer_damage(const TransferDamage& damage);

// The texts of parts 1 to N as qrvn reads them from the undamaged database:
// CRs play no part in them, so each is found by its marker as qrvn's copy
// of the part before it ends there (and the parts below 50 by qrvn's own
// search, which starts at the top of the file). Stops at the first part
// whose copy does not end. Empty when part 1 is not found.
std::vector<std::string> recover_texts(const std::string& bytes);

#endif
