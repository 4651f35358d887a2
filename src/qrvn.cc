// qrvn: picks one part of DATABASE.QV and writes it as an ASCII and an ANSI
// bulletin. One run, start to end; every message and exit is fixed.
#include <ctime>
#include <unistd.h>

#include "ansi_bulletin.h"
#include "ascii_bulletin.h"
#include "colours.h"
#include "config.h"
#include "console.h"
#include "locator.h"
#include "options.h"
#include "output_file.h"
#include "selection.h"

namespace {

constexpr const char* kConfigPath = "QRVN.CFG";
constexpr const char* kDatabasePath = "DATABASE.QV";

struct Run {
  Config config;
  RunFlags flags;
  int16_t r = 1;
  char part[kPartTextSize];
  TextBuffer text;
  OutputFile ansi_file;
  OutputFile ascii_file;
  int status = 0;
};

// A fatal exit: message, error line, normal cursor back, status 1.
int fatal(const char* message, int error) {
  console_print(message);
  console_error_line(error);
  restore_text_cursor();
  return 1;
}

bool read_config_file(Config& config, int& error) {
  int fd = open_for_reading(kConfigPath, error);
  if (fd < 0) return false;
  static DosReader in;
  dos_reader_open_fd(in, fd);
  read_config(in, config);
  close(fd);
  return true;
}

// The new configuration goes beside the old one and replaces it only once
// it is complete, so a failed write never leaves a truncated file.
bool write_config_file(const Config& config, int& error) {
  static OutputFile file;
  if (!output_create(file, kConfigPath, error)) return false;
  write_config(file.writer, config);
  return output_commit(file, error);
}

// Fixed, random or sequential; a sequential run stores the advanced day.
bool choose_part(Run& run, Generator& generator, int& error) {
  HeadRecord& head = run.config.head;
  if (run.flags.boom == 1) return true;
  if (head.day == 0) {
    run.r = random_part(head, draw(generator));
    return true;
  }
  run.r = advance_day(head);
  return write_config_file(run.config, error);
}

void create_bulletin(OutputFile& file, const char* path, int16_t& enabled, const char* message) {
  int error = 0;
  if (output_create(file, path, error)) return;
  console_print(message);
  console_error_line(error);
  enabled = 0;
}

// Finds the part and copies it out; the ASCII bulletin is finished here.
// False when the database ends first.
bool extract_part(Run& run, DosReader& database) {
  const HeadRecord& head = run.config.head;
  bool ascii = run.flags.ascyes == 1;
  if (!find_part_start(database, run.r)) return false;
  console_print("Found it!  Creating bulletins... \n");
  if (ascii) write_ascii_header(run.ascii_file.writer, head);
  TextSinks sinks{&run.text, run.flags.ansyes == 1, ascii ? &run.ascii_file.writer : nullptr};
  if (!copy_part_text(database, run.r, sinks)) return false;
  if (!ascii) return true;
  write_ascii_trailer(run.ascii_file.writer, head, run.flags);
  int error = 0;
  if (!output_commit(run.ascii_file, error)) {
    console_print("\nCannot write ASCII bulletin file!\n");
    console_error_line(error);
    run.flags.ascyes = 0;
    run.status = 1;
  }
  return true;
}

void finish_ansi_bulletin(Run& run) {
  OutputFile& file = run.ansi_file;
  write_ansi_bulletin(file.writer, run.config.head, run.config.table, run.text, run.flags);
  int error = 0;
  if (output_commit(file, error)) {
    console_printf("Finished ANSI bulletin %s.\n", run.config.head.ansi);
    return;
  }
  console_print("\nCannot write ANSI bulletin file!\n");
  console_error_line(error);
  run.status = 1;
}

int run_bulletins(Run& run, int argc, char** argv) {
  console_print("\nQuorvanth Bulletin Maker - by Hollisbrey\n");
  Generator generator;
  seed_generator(generator, static_cast<long long>(time(nullptr)));

  int error = 0;
  if (!read_config_file(run.config, error)) {
    return fatal("\nCannot open Quorvanth configuration file!\n", error);
  }
  HeadRecord& head = run.config.head;
  apply_options(argc, argv, run.flags, head, run.r);
  if (!choose_part(run, generator, error)) {
    return fatal("\nCannot write to Quorvanth configuration file!\n", error);
  }
  apply_none_paths(head, run.flags.ansyes, run.flags.ascyes);
  part_text(run.r, run.part);

  if (run.flags.ansyes == 1) {
    map_colours(run.config.table);
    create_bulletin(run.ansi_file, head.ansi, run.flags.ansyes, "\nCannot open ANSI bulletin file!\n");
  }
  if (run.flags.ascyes == 1) {
    create_bulletin(run.ascii_file, head.ascii, run.flags.ascyes, "\nCannot open ASCII bulletin file!\n");
  }
  if (run.flags.ansyes == 0 && run.flags.ascyes == 0) return 1;

  int fd = open_for_reading(kDatabasePath, error);
  if (fd < 0) return fatal("\nCannot open Quorvanth database!\n", error);
  console_printf("\nSearching for part %s...\n\n", run.part);
  static DosReader database;
  dos_reader_open_fd(database, fd);
  bool extracted = extract_part(run, database);
  close(fd);
  if (!extracted) return 1;
  console_print("\n");

  if (run.flags.ansyes == 1) finish_ansi_bulletin(run);
  if (run.flags.ascyes == 1) console_printf("Finished ASCII bulletin %s.\n", head.ascii);
  return run.status;
}

}  // namespace

int main(int argc, char** argv) {
  // Read before anything else, so help and version touch no file.
  CommandLine command_line = read_command_line(argc, argv);
  if (command_line.request == Request::kHelp) {
    console_print(kUsage);
    return 0;
  }
  if (command_line.request == Request::kVersion) {
    console_printf("qrvn %s\n", QRVN_VERSION);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (is_ignored_argument(argv[i])) console_note("qrvn: ignoring argument '%s'\n", argv[i]);
  }
  if (command_line.quiet) console_hold_output();

  static Run run;
  int status = run_bulletins(run, argc, argv);
  console_end_run(status);
  // A bulletin not finished by now keeps the file at its path as it was.
  output_discard(run.ansi_file);
  output_discard(run.ascii_file);
  return status;
}
