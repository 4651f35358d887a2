// --translit: what each code page lacks is spelled by fixed rules,
// whatever the operator's locale, and only that.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "database_source.h"
#include "e2e_support.h"

namespace {

// The text build reads from `line` in code page `number`, as UTF-8, or the
// first problem's message.
std::string read_in(const std::string& line, int number) {
  SourceOptions options;
  options.translit = true;
  options.page = find_code_page(number);
  DatabaseSource source;
  BuildProblems problems;
  BuildProblems warnings;
  if (!parse_database_source("\n" + line + "\n", options, source, problems, warnings)) {
    return "problem: " + problems.first.at(0).message;
  }
  return page_to_utf8(*options.page,
                      source.texts.at(0).text.substr(1, source.texts[0].text.size() - 2));
}

TEST(TransliterateTest, SpellsOnlyWhatThePageLacks) {
  struct Case {
    const char* text;
    int page;
    const char* read;
  };
  const Case cases[] = {
      // Letters with diacritics: base letters where the page lacks them.
      {"\xC3\x81gua \xC5\xBE\xC4\x8D\xC4\x9B\xC5\x99\xC5\xAF\xC5\x82\xC3\xBD", 437, "Agua zceruly"},
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA \xC4\x8C"
       "ESK\xC3\x9D",
       437,
       "L\xC3\xB3"
       "dz CESKY"},
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA \xC4\x8C"
       "ESK\xC3\x9D",
       852,
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA \xC4\x8C"
       "ESK\xC3\x9D"},
      {"S\xC3\xA3o Jo\xC3\xA3o, \xC3\xB8l", 437, "Sao Joao, ol"},
      {"S\xC3\xA3o Jo\xC3\xA3o, \xC3\xB8l", 850, "S\xC3\xA3o Jo\xC3\xA3o, \xC3\xB8l"},
      // Spelled out: held in 437, not in 866.
      {"Stra\xC3\x9F"
       "e, \xC3\x86sir, \xC5\x93uvre",
       437,
       "Stra\xC3\x9F"
       "e, \xC3\x86sir, oeuvre"},
      {"Stra\xC3\x9F"
       "e, \xC3\x86sir",
       866, "Strasse, AEsir"},
      // Cyrillic and Greek romanised, word by word; 866 holds Cyrillic.
      {"\xD0\xA9\xD0\xB8 \xD0\xB4\xD0\xB0 \xD0\xBA\xD0\xB0\xD1\x88\xD0\xB0", 437, "Shchi da kasha"},
      {"\xD0\xA9\xD0\xB8 \xD0\xB4\xD0\xB0", 866, "\xD0\xA9\xD0\xB8 \xD0\xB4\xD0\xB0"},
      {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xCF\x80", 437, "Athena \xCF\x80"},
      {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", 866, "Athena"},
      // A Windows-1252 quote read as Latin-1, a C1 control.
      {"\xC2\x91"
       "a\xC2\x92",
       437, "'a'"},
      // Typographic forms as before.
      {"\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x94 \xE2\x82\xAC"
       "5\xE2\x80\xA6",
       437, "\"q\" - EUR5..."},
      // No spelling: another script, an emoji, a file encoded twice.
      {"\xE4\xB8\xAD", 437,
       "problem: character \"\xE4\xB8\xAD\" (U+4E2D) has no CP437 form nor spelling"},
      {"\xF0\x9F\x98\x80", 852,
       "problem: character \"\xF0\x9F\x98\x80\" (U+1F600) has no CP852 form nor spelling"},
      // A Czech word whose letters also read as UTF-8 for an Arabic one.
      {"\xC3\x9A\xC5\xBE"
       "as",
       437, "Uzas"},
      {"caf\xC3\x83\xC2\xA9", 437,
       "problem: characters \"\xC3\x83\xC2\xA9\" are UTF-8 read as Windows-1252 (a file encoded "
       "twice) for \"\xC3\xA9\"; they have no spelling"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_in(c.text, c.page), c.read) << c.text << " " << c.page;
}

// A Cyrillic text is warned of once for all its letters, the other
// characters one kind at a time.
TEST(TransliterateTest, WarnsOnceForAnAlphabet) {
  SourceOptions options;
  options.translit = true;
  DatabaseSource source;
  BuildProblems problems;
  BuildProblems warnings;
  ASSERT_TRUE(parse_database_source(
      "\n\xD0\xA9\xD0\xB8 \xE2\x80\x94 \xD0\xB4\xD0\xB0\n%\n\n\xD0\xB4\xD0\xB0\n", options, source,
      problems, warnings));
  std::vector<std::string> listed;
  for (const BuildProblem& p : warnings.first) listed.push_back(format_problem(p, &source));
  EXPECT_EQ(listed,
            (std::vector<std::string>{
                "2:1: part 1: warning: 6 Cyrillic letters romanised, word by word (4 "
                "kinds), the first \"\xD0\xA9\" as \"SHCH\"",
                "2:4: part 1: warning: character \"\xE2\x80\x94\" (U+2014) written as \"-\""}));
}

// The same source gives the same database in the C locale as in a UTF-8
// one: qvdb's spellings are its own.
TEST(TransliterateTest, BuildSpellsTheSameInEveryLocale) {
  std::string database;
  for (const char* locale : {"C", "C.UTF-8"}) {
    e2e::TempDir dir;
    e2e::write_file(dir / "S.TXT",
                    "\n\xC3\x81gua, \xC5\x81\xC3\xB3"
                    "d\xC5\xBA, \xD0\xA9\xD0\xB8, "
                    "\xCE\xB1\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1\n");
    setenv("LC_ALL", locale, 1);
    setenv("LANG", locale, 1);
    e2e::RunResult built =
        e2e::run_program(QVDB_BINARY, dir.path, {"build", "--translit", "S.TXT", "-o", "D.QV"});
    unsetenv("LC_ALL");
    unsetenv("LANG");
    ASSERT_EQ(built.status, 0) << locale << built.err;
    e2e::RunResult shown = e2e::run_program(QVDB_BINARY, dir.path, {"show", "1", "D.QV"});
    EXPECT_EQ(shown.out,
              "\nAgua, L\xC3\xB3"
              "dz, Shchi, athena\n")
        << locale;
    if (database.empty()) database = e2e::read_file(dir / "D.QV");
    EXPECT_EQ(e2e::read_file(dir / "D.QV"), database) << locale;
  }
}

}  // namespace
