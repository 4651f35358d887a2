// The subcommands of qvdb, the operator's database tool. Each takes the
// arguments after "qvdb" (argv[0] is the subcommand's name) and returns the
// exit status: 0 done, 1 failed or found problems, 2 bad usage. Each has a
// usage text, printed on standard output for `qvdb COMMAND --help` and on
// standard error after bad usage.
#ifndef QVDB_COMMANDS_H
#define QVDB_COMMANDS_H

// qvdb build SOURCE -o DATABASE.QV [--cp437] [--cycle]
int qvdb_build(int argc, char** argv);
extern const char* const kBuildUsage;
// qvdb check [DATABASE.QV]
int qvdb_check(int argc, char** argv);
extern const char* const kCheckUsage;
// qvdb extract [DATABASE.QV] -o SOURCE [--cp437]
int qvdb_extract(int argc, char** argv);
extern const char* const kExtractUsage;
// qvdb show N [DATABASE.QV]
int qvdb_show(int argc, char** argv);
extern const char* const kShowUsage;
// qvdb preview BULLETIN [-o FILE.png]
int qvdb_preview(int argc, char** argv);
extern const char* const kPreviewUsage;
// qvdb html BULLETIN -o PAGE.html [--fragment]
int qvdb_html(int argc, char** argv);
extern const char* const kHtmlUsage;

#endif
