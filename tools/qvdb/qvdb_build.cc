// qvdb build: a database from a source file of parts separated by lines
// holding a lone "%". Nothing is written unless every part is found and
// extracted whole by qrvn's locator; every problem of the source is found
// in one pass.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database_builder.h"
#include "qvdb_commands.h"
#include "qvdb_files.h"
#include "qvdb_problems.h"
#include "records.h"

namespace {

struct BuildArgs {
  const char* source = nullptr;
  const char* output = nullptr;
  const char* rest = nullptr;
  const char* code_page = nullptr;
  SourceOptions options;
  bool cycle = false;
  bool arrange = false;
  bool all_problems = false;
};

// "2", "2 and 5", "3 to 9", "2, 4 and 6 to 9".
std::string number_list(const std::vector<int>& numbers) {
  std::vector<std::string> spans;
  for (size_t k = 0; k < numbers.size();) {
    size_t end = k;
    while (end + 1 < numbers.size() && numbers[end + 1] == numbers[end] + 1) ++end;
    spans.push_back(std::to_string(numbers[k]));
    if (end > k) spans.back() += (end == k + 1 ? ", " : " to ") + std::to_string(numbers[end]);
    k = end + 1;
  }
  std::string out;
  for (size_t k = 0; k < spans.size(); ++k) {
    if (k > 0) out += k + 1 == spans.size() ? " and " : ", ";
    out += spans[k];
  }
  return out;
}

// Why the arrangement stopped at a part number with texts left, and what
// helps: `left` of the source's `given` texts found no place (a text with
// --cycle stands for all its copies).
void explain_stop(const Arrangement& arrangement, size_t given, size_t left) {
  if (arrangement.stopped_at == 0 || left == 0) return;
  std::vector<std::string> unsafe;
  const std::vector<int>& never = arrangement.digits_never;
  if (!never.empty()) {
    unsafe.push_back("the " + plural(never.size(), "digit") + " " + number_list(never));
  }
  if (!arrangement.digits_twice.empty()) {
    unsafe.push_back(number_list(arrangement.digits_twice) + " more than once");
  }
  if (!arrangement.runs.empty()) {
    unsafe.push_back("a run of digits with " + number_list(arrangement.runs) + " in it");
  }
  if (unsafe.empty()) return;
  std::string list;
  for (size_t k = 0; k < unsafe.size(); ++k) {
    if (k > 0) list += k + 1 == unsafe.size() ? ", nor " : ", ";
    list += unsafe[k];
  }
  // A copy still unplaced of a text placed elsewhere is not a text left.
  std::vector<bool> left_out(given, false);
  for (size_t i : arrangement.left_out) left_out[i % given] = true;
  std::vector<bool> holds(given, false);
  size_t holding = 0;
  for (size_t i : arrangement.holding) {
    if (left_out[i % given] && !holds[i % given]) ++holding;
    holds[i % given] = true;
  }
  // With no text placed, the problem line has said where it stopped.
  bool none_placed = left == given;
  if (none_placed) {
    fprintf(stderr, "qvdb: a text at part %d may not hold %s", arrangement.stopped_at,
            list.c_str());
  } else {
    fprintf(stderr, "qvdb: no text left can stand at part %d: a text there may not hold %s",
            arrangement.stopped_at, list.c_str());
  }
  const char* texts = none_placed ? "" : " left";
  if (left == holding && left == 1) {
    fprintf(stderr, "; the text%s holds one\n", texts);
  } else if (left == holding) {
    fprintf(stderr, "; every text%s holds some\n", texts);
  } else {
    fprintf(stderr, "; %zu of the %zu texts%s hold some\n", holding, left, texts);
  }
  fprintf(stderr,
          "qvdb: add short texts without digits (a greeting, a quotation) to the source, and "
          "--cycle repeats them in the low parts; or write the numbers out in words\n");
}

// How many of the texts an arrangement without --cycle left out one with
// it would hold: found by arranging the copies too.
size_t held_with_cycle(const DatabaseSource& source, size_t left) {
  // Of twice as many texts as the parts, the copies would repeat none.
  if (source.texts.size() >= 2 * static_cast<size_t>(kLastPart)) return 0;
  DatabaseSource candidates = source;
  cycle_parts(candidates, 2 * kLastPart);
  Arrangement cycled;
  std::string database;
  BuildProblems problems;
  if (!build_arranged_database(text_list(candidates), cycled, database, problems)) return 0;
  size_t given = source.texts.size();
  std::vector<bool> placed(given, false);
  for (size_t i : cycled.order) placed[i % given] = true;
  size_t cycled_left = static_cast<size_t>(std::count(placed.begin(), placed.end(), false));
  return cycled_left < left ? left - cycled_left : 0;
}

// A database of fewer parts than the volumes hold is built, but qrvn fails
// on the nights it draws a number it does not hold.
void warn_missing(const char* output, int parts) {
  if (parts >= kLastPart) return;
  bool one = parts + 1 == kLastPart;
  fprintf(stderr,
          "qvdb: warning: %s missing from %s: a qrvn run that draws %s ends with status 1 and "
          "makes no bulletin, and a sequential run moves its counter on all the same\n",
          part_range(parts + 1, kLastPart).c_str(), output, one ? "it" : "one of them");
  fprintf(stderr,
          "qvdb: to fill %s, build with --cycle (the parts repeat in order) or add parts; "
          "or keep only complete volumes in play\n",
          one ? "it" : "them");
}

// Whether a problem is a digit run's, which --arrange may find a place for.
bool digit_problem(const BuildProblems& problems) {
  for (const BuildProblem& p : problems.first) {
    if (p.kind == ProblemKind::digits) return true;
  }
  return false;
}

// A text over the capacity fails in every copy of it: found before the
// texts repeat (--cycle), so that a large source is never held hundreds of
// times over.
bool within_capacity(const DatabaseSource& source, BuildProblems& problems) {
  bool within = true;
  for (size_t n = 0; n < source.texts.size(); ++n) {
    size_t size = source.texts[n].text.size();
    if (size <= kTextCapacity) continue;
    add_problem(problems, {static_cast<int>(n) + 1, 1, 1,
                           "its text of " + std::to_string(size) +
                               " bytes is over the capacity of " + std::to_string(kTextCapacity)});
    within = false;
  }
  return within;
}

// The lines that say why nothing was written, and what would help.
void refuse(const BuildArgs& args, const DatabaseSource& source, const BuildProblems& problems,
            size_t texts) {
  qvdb_list_problems(args.source, source, problems, "problem");
  fprintf(stderr, "qvdb: %s in %s; %s not written\n", counted(problems.count, "problem").c_str(),
          args.source, args.output);
  if (!args.arrange && texts > static_cast<size_t>(kLastPart)) {
    fprintf(stderr,
            "qvdb: to take %d of the %zu texts, build with --arrange --rest FILE: the texts left "
            "out go to FILE\n",
            kLastPart, texts);
  } else if (!args.arrange && digit_problem(problems)) {
    fprintf(stderr,
            "qvdb: --arrange gives each text a part number where its digits are harmless\n");
  }
}

// "SOURCE:LINE: left out: why" for the first kKeptProblems texts left out,
// and a count of the others.
void list_left_out(const BuildArgs& args, const DatabaseSource& source,
                   const Arrangement& arrangement, size_t keep) {
  size_t listed = 0;
  size_t aside = 0;
  for (size_t i : arrangement.left_out) {
    if (listed++ == keep) break;
    while (aside < source.unspelled.size() && source.unspelled[aside].text < i) ++aside;
    if (aside < source.unspelled.size() && source.unspelled[aside].text == i) {
      // Named at the character.
      fprintf(stderr, "%s:%s: left out: %s\n", args.source,
              problem_place(source.unspelled[aside].problem, &source).c_str(),
              arrangement.reasons[i].c_str());
      continue;
    }
    fprintf(stderr, "%s:%d: left out: %s\n", args.source, source_line(source.texts[i]),
            arrangement.reasons[i].c_str());
  }
  if (arrangement.left_out.size() > keep) {
    size_t more = arrangement.left_out.size() - keep;
    fprintf(stderr, "qvdb: %zu more %s left out of %s, not listed\n", more,
            plural(more, "text").c_str(), args.output);
  }
}

// The source of the texts left out: each as build read it, or, for one with
// a character that cannot be held, as the source writes it.
std::string rest_source(const DatabaseSource& source, const std::vector<size_t>& left_out,
                        bool cp437, const CodePage& page, BuildProblems& problems) {
  if (source.unspelled.empty()) {
    return format_database_source(source, left_out, cp437, problems, page);
  }
  std::string out;
  std::vector<size_t> run;  // texts as read, waiting to be written together
  size_t aside = 0;
  auto flush = [&](bool more) {
    if (run.empty()) return;
    if (!out.empty()) out += "%\n";
    out += format_database_source(source, run, cp437, problems, page);
    if (more && out.back() != '\n') out += '\n';
    run.clear();
  };
  for (size_t k = 0; k < left_out.size(); ++k) {
    size_t i = left_out[k];
    while (aside < source.unspelled.size() && source.unspelled[aside].text < i) ++aside;
    if (aside == source.unspelled.size() || source.unspelled[aside].text != i) {
      run.push_back(i);
      continue;
    }
    flush(true);
    if (!out.empty()) out += "%\n";
    out += source.unspelled[aside].original;
    if (k + 1 < left_out.size() && out.back() != '\n') out += '\n';
  }
  flush(false);
  return out;
}

// The texts left out, as a source in the source's own code, in source
// order.
bool write_rest(const BuildArgs& args, const DatabaseSource& source,
                const Arrangement& arrangement) {
  BuildProblems problems;
  std::string bytes =
      rest_source(source, arrangement.left_out, args.options.cp437, *args.options.page, problems);
  size_t written = arrangement.left_out.size();
  if (!qvdb_write_output(args.rest, bytes)) return false;
  // Only a text without a final line end, now followed by another, is
  // changed: it is given one. The problems are placed by the source's
  // lines and numbers, each listed one given a place of its own: the texts
  // are not needed.
  DatabaseSource places;
  for (BuildProblem& p : problems.first) {
    size_t i = arrangement.left_out[static_cast<size_t>(p.part) - 1];
    places.texts.push_back({{}, source.texts[i].first_line, static_cast<int>(i) + 1, false, {}});
    p.part = static_cast<int>(places.texts.size());
    p.message = "warning: " + p.message;
  }
  qvdb_list_problems(args.source, places, problems, "warning");
  printf("Wrote %s: %s left out of %s.\n", args.rest, counted(written, "text").c_str(),
         args.output);
  return true;
}

// An arrangement of the source's texts repeated: the texts of the source
// (the first `given`) of which no copy found a place are the ones left
// out.
void only_originals_left_out(Arrangement& arrangement, size_t given) {
  std::vector<bool> placed(given, false);
  for (size_t i : arrangement.order) placed[i % given] = true;
  arrangement.left_out.clear();
  for (size_t i = 0; i < given; ++i) {
    if (!placed[i]) arrangement.left_out.push_back(i);
  }
  // A text of which no copy fits anywhere is left out for its own reason,
  // as its copies met it, not for want of room: the parts filled with the
  // others' copies.
  for (size_t i : arrangement.left_out) {
    for (size_t copy = i; copy < arrangement.refusals.size(); copy += given) {
      if (!arrangement.refusals[copy].empty()) {
        arrangement.reasons.set(i, arrangement.refusals[copy]);
        break;
      }
    }
  }
}

// The source's texts in the order of the arrangement, with their source
// lines, so that a problem is placed where the operator finds it.
DatabaseSource arranged_source(const DatabaseSource& source, const Arrangement& arrangement) {
  DatabaseSource arranged;
  for (size_t i : arrangement.order) arranged.texts.push_back(source.texts[i]);
  return arranged;
}

// The source without its texts that hold a character that cannot be held;
// `map` gives each text's index in the source.
DatabaseSource without_unspelled(const DatabaseSource& source, std::vector<size_t>& map) {
  DatabaseSource placed;
  size_t next = 0;
  for (size_t i = 0; i < source.texts.size(); ++i) {
    if (next < source.unspelled.size() && source.unspelled[next].text == i) {
      ++next;
      continue;
    }
    map.push_back(i);
    placed.texts.push_back(source.texts[i]);
  }
  return placed;
}

// The arrangement of the texts placed, told in the source's indexes, with
// the texts set aside among those left out.
void add_unspelled(Arrangement& arrangement, const DatabaseSource& source,
                   const std::vector<size_t>& map) {
  size_t placed = map.size();
  for (size_t& i : arrangement.order) i = map[i % placed];
  for (size_t& i : arrangement.holding) i = map[i % placed];
  TextReasons reasons;
  reasons.assign(source.texts.size());
  for (size_t i : arrangement.left_out) reasons.set(map[i], arrangement.reasons[i]);
  std::vector<size_t> left_out;
  for (size_t i : arrangement.left_out) left_out.push_back(map[i]);
  for (const Unspelled& u : source.unspelled) {
    left_out.push_back(u.text);
    reasons.set(u.text, u.problem.message);
  }
  std::sort(left_out.begin(), left_out.end());
  arrangement.left_out = std::move(left_out);
  arrangement.reasons = std::move(reasons);
}

// A path other than the source and the database, or refused.
bool rest_path_free(const BuildArgs& args) {
  if (args.rest == nullptr) return true;
  if (strcmp(args.rest, args.output) == 0) {
    fprintf(stderr, "qvdb: %s cannot be both the database and the rest\n", args.rest);
    return false;
  }
  return !qvdb_refuse_same_file(args.source, args.rest) &&
         !qvdb_refuse_same_file(args.output, args.rest);
}

// What a build holds once the source is read: the source and what was
// found in it, and then the database and, with --arrange, where each text
// went.
struct Build {
  DatabaseSource source;
  BuildProblems problems;
  BuildProblems warnings;
  bool parsed = false;
  size_t given = 0;  // the texts of the source
  std::string database;
  Arrangement arrangement;
  // With --rest, the texts with a character that cannot be held are set
  // aside for the rest file, and the others (`placed`, at `placed_map` in
  // the source) are arranged.
  bool set_aside = false;
  DatabaseSource placed;
  std::vector<size_t> placed_map;

  const DatabaseSource& arranged_from() const { return set_aside ? placed : source; }
};

// The command line read and checked: false, with the exit status, when it
// is refused.
bool read_build_arguments(int argc, char** argv, BuildArgs& args, int& status) {
  status = 2;
  if (!read_arguments(
          argc, argv,
          {positional("SOURCE", &args.source, true),
           with_value("-o", "DATABASE.QV", &args.output, true),
           flag("--cp437", &args.options.cp437), flag("--cycle", &args.cycle),
           flag("--arrange", &args.arrange), with_value("--rest", "FILE", &args.rest, false),
           flag("--translit", &args.options.translit), flag("--own-line", &args.options.own_line),
           flag("--all-problems", &args.all_problems), code_page_option(&args.code_page)})) {
    return false;
  }
  if (!read_code_page(argv[0], args.code_page, args.options.page)) return false;
  // Only an arrangement leaves texts out.
  if (args.rest != nullptr && !args.arrange) {
    status = usage_error(argv[0], "--rest needs --arrange");
    return false;
  }
  status = 1;
  return rest_path_free(args);
}

// Reads the source into `b`, and lists its warnings. False when the file
// cannot be read.
bool read_source(const BuildArgs& args, Build& b) {
  std::string bytes;
  if (!qvdb_read_input(args.source, args.output, bytes)) return false;
  if (args.all_problems) b.problems.keep = b.warnings.keep = SIZE_MAX;
  // The texts hold what is needed of the bytes, which go on return.
  b.parsed = parse_database_source(bytes, args.options, b.source, b.problems, b.warnings);
  b.given = b.source.texts.size();
  // An arrangement moves the texts, so a problem names a text by its place
  // in the source, the one place the operator can find it by.
  if (args.arrange) {
    for (size_t i = 0; i < b.given; ++i) b.source.texts[i].number = static_cast<int>(i) + 1;
  }
  // Before the parts repeat, so that each line is warned of once.
  check_line_widths(b.source, b.warnings);
  qvdb_list_problems(args.source, b.source, b.warnings, "warning");
  return true;
}

// The texts laid out in source order (repeated with --cycle). False, with
// the problems listed, when they cannot be.
bool lay_out_in_order(const BuildArgs& args, Build& b) {
  if (args.cycle) cycle_parts(b.source, kLastPart);
  // Every problem in one pass: those of the layout too, with the characters
  // that could not be read as placeholders.
  bool built = build_database(text_list(b.source), b.database, b.problems);
  if (built && b.parsed) return true;
  refuse(args, b.source, b.problems, b.given);
  return false;
}

// The texts given part numbers where their digits are harmless and laid
// out. False, with the problems listed, when no database is made.
bool lay_out_arranged(const BuildArgs& args, Build& b) {
  b.set_aside = !b.parsed && args.rest != nullptr;
  if (b.set_aside) {
    b.placed = without_unspelled(b.source, b.placed_map);
    b.problems = BuildProblems{};
    b.problems.keep = b.warnings.keep;
    b.parsed = true;
  }
  if (!b.parsed) {
    // An arrangement would move the texts the source's own problems name.
    refuse(args, b.source, b.problems, b.given);
    return false;
  }
  const DatabaseSource& from = b.arranged_from();
  size_t given = from.texts.size();
  // With --cycle, the texts again and again in source order, twice as many
  // as the parts, give the arrangement copies to fill every number from; a
  // text is left out only when no copy of it found a place. Only --cycle
  // needs a copy of the texts to repeat, and only when there are fewer
  // than it repeats them to.
  bool repeated = args.cycle && given < 2 * static_cast<size_t>(kLastPart);
  DatabaseSource cycled;
  if (repeated) {
    cycled = from;
    cycle_parts(cycled, 2 * kLastPart);
  }
  const DatabaseSource& candidates = repeated ? cycled : from;
  // Without --cycle, a short text may be repeated where no text left fits,
  // so that the arrangement goes on to place the others.
  Arrangement& arrangement = b.arrangement;
  if (!build_arranged_database(text_list(candidates), arrangement, b.database, b.problems,
                               !args.cycle)) {
    bool arranged = !arrangement.order.empty();
    refuse(args, arranged ? arranged_source(candidates, arrangement) : from, b.problems, given);
    if (!arranged) explain_stop(arrangement, given, given);
    return false;
  }
  if (args.cycle) only_originals_left_out(arrangement, given);
  if (b.set_aside) add_unspelled(arrangement, b.source, b.placed_map);
  return true;
}

// "Built DATABASE: N parts ...", and the parts that repeat a text. The
// parts held.
size_t report_built(const BuildArgs& args, const Build& b) {
  const Arrangement& arrangement = b.arrangement;
  size_t held = args.arrange ? arrangement.order.size() : b.source.texts.size();
  std::string parts = counted(held, "part");
  std::string notes;
  if (args.cycle && held > b.given) notes += ", repeated in order";
  if (!arrangement.repeats.empty()) {
    notes += ", " + std::to_string(arrangement.repeats.size()) + " repeated";
  }
  if (!arrangement.left_out.empty()) {
    notes += ", " + std::to_string(arrangement.left_out.size()) + " left out";
  }
  if (!notes.empty()) parts += " (" + std::to_string(b.given) + " given" + notes + ")";
  printf("Built %s: %s, %s.\n", args.output, parts.c_str(),
         counted(b.database.size(), "byte").c_str());
  for (int part : arrangement.repeats) {
    size_t i = arrangement.order[static_cast<size_t>(part) - 1];
    printf("Part %d repeats text %zu (%s:%d): no text left fits there.\n", part, i + 1, args.source,
           source_line(b.source.texts[i]));
  }
  return held;
}

// The texts left out: listed, why the arrangement stopped, the rest file
// or the advice to keep them, and whether --cycle would hold them. The
// exit status: 1 when texts are lost or the rest file is not written.
int report_left_out(const BuildArgs& args, const Build& b) {
  const Arrangement& arrangement = b.arrangement;
  int status = 0;
  list_left_out(args, b.source, arrangement, b.warnings.keep);
  size_t unplaced = arrangement.left_out.size() - b.source.unspelled.size() * b.set_aside;
  explain_stop(arrangement, b.given, unplaced);
  size_t cycle_holds = 0;
  if (!args.cycle && arrangement.stopped_at > 0 && unplaced > 0) {
    cycle_holds = held_with_cycle(b.arranged_from(), unplaced);
  }
  // The rest file is written even empty, so that none from an earlier
  // build is taken for this one's.
  if (args.rest != nullptr) {
    if (!write_rest(args, b.source, arrangement)) status = 1;
  } else if (!arrangement.left_out.empty()) {
    fprintf(stderr, "qvdb: %s left out of %s; --rest FILE keeps them for another database\n",
            counted(arrangement.left_out.size(), "text").c_str(), args.output);
    status = 1;
  }
  if (cycle_holds > 0) {
    std::string which = cycle_holds == unplaced ? (unplaced == 1 ? "it" : "all of them")
                                                : std::to_string(cycle_holds) + " of them";
    fprintf(stderr,
            "qvdb: --cycle would hold %s: it repeats the texts that fit the low parts there, so "
            "that the texts with digits reach parts where the digits are harmless\n",
            which.c_str());
  }
  return status;
}

int run_build(int argc, char** argv) {
  BuildArgs args;
  int status = 0;
  if (!read_build_arguments(argc, argv, args, status)) return status;
  Build b;
  if (!read_source(args, b)) return 1;
  if (args.cycle && !within_capacity(b.source, b.problems)) {
    refuse(args, b.source, b.problems, b.given);
    return 1;
  }
  if (!(args.arrange ? lay_out_arranged(args, b) : lay_out_in_order(args, b))) return 1;
  if (!qvdb_write_output(args.output, b.database)) return 1;
  size_t held = report_built(args, b);
  status = report_left_out(args, b);
  if (!args.cycle || held < static_cast<size_t>(kLastPart)) {
    warn_missing(args.output, static_cast<int>(held));
  }
  return status;
}

}  // namespace

extern const Command kBuildCommand = {
    "build",
    "SOURCE -o DATABASE.QV [--cp437] [--cycle] [--arrange [--rest FILE]] [--translit] "
    "[--own-line] [--all-problems] [--code-page N]",
    "make a database from a text file",
    "Lays out a database from SOURCE, a text file of parts separated by lines\n"
    "holding a lone \"%\", part 1 first, and proves it with qrvn's own search.\n"
    "  -o DATABASE.QV  the database to write; an old one is replaced only once\n"
    "                  the new one is complete, and never when it is SOURCE\n"
    "  --cp437         SOURCE is in code page 437 rather than UTF-8\n"
    "  --cycle         repeat the parts in order until every part number that\n"
    "                  qrvn can draw holds one (with --arrange, the copies are\n"
    "                  arranged too)\n"
    "  --arrange       give each text a part number where its digits are\n"
    "                  harmless, keeping the source's order where it can; of\n"
    "                  more than 455 texts, 455 fill the parts, the rest are left out\n"
    "  --rest FILE     with --arrange, write the texts left out to FILE, a source\n"
    "                  that build reads, in the source's order; a text with a\n"
    "                  character that cannot be held goes there too, as written\n"
    "  --translit      write a character that CP437 lacks as its nearest spelling\n"
    "                  (typographic quotes as \", dashes as -, an ellipsis as ...)\n"
    "  --own-line      start every text on the line below the title's underline\n"
    "  --all-problems  list every problem and warning, not the first 20\n"
    "  --code-page N   the board's DOS code page: 437 (the default), 850, 852,\n"
    "                  865 or 866; the texts are written in it, and --translit\n"
    "                  spells only what it lacks (with --cp437, SOURCE is in it)\n",
    run_build};
