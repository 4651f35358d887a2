// make_example: writes the example database shipped in examples/. The prose
// is made here from a small word list by a fixed pseudo-random sequence, so
// every run writes the same bytes: OUTDIR/DATABASE.TXT, the source an
// operator edits, and OUTDIR/DATABASE.QV, built from it exactly as
// `qvdb build` builds it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "database_builder.h"
#include "database_layout.h"
#include "numbering.h"
#include "file_errors.h"
#include "whole_file.h"

namespace {

constexpr size_t kLineWidth = 72;
// Joins the words of a two-word name so that wrapping never splits it.
constexpr char kNameJoin = '\x01';

struct Random {
  uint32_t state = 0x51a7e5u;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  size_t below(size_t n) { return next() % n; }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }
};

const std::vector<std::string> kNouns = {
    "lantern", "tide",   "net",    "rope",   "gull",   "bell",    "mast",   "cellar",
    "ledger",  "kettle", "ferry",  "lamp",   "window", "chart",   "oar",    "anchor",
    "cart",    "well",   "road",   "orchard", "candle", "letter", "drum",   "barrel",
    "coat",    "gate",   "boat",   "shed",   "kiln",   "ladder",  "sail",   "cask"};
const std::vector<std::string> kAdjectives = {
    "grey",  "quiet", "bright", "cold",  "salt",  "crooked", "patient", "narrow", "old",
    "warm",  "wet",   "late",   "long",  "heavy", "green",   "thin",    "broken", "tarred",
    "small", "loud",  "hollow", "pale",  "slow",  "lucky"};
const std::vector<std::string> kVerbs = {
    "mended", "carried", "found",  "watched", "counted", "painted", "sold",    "lost",
    "hid",    "followed", "rang",  "opened",  "mapped",  "traded",  "weighed", "burned"};
const std::vector<std::string> kPlaces = {
    "Old\x01Harbor",  "the north quay", "the salt market", "the lantern hill",
    "the ferry steps", "the long road",  "the rope walk",   "Old\x01Harbor"};
const std::vector<std::string> kPeople = {"Marra", "Tobin", "Esk", "Vell", "the harbormaster",
                                          "Marra", "Tobin", "Esk"};
const std::vector<std::string> kTimes = {
    "at dusk",        "before the bell", "in the morning", "after the rain",
    "all winter",     "on market day",   "at low water",   "before the fog lifted",
    "late at night",  "in the spring"};
const std::vector<std::string> kSentences = {
    "{N} {v} the {a} {n} {t}.",
    "The {n} at {p} was {a}, and nobody {v} it.",
    "I {v} the {n} myself, {t}, and said nothing of it.",
    "\"OK,\" said {N}, \"bring the {n} to {p}.\"",
    "{N} and {M} {v} a {n} between them {t}.",
    "NOTICE: the {n} of {p} is {a} {t}.",
    "Some say the {n} of {p} was never {a} at all.",
    "BEWARE the {a} {n}, said the sign at {p}.",
    "It was {a} at {p} {t}, and the {n} was {a}.",
    "{N} kept a {n} for every quillfish sold at {p}.",
    "The old men of {p} still call it the {a} {n}.",
    "When the {n} broke, {N} shouted \"TOBIN!\" across {p}.",
    "I do not know why {N} {v} the {n}, but I saw it.",
    "The quillfish came in {t}, {a} and many.",
    "A STORM came over {p} {t}, and {N} {v} the {n}.",
    "{p} smelled of tar and quillfish {t}.",
    "\"I am OK,\" said {N}, \"but the {n} is {a}.\"",
    "Nobody at {p} has {v} a {a} {n} since."};
const std::vector<std::string> kTitles = {"THE {a} {n}", "OF THE {a} {n}", "{N} AND THE {n}",
                                          "A {n} AT {p}", "WHAT {N} {v}"};

// {n} noun, {a} adjective, {v} verb, {p} place, {N} person, {M} another
// person than the last {N}, {t} time.
std::string fill(Random& random, const std::string& pattern) {
  std::string out;
  std::string person;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '{' || i + 2 >= pattern.size() || pattern[i + 2] != '}') {
      out += pattern[i];
      continue;
    }
    switch (pattern[i + 1]) {
      case 'n': out += random.pick(kNouns); break;
      case 'a': out += random.pick(kAdjectives); break;
      case 'v': out += random.pick(kVerbs); break;
      case 'p': out += random.pick(kPlaces); break;
      case 'N':
        person = random.pick(kPeople);
        out += person;
        break;
      case 'M': {
        std::string other = random.pick(kPeople);
        while (other == person) other = random.pick(kPeople);
        out += other;
        break;
      }
      case 't': out += random.pick(kTimes); break;
      default: out += pattern.substr(i, 3); break;
    }
    i += 2;
  }
  return out;
}

// "a" before a vowel becomes "an".
void fix_articles(std::string& s) {
  for (size_t at = s.find(" a "); at != std::string::npos; at = s.find(" a ", at + 1)) {
    if (std::string("aeiou").find(s[at + 3]) != std::string::npos) s.insert(at + 2, 1, 'n');
  }
}

std::string sentence(Random& random) {
  std::string s = fill(random, random.pick(kSentences));
  fix_articles(s);
  size_t first = s[0] == '"' ? 1 : 0;
  if (s[first] >= 'a' && s[first] <= 'z') s[first] = static_cast<char>(s[first] - 'a' + 'A');
  return s;
}

std::string title(Random& random) {
  std::string s = fill(random, random.pick(kTitles));
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return "  " + s;
}

// Words of a paragraph into lines of at most kLineWidth characters.
std::string wrap(const std::string& paragraph) {
  std::string out;
  std::string line;
  size_t pos = 0;
  while (pos < paragraph.size()) {
    size_t space = paragraph.find(' ', pos);
    if (space == std::string::npos) space = paragraph.size();
    std::string word = paragraph.substr(pos, space - pos);
    if (!line.empty() && line.size() + 1 + word.size() > kLineWidth) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    pos = space + 1;
  }
  out += line + "\n";
  for (char& c : out) {
    if (c == kNameJoin) c = ' ';
  }
  return out;
}

// Raw bytes the text takes in the database: each line end is CR LF.
size_t stored_length(const std::string& text) {
  size_t length = text.size();
  for (char c : text) length += c == '\n';
  return length;
}

// The length a part aims at: a little under an even share of what is left
// before the next padded marker must stand at its band's offset, so that the
// CR padding stays short.
size_t target_length(int part, size_t stored_so_far) {
  for (const SeekBand& band : kSeekBands) {
    int padded = padded_marker(band);
    if (padded <= part) continue;
    size_t offset = static_cast<size_t>(band.offset);
    size_t left = offset > stored_so_far ? offset - stored_so_far : 0;
    size_t share = left / static_cast<size_t>(padded - part) * 95 / 100;
    return share < 200 ? 200 : share;
  }
  return 1000;
}

// A text of about `target` bytes: a blank line (the bulletin's title line
// has no line end of its own), a heading and paragraphs.
std::string part_prose(Random& random, size_t target) {
  size_t aim = target * 3 / 4 + random.below(target / 2);
  std::string text = "\n";
  text += title(random);
  text += "\n";
  while (stored_length(text) + 300 < aim) {
    std::string paragraph;
    size_t sentences = 2 + random.below(4);
    for (size_t i = 0; i < sentences; ++i) {
      if (i != 0) paragraph += ' ';
      paragraph += sentence(random);
    }
    text += '\n';
    text += wrap(paragraph);
  }
  return text;
}

// Through the file layer, as qvdb writes: an old file is replaced only once
// the new one is whole. False after saying why on standard error.
bool write_bytes(const std::string& path, const std::string& bytes) {
  int error = 0;
  if (write_whole_file(path.c_str(), bytes.data(), bytes.size(), error)) return true;
  fprintf(stderr, "make_example: cannot write %s: %s\n", path.c_str(), file_error_text(error));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_example OUTDIR\n");
    return 2;
  }
  std::string dir = argv[1];
  Random random;
  std::string source;
  size_t stored = 0;
  for (int part = 1; part <= kLastPart; ++part) {
    if (part > 1) source += "%\n";
    std::string text = part_prose(random, target_length(part, stored));
    stored += stored_length(text) + 6;  // and the marker
    source += text;
  }
  DatabaseSource parsed;
  BuildProblems problems;
  std::string database;
  if (!parse_database_source(source, false, parsed, problems) ||
      !build_database(text_list(parsed), database, problems)) {
    for (const BuildProblem& problem : problems.first) {
      fprintf(stderr, "DATABASE.TXT:%s%s\n", problem.part == 0 ? " " : "",
              format_problem(problem, &parsed).c_str());
    }
    return 1;
  }
  if (!write_bytes(dir + "/DATABASE.TXT", source) || !write_bytes(dir + "/DATABASE.QV", database)) return 1;
  printf("%zu parts, %zu bytes of source, %zu bytes of database\n", parsed.texts.size(),
         source.size(), database.size());
  return 0;
}
