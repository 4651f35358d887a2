// qrvn: picks one part of DATABASE.QV and writes it as an ASCII and an ANSI
// bulletin. One run, start to end; every message and exit is fixed.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "account.h"
#include "ansi_bulletin.h"
#include "ascii_bulletin.h"
#include "config.h"
#include "console.h"
#include "file_errors.h"
#include "file_rules.h"
#include "locator.h"
#include "options.h"
#include "output_file.h"
#include "run_lock.h"
#include "safe_path.h"
#include "selection.h"
#include "standard_streams.h"

namespace {

constexpr const char* kConfigPath = kConfigFileName;
constexpr const char* kDatabasePath = kDatabaseFileName;
// Progress that never reached standard output fails the run with this and
// the reason.
constexpr const char* kStandardOutputFailure = "Cannot write to standard output";

// QRVN.CFG (as read, and as a sequential run rewrote it), DATABASE.QV and
// the lock file, which no bulletin may replace.
constexpr int kInputFiles = 4;

// Everything a run holds. The text buffer, the stream buffers and the
// files' paths come to about 160 KB, more than belongs on the stack, and
// they live for the whole run: main keeps the one Run in static storage.
struct Run {
  // QRVN.CFG as read, its head as the options and a sequential run's day
  // leave it. The ANSI bulletin derives its colours and names from the
  // table and leaves the table as read.
  Config config;
  RunFlags flags;
  int16_t r = 1;
  char part[kPartTextSize];
  TextBuffer text;
  DosReader in;  // QRVN.CFG, then DATABASE.QV
  // The one walk to QRVN.CFG: its directory, and the file itself, held
  // from the walk to the end of the run.
  ResolvedPath config_where;
  int config_fd = -1;
  struct stat config_st;
  int config_lock_fd = -1;     // QRVN.CFG open for writing, holding its own lock
  bool config_locked = false;  // QRVN.CFG itself is locked (not only its directory)
  int new_config_fd = -1;      // the rewritten QRVN.CFG, holding its own lock
  bool config_rewritten = false;
  int lock_fd = -1;
  struct stat lock_st;
  int database_fd = -1;
  int database_error = 0;
  struct stat database_st;
  OutputFile config_file;
  OutputFile ansi_file;
  OutputFile ascii_file;
  ProtectedFile inputs[kInputFiles];
  int input_count = 0;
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

void protect_input(Run& run, const struct stat& st, int error) {
  run.inputs[run.input_count++] = {{st.st_dev, st.st_ino}, error};
}

// Whose rights a root run uses, from what the walk to QRVN.CFG holds: the
// walk took those of the account that owns a directory it met, as it met
// it; otherwise a QRVN.CFG of another account in root's directories makes
// the run that account's. What the account writes there can then make the
// run do only what the account could do itself. A root run does not act on
// a QRVN.CFG of root's that other accounts may write (by its mode or ACL):
// the paths it names would be theirs.
bool take_owners_rights(Run& run, int& error, bool& rights_failed) {
  ResolvedPath& where = run.config_where;
  where.st = run.config_st;
  if (acting_as_root() && run.config_st.st_uid != 0 &&
      !become_account(account_of(run.config_st.st_uid), error)) {
    rights_failed = true;
    return false;
  }
  where.caller = acting_uid();
  where.as_root = acting_as_root();
  if (where.as_root && others_may_write_file(run.config_fd, run.config_st)) {
    return fail(error, kErrorOthersMayWrite);
  }
  return true;
}

// Walks to QRVN.CFG, once, and holds what it found: the directory, and the
// file itself, opened without following a link and without waiting. Only a
// regular file is read: a FIFO with a silent writer would hold the run,
// and its lock, for ever. Every later step on QRVN.CFG (whose rights, the
// lock, the read, the rewrite, the bulletins it may not be) works on what
// is held. A walk that fails ends the run: a root run never goes on with
// root's rights among files it could not walk to. rights_failed tells
// that the account's rights could not be taken.
bool hold_config(Run& run, int& error, bool& rights_failed) {
  ResolvedPath& where = run.config_where;
  where.take_rights = acting_as_root();
  rights_failed = false;
  if (!resolve_path(kConfigPath, where, error)) {
    rights_failed = where.rights_failed;
    return false;
  }
  if (where.shared && !where.foreign) return fail(error, kErrorSharedDirectory);
  run.config_fd = open_walked_file(where, run.config_st, error, ReadableFile::kRegularOnly);
  if (run.config_fd < 0) return false;
  return take_owners_rights(run, error, rights_failed);
}

// The lock on QRVN.CFG itself: exclusive on a descriptor open for writing,
// which only those who may write the file can hold; a run that may only
// read it (and so never rewrites it) shares it with other readers. False
// with error set; replaced set instead when the name no longer leads to
// the held file.
bool lock_config_itself(Run& run, int wait_milliseconds, bool& replaced, int& error) {
  const ResolvedPath& where = run.config_where;
  int fd =
      openat(where.dir_fd, where.name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno != EACCES && errno != EPERM && errno != EROFS) return fail(error, errno);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) != 0) {
    close(fd);
    return fail(error, errno);
  }
  if (fd >= 0 && (st.st_dev != run.config_st.st_dev || st.st_ino != run.config_st.st_ino)) {
    close(fd);
    replaced = true;
    return false;
  }
  run.config_lock_fd = fd;
  bool exclusive = fd >= 0;
  return lock_file_itself(exclusive ? fd : run.config_fd, exclusive, wait_milliseconds, error);
}

// Runs take turns on QRVN.CFG from before it is read to the end of the
// run: on the lock file of the directory that holds it, the file a link at
// QRVN.CFG leads to, so that nodes sharing one QRVN.CFG through links take
// one lock. Where that lock file would not be the one lock of the file, on
// the file itself: when the file has other links (which may stand in other
// directories, each with a lock file of its own), and in a sticky
// world-writable directory, where any account may plant the lock file
// first. The lock taken, the name must still lead to the held file: the run
// before may have renamed a new QRVN.CFG over it meanwhile, which is then
// held and locked in its place. All of it within the one wait for the lock.
bool lock_config(Run& run, int& error) {
  ResolvedPath& where = run.config_where;
  if (!where.dir_st_valid) return fail(error, EIO);
  long long deadline =
      monotonic_nanoseconds() + static_cast<long long>(kLockWaitMilliseconds) * 1'000'000;
  bool sticky = sticky_and_world_writable(where.dir_st.st_mode);
  if (!sticky && !lock_directory_with(where.dir_fd, where.dir_st, kLockWaitMilliseconds,
                                      run.lock_fd, run.lock_st, error)) {
    return false;
  }
  for (;;) {
    long long left = deadline - monotonic_nanoseconds();
    if (left <= 0) return fail(error, kErrorLockTimeout);
    bool replaced = false;
    run.config_locked = sticky || run.config_st.st_nlink > 1;
    if (run.config_locked &&
        !lock_config_itself(run, static_cast<int>(left / 1'000'000), replaced, error) &&
        !replaced) {
      return false;
    }
    struct stat now;
    if (fstatat(where.dir_fd, where.name, &now, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(error, errno);
    if (!replaced && now.st_dev == run.config_st.st_dev && now.st_ino == run.config_st.st_ino)
      return true;
    uid_t owner = run.config_st.st_uid;
    close(run.config_fd);
    if (run.config_lock_fd >= 0) close(run.config_lock_fd);
    run.config_lock_fd = -1;
    where.st = now;
    run.config_fd = open_walked_file(where, run.config_st, error, ReadableFile::kRegularOnly);
    if (run.config_fd < 0) return false;
    // The rights were chosen by the file held before.
    bool rights_failed = false;
    if (run.config_st.st_uid != owner || !take_owners_rights(run, error, rights_failed)) {
      return fail(error, kErrorFileReplaced);
    }
  }
}

// A read error is no short file: the run stops before anything is
// rewritten from what was read.
bool read_config_file(Run& run, int& error) {
  dos_reader_open_fd(run.in, run.config_fd);
  read_config(run.in, run.config);
  error = run.in.error;
  return error == 0;
}

// Rewritten where the walk found it, through the directory it holds.
bool write_config_file(Run& run, int& error) {
  OutputFile& file = run.config_file;
  run.config_rewritten = true;
  if (!output_create_at(file, run.config_where, error)) return false;
  write_config(file.writer, run.config);
  // Where QRVN.CFG itself is locked, so is its new file before it takes
  // the name: the run after this one waits for it to end, not only for
  // the rename.
  if (run.config_locked) {
    run.new_config_fd = fcntl(file.fd, F_DUPFD_CLOEXEC, 0);
    if (run.new_config_fd < 0) error = errno;
    if (run.new_config_fd < 0 || !lock_file_itself(run.new_config_fd, true, 0, error)) {
      output_discard(file);
      return false;
    }
  }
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
  bool rights_failed = false;
  if (!hold_config(run, error, rights_failed)) {
    if (rights_failed) {
      return fatal("\nCannot take the rights of the account that owns the Quorvanth files!\n",
                   error);
    }
    return fatal("\nCannot open Quorvanth configuration file!\n", error);
  }
  if (!lock_config(run, error)) return fatal("\nCannot lock Quorvanth directory!\n", error);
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

  // The inputs as they were opened, and QRVN.CFG as it stands after any
  // rewrite. DATABASE.QV is opened here, before any bulletin, for the file
  // it is; a failure to open it is reported where it is read. A regular
  // file only: a FIFO or a device there would never end.
  run.database_fd = open_path_for_reading(kDatabasePath, run.database_error,
                                          ReadableFile::kRegularOnly, &run.database_st);
  protect_input(run, run.config_st, kErrorSameAsConfig);
  if (run.config_rewritten) {
    const FileId& id = run.config_file.written;
    run.inputs[run.input_count++] = {id, kErrorSameAsConfig};
  }
  if (run.database_fd >= 0) protect_input(run, run.database_st, kErrorSameAsDatabase);
  if (run.lock_fd >= 0) protect_input(run, run.lock_st, kErrorIsLockFile);
  if (run.flags.ansyes == 1) {
    create_bulletin(run, run.ansi_file, head.ansi, run.flags.ansyes, "\nCannot open ANSI bulletin file!\n");
  }
  if (run.flags.ascyes == 1) {
    create_bulletin(run, run.ascii_file, head.ascii, run.flags.ascyes, "\nCannot open ASCII bulletin file!\n");
  }
  if (run.flags.ansyes == 0 && run.flags.ascyes == 0) return 1;

  if (run.database_fd < 0) return fatal("\nCannot open Quorvanth database!\n", run.database_error);
  console_printf("\nSearching for part %s...\n\n", run.part);
  dos_reader_open_fd(run.in, run.database_fd);
  bool extracted = find_and_copy_part(run);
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
