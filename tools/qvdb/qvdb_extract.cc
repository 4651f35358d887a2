// qvdb extract: a database back into a source that qvdb build reads, with
// every part as qrvn's locator finds it. What cannot be carried over is
// named, in check's words for the database and in build's for the source.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "database_builder.h"
#include "database_source.h"
#include "locator.h"
#include "marker_offsets.h"
#include "qvdb_commands.h"
#include "qvdb_files.h"
#include "qvdb_problems.h"
#include "qvdb_survey.h"

namespace {

struct ExtractArgs {
  const char* database = kDatabaseFileName;
  const char* output = nullptr;
  bool cp437 = false;
  const char* code_page = nullptr;
};

// qrvn's text of part p without the parts that its end marker runs on
// past (part 33 ends at the marker 35: its text holds the marker 34 and
// part 34), which the source gives their own places. False when the
// parts inside do not stand in it as they should. The text is moved out of
// the survey: the parts are taken in order, and the text of the part
// inside is only looked at before its own turn.
bool own_text(Survey& survey, int p, std::string& text) {
  Extraction& part = survey.parts[static_cast<size_t>(p)];
  int inner = p + 1;
  if (inner >= end_marker_number(static_cast<int16_t>(p)) || inner > survey.held) {
    text = std::move(part.text);
    return true;
  }
  text = part.text;
  const Extraction& next = survey.parts[static_cast<size_t>(inner)];
  long marker = survey.marker_at[static_cast<size_t>(inner)];
  if (!survey.in_order[static_cast<size_t>(inner)] || marker < part.start) return false;
  // The characters of the text before the inner marker: those that come
  // from raw bytes before it, CRs not read.
  size_t kept = chars_between(survey.bytes, part.start, marker);
  std::string rest = part.text.substr(std::min(kept, part.text.size()));
  std::string digits = marker_text(inner);
  size_t consumed = static_cast<size_t>(marker_test_consumes(static_cast<int>(digits.size())));
  if (rest.size() != digits.size() + consumed + next.text.size() ||
      rest.compare(0, digits.size(), digits) != 0 ||
      rest.compare(digits.size() + consumed, std::string::npos, next.text) != 0) {
    return false;
  }
  text.resize(kept);
  return true;
}

// A part goes into the source when qrvn finds it in order, and either its
// end marker follows or the data ends inside its text (what there is of it
// is kept). One cut off with nothing but line ends copied is the end
// marker of the last part and the line end behind it, not a part.
bool carried(const Survey& survey, int n) {
  const Extraction& part = survey.parts[static_cast<size_t>(n)];
  if (!survey.in_order[static_cast<size_t>(n)]) return false;
  return part.ended || part.text.find_first_not_of('\n') != std::string::npos;
}

// What stands in the source for a part that cannot be carried: build
// takes no empty text for a part, and the parts after it keep their
// numbers.
constexpr const char* kNotCarried = "\n(this part could not be carried over)\n";

// The texts of parts 1 to the last one carried. A part that cannot be
// carried keeps its place as kNotCarried.
std::vector<std::string> carried_texts(Survey& survey, const char* database, size_t& problems) {
  int last = 0;
  for (int n = 1; n <= survey.held; ++n) {
    if (carried(survey, n)) last = n;
  }
  std::vector<std::string> texts(static_cast<size_t>(last));
  for (int n = 1; n <= last; ++n) {
    if (!carried(survey, n)) {
      texts[static_cast<size_t>(n) - 1] = kNotCarried;
      continue;
    }
    if (own_text(survey, n, texts[static_cast<size_t>(n) - 1])) continue;
    fprintf(stderr, "%s: part %d: its text does not run on into part %d as it should: "
                    "written whole\n", database, n, n + 1);
    ++problems;
  }
  return texts;
}

int run_extract(int argc, char** argv) {
  ExtractArgs args;
  if (!read_arguments(argc, argv,
                      {positional(kDatabaseFileName, &args.database, false),
                       with_value("-o", "SOURCE", &args.output, true), flag("--cp437", &args.cp437),
                       code_page_option(&args.code_page)})) {
    return 2;
  }
  SourceOptions read;
  read.cp437 = args.cp437;
  if (!read_code_page(argv[0], args.code_page, read.page)) return 2;
  Survey survey;
  if (!qvdb_read_input(args.database, args.output, survey.bytes)) return 1;
  if (!survey_database(survey, true)) {
    fprintf(stderr,
            "qvdb: the texts that qrvn finds in %s overlap, more than %zu MB in all: too much "
            "to hold; nothing written (qvdb check names the faults)\n",
            args.database, kMaxKeptTextBytes >> 20);
    return 1;
  }

  // The numbers the database does not hold have nothing to carry over;
  // check names them.
  size_t problems = 0;
  for (const PartFault& problem : survey.problems) {
    if (problem.first > survey.held) continue;
    fprintf(stderr, "%s: %s\n", args.database, problem.line.c_str());
    ++problems;
  }
  std::vector<std::string> texts = carried_texts(survey, args.database, problems);
  size_t extracted = texts.size();
  // From here on only the source and what is made of it are held: each
  // copy of the texts goes once the next one is made.
  survey = Survey{};

  BuildProblems source_problems;
  std::string source_bytes = format_database_source(texts, args.cp437, source_problems, *read.page);
  texts = {};
  // What qvdb build will say of the source, at the places it will name:
  // the source read back as build reads it, and built.
  DatabaseSource source;
  std::string rebuilt;
  BuildProblems build_warnings;  // build's own, not extract's to list
  parse_database_source(source_bytes, read, source, source_problems, build_warnings);
  build_database(text_list(source), rebuilt, source_problems);
  qvdb_list_problems(args.output, source, source_problems, "problem");
  problems += source_problems.count;

  if (!qvdb_write_output(args.output, source_bytes)) return 1;
  printf("Extracted %s of %s to %s.\n", counted(extracted, "part").c_str(), args.database,
         args.output);
  if (problems == 0) return 0;
  fprintf(stderr, "qvdb: %s: not everything in %s was carried over to %s\n",
          counted(problems, "problem").c_str(), args.database, args.output);
  return 1;
}

}  // namespace

extern const Command kExtractCommand = {
    "extract", "[DATABASE.QV] -o SOURCE [--cp437] [--code-page N]",
    "write a database back as a source",
    "Writes every part that qrvn finds in DATABASE.QV (./DATABASE.QV when none\n"
    "is named) into a source that qvdb build reads, in UTF-8 unless --cp437,\n"
    "and names what cannot be carried over.\n"
    "  --code-page N  the code page the database is written in: 437 (the\n"
    "                 default), 850, 852, 865 or 866\n",
    run_extract};
