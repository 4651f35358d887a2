/*
 * Checks how a command line turns into a run: read_command_line sorts the arguments into a
 * request, a quiet flag, options and ignored arguments, and apply_options then writes the options
 * into the run's flags, the head record and the part number. The helpers carry a vector of strings
 * through both steps and flatten what comes out into one Outcome, so a table case can compare the
 * whole result at once. The last tests look at the reading alone and at the help text.
 */
#include "options.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The defaults are the result of a run without options. Members are filled by position in apply()
// and in the "all" case below, so their order must match both.
struct Outcome {
  int moreoff = 0, ansyes = 1, ascyes = 1, boom = 0;
  int pel = 1, xvor = 1, dkam = 1;
  int part = 1;
  int shuffle = 0;
  bool operator==(const Outcome&) const = default;
};

// gtest finds this by argument-dependent lookup, so it has to stay in Outcome's namespace; without
// it a failed comparison would print raw bytes.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "moreoff=" << o.moreoff << " ansyes=" << o.ansyes << " ascyes=" << o.ascyes
      << " boom=" << o.boom << " pel=" << o.pel << " xvor=" << o.xvor << " dkam=" << o.dkam
      << " part=" << o.part << " shuffle=" << o.shuffle;
}

// The command line of args, as read once (its ignored arguments are not
// kept: they point into an argv of this function).
CommandLine read(std::vector<std::string>& args) {
  // The program's name fills argv[0], and is not reported among the ignored arguments. The other
  // entries point straight into args, so a write through argv would show in the caller's strings.
  std::vector<char*> argv{const_cast<char*>("qrvn")};
  for (std::string& a : args) argv.push_back(a.data());
  return read_command_line(static_cast<int>(argv.size()), argv.data());
}

// Reads args and applies them to a run with every volume in play.
Outcome apply(std::vector<std::string>& args) {
  CommandLine command_line = read(args);
  // Left at its own initial values, so the case without arguments also checks those defaults.
  RunFlags flags;
  HeadRecord head{};
  head.pel = head.xvor = head.dkam = 1;
  int16_t part = 1;
  apply_options(command_line, flags, head, part);
  return {flags.moreoff, flags.ansyes, flags.ascyes, flags.boom,   head.pel,
          head.xvor,     head.dkam,    part,         flags.shuffle};
}

// Lets a temporary vector be passed. Inside, args is a named lvalue, so the call goes to the
// overload above and does not recurse.
Outcome apply(std::vector<std::string>&& args) { return apply(args); }

// The outcome when an n argument has set the part: boom goes to 1 with it, and the rest keeps its
// default.
Outcome fixed(int part) {
  Outcome o;
  o.boom = 1;
  o.part = part;
  return o;
}

TEST(OptionsTest, EachOptionSetsItsFlag) {
  struct Case {
    std::vector<std::string> args;
    Outcome expected;
  };
  // Each starts from the defaults and differs in its own field, so a case also fails if an option
  // touches a second one.
  Outcome moreoff, noansi, noascii, pel, xvor, dkam, shuffle, all;
  moreoff.moreoff = 1;
  shuffle.shuffle = 1;
  noansi.ansyes = 0;
  noascii.ascyes = 0;
  pel.pel = 0;
  xvor.xvor = 0;
  dkam.dkam = 0;
  // In member order; shuffle is left out and stays 0. N212 accounts for both boom 1 and part 212.
  all = {1, 0, 0, 1, 0, 0, 0, 212};
  const Case cases[] = {
      {{}, Outcome{}},
      {{"-moreoff"}, moreoff},
      {{"-MoreOff"}, moreoff},
      {{"-noansi"}, noansi},
      {{"-NOANSI"}, noansi},
      {{"-noascii"}, noascii},
      {{"-pel"}, pel},
      {{"-xvor"}, xvor},
      {{"-vor"}, xvor},
      {{"-vor", "-XVOR", "-vor"}, xvor},
      {{"-dkam"}, dkam},
      {{"-shuffle"}, shuffle},
      {{"--SHUFFLE", "-Shuffle"}, shuffle},
      {{"-dkam", "-pel", "-noascii", "N212", "-xvor", "-moreoff", "-noansi"}, all},
      // Whole-string comparisons only; anything else is ignored.
      {{"-noans", "-noansix", "-moreof", "-moreoffx", "moreoff", "--pel", "-pel ", "-pelx", "-vorx",
        "-xvo", "-dkam2", "-noasciii", "x", "", "-shuffl", "---shuffle", "shuffle", "-shufflex"},
       Outcome{}},
      {{"-n212", "-N212"}, Outcome{}},
      {{"-NO\xC1NSI", "-\xE0pel"}, Outcome{}},  // bytes above 127 are not letters
  };
  for (const Case& k : cases) {
    // A copy, because the cases are const and apply() needs strings it can point argv into.
    std::vector<std::string> args = k.args;
    EXPECT_EQ(apply(args), k.expected) << testing::PrintToString(k.args);
  }
}

TEST(OptionsTest, AnArgumentBeginningWithNFixesThePart) {
  struct Case {
    std::vector<std::string> args;
    int part;
  };
  // Text after the n is read as a number: leading white space and one sign are accepted, reading
  // stops at the first other character, and no digits give 0. The value keeps its low 16 bits,
  // signed: 65535 becomes -1, 32768 becomes -32768 and 4294967297, which is 2^32 + 1, becomes 1.
  // Of several such arguments the last one counts.
  const Case cases[] = {
      {{"n212"}, 212},   {{"N212"}, 212},      {{"n"}, 0},           {{"nx"}, 0},
      {{"n-5"}, -5},     {{"n+7"}, 7},         {{"n12ab"}, 12},      {{"n65536"}, 0},
      {{"n65535"}, -1},  {{"n32768"}, -32768}, {{"n-32769"}, 32767}, {{"n 42"}, 42},
      {{"n\t\v\f\r\n-3"}, -3},                 {{"n+-5"}, 0},        {{"n--5"}, 0},
      {{"n99999999999999999999"}, -1},         {{"n4294967297"}, 1}, {{"n0007"}, 7},
      {{"noascii"}, 0},  {{"none"}, 0},        {{"n7", "n9"}, 9},    {{"n7", "-noansi-", "N12"}, 12},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(apply(std::vector<std::string>(k.args)), fixed(k.part)) << testing::PrintToString(k.args);
  }
}

TEST(OptionsTest, ArgumentsAreReadLowerCasedForAToZOnlyAndLeftAsGiven) {
  // The characters @ [ ` { are the ASCII neighbours of A, Z, a and z, where a range check off by
  // one would show. The byte after -PEL makes it a different argument, so pel stays on.
  std::vector<std::string> args{"-NoAnSi", "N12AB", "@[`{\xC0\xC9Z", "-PEL\xD0"};
  Outcome got = apply(args);
  EXPECT_EQ(args, (std::vector<std::string>{"-NoAnSi", "N12AB", "@[`{\xC0\xC9Z", "-PEL\xD0"}));
  Outcome expected = fixed(12);
  expected.ansyes = 0;
  EXPECT_EQ(got, expected);
}

// Options switch things off only: flags already off stay off, and a flag
// holding another value is set to 0 only by its own option.
TEST(OptionsTest, NothingTurnsAFlagBackOn) {
  std::vector<std::string> args{"-pel"};
  CommandLine command_line = read(args);
  RunFlags flags;
  flags.ansyes = 0;
  flags.ascyes = 0;
  HeadRecord head{};
  // Neither 0 nor 1, to tell storing 0 from toggling or counting down; dkam's 5 must survive
  // because its option is not given.
  head.pel = 2;
  head.xvor = 0;
  head.dkam = 5;
  int16_t part = 1;
  apply_options(command_line, flags, head, part);
  EXPECT_EQ(flags.ansyes, 0);
  EXPECT_EQ(flags.ascyes, 0);
  EXPECT_EQ(head.pel, 0);
  EXPECT_EQ(head.xvor, 0);
  EXPECT_EQ(head.dkam, 5);
  EXPECT_EQ(flags.boom, 0);
  EXPECT_EQ(part, 1);
}

TEST(CommandLineTest, HelpVersionAndQuietInAnyCaseWithoutChangingTheArguments) {
  struct Case {
    std::vector<std::string> args;
    Request request;
    bool quiet;
  };
  // Quiet is independent of the request: it is noted beside --help as well as on a plain run.
  const Case cases[] = {
      {{}, Request::kRun, false},
      {{"n212", "-noansi"}, Request::kRun, false},
      {{"--help"}, Request::kHelp, false},
      {{"-h"}, Request::kHelp, false},
      {{"-H"}, Request::kHelp, false},
      {{"n5", "--HELP"}, Request::kHelp, false},
      {{"--version"}, Request::kVersion, false},
      {{"--Version", "--help"}, Request::kVersion, false},  // the first request wins
      {{"-h", "--version"}, Request::kHelp, false},
      {{"-quiet"}, Request::kRun, true},
      {{"--QUIET", "n7"}, Request::kRun, true},
      {{"--help", "-Quiet"}, Request::kHelp, true},
      // The DOS habits.
      {{"-help"}, Request::kHelp, false},
      {{"-HELP", "--version"}, Request::kHelp, false},
      {{"-?"}, Request::kHelp, false},
      {{"n3", "/?"}, Request::kHelp, false},
      // Whole arguments only.
      {{"--h", "-version", "--versions", "-quie", "-quiets", "quiet", "---quiet", "-h ", "-helpx",
        "-??", "/?x", "?", "/h", "\\?"},
       Request::kRun,
       false},
  };
  for (const Case& k : cases) {
    std::vector<std::string> args = k.args;
    CommandLine got = read(args);
    EXPECT_EQ(got.request, k.request) << testing::PrintToString(k.args);
    EXPECT_EQ(got.quiet, k.quiet) << testing::PrintToString(k.args);
    EXPECT_EQ(args, k.args);
  }
}

// The ignored arguments in the order given, among the others.
TEST(CommandLineTest, IgnoredArgumentsAreThoseNoRunActsOn) {
  const std::vector<std::string> acted_on = {
      "-moreoff", "-NOANSI",   "-noascii",  "-Pel",    "-xvor", "-vor",    "-dkam",
      "-SHUFFLE", "--shuffle", "-quiet",    "--quiet", "-h",    "--help",  "-help",
      "-?",       "/?",        "--version", "n212",    "N",     "noascii", "nonsense"};
  // A second dash is no general alternative: --shuffle and --quiet act, --noansi and --pel do not.
  // Likewise -n212 is ignored, since the n has to come first.
  const std::vector<std::string> ignored = {
      "--noansi", "-noans", "-noansix", "moreoff", "-n212",    "",     "x",
      "-",        "--",     "-version", "-quie",   "\xce\xbd", "-pel "};
  std::vector<std::string> args;
  // Alternates the two lists until the longer one ends. One ignored argument lands after -h, so
  // reading must go on past the first request.
  for (size_t i = 0; i < acted_on.size() || i < ignored.size(); ++i) {
    if (i < ignored.size()) args.push_back(ignored[i]);
    if (i < acted_on.size()) args.push_back(acted_on[i]);
  }
  // Built here and not through read(), because got.ignored points into this array, which must
  // still exist when the list is compared.
  std::vector<char*> argv{const_cast<char*>("qrvn")};
  for (std::string& a : args) argv.push_back(a.data());
  CommandLine got = read_command_line(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(std::vector<std::string>(got.ignored, got.ignored + got.ignored_count), ignored);
}

// The help names every form of an option that acts, so that an operator
// who reads it learns each spelling a crontab may already use; the ones
// for DOS habits are named in the help line's "(also ...)".
TEST(CommandLineTest, TheHelpNamesEveryOptionThatActs) {
  const std::string help = usage_text();
  for (const char* name : {"-moreoff", "-noansi", "-noascii", "-pel", "-xvor", "-vor", "-dkam",
                           "-quiet", "--quiet", "-h", "--help", "-help", "-?", "/?",
                           "--version"}) {
    bool whole = false;
    for (size_t at = help.find(name); at != std::string::npos && !whole;
         at = help.find(name, at + 1)) {
      // An occurrence counts when a space stands before it and a space, comma, closing parenthesis
      // or line end after it. So the -h inside --help, with a dash before it, does not pass for
      // -h, and the search moves on to the next occurrence.
      size_t end = at + strlen(name);
      whole = help[at - 1] == ' ' && (help[end] == ' ' || help[end] == ',' ||
                                      help[end] == ')' || help[end] == '\n');
    }
    EXPECT_TRUE(whole) << name;
  }
}

}  // namespace
