// The commands of qvdb, the operator's database tool. Each command's file
// defines its Command (`extern const Command kBuildCommand = {...}`), and
// qvdb.cc lists them in one table, from which the overview, every `qvdb
// COMMAND --help` and every usage error are printed.
#ifndef QVDB_COMMANDS_H
#define QVDB_COMMANDS_H

#include <cstdio>
#include <initializer_list>

struct Command {
  const char* name;      // "build"
  const char* synopsis;  // its arguments: "SOURCE -o DATABASE.QV [--cp437]"
  const char* summary;   // one line for the overview
  const char* details;   // the rest of its --help, after the usage line
  // Takes the arguments after "qvdb" (argv[0] is the command's name) and
  // returns the exit status: 0 done, 1 failed or found problems, 2 bad
  // usage.
  int (*run)(int argc, char** argv);
  // Prints what follows the details in --help when it is made from a table
  // (the boards of publish), or null.
  void (*more_help)(FILE* stream) = nullptr;
};

// The help of one command: "usage: qvdb NAME SYNOPSIS", then its details.
void print_command_help(const Command& command, FILE* stream);

// One argument a command accepts. Built by the three helpers below.
struct ArgumentSpec {
  const char* name;        // "-o", "--cp437", or a placeholder ("SOURCE")
  const char* value_name;  // what follows an option that takes a value
  bool required;
  const char** text;       // the argument or the option's value, when given
  bool* flag;              // set when a flag is given
};

// A positional argument, e.g. positional("SOURCE", &source, true).
ArgumentSpec positional(const char* placeholder, const char** text, bool required);
// An option that takes the next argument, e.g. "-o" "DATABASE.QV".
ArgumentSpec with_value(const char* option, const char* value_name, const char** text,
                        bool required);
// An option on its own, e.g. "--cp437".
ArgumentSpec flag(const char* option, bool* set);

// Reads argv[1] to argv[argc-1] by the rules every command shares: an
// argument that begins with "-" (and is not a negative number) is an
// option; the others fill the positional arguments in order; each is given
// at most once, none is empty. False after a usage error, printed.
// argv[0] is the command's name, as the message names it.
bool read_arguments(int argc, char** argv, std::initializer_list<ArgumentSpec> specs);

struct CodePage;
// The code page named by --code-page N (437 when `text` is nullptr), or a
// usage error, printed: false.
bool read_code_page(const char* command, const char* text, const CodePage*& page);
// The option itself, for a command's list of arguments.
ArgumentSpec code_page_option(const char** text);

// Prints "qvdb: COMMAND: MESSAGE" and the line that points to the command's
// --help on standard error; returns 2, the status of bad usage.
int usage_error(const char* command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

#endif
