// The scored-table reader: counts per sample and per pair, the table's
// dialects, and the refusal of everything kelvo's input file cannot carry.
#include "tools/SITETABLE.hpp"

#include <gtest/gtest.h>

#include "tools_test_util.hpp"

namespace {

using Counts = std::vector<std::uint16_t>;

// A function that returns a value cannot use googletest's ASSERT macros, so a missing fixture is
// recorded as a failure and an empty table returned. The callers then stop at their ASSERT on the
// number of enzymes, before they index into it.
Sitetable load_table(const std::string& name) {
  Sitetable table;
  std::string error;
  std::FILE* in = std::fopen(fixture(name).c_str(), "r");
  EXPECT_NE(in, nullptr);
  if (in == nullptr) return table;
  EXPECT_EQ(read_site_table(in, table, error), 0) << error;
  std::fclose(in);
  return table;
}

// Gives back the reader's status, 0 for a table taken and 1 for one refused; the reason for a
// refusal is left in error.
int read_table(const std::string& text, Sitetable& table, std::string& error) {
  return read_text(text, [&](std::FILE* in) { return read_site_table(in, table, error); });
}

// The sites behind the three-sample example input file, interleaved.
TEST(SiteTable, CountsSitesPerSampleAndPair) {
  const Sitetable table = load_table("example3.csv");
  EXPECT_EQ(table.samples, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  ASSERT_EQ(table.enzymes.size(), 2u);
  const Enzyme& first = table.enzymes[0];
  EXPECT_EQ(first.name, "first enzyme");
  EXPECT_EQ(first.r_text, "6");
  EXPECT_EQ(first.r, 6.0);
  EXPECT_EQ(first.row, 3u);
  EXPECT_EQ(first.sites, 14u);
  EXPECT_EQ(first.fragment, (Counts{10, 12, 11}));
  // The pairs come as Alpha-Beta, Alpha-Gamma, Beta-Gamma. The numbers fit together: Alpha has 10
  // sites, Beta 12 and both share 8, and 10 + 12 - 8 = 14 is the number of sites of this enzyme.
  EXPECT_EQ(first.shared_fragment, (Counts{8, 7, 9}));
  const Enzyme& second = table.enzymes[1];
  EXPECT_EQ(second.name, "second enzyme");
  EXPECT_EQ(second.r_text, "4");
  EXPECT_EQ(second.sites, 25u);
  EXPECT_EQ(second.fragment, (Counts{20, 18, 21}));
  EXPECT_EQ(second.shared_fragment, (Counts{15, 16, 14}));
}

// Tabs, CR LF line ends, quoted cells with doubled quotes, a blank row of
// separators, an indented comment, and r values 4.5 and 4.50 that agree.
TEST(SiteTable, ReadsTabSeparatedSpreadsheetExports) {
  const Sitetable table = load_table("mixed.tsv");
  EXPECT_EQ(table.samples, (std::vector<std::string>{"Mus musculus", "Rattus", "x \"y\"", "OTU 4"}));
  ASSERT_EQ(table.enzymes.size(), 2u);
  EXPECT_EQ(table.enzymes[0].name, "HaeIII");
  // r values are compared as numbers, so 4.50 is no conflict, while the text kept for the enzyme
  // is a single spelling.
  EXPECT_EQ(table.enzymes[0].r_text, "4.5");
  EXPECT_EQ(table.enzymes[0].fragment, (Counts{2, 1, 1, 2}));
  // Pairs run through the first sample's partners, then the second's: 1-2, 1-3, 1-4, 2-3, 2-4,
  // 3-4. The 2 in third place belongs to samples 1 and 4, which have two sites each; samples 2 and
  // 3 have one each and could not share two.
  EXPECT_EQ(table.enzymes[0].shared_fragment, (Counts{1, 1, 2, 0, 1, 1}));
  EXPECT_EQ(table.enzymes[1].name, "Taq I");
  EXPECT_EQ(table.enzymes[1].fragment, (Counts{1, 2, 2, 1}));
  EXPECT_EQ(table.enzymes[1].shared_fragment, (Counts{1, 1, 0, 2, 1, 1}));
}

// Blanks are dropped around the header words and the numbers but kept in sample names, where " B"
// and "B" are different. Brackets and markers pass in a sample name as long as it has no comma,
// closing bracket or line break.
TEST(SiteTable, AcceptsSmallDialects) {
  struct Case { const char* what; std::string text; std::vector<std::string> samples; Counts fragment; };
  const Case cases[] = {
      {"header words in capitals, blanks around numbers",
       "Enzyme, R ,A,B\nE1, 6 , 1 ,0\n", {"A", "B"}, {1, 0}},
      {"a blank kept in a name", "enzyme,r,A, B\nE1,6,1,1\n", {"A", " B"}, {1, 1}},
      {"no line feed at the end", "enzyme,r,A,B\nE1,6,0,1", {"A", "B"}, {0, 1}},
      {"brackets and markers in sample names", "enzyme,r,(a,#S,/*c\nE1,.5,1,1,1\n",
       {"(a", "#S", "/*c"}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sitetable table;
    std::string error;
    // Fatal, so that a refused text prints its reason and the checks below don't index into an
    // empty list of enzymes.
    ASSERT_EQ(read_table(c.text, table, error), 0) << error;
    EXPECT_EQ(table.samples, c.samples);
    ASSERT_EQ(table.enzymes.size(), 1u);
    EXPECT_EQ(table.enzymes[0].fragment, c.fragment);
  }
}

// The limits differ by kind of name. Sample names stand in a bracketed list separated by commas,
// so a comma or a closing bracket would split or end it. Enzyme names are refused for the markers
// @R, #S, #R and ?T and for the start of a comment, some of which a sample name may hold.
TEST(SiteTable, RefusesWhatTheInputFileCannotCarry) {
  // Three samples make five columns, counted from 1, so sample B is column 4. The header is row 1,
  // and the first row of sites after it is row 2.
  const std::string head = "enzyme,r,A,B,C\n";
  struct Case { const char* what; std::string text; const char* message; };
  // A message may be just part of the full text, as in the marker cases that give only the end;
  // the place is then not checked.
  const Case cases[] = {
      {"comma in a sample name", "enzyme,r,A,\"B,1\",C\n",
       "row 1, column 4: the sample name \"B,1\" holds a comma"},
      {"closing bracket in a sample name", "enzyme,r,A,B),C\n",
       "row 1, column 4: the sample name \"B)\" holds a closing bracket"},
      {"line break in a quoted name", "enzyme,r,\"A\nB\",C\n",
       "row 1, column 3: a quoted cell is not closed on its line"},
      {"carriage return in a name", "enzyme,r,A\rB,C\n", "holds a line break"},
      {"form feed in a name", "enzyme,r,A,B\f\n", "row 1, column 4: the sample name \"B\f\" holds a line break"},
      {"empty sample name", "enzyme,r,A,,C\n", "row 1, column 4: the sample name \"\" is empty"},
      {"the same sample twice", "enzyme,r,A,B,A\n",
       "row 1, column 5: the sample name \"A\" stands already in column 3"},
      {"one sample", "enzyme,r,A\nE,6,1\n", "the header names 1 sample(s)"},
      {"no header", "# nothing\n\n", "the table has no header row"},
      {"wrong header", "name,r,A,B\n", "row 1: the header row must begin with the columns"},
      {"no rows", head, "the table has no rows of sites"},
      {"marker @R in an enzyme name", head + "Eco@RI,6,1,0,1\n",
       "row 2, column 1: the enzyme name \"Eco@RI\" holds \"@R\""},
      {"marker #S in an enzyme name", head + "E#S,6,1,0,1\n", "holds \"#S\""},
      {"marker #R in an enzyme name", head + "E#R,6,1,0,1\n", "holds \"#R\""},
      {"marker ?T in an enzyme name", head + "E?T,6,1,0,1\n", "holds \"?T\""},
      {"comment in an enzyme name", head + "E/*1,6,1,0,1\n", "the start of a comment"},
      {"line break in an enzyme name", head + "\"E\r1\",6,1,0,1\n",
       "row 2, column 1: the enzyme name \"E\r1\" holds a line break"},
      {"empty enzyme name", head + ",6,1,0,1\n", "row 2, column 1: the enzyme name \"\" is empty"},
      {"too few cells", head + "E,6,1,0\n", "row 2: the row has 4 columns, the header 5"},
      {"too many cells", head + "E,6,1,0,1,1\n", "row 2: the row has 6 columns, the header 5"},
      {"a 2", head + "E,6,1,2,1\n",
       "row 2, column 4: the value \"2\" for sample \"B\" is neither 1 (present) nor 0 (absent)"},
      {"an empty value", head + "E,6,1,,1\n", "row 2, column 4: the value \"\""},
      {"a plus", head + "E,6,1,0,+\n", "row 2, column 5: the value \"+\""},
      {"1.0", head + "E,6,1.0,0,1\n", "row 2, column 3: the value \"1.0\""},
      {"r value with a sign", head + "E,-6,1,0,1\n", "row 2, column 2: the r value \"-6\" is not a number"},
      {"r value with an exponent", head + "E,6e0,1,0,1\n", "the r value \"6e0\" is not a number"},
      {"r value with two points", head + "E,4.5.1,1,0,1\n", "the r value \"4.5.1\" is not"},
      {"r value zero", head + "E,0.0,1,0,1\n", "the r value \"0.0\" is not above 0"},
      {"r value missing", head + "E,,1,0,1\n", "the r value \"\" is not"},
      {"r value changes", head + "E,6,1,0,1\nF,4,1,1,1\nE,4,0,1,1\n",
       "row 4, column 2: the r value 4 of enzyme \"E\" differs from its r value 6 in row 2"},
      {"text after a closing quote", head + "\"E\"x,6,1,0,1\n", "row 2, column 1: text after the closing quote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sitetable table;
    std::string error;
    EXPECT_EQ(read_table(c.text, table, error), 1);
    // Searches for the expected part instead of comparing the whole, and prints the full error
    // when it isn't found.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// kelvo's counts are 16 bits: an enzyme of 65536 sites cannot be counted.
TEST(SiteTable, RefusesCountsBeyondSixteenBits) {
  std::string text = "enzyme,r,A,B\n";
  // 65535 is the largest value of a 16-bit count, and every row adds one to both samples and to
  // their pair; one more would wrap the counts to 0.
  for (int k = 0; k < 65535; ++k) text += "E,6,1,1\n";
  Sitetable table;
  std::string error;
  ASSERT_EQ(read_table(text, table, error), 0) << error;
  EXPECT_EQ(table.enzymes[0].fragment, (Counts{65535, 65535}));
  EXPECT_EQ(table.enzymes[0].shared_fragment, (Counts{65535}));
  // The added row holds no site in either sample, so no count would grow past 65535. It is refused
  // all the same, because the limit applies to the rows of an enzyme.
  text += "E,6,0,0\n";
  // Reads into the table that already holds the first result. A reader that added to the old
  // counts would refuse at row 2; the error at row 65537 shows that it starts afresh.
  EXPECT_EQ(read_table(text, table, error), 1);
  // With the header as row 1, the 65535 accepted rows end at row 65536 and the extra one is row
  // 65537.
  EXPECT_EQ(error, "row 65537: enzyme \"E\" has more than 65535 rows, more than a count of kelvo holds");
}

}  // namespace
