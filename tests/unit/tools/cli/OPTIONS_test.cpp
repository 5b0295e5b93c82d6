// The companions' option parser: every spelling of an option that a user may
// write, the operands around them, and the one-line refusals.
#include "tools/cli/OPTIONS.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The expected strings below write these keys as bare numbers, counted from 1: 2 is OUTPUT, 4 is
// LONG_ONLY, 6 is FILES. A key inserted or moved here shifts them and breaks the rows.
enum Key { FLAG = 1, OUTPUT, SEED, LONG_ONLY, FRAGMENTS, FILES };

// The rows differ in shape on purpose: both names, a short one only (nullptr), a long one only
// ('\0'). "fragments" and "fragment-file" share a prefix so that --frag fits two names, and
// "saturated" describes no value, so its refusal falls back to "needs a value".
const cli::Option TABLE[] = {
    {FLAG, 'u', "unrooted"},
    {OUTPUT, 'o', "output", cli::Value::REQUIRED, "a file name"},
    {SEED, 's', nullptr, cli::Value::REQUIRED, "a seed"},
    {LONG_ONLY, '\0', "saturated", cli::Value::REQUIRED},
    {FRAGMENTS, '\0', "fragments"},
    {FILES, '\0', "fragment-file", cli::Value::REQUIRED},
};

const cli::Program PROGRAM{"kelvo-test", "usage: kelvo-test [-u] [-o FILE] FILE\n"};

// One parse flattened to strings, so that a table row can be checked with plain comparisons.
struct Outcome {
  cli::Parse parse = cli::Parse::RUN;
  // An option without a value has no "=", which keeps -u, "1(-u)", apart from an empty value,
  // "4=(--saturated)".
  std::string given;   // "key=value(spelled) ..." in order
  std::string operands;
  std::string out, err;
};

// Takes the words by value because argv needs writable characters that outlive the parse.
Outcome run(std::vector<std::string> words) {
  // Must come before the pointers are taken: inserting moves the strings and would leave argv
  // dangling.
  words.insert(words.begin(), "kelvo-test");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // argv ends in a null pointer as main's does; the count passed below is words.size(), which
  // leaves it out.
  argv.push_back(nullptr);
  Outcome o;
  cli::Command_line line;
  // Both captures must be ended again before run returns, since googletest allows one capturer per
  // stream at a time.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  o.parse = cli::parse_command_line(PROGRAM, TABLE, static_cast<int>(words.size()), argv.data(), line);
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  // Copied into strings while words is still alive, so an Outcome holds no pointer into argv.
  for (const cli::Given& g : line.options) {
    if (!o.given.empty()) o.given += ' ';
    o.given += std::to_string(g.key) + (g.value != nullptr ? std::string("=") + g.value : "") + "(" +
               g.spelled + ")";
  }
  for (const char* operand : line.operands) {
    if (!o.operands.empty()) o.operands += ' ';
    o.operands += operand;
  }
  return o;
}

TEST(Options, EverySpellingOfAnOptionGivesTheSameKeysInOrder) {
  struct Row {
    std::vector<std::string> words;
    std::string given, operands;
  } rows[] = {
      {{"--output=a.dat", "in.dat"}, "2=a.dat(--output)", "in.dat"},
      {{"--output", "a.dat", "in.dat"}, "2=a.dat(--output)", "in.dat"},
      {{"-o", "a.dat", "in.dat"}, "2=a.dat(-o)", "in.dat"},
      {{"-oa.dat", "in.dat"}, "2=a.dat(-o)", "in.dat"},
      // A value may begin with a dash: a negative seed, a number.
      {{"-s", "-5", "--saturated", "-1"}, "3=-5(-s) 4=-1(--saturated)", ""},
      {{"--saturated="}, "4=(--saturated)", ""},
      // Options after and between the operands count, in the order given.
      {{"in.dat", "-u", "more", "--fragments"}, "1(-u) 5(--fragments)", "in.dat more"},
      {{"-uo", "x"}, "1(-u) 2=x(-o)", ""},
      // "-" is the standard input, an operand; after "--" everything is one.
      {{"-", "--", "-u", "--output=x", "--"}, "", "- -u --output=x --"},
      {{"--fragment-file", "f", "--fragments"}, "6=f(--fragment-file) 5(--fragments)", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.words));
    const Outcome o = run(row.words);
    EXPECT_EQ(o.parse, cli::Parse::RUN);
    EXPECT_EQ(o.given, row.given);
    EXPECT_EQ(o.operands, row.operands);
    EXPECT_EQ(o.err, "");
  }
}

// In a cluster the refusal names the letter at fault: -ux gives "-x", although -u alone is valid.
TEST(Options, RefusalsAreOneLineAndAPointerToHelp) {
  struct Row {
    std::vector<std::string> words;
    std::string line;
  } rows[] = {
      {{"--sites", "in.dat"}, "unknown option --sites"},
      {{"--sites=x"}, "unknown option --sites"},
      {{"-x"}, "unknown option -x"},
      {{"-ux"}, "unknown option -x"},
      // Abbreviations are refused even where getopt_long would take them,
      // whether they fit one name or several.
      {{"--unr"}, "unknown option --unr (did you mean --unrooted?)"},
      {{"--out", "a.dat"}, "unknown option --out (did you mean --output?)"},
      {{"--out"}, "unknown option --out (did you mean --output?)"},
      {{"--frag"}, "unknown option --frag (did you mean --fragments or --fragment-file?)"},
      {{"--hel"}, "unknown option --hel (did you mean --help?)"},
      {{"--unrooted=yes"}, "--unrooted takes no value"},
      {{"-o"}, "-o needs a file name"},
      {{"in.dat", "--output"}, "--output needs a file name"},
      {{"--saturated"}, "--saturated needs a value"},
      {{"-s"}, "-s needs a seed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.words));
    const Outcome o = run(row.words);
    EXPECT_EQ(o.parse, cli::Parse::USAGE);
    EXPECT_EQ(cli::exit_status(o.parse), 2);
    // Comparing the whole text also proves that nothing else, such as a message from getopt_long
    // itself, is printed.
    EXPECT_EQ(o.err, "kelvo-test: " + row.line + "\nTry 'kelvo-test --help'.\n");
    EXPECT_EQ(o.out, "");
  }
}

// Options are taken in order, so --help after an operand ends the parse before the unknown --sites
// is reached, and no error is printed.
TEST(Options, HelpAndVersionGoToTheStandardOutputAndEndTheRun) {
  struct Row {
    std::vector<std::string> words;
    std::string out;
  } rows[] = {
      {{"-h"}, PROGRAM.usage},
      {{"in.dat", "--help", "--sites"}, PROGRAM.usage},
      {{"--version"}, std::string("kelvo-test (kelvo) ") + KELVO_VERSION + "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.words));
    const Outcome o = run(row.words);
    EXPECT_EQ(o.parse, cli::Parse::DONE);
    EXPECT_EQ(cli::exit_status(o.parse), 0);
    EXPECT_EQ(o.out, row.out);
    EXPECT_EQ(o.err, "");
  }
}

TEST(Options, ASecondParseStartsAfresh) {
  // getopt_long keeps its place between calls; a second command line must
  // not start where the first one stopped.
  EXPECT_EQ(run({"-uo", "x", "in.dat"}).given, "1(-u) 2=x(-o)");
  EXPECT_EQ(run({"-uo", "x", "in.dat"}).given, "1(-u) 2=x(-o)");
  // Here -u is an operand because of the "--"; the next call must read the same word as an option
  // again, so the order of these calls matters.
  EXPECT_EQ(run({"--", "-u"}).operands, "-u");
  EXPECT_EQ(run({"-u"}).given, "1(-u)");
}

}  // namespace
