// qrvn: picks one part of DATABASE.QV and writes it as an ASCII and an ANSI
// bulletin. One run, start to end; every message and exit is fixed.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "account.h"
#include "ansi_bulletin.h"
#include "ascii_bulletin.h"
#include "colours.h"
#include "config.h"
#include "console.h"
#include "file_errors.h"
#include "locator.h"
#include "options.h"
#include "output_file.h"
#include "run_lock.h"
#include "safe_path.h"
#include "selection.h"
#include "standard_streams.h"

namespace {

constexpr const char* kConfigPath = "QRVN.CFG";
constexpr const char* kDatabasePath = "DATABASE.QV";
// Progress that never reached standard output fails the run with this and
// the reason.
constexpr const char* kStandardOutputFailure = "Cannot write to standard output";

// QRVN.CFG, DATABASE.QV and the lock file, which no bulletin may replace.
constexpr int kInputFiles = 3;

// Everything a run holds. The text buffer, the stream buffers and the
// files' paths come to about 160 KB, more than belongs on the stack, and
// they live for the whole run: main keeps the one Run in static storage.
struct Run {
  Config config;
  RunFlags flags;
  int16_t r = 1;
  char part[kPartTextSize];
  TextBuffer text;
  DosReader in;  // QRVN.CFG, then DATABASE.QV
  OutputFile config_file;
  OutputFile ansi_file;
  OutputFile ascii_file;
  ProtectedFile inputs[kInputFiles];
  int input_count = 0;
  int lock_fd = -1;
  int status = 0;
};

void error_line(int error) { console_error_text(file_error_text(error)); }

// A bulletin's name as the console shows it: a control byte (below space,
// or DEL) as '?'. The names come from QRVN.CFG, which the board's account
// may write; raw, an escape sequence among them would reach the terminal
// of whoever runs qrvn, root's included.
struct ShownName {
  char text[kMaxPathLength + 1];
};

ShownName shown_name(const char* name) {
  ShownName shown;
  size_t i = 0;
  for (; name[i] != '\0' && i < static_cast<size_t>(kMaxPathLength); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    shown.text[i] = c < 0x20 || c == 0x7f ? '?' : name[i];
  }
  shown.text[i] = '\0';
  return shown;
}

// A fatal exit: message, error line, normal cursor back, status 1.
int fatal(const char* message, int error) {
  console_print(message);
  error_line(error);
  restore_text_cursor();
  return 1;
}

void protect_input(Run& run, const FileId& id, int error) {
  run.inputs[run.input_count++] = {id, error};
}

// A root run among files another account controls (the directory that
// holds QRVN.CFG is the account's, or QRVN.CFG itself is, in a root
// directory) runs as that account, from before anything else is opened:
// what the account writes there can then make the run do only what the
// account could do itself.
bool take_controlling_account(int& error) {
  if (geteuid() != 0) return true;
  ResolvedPath config;
  // A QRVN.CFG that cannot be walked to is reported when it is read.
  if (!resolve_path(kConfigPath, config, error)) return true;
  uid_t uid = 0;
  gid_t gid = 0;
  if (config.foreign) {
    uid = config.foreign_uid;
    gid = config.foreign_gid;
  } else if (config.exists && config.st.st_uid != 0) {
    uid = config.st.st_uid;
    gid = config.st.st_gid;
  }
  release_path(config);
  return uid == 0 || become_account(account_of(uid, gid), error);
}

// Runs take turns in the directory that holds QRVN.CFG, the file a link
// there leads to: nodes whose directories share one QRVN.CFG through links
// share its counter and so its lock. Without a QRVN.CFG there is nothing to
// lock, and the run stops as one that cannot read it.
bool lock_config_directory(Run& run, int& error, bool& no_config) {
  ResolvedPath where;
  Account account;
  bool lent = false;
  no_config = true;
  // Walked as QRVN.CFG is read: a directory root may not read in is not
  // written in either, not even for the lock file.
  if (!resolve_with_rights(kConfigPath, where, account, lent, error)) return false;
  bool locked = false;
  if (!where.exists) {
    error = ENOENT;
  } else {
    no_config = false;
    locked = lock_directory_at(where.dir_fd, kLockWaitMilliseconds, run.lock_fd, error);
  }
  if (lent) act_as_root();
  release_path(where);
  return locked;
}

// A link at QRVN.CFG is followed only as a bulletin path's would be. A read
// error is no short file: the run stops before anything is rewritten from
// what was read. A root run does not act on a QRVN.CFG that other accounts
// may write: the paths it names would be theirs.
bool read_config_file(Run& run, int& error) {
  int fd = open_path_for_reading(kConfigPath, error);
  if (fd < 0) return false;
  if (acting_as_root() && others_may_write_file(fd)) {
    close(fd);
    return fail(error, kErrorOthersMayWrite);
  }
  dos_reader_open_fd(run.in, fd);
  read_config(run.in, run.config);
  close(fd);
  error = run.in.error;
  return error == 0;
}

bool write_config_file(Run& run, int& error) {
  OutputFile& file = run.config_file;
  if (!output_create(file, kConfigPath, error)) return false;
  write_config(file.writer, run.config);
  return output_commit(file, error);
}

// Fixed, random or sequential; a sequential run stores the advanced day.
bool choose_part(Run& run, Generator& generator, int& error) {
  HeadRecord& head = run.config.head;
  if (is_fixed(run.flags)) return true;
  if (!is_sequential(head, run.flags)) {
    run.r = random_part(head, draw(generator));
    return true;
  }
  run.r = advance_counter(head, run.flags);
  return write_config_file(run, error);
}

// A bulletin that cannot be created is off, and the run, which goes on,
// fails in the end.
void create_bulletin(Run& run, OutputFile& file, const char* path, int16_t& enabled, const char* message) {
  int error = 0;
  if (output_create(file, path, run.inputs, run.input_count, error)) return;
  console_print(message);
  error_line(error);
  enabled = 0;
  run.status = 1;
}

// Finds the part and copies its text to the text buffer and the ASCII
// bulletin. False when the database ends first.
bool find_and_copy_part(Run& run) {
  bool ascii = run.flags.ascyes == 1;
  if (!find_part_start(run.in, run.r)) return false;
  console_print("Found it!  Creating bulletins... \n");
  if (ascii) write_ascii_header(run.ascii_file.writer, run.config.head);
  TextSinks sinks{&run.text, run.flags.ansyes == 1, ascii ? &run.ascii_file.writer : nullptr};
  return copy_part_text(run.in, run.r, sinks);
}

// The trailer and the commit; the closing message comes at the end of the
// run.
void finish_ascii_bulletin(Run& run) {
  write_ascii_trailer(run.ascii_file.writer, run.config.head, run.flags);
  int error = 0;
  if (output_commit(run.ascii_file, error)) return;
  console_print("\nCannot write ASCII bulletin file!\n");
  error_line(error);
  run.flags.ascyes = 0;
  run.status = 1;
}

void finish_ansi_bulletin(Run& run) {
  OutputFile& file = run.ansi_file;
  write_ansi_bulletin(file.writer, run.config.head, run.config.table, run.text, run.flags);
  int error = 0;
  if (output_commit(file, error)) {
    console_printf("Finished ANSI bulletin %s.\n", shown_name(run.config.head.ansi).text);
    return;
  }
  console_print("\nCannot write ANSI bulletin file!\n");
  error_line(error);
  run.status = 1;
}

int run_bulletins(Run& run, const CommandLine& command_line) {
  console_print("\nQuorvanth Bulletin Maker - by Hollisbrey\n");
  Generator generator;
  seed_generator(generator, static_cast<long long>(time(nullptr)));

  int error = 0;
  if (!take_controlling_account(error)) {
    return fatal("\nCannot take the rights of the account that owns the Quorvanth files!\n", error);
  }
  bool no_config = false;
  if (!lock_config_directory(run, error, no_config)) {
    if (no_config) return fatal("\nCannot open Quorvanth configuration file!\n", error);
    return fatal("\nCannot lock Quorvanth directory!\n", error);
  }
  if (!read_config_file(run, error)) {
    return fatal("\nCannot open Quorvanth configuration file!\n", error);
  }
  HeadRecord& head = run.config.head;
  apply_options(command_line, run.flags, head, run.r);
  if (!choose_part(run, generator, error)) {
    return fatal("\nCannot write to Quorvanth configuration file!\n", error);
  }
  apply_none_paths(head, run.flags.ansyes, run.flags.ascyes);
  part_text(run.r, run.part);

  // QRVN.CFG as it stands after any rewrite.
  FileId id;
  if (file_id_of_path(kConfigPath, id)) protect_input(run, id, kErrorSameAsConfig);
  if (file_id_of_path(kDatabasePath, id)) protect_input(run, id, kErrorSameAsDatabase);
  if (file_id_of_fd(run.lock_fd, id)) protect_input(run, id, kErrorIsLockFile);
  if (run.flags.ansyes == 1) {
    map_colours(run.config.table);
    create_bulletin(run, run.ansi_file, head.ansi, run.flags.ansyes, "\nCannot open ANSI bulletin file!\n");
  }
  if (run.flags.ascyes == 1) {
    create_bulletin(run, run.ascii_file, head.ascii, run.flags.ascyes, "\nCannot open ASCII bulletin file!\n");
  }
  if (run.flags.ansyes == 0 && run.flags.ascyes == 0) return 1;

  // A regular file only: a FIFO or a device there would never end.
  int fd = open_path_for_reading(kDatabasePath, error, ReadableFile::kRegularOnly);
  if (fd < 0) return fatal("\nCannot open Quorvanth database!\n", error);
  console_printf("\nSearching for part %s...\n\n", run.part);
  dos_reader_open_fd(run.in, fd);
  bool extracted = find_and_copy_part(run);
  close(fd);
  // A read error is no end of the database: the earlier bulletins stay.
  if (run.in.error != 0) return fatal("\nCannot read Quorvanth database!\n", run.in.error);
  if (!extracted) return 1;
  if (run.flags.ascyes == 1) finish_ascii_bulletin(run);
  console_print("\n");

  if (run.flags.ansyes == 1) finish_ansi_bulletin(run);
  if (run.flags.ascyes == 1) console_printf("Finished ASCII bulletin %s.\n", shown_name(head.ascii).text);
  return run.status;
}

}  // namespace

int main(int argc, char** argv) {
  // From the start, for help and version too: a closed pipe on standard
  // output (SIGPIPE is ignored) is a failed write, reported at the end like
  // any other, not a silent death.
  prepare_standard_streams();
  // Read before anything else, so help and version touch no file.
  CommandLine command_line = read_command_line(argc, argv);
  if (command_line.request == Request::kHelp) {
    console_print(usage_text());
    return finish_standard_output(kStandardOutputFailure) ? 0 : 1;
  }
  if (command_line.request == Request::kVersion) {
    console_printf("qrvn %s\n", QRVN_VERSION);
    return finish_standard_output(kStandardOutputFailure) ? 0 : 1;
  }
  for (int i = 0; i < command_line.ignored_count; ++i) {
    console_note("qrvn: ignoring argument '%s'\n", command_line.ignored[i]);
  }
  if (command_line.quiet) console_hold_output();

  static Run run;
  int status = run_bulletins(run, command_line);
  // A bulletin not finished by now keeps the file at its path as it was.
  output_discard(run.ansi_file);
  output_discard(run.ascii_file);
  console_end_run(status);
  if (!finish_standard_output(kStandardOutputFailure)) status = 1;
  return status;
}
