// Enzyme tables: the bundled REBASE data, the own format (what --list-enzymes
// prints) read back, REBASE's emboss_e format, refusals with their line, and
// r values.
#include "tools/enzymes/ENZTABLE.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/enzymes/ENZYMES.hpp"

namespace {

using enzymes::Availability;
using enzymes::Enzyme;

// Checks enzyme tables from several sides: r values worked out from a site's letters, the table
// built into the program, and tables read from a stream in either of two formats. The format tests
// pass text or a fixture through read_enzyme_table and compare sites, cuts and availability with
// literals or with the bundled table, which thus doubles as a reference. For inline text,
// read_text writes the string by its size, NUL bytes included, to a temporary file, rewinds it and
// passes on the reader's status: 0 for success, 1 for a refusal explained in error.
int read_text(const std::string& text, std::vector<Enzyme>& table, std::string& error) {
  std::FILE* in = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), in);
  std::rewind(in);
  const int status = enzymes::read_enzyme_table(in, table, error);
  std::fclose(in);
  return status;
}

// An r value is a sum over the letters: 1 for a fixed base, 0.5 for a two-fold letter, THREE_FOLD
// for a three-fold one, 0 for N. GTYRAC gives 4 + 0.5 + 0.5 = 5. A letter outside the code gives
// -1, and so does lower case, which the table reader by contrast accepts.
TEST(RValue, SpecifiedBasesTwoAndThreeFoldLettersAndN) {
  const double three = enzymes::THREE_FOLD;
  const struct { const char* site; double r; } cases[] = {
      {"GAATTC", 6.0}, {"GANTC", 4.0}, {"GGWCC", 4.5}, {"GTYRAC", 5.0}, {"GATCNNVH", 4.0 + three + three},
      {"CCNNNNNNNGG", 4.0}, {"B", three}, {"GAAXTC", -1.0}, {"gaattc", -1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site);
    // Exact comparison of doubles: the sum in r_value has to round just as the expected sums above
    // do.
    EXPECT_EQ(enzymes::r_value(c.site), c.r);
  }
  // A letter that admits three of the four bases counts log4(4/3), about 0.2075 of a fixed base.
  EXPECT_NEAR(three, std::log(4.0 / 3.0) / std::log(4.0), 1e-16);
  // The text kelvo's loader reads back as the same double: digits and a point.
  for (double r : {6.0, 4.5, 4.0 + three, 5.5 + three + three, three}) {
    const std::string text = enzymes::r_text(r);
    SCOPED_TRACE(text);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), r);
    // Rules out a sign or an exponent, which strtod alone would accept.
    EXPECT_EQ(text.find_first_not_of("0123456789."), std::string::npos);
  }
  EXPECT_EQ(enzymes::r_text(6.0), "6");
  EXPECT_EQ(enzymes::r_text(4.5), "4.5");
}

TEST(BundledTable, HoldsRebasesEnzymesWithTheirCuts) {
  const std::vector<Enzyme>& table = enzymes::bundled_table();
  std::size_t sold = 0;
  for (const Enzyme& e : table) sold += e.availability == Availability::COMMERCIAL;
  EXPECT_GT(table.size(), 1000u);
  EXPECT_GT(sold, 600u);
  const struct { const char* name; const char* site; const char* cuts; } cases[] = {
      {"ecori", "GAATTC", "1/5"}, {"MboII", "GAAGA", "13/12"}, {"HinfI", "GANTC", "1/4"},
      {"BaeI", "ACNNNNGTAYC", "-10/-15,23/18"}, {"MboI", "GATC", "0/4"}, {"AvaII", "GGWCC", "1/4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The lookup ignores case, as ecori shows, but wants the whole name: EcoR below finds nothing.
    const Enzyme* e = enzymes::find_enzyme(table, c.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->site, c.site);
    // Positions may be 0 or negative, as in 0/4 and -10/-15,23/18, so an entry without cuts is
    // told by number_cuts and not by a position of 0.
    EXPECT_EQ(enzymes::cut_text(*e), c.cuts);
    EXPECT_EQ(e->availability, Availability::COMMERCIAL);
  }
  EXPECT_EQ(enzymes::find_enzyme(table, "EcoR"), nullptr);
  EXPECT_NE(std::string(enzymes::bundled_version()).find("REBASE version"), std::string::npos);
  EXPECT_NE(std::string(enzymes::BUNDLED_NOTICE).find("not charged for"), std::string::npos);
}

TEST(OwnFormat, TheListingReadsBackAsTheSameTable) {
  std::FILE* out = std::tmpfile();
  enzymes::write_enzyme_table(out, enzymes::bundled_table(), {"a title line"});
  // The same stream goes from writing to reading, which C allows only after a flush or a
  // repositioning.
  std::rewind(out);
  std::vector<Enzyme> table;
  std::string error, version;
  ASSERT_EQ(enzymes::read_enzyme_table(out, table, error, &version), 0) << error;
  std::fclose(out);
  EXPECT_EQ(version, "");   // the title names none
  const std::vector<Enzyme>& bundled = enzymes::bundled_table();
  // Stops the test on a size mismatch, as the loop indexes both tables with the same k.
  ASSERT_EQ(table.size(), bundled.size());
  for (std::size_t k = 0; k < table.size(); ++k) {
    SCOPED_TRACE(bundled[k].name);
    EXPECT_EQ(table[k].name, bundled[k].name);
    EXPECT_EQ(table[k].site, bundled[k].site);
    EXPECT_EQ(enzymes::cut_text(table[k]), enzymes::cut_text(bundled[k]));
    EXPECT_EQ(table[k].availability, bundled[k].availability);
  }
}

TEST(OwnFormat, ShortEntriesCommentsAndCase) {
  std::vector<Enzyme> table;
  std::string error;
  // Blank lines and comments make no entry, and a comment may also follow one. Cuts and
  // availability can be left out, which reads as no cuts and UNKNOWN; a "-" holds the place of the
  // cuts when availability follows.
  ASSERT_EQ(read_text("# mine\n\nMyI gaNtc   # a comment\nTwoI GGWCC 1/4 yes\nThreeI CCGG - no\n", table, error), 0)
      << error;
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].site, "GANTC");
  EXPECT_EQ(table[0].number_cuts, 0);
  EXPECT_EQ(table[0].availability, Availability::UNKNOWN);
  EXPECT_EQ(enzymes::cut_text(table[1]), "1/4");
  EXPECT_EQ(table[2].availability, Availability::NOT_COMMERCIAL);
}

TEST(EmbossFormat, EntriesWithOneOrTwoPairsOfCutsOrNone) {
  std::FILE* in = std::fopen(KELVO_FIXTURES "/small.emboss_e", "r");
  ASSERT_NE(in, nullptr);
  std::vector<Enzyme> table;
  std::string error, version;
  ASSERT_EQ(enzymes::read_enzyme_table(in, table, error, &version), 0) << error;
  std::fclose(in);
  EXPECT_EQ(version, "REBASE version 205");
  ASSERT_EQ(table.size(), 5u);
  // The same cuts as the bundled table, which came the other way, through Biopython.
  for (const char* name : {"EcoRI", "MboII", "BaeI", "HincII"}) {
    SCOPED_TRACE(name);
    const Enzyme* mine = enzymes::find_enzyme(table, name);
    const Enzyme* bundled = enzymes::find_enzyme(enzymes::bundled_table(), name);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->site, bundled->site);
    EXPECT_EQ(enzymes::cut_text(*mine), enzymes::cut_text(*bundled));
    // This format carries no availability, so even enzymes that the bundled table marks COMMERCIAL
    // come out as UNKNOWN.
    EXPECT_EQ(mine->availability, Availability::UNKNOWN);
  }
  EXPECT_EQ(table[4].number_cuts, 0);
}

TEST(Tables, RefusedEntriesNameTheirLine) {
  // Names clash regardless of case, so ecori repeats EcoRI. In the emboss_e entries the number
  // after the site must be its length: GAAGA has 5 letters, so a 6 there is refused.
  const struct { const char* text; const char* error; } cases[] = {
      {"EcoRI GAATTC\nBadI GAAXTC\n", "line 2: the letter 'X' in a recognition sequence"},
      {"LongI ACGTACGTACGTACGTACGTACGTACGTACGTA\n", "line 1: a recognition sequence longer than 32 bases"},
      {"AnyI NNNN\n", "line 1: a recognition sequence of N only"},
      {"EcoRI GAATTC\necori GAATTC\n", "line 2: enzyme ecori is named twice"},
      {"EcoRI GAATTC 1-5\n", "line 1: cuts are c1/c2, c1/c2,c3/c4 or -, not '1-5'"},
      {"EcoRI GAATTC 1/5,2/3,4/5\n", "line 1: cuts are c1/c2, c1/c2,c3/c4 or -, not '1/5,2/3,4/5'"},
      {"EcoRI GAATTC 1/5 maybe\n", "line 1: availability is yes, no or -, not 'maybe'"},
      {"Eco/RI GAATTC\n", "line 1: an enzyme name of letters, digits, '_', '-' and '.' only, not 'Eco/RI'"},
      {"EcoRI\n", "line 1: expected a name, a recognition sequence, cuts (c1/c2, c1/c2,c3/c4 or -) and yes, "
                  "no or - for commercial availability"},
      {"EcoRI GAATTC 6 2 0 1 5 0 0\nMboII GAAGA 6 2 0 13 12 0 0\n", "line 2: the site's length is not 6"},
      {"EcoRI GAATTC 6 3 0 1 5 0 0\n", "line 1: not an emboss_e entry (name, site, length, 0/2/4 cuts, blunt, c1 c2 c3 c4)"},
      {"# nothing\n\n", "no enzyme in the table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Enzyme> table;
    std::string error;
    EXPECT_EQ(read_text(c.text, table, error), 1);
    // rfind from position 0 can match only at the start, so this is a prefix test and the message
    // may go on after the expected part.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  std::vector<Enzyme> table;
  std::string error;
  // The explicit length of 13 keeps the NUL and what follows it; built from the literal alone, the
  // string would end after "EcoRI GA".
  EXPECT_EQ(read_text(std::string("EcoRI GA\0TTC\n", 13), table, error), 1);
  EXPECT_EQ(error, "line 1: a NUL byte");
}

}  // namespace
