// The scored-table reader: counts per sample and per pair, the table's
// dialects, and the refusal of everything kelvo's input file cannot carry.
#include "tools/sites/SITETABLE.hpp"

#include "tools/sites/INFILE.hpp"

#include <gtest/gtest.h>

#include "support/tools_test_util.hpp"

using namespace sites;

namespace {

using Counts = std::vector<std::uint16_t>;

// A fixture that cannot be opened or read fails the test through EXPECT, since ASSERT cannot stand
// in a function that returns a value. The caller then gets whatever the table holds, an empty one
// if the file did not open, so callers assert the number of enzymes before they index.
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

// The text goes through a temporary file because the reader takes an open FILE. The lambda binds
// table and error, as read_text hands its reader nothing but that file.
int read_table(const std::string& text, Sitetable& table, std::string& error) {
  return read_text(text, [&](std::FILE* in) { return read_site_table(in, table, error); });
}

int read_table(const std::string& text, const Tableoptions& options, Sitetable& table,
               std::string& error) {
  return read_text(text, [&](std::FILE* in) { return read_site_table(in, options, table, error); });
}

// The input file written from a table, or the refusal.
std::string input_file_of(const std::string& text, const Tableoptions& options = {}) {
  // Success and refusal come back in one string, told apart by the prefix "refused: ", so a test
  // can compare either with a single EXPECT_EQ. Enzymes without sites are not dropped here before
  // the file is written.
  Sitetable table;
  std::string error;
  if (read_table(text, options, table, error) != 0) return "refused: " + error;
  return write_input_file(table, RESTRICTION_SITE);
}

// The sites behind the three-sample example input file, interleaved.
TEST(SiteTable, CountsSitesPerSampleAndPair) {
  const Sitetable table = load_table("example3.csv");
  EXPECT_EQ(table.samples, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  // Must be an ASSERT: the references below index the first two enzymes, which would read past the
  // end of a shorter table.
  ASSERT_EQ(table.enzymes.size(), 2u);
  const Enzymetally& first = table.enzymes[0];
  EXPECT_EQ(first.name, "first enzyme");
  // The r value is kept twice, as text and as a number. Comparing the number with == is sound here
  // because 6 has an exact binary form.
  EXPECT_EQ(first.r_text, "6");
  EXPECT_EQ(first.r, 6.0);
  EXPECT_EQ(first.row, 3u);
  EXPECT_EQ(first.sites, 14u);
  // One count per sample, in header order: 10 for Alpha, 12 for Beta, 11 for Gamma.
  EXPECT_EQ(first.fragment, (Counts{10, 12, 11}));
  // One count per pair of samples, row by row of the upper triangle: Alpha-Beta 8, Alpha-Gamma 7,
  // Beta-Gamma 9.
  EXPECT_EQ(first.shared_fragment, (Counts{8, 7, 9}));
  const Enzymetally& second = table.enzymes[1];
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
  // Spellings of r are compared by value, so 4.5 and 4.50 do not clash, and the enzyme still
  // reports a single text.
  EXPECT_EQ(table.enzymes[0].r_text, "4.5");
  EXPECT_EQ(table.enzymes[0].fragment, (Counts{2, 1, 1, 2}));
  // Four samples make 4 * 3 / 2 = 6 pairs, in the order 1-2, 1-3, 1-4, 2-3, 2-4, 3-4.
  EXPECT_EQ(table.enzymes[0].shared_fragment, (Counts{1, 1, 2, 0, 1, 1}));
  EXPECT_EQ(table.enzymes[1].name, "Taq I");
  EXPECT_EQ(table.enzymes[1].fragment, (Counts{1, 2, 2, 1}));
  EXPECT_EQ(table.enzymes[1].shared_fragment, (Counts{1, 1, 0, 2, 1, 1}));
}

TEST(SiteTable, AcceptsSmallDialects) {
  struct Case { const char* what; std::string text; std::vector<std::string> samples; Counts fragment; };
  const Case cases[] = {
      {"header words in capitals, blanks around numbers",
       "Enzyme, R ,A,B\nE1, 6 , 1 ,0\n", {"A", "B"}, {1, 0}},
      {"blanks around names dropped", "enzyme,r, A , \"B \"\t\nE1,6,1,1\n", {"A", "B"}, {1, 1}},
      {"no line feed at the end", "enzyme,r,A,B\nE1,6,0,1", {"A", "B"}, {0, 1}},
      {"brackets and markers in sample names", "enzyme,r,(a,#S,/*c\nE1,.5,1,1,1\n",
       {"(a", "#S", "/*c"}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sitetable table;
    std::string error;
    // An ASSERT inside the loop ends the whole test, so cases after a failing one do not run. It
    // guards the comparisons below from a table that was never filled.
    ASSERT_EQ(read_table(c.text, table, error), 0) << error;
    EXPECT_EQ(table.samples, c.samples);
    ASSERT_EQ(table.enzymes.size(), 1u);
    EXPECT_EQ(table.enzymes[0].fragment, c.fragment);
  }
}

TEST(SiteTable, RefusesWhatTheInputFileCannotCarry) {
  // This header is row 1, so the first line appended to it is row 2. Columns count from 1 as well:
  // enzyme 1, r 2, A 3, B 4, C 5.
  const std::string head = "enzyme,r,A,B,C\n";
  // The message may be just a part of the error, as it is searched for and not compared whole.
  struct Case { const char* what; std::string text; const char* message; };
  // Many header cases have no rows of sites at all, yet expect the header's fault: it is reported
  // ahead of the complaint about missing rows. The literal "\xe9" "dius" is split because a hex
  // escape takes every hex digit that follows, and the d would be drawn into it.
  const Case cases[] = {
      {"comma in a sample name", "enzyme,r,A,\"B,1\",C\n",
       "row 1, column 4: the sample name \"B,1\" holds a comma"},
      {"closing bracket in a sample name", "enzyme,r,A,B),C\n",
       "row 1, column 4: the sample name \"B)\" holds a closing bracket"},
      {"line break in a quoted name", "enzyme,r,\"A\nB\",C\n",
       "row 1, column 3: a quoted cell is not closed on its line"},
      {"vertical tab in a name", "enzyme,r,A\vB,C\n", "holds a line break"},
      // A message shows a control character as \xHH, never the byte itself.
      {"form feed in a name", "enzyme,r,A,B\f\n", "row 1, column 4: the sample name \"B\\x0C\" holds a line break"},
      {"empty sample name over scores", "enzyme,r,A,,C\nE,6,1,0,1\n",
       "row 1, column 4: the sample name \"\" is empty"},
      {"the same sample twice", "enzyme,r,A,B,A\n",
       "row 1, column 5: the sample name \"A\" is given twice, also at row 1, column 3"},
      {"names equal after trimming", "enzyme,r,A,B,A \n",
       "row 1, column 5: the sample name \"A\" is given twice, also at row 1, column 3"},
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
      {"line break in an enzyme name", head + "\"E\f1\",6,1,0,1\n",
       "row 2, column 1: the enzyme name \"E\\x0C1\" holds a line break"},
      {"a line end inside quotes", head + "\"E\r1\",6,1,0,1\n",
       "row 2, column 1: a quoted cell is not closed on its line"},
      {"empty enzyme name", head + ",6,1,0,1\n", "row 2, column 1: the enzyme name \"\" is empty"},
      {"too few cells", head + "E,6,1,0\n", "row 2: the row has 4 columns, the header 5"},
      {"too many cells", head + "E,6,1,0,1,1\n", "row 2: the row has 6 columns, the header 5"},
      {"a 2", head + "E,6,1,2,1\n",
       "row 2, column 4: the value \"2\" for sample \"B\" is neither 1 (present) nor 0 (absent)"},
      {"a word", head + "E,6,1,yes,1\n", "row 2, column 4: the value \"yes\""},
      {"a plus", head + "E,6,1,0,+\n", "row 2, column 5: the value \"+\""},
      {"1.0", head + "E,6,1.0,0,1\n", "row 2, column 3: the value \"1.0\""},
      {"r value with a sign", head + "E,-6,1,0,1\n", "row 2, column 2: the r value \"-6\" is not a number"},
      {"r value with an exponent", head + "E,6e0,1,0,1\n", "the r value \"6e0\" is not a number"},
      {"r value with two points", head + "E,4.5.1,1,0,1\n", "the r value \"4.5.1\" is not"},
      {"r value zero", head + "E,0.0,1,0,1\n", "the r value \"0.0\" is not above 0"},
      {"r value missing", head + "E,,1,0,1\n", "the r value \"\" is not"},
      {"r value changes", head + "E,6,1,0,1\nF,4,1,1,1\nE,4,0,1,1\n",
       "row 4, column 2: the r value 4 of enzyme \"E\" differs from its r value 6 in row 2"},
      // A sheet saved in cp1252 or read as latin1: the cell is named, its byte
      // shown as \xHH, and --encoding suggested.
      {"a sample name in cp1252", "enzyme,r,A,Mus m\xe9" "dius,C\n",
       "row 1, column 4: the sample name \"Mus m\\xE9dius\" is not UTF-8 (byte 0xe9); if the file was "
       "saved in another encoding, give --encoding latin1, cp1252 or utf-16"},
      {"an enzyme name in cp1252", head + "Eco\x96" "RI,6,1,0,1\n",
       "row 2, column 1: the enzyme name \"Eco\\x96RI\" is not UTF-8 (byte 0x96)"},
      {"a cp1252 dash read as latin1", "enzyme,r,A,B \xc2\x96" " b,C\n",
       "row 1, column 4: the sample name \"B \\xC2\\x96 b\" holds the control character U+0096, which a "
       "file saved in cp1252 gives when it is read as latin1; give --encoding cp1252"},
      {"text after a closing quote", head + "\"E\"x,6,1,0,1\n", "row 2, column 1: text after the closing quote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sitetable table;
    std::string error;
    // The status must be 1 and not merely nonzero, so another error code would fail here.
    EXPECT_EQ(read_table(c.text, table, error), 1);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// Rows are counted as they are read, but which columns are empty everywhere
// is known only at the end: a fault is the one that reading the whole table
// first would find, whatever order the rows come in.
TEST(SiteTable, TellsTheFaultOfTheWholeTableThoughReadRowByRow) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  // In the second case column 5 is empty in every row and falls out, while column 6 is used by row
  // 3 and stays. Row 2 therefore counts 5 columns against 4 in the header, though its own extra
  // cells are empty. The fifth case shows that a line that cannot be split outranks a bad value in
  // an earlier row.
  const std::vector<Case> cases = {
      {"a column empty in the header, used by a later row", "enzyme,r,A,,B\nE,6,1,,0\nE,6,1,1,0\n",
       "row 1, column 4: the sample name \"\" is empty; the kelvo input file cannot carry it"},
      {"a column behind the header used by a later row widens an earlier one",
       "enzyme,r,A,B\nE,6,1,0,,\nE,6,1,0,,1\n", "row 2: the row has 5 columns, the header 4"},
      {"the wider row comes before a bad value", "enzyme,r,A,B\nE,6,x,0,,\nE,6,1,0,,1\n",
       "row 2: the row has 5 columns, the header 4"},
      {"a bad value comes before the wider row", "enzyme,r,A,B\nE,6,2,0\nE,6,1,0,1\n",
       "row 2, column 3: the value \"2\" for sample \"A\" is neither 1 (present) nor 0 (absent)"},
      {"a later line that cannot be split before a bad value", "enzyme,r,A,B\nE,6,2,0\n\"E,6,1,0\n",
       "row 3, column 1: a quoted cell is not closed on its line; a line break cannot stand in a name"},
      {"a header fault before a bad value", "enzyme,r,A,A\nE,6,1,0\nF,6,x,1,0\n",
       "row 1, column 4: the sample name \"A\" is given twice, also at row 1, column 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sitetable table;
    std::string error;
    EXPECT_EQ(read_table(c.text, table, error), 1);
    // Compared whole, unlike in the test above: several of these texts hold two faults, and the
    // exact message shows which one was chosen.
    EXPECT_EQ(error, c.message);
  }
  // Columns empty everywhere, before, inside and behind the table, and rows
  // of empty cells, are left out; CR and CR LF end rows alike.
  EXPECT_EQ(input_file_of(",enzyme,r,A,,B,\n,E,6,1,,0,\n\n,,,,\n#c\n,E,6,1,,1\n"),
            input_file_of("enzyme,r,A,B\nE,6,1,0\nE,6,1,1\n"));
  // All in one text: CR LF after the header, a lone CR after the first row, CR LF at the end. No
  // delimiter is given, so the semicolon is found from the text.
  EXPECT_EQ(input_file_of("enzyme;r;A;B\r\nE;6;1;0\rE;6;0;1\r\n"),
            input_file_of("enzyme,r,A,B\nE,6,1,0\nE,6,0,1\n"));
}

// A sheet as spreadsheets save it gives the input file of the clean table,
// byte for byte.
TEST(SiteTable, SpreadsheetVariantsGiveTheCleanTablesFile) {
  // EcoRI stands in rows 2 and 4 with HaeIII between them: rows of one enzyme need not be
  // neighbours to be counted together.
  const std::string clean =
      "enzyme,r,Alpha,Beta,Gamma\nEcoRI,6,1,1,0\nHaeIII,4,1,1,1\nEcoRI,6,0,1,1\n";
  const std::string expected = input_file_of(clean);
  // Without this check a clean table that was refused would turn the comparisons below into
  // comparisons of error messages.
  ASSERT_EQ(expected.find("refused"), std::string::npos) << expected;
  // The EcoRI rows 1 1 0 and 0 1 1 add up to 1 2 1 sites per sample. The pairs follow as a
  // triangle: Alpha-Beta 1 and Alpha-Gamma 0 on one line, Beta-Gamma 1 on the next.
  ASSERT_NE(expected.find("@R EcoRI\n#R = 6\n  1 2 1\n  1 0\n  1\n"), std::string::npos) << expected;
  Tableoptions semicolon;
  semicolon.delimiter = ';';
  struct Case { const char* what; std::string text; Tableoptions options; };
  // Cases with {} as options leave the delimiter to be found from the text; one case repeats the
  // semicolon table with the delimiter given, and both ways must agree. In the last case the
  // byte-order mark is a literal of its own, or the e of "enzyme" would be read as part of the
  // escape \xBF.
  const Case cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF" + clean, {}},
      {"semicolons", "enzyme;r;Alpha;Beta;Gamma\nEcoRI;6;1;1;0\nHaeIII;4;1;1;1\nEcoRI;6;0;1;1\n", {}},
      {"semicolons given", "enzyme;r;Alpha;Beta;Gamma\nEcoRI;6;1;1;0\nHaeIII;4;1;1;1\nEcoRI;6;0;1;1\n",
       semicolon},
      {"tabs", "enzyme\tr\tAlpha\tBeta\tGamma\nEcoRI\t6\t1\t1\t0\nHaeIII\t4\t1\t1\t1\nEcoRI\t6\t0\t1\t1\n", {}},
      {"CR line ends", "enzyme,r,Alpha,Beta,Gamma\rEcoRI,6,1,1,0\rHaeIII,4,1,1,1\rEcoRI,6,0,1,1\r", {}},
      {"CR LF line ends",
       "enzyme,r,Alpha,Beta,Gamma\r\nEcoRI,6,1,1,0\r\nHaeIII,4,1,1,1\r\nEcoRI,6,0,1,1\r\n", {}},
      {"empty columns behind and between",
       "enzyme,r,Alpha,,Beta,Gamma,,\nEcoRI,6,1,,1,0,,\nHaeIII,4,1,, 1,1,\nEcoRI,6,0,,1,1,,\n,,,,,,,\n", {}},
      {"an empty column before the header", ",enzyme,r,Alpha,Beta,Gamma\n,EcoRI,6,1,1,0\n,HaeIII,4,1,1,1\n,EcoRI,6,0,1,1\n", {}},
      {"blanks around every cell",
       "enzyme, r, Alpha , Beta,\tGamma\nEcoRI , 6 ,1, 1 ,0\n HaeIII,4 ,1,1,1\nEcoRI,6,0,1,1 \n", {}},
      {"a trailing blank in an enzyme name",
       "enzyme,r,Alpha,Beta,Gamma\nEcoRI,6,1,1,0\nHaeIII,4,1,1,1\nEcoRI ,6,0,1,1\n", {}},
      {"quoted cells with blanks",
       "\"enzyme\" ,\"r\", \"Alpha\" ,\"Beta \",Gamma\nEcoRI,6,1,1,0\n\"HaeIII\",4,1,1,1\nEcoRI,6,0,1,1\n", {}},
      {"everything at once",
       "\xEF\xBB\xBF" "enzyme ; r ; Alpha;Beta ; Gamma;;\r\nEcoRI;6;1;1;0;;\r\n;;;;;;\r\n"
       "HaeIII;4;1;1;1;;\r\nEcoRI ;6;0;1;1;;\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(input_file_of(c.text, c.options), expected);
  }
  // Names that only blanks told apart are one name.
  EXPECT_EQ(input_file_of("enzyme,r,Alpha,Beta,Alpha \nEcoRI,6,1,1,0\n"),
            "refused: row 1, column 5: the sample name \"Alpha\" is given twice, also at row 1, column 3");
}

TEST(SiteTable, SaysWhatIsWrongWithTheHeader) {
  // A given delimiter is used as it is, with no search for a better one. A semicolon header then
  // stays a single cell, which the message quotes followed by "alone".
  Tableoptions comma;
  comma.delimiter = ',';
  struct Case { const char* what; std::string text; Tableoptions options; const char* message; };
  // The last case expects row 3: the blank line and the comment line above the header are skipped
  // but still counted, so the number matches the line seen in an editor.
  const Case cases[] = {
      {"no delimiter", "enzyme r Alpha Beta\nE 6 1 1\n", {},
       "row 1: the header row holds no comma, tab or semicolon between its columns"},
      {"a name column", "name,r,A,B\nE,6,1,1\n", {},
       "row 1: the header row must begin with the columns \"enzyme\" and \"r\", then one column "
       "per sample; with the comma as the delimiter it begins with \"name\", \"r\""},
      {"the wrong delimiter given", "enzyme;r;A;B\nE;6;1;1\n", comma,
       "with the comma as the delimiter it begins with \"enzyme;r;A;B\" alone"},
      {"r missing", "\n# scored in May\nenzyme;Alpha;Beta\n", {},
       "row 3: the header row must begin with the columns \"enzyme\" and \"r\", then one column "
       "per sample; with the semicolon as the delimiter it begins with \"enzyme\", \"Alpha\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sitetable table;
    std::string error;
    EXPECT_EQ(read_table(c.text, c.options, table, error), 1);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// ?, an empty cell, NA and - stand where a score is not known: refused with
// their place, or, with drop_missing, the whole row left out and counted.
TEST(SiteTable, MissingScores) {
  // The blanks in " NA " are there to show that a cell is trimmed before it is compared with the
  // words for a missing score, and that the message quotes the trimmed form.
  for (const char* word : {"?", "", "NA", "-", " NA "}) {
    SCOPED_TRACE(word);
    Sitetable table;
    std::string error;
    // The row above scores 1 for all samples, so column 4 is in use and the empty word counts as a
    // missing score, not as part of an empty column.
    EXPECT_EQ(read_table(std::string("enzyme,r,A,B,C\nE,6,1,1,1\nE,6,1,") + word + ",1\n", table, error), 1);
    EXPECT_EQ(error, "row 3, column 4: the score \"" + trimmed(word) +
                         "\" for sample \"B\" is missing; give --drop-missing to leave out every row "
                         "with a missing score");
  }
  // E1 and E2 each have three rows, one complete and two with a missing score. E3 has a single
  // row, which is incomplete. The expected tallies are therefore 1 site and 2 dropped for E1 and
  // E2, and 0 sites and 1 dropped for E3.
  const std::string text =
      "enzyme,r,A,B,C\nE1,6,1,?,1\nE1,6,1,1,0\nE2,4,NA,1,1\nE2,4,1,1,1\nE2,4,0,,1\nE1,6,-,0,1\n"
      "E3,5,?,1,1\n";
  Tableoptions drop;
  drop.drop_missing = true;
  Sitetable table;
  std::string error;
  ASSERT_EQ(read_table(text, drop, table, error), 0) << error;
  ASSERT_EQ(table.enzymes.size(), 3u);
  const Enzymetally& e1 = table.enzymes[0];
  EXPECT_EQ(e1.sites, 1u);
  EXPECT_EQ(e1.dropped, 2u);
  // Only the row 1 1 0 counts. The known scores in the two dropped rows add nothing, or C would
  // have 2 sites here instead of 0.
  EXPECT_EQ(e1.fragment, (Counts{1, 1, 0}));
  EXPECT_EQ(e1.shared_fragment, (Counts{1, 0, 0}));
  const Enzymetally& e2 = table.enzymes[1];
  EXPECT_EQ(e2.sites, 1u);
  EXPECT_EQ(e2.dropped, 2u);
  EXPECT_EQ(e2.fragment, (Counts{1, 1, 1}));
  EXPECT_EQ(e2.shared_fragment, (Counts{1, 1, 1}));
  // An enzyme that lost all its rows stays in the table with its count of dropped rows, until
  // drop_empty_enzymes removes it.
  EXPECT_EQ(table.enzymes[2].sites, 0u);
  EXPECT_EQ(table.enzymes[2].dropped, 1u);
  drop_empty_enzymes(table);
  EXPECT_EQ(table.enzymes.size(), 2u);
  // A row left out is still read: its other cells must be sound.
  EXPECT_EQ(read_table("enzyme,r,A,B\nE,6,?,2\n", drop, table, error), 1);
  EXPECT_NE(error.find("row 2, column 4: the value \"2\""), std::string::npos) << error;
}

// kelvo's counts are 16 bits: an enzyme of 65536 sites cannot be counted.
TEST(SiteTable, RefusesCountsBeyondSixteenBits) {
  std::string text = "enzyme,r,A,B\n";
  // With 65535 rows of 1 1 both sample counts and the pair count reach the largest value of 16
  // bits.
  for (int k = 0; k < 65535; ++k) text += "E,6,1,1\n";
  Sitetable table;
  std::string error;
  ASSERT_EQ(read_table(text, table, error), 0) << error;
  EXPECT_EQ(table.enzymes[0].fragment, (Counts{65535, 65535}));
  EXPECT_EQ(table.enzymes[0].shared_fragment, (Counts{65535}));
  // This row adds to no sample and no pair, so it is refused for the number of rows alone. It is
  // the 65536th site, and with the header as row 1 it stands in row 65537.
  text += "E,6,0,0\n";
  EXPECT_EQ(read_table(text, table, error), 1);
  EXPECT_EQ(error, "row 65537: enzyme \"E\" has more than 65535 rows, more than a count of kelvo holds");
}

// kelvo holds 65535 enzymes and 65535 bytes of names with a terminating
// zero each; one more is refused, not wrapped.
TEST(SiteTable, RefusesEnzymesAndNameBytesBeyondSixteenBits) {
  std::string text = "enzyme,r,A,B\n";
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of "E" + to_string(k).
  for (int k = 0; k < 65535; ++k) text.append("E").append(std::to_string(k)).append(",6,1,1\n");
  Sitetable table;
  std::string error;
  ASSERT_EQ(read_table(text, table, error), 0) << error;
  EXPECT_EQ(table.enzymes.size(), 65535u);
  // The 65536th name, again in row 65537. This time the message gives column 1 too, since the
  // enzyme name is what opens one entry too many.
  text += "E65535,6,1,1\n";
  EXPECT_EQ(read_table(text, table, error), 1);
  EXPECT_EQ(error, "row 65537, column 1: more than 65535 enzymes, more than kelvo holds");

  // 32767 + 32766 characters and two zeros fill the 65535 bytes exactly.
  const std::string a(32767, 'a');
  // The same table, last filled near the limit, is passed again and the read succeeds, so earlier
  // contents do not count toward a new read.
  EXPECT_EQ(read_table("enzyme,r," + a + "," + std::string(32766, 'b') + "\nE,6,1,1\n", table, error), 0)
      << error;
  // One more character: (32767 + 1) * 2 = 65536 bytes, one past the limit.
  EXPECT_EQ(read_table("enzyme,r," + a + "," + std::string(32767, 'b') + "\nE,6,1,1\n", table, error), 1);
  EXPECT_EQ(error, "row 1: the sample names take 65536 bytes with a terminating zero each, more than "
                   "the 65535 that kelvo holds");
}

}  // namespace
