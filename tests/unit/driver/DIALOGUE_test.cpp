// Options of the command line: what each sets and which draw the
// unknown-option line.
#include "driver/DIALOGUE.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One command line and the whole state expected from it. The rows fill the fields by position, so
// a new field must go after idum's neighbours in the same order as the values are written.
// refused_replications has a default: a row that leaves it out expects no refusal.
struct Optioncase {
  std::vector<std::string> arguments;   // argv[1] on
  std::string infile;
  Boolean binfile;
  Boolean bow;
  Boolean bnjt;
  Boolean bupgma;
  std::uint16_t number_replications;
  std::int16_t idum;
  std::string messages;                  // standard error
  std::string refused_replications = {}; // the "-r" argument to be refused
};

// Passes the arguments to parse_options as main would receive them and returns the settings. The
// Runset is new on each call, so a setting that no option touched shows its initial value, which
// the rows expect as 0, FALSE or empty.
Runset parse(const std::vector<std::string>& arguments, std::string* messages) {
  // Owns the characters that argv points at. It must be filled before the pointers are taken,
  // because a vector that grows moves its strings and would leave earlier pointers dangling.
  std::vector<std::string> storage{"kelvo"};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  // The language promises main a null after the last argument; argc does not count it. With "-r"
  // and "100", argc is 3 and argv has 4 entries.
  argv.push_back(nullptr);
  Runset run;
  // The capture brackets the call alone. It has to be ended by GetCapturedStderr before the next
  // one starts, since only one capture of a stream may be open at a time.
  testing::internal::CaptureStderr();
  parse_options(static_cast<int>(storage.size()), argv.data(), &run);
  *messages = testing::internal::GetCapturedStderr();
  return run;
}

// A repeated option keeps its last value: "-r5 -r7" gives 7. The seed ends up negative whichever
// sign it was given, after being cut to 16 bits: 65537 becomes 1 and then -1, while 65536 becomes
// 0. An empty argument ends the options as a plain word does, so the "-o" behind it leaves bow
// FALSE.
TEST(DIALOGUE, OptionsSetTheirSettingsAndReportUnknownOnes) {
  const std::string long_name = "a_data_file_with_a_long_name_of_many_characters.dat";
  const Optioncase cases[] = {
      {{"-fdata.txt"}, "data.txt", TRUE, FALSE, FALSE, FALSE, 0, 0, ""},
      {{"-f" + long_name}, long_name, TRUE, FALSE, FALSE, FALSE, 0, 0, ""},
      {{"-f"}, "", TRUE, FALSE, FALSE, FALSE, 0, 0, ""},
      {{"-oanything"}, "", FALSE, TRUE, FALSE, FALSE, 0, 0, ""},
      {{"-r20"}, "", FALSE, FALSE, FALSE, FALSE, 20, 0, ""},
      {{"-r0"}, "", FALSE, FALSE, FALSE, FALSE, 0, 0, ""},
      {{"-r65535"}, "", FALSE, FALSE, FALSE, FALSE, 65535, 0, ""},
      {{"-r00012"}, "", FALSE, FALSE, FALSE, FALSE, 12, 0, ""},
      {{"-s5"}, "", FALSE, FALSE, FALSE, FALSE, 0, -5, ""},
      {{"-s-5"}, "", FALSE, FALSE, FALSE, FALSE, 0, -5, ""},
      {{"-s0"}, "", FALSE, FALSE, FALSE, FALSE, 0, 0, ""},
      {{"-s+32767"}, "", FALSE, FALSE, FALSE, FALSE, 0, -32767, ""},
      {{"-s32768"}, "", FALSE, FALSE, FALSE, FALSE, 0, -32768, ""},   // already negative in 16 bits
      {{"-s65537"}, "", FALSE, FALSE, FALSE, FALSE, 0, -1, ""},
      {{"-s65536"}, "", FALSE, FALSE, FALSE, FALSE, 0, 0, ""},
      {{"-tn"}, "", FALSE, FALSE, TRUE, FALSE, 0, 0, ""},
      {{"-tu"}, "", FALSE, FALSE, FALSE, TRUE, 0, 0, ""},
      {{"-tnu"}, "", FALSE, FALSE, TRUE, FALSE, 0, 0, ""},            // third character only
      {{"-tu", "-tn"}, "", FALSE, FALSE, TRUE, TRUE, 0, 0, ""},
      {{"-tx", "-r3"}, "", FALSE, FALSE, FALSE, FALSE, 3, 0, "\r kelvo: unknown option -tx\n"},
      {{"-t"}, "", FALSE, FALSE, FALSE, FALSE, 0, 0, "\r kelvo: unknown option -t\n"},
      {{"-x", "-", "-o"}, "", FALSE, TRUE, FALSE, FALSE, 0, 0,
       "\r kelvo: unknown option -x\n\r kelvo: unknown option -\n"},
      {{"-F", "-O"}, "", FALSE, FALSE, FALSE, FALSE, 0, 0,
       "\r kelvo: unknown option -F\n\r kelvo: unknown option -O\n"},
      {{"-r5", "-r7", "-fa", "-fb"}, "b", TRUE, FALSE, FALSE, FALSE, 7, 0, ""},
      {{"-o", "plain", "-tn", "-zz"}, "", FALSE, TRUE, FALSE, FALSE, 0, 0, ""},
      {{"", "-o"}, "", FALSE, FALSE, FALSE, FALSE, 0, 0, ""},
  };
  for (const Optioncase& c : cases) {
    std::string trace;
    // The brackets make an empty argument visible as "[]" and show whether a blank lies inside an
    // argument or between two.
    for (const std::string& a : c.arguments) trace += "[" + a + "] ";
    SCOPED_TRACE(trace);
    std::string messages;
    const Runset run = parse(c.arguments, &messages);
    // All settings are compared in each row, so an option that also changes another one's setting
    // fails here.
    EXPECT_EQ(run.infile, c.infile);
    EXPECT_EQ(run.binfile, c.binfile);
    EXPECT_EQ(run.bow, c.bow);
    EXPECT_EQ(run.bnjt, c.bnjt);
    EXPECT_EQ(run.bupgma, c.bupgma);
    EXPECT_EQ(run.number_replications, c.number_replications);
    EXPECT_EQ(run.idum, c.idum);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(run.refused_replications, c.refused_replications);
  }
}

// Anything but digits worth 0 to 65535 is refused, and the first refused
// argument is kept for the message whatever follows it; the other options of
// the line still take effect and unknown ones are still reported.
TEST(DIALOGUE, ReplicationsOtherThanDigitsUpTo65535AreRefused) {
  // A refused value leaves the number alone: after "-r5 -rx -r9 -r-1" it is 9, from the last valid
  // one. A signed number after a bare "-r" is quoted with it, as in "-r -5", but "12x" is not, and
  // the refusal then reads just "-r".
  const struct {
    std::vector<std::string> arguments;
    std::string refused;
    std::uint16_t number_replications;
    std::string messages;
  } cases[] = {
      {{"-r"}, "-r", 0, ""},
      {{"-r70000"}, "-r70000", 0, ""},
      {{"-r65536"}, "-r65536", 0, ""},
      {{"-r-5"}, "-r-5", 0, ""},
      {{"-r+5"}, "-r+5", 0, ""},
      {{"-r 12"}, "-r 12", 0, ""},
      {{"-r12abc"}, "-r12abc", 0, ""},
      {{"-rabc"}, "-rabc", 0, ""},
      {{"-r99999999999999999999999"}, "-r99999999999999999999999", 0, ""},
      {{"-r", "-5"}, "-r -5", 0, ""},
      {{"-r", "+3"}, "-r +3", 0, ""},
      {{"-r", "12x", "-s7"}, "-r", 0, ""},
      {{"-r5", "-rx", "-r9", "-r-1", "-q"}, "-rx", 9, "\r kelvo: unknown option -q\n"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& a : c.arguments) trace += "[" + a + "] ";
    SCOPED_TRACE(trace);
    std::string messages;
    const Runset run = parse(c.arguments, &messages);
    EXPECT_EQ(run.refused_replications, c.refused);
    EXPECT_EQ(run.number_replications, c.number_replications);
    EXPECT_EQ(messages, c.messages);
  }
}

// "-f", "-r" and "-s" standing alone take the next argument when it fits;
// a plain word ends the options and is kept, with what follows, for the
// refusal; -h, --help and --version end the parsing.
TEST(DIALOGUE, ValuesAfterABlankPlainWordsAndHelp) {
  // "-s" accepts a following "-5" but not "-tu", which is then parsed as an option of its own. In
  // "-s 7 8 -tu" the 7 is the seed, 8 is the plain word and "-tu" is only recorded, so bupgma
  // stays FALSE. "-help" is unknown, although "-oanything" passes as "-o".
  const struct {
    std::vector<std::string> arguments;
    std::string infile;
    std::uint16_t number_replications;
    std::int16_t idum;
    Boolean bupgma;
    std::string plain_word, ignored;
    bool help, version;
    std::string messages;
  } cases[] = {
      {{"-f", "wm.dat", "-tu"}, "wm.dat", 0, 0, TRUE, "", "", false, false, ""},
      {{"-f", "-tu"}, "", 0, 0, TRUE, "", "", false, false, ""},
      {{"-r", "100", "-s", "7"}, "", 100, -7, FALSE, "", "", false, false, ""},
      {{"-s", "-5", "-r", "3"}, "", 3, -5, FALSE, "", "", false, false, ""},
      {{"-s", "-tu"}, "", 0, 0, TRUE, "", "", false, false, ""},   // a bare -s: seed 0
      {{"-s", "7x"}, "", 0, 0, FALSE, "", "", false, false, ""},   // 7x ends the options, last
      {{"-o", "plain", "-tu", "-zz"}, "", 0, 0, FALSE, "plain", "-tu -zz", false, false, ""},
      {{"-fwm.dat", "-s", "7", "8", "-tu"}, "wm.dat", 0, -7, FALSE, "8", "-tu", false, false, ""},
      {{"-x", "-h", "-y"}, "", 0, 0, FALSE, "", "", true, false, "\r kelvo: unknown option -x\n"},
      {{"--help", "plain", "more"}, "", 0, 0, FALSE, "", "", true, false, ""},
      {{"--version"}, "", 0, 0, FALSE, "", "", false, true, ""},
      {{"-help", "--versions"}, "", 0, 0, FALSE, "", "", false, false,
       "\r kelvo: unknown option -help\n\r kelvo: unknown option --versions\n"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& a : c.arguments) trace += "[" + a + "] ";
    SCOPED_TRACE(trace);
    std::string messages;
    const Runset run = parse(c.arguments, &messages);
    EXPECT_EQ(run.infile, c.infile);
    EXPECT_EQ(run.number_replications, c.number_replications);
    EXPECT_EQ(run.idum, c.idum);
    EXPECT_EQ(run.bupgma, c.bupgma);
    EXPECT_EQ(run.plain_word, c.plain_word);
    EXPECT_EQ(run.ignored, c.ignored);
    EXPECT_EQ(run.help, c.help);
    EXPECT_EQ(run.version, c.version);
    // Unknown options count only up to where parsing ends: "-x -h -y" reports "-x" but not "-y".
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(run.refused_replications, "");
  }
}

// Here 7 stays 7, where "-s7" would give -7. Leading blanks are skipped, reading stops at the
// first character that is no digit, and text without a number gives 0. Values beyond 16 bits wrap:
// -32769 + 65536 = 32767, and -65535 + 65536 = 1.
TEST(DIALOGUE, SeedLineIsConvertedWithoutNegation) {
  const struct {
    const char* line;
    std::int16_t value;
  } cases[] = {{"-3", -3}, {"7", 7}, {"", 0}, {"  -12 and text", -12}, {"abc", 0},
               {"-32769", 32767}, {"-65535", 1}, {"+-4", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(option_signed(c.line), c.value);
  }
}

}  // namespace
