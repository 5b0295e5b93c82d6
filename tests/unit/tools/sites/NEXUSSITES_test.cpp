// The NEXUS reader: TAXA and DATA or CHARACTERS blocks, sequential and
// interleaved matrices, quoted names, comments, the MISSING, GAP and
// MATCHCHAR symbols and CHARSETs; the fixtures against the hand counts.
#include "tools/sites/NEXUSSITES.hpp"

#include <gtest/gtest.h>

#include "support/scored_files.hpp"

using namespace sites;

namespace {

// Checks how NEXUS text becomes a Nexusfile with a score matrix, CHARSETs and notes, and how that
// result goes on to an input file. Short texts pass through read_nexus and fixtures through
// load_nexus, both ending in read_nexus_sites. The fixture tests then build Sitegroups, from
// CHARSETs or from a map's counts, and hand them with the matrix to input_file_of. The three
// fixtures describe the same samples and scores in different forms of the format, so they share
// SCORES and BY_ENZYME as expected values. The tables at the end cover small accepted files and
// refusals with their messages.
int read_nexus(const std::string& text, Nexusfile& file, std::string& error) {
  return read_text(text, [&](std::FILE* in) { return read_nexus_sites(in, file, error); });
}

// A missing fixture and a refused one both end in ADD_FAILURE, which does not stop the test: the
// caller goes on with whatever the file object holds by then. The null check comes first in the
// condition because the reader needs an open stream, and again before fclose.
Nexusfile load_nexus(const std::string& name) {
  Nexusfile file;
  std::string error;
  std::FILE* in = std::fopen(fixture(name).c_str(), "r");
  if (in == nullptr || read_nexus_sites(in, file, error) != 0) ADD_FAILURE() << name << ": " << error;
  if (in != nullptr) std::fclose(in);
  return file;
}

// One row per sample, in the order of the samples: 1 present, 0 absent, ? missing. The single ? is
// the first site of the third sample, so dropping sites with a missing score leaves 11 of the 12.
const std::vector<std::string> SCORES = {"110100110100", "100100111000", "?11100101001", "010111100011"};

// Interleaved, with a TAXA block, quoted names, MISSING=N, a row named in
// another case, comments, and the enzymes as CHARSETs.
TEST(NexusSites, InterleavedWithCharsets) {
  const Nexusfile file = load_nexus("interleaved.nex");
  EXPECT_EQ(file.matrix.samples, (std::vector<std::string>{"Mus mus", "Beta", "Gamma", "Delta"}));
  EXPECT_EQ(file.matrix.scores, SCORES);
  ASSERT_EQ(file.charsets.size(), 2u);
  EXPECT_EQ(file.charsets[0].name, "EcoRI");
  EXPECT_EQ(file.charsets[1].name, "Taq I");
  // CHARSETs are held as zero-based indexes into the rows of the matrix, so the last of 12 sites
  // is 11.
  EXPECT_EQ(file.charsets[1].sites, (std::vector<std::size_t>{5, 6, 7, 8, 9, 10, 11}));
  const std::vector<Mapline> map = load_map("charsets.map");
  std::vector<Sitegroup> groups;
  std::string error;
  ASSERT_EQ(groups_from_charsets(file.charsets, 12, &map, "6", 6.0, groups, error), 0) << error;
  // The last argument asks for sites with a missing score to be left out. With false the same
  // scores are refused, as the PHYLIP tests show.
  EXPECT_EQ(input_file_of(file.matrix, groups, true), BY_ENZYME);
  // Without a map every CHARSET takes the one site length.
  ASSERT_EQ(groups_from_charsets(file.charsets, 12, nullptr, "5", 5.0, groups, error), 0) << error;
  const std::string text = input_file_of(file.matrix, groups, true);
  // The first line under #R counts the sites present in each sample. EcoRI holds sites 0-4, and
  // site 0 is dropped for its missing score. Sites 1-4 read 1010, 0010, 1110 and 1011 in the four
  // rows of SCORES, which gives 2 1 3 3.
  EXPECT_NE(text.find("@R EcoRI\n#R = 5\n  2 1 3 3\n"), std::string::npos) << text;
  // Sites 5-11 have no missing score, so the seven of them count: 0110100, 0111000, 0101001 and
  // 1100011 give 3 3 3 4.
  EXPECT_NE(text.find("@R Taq I\n#R = 5\n  3 3 3 4\n"), std::string::npos) << text;
}

// Sequential, lower-case keywords, no TAXA block, underscores for blanks,
// the default gap "-" as a missing score, rows over two lines, a TREES block
// skipped; the enzymes from the map's counts.
TEST(NexusSites, SequentialWithAMap) {
  const Nexusfile file = load_nexus("sequential.nex");
  EXPECT_EQ(file.matrix.samples, (std::vector<std::string>{"Mus mus", "Beta", "Gamma", "Delta"}));
  EXPECT_EQ(file.matrix.scores, SCORES);
  EXPECT_TRUE(file.charsets.empty());
  std::vector<Sitegroup> groups;
  std::string error;
  // This file has no CHARSETs, so the order of the sites decides their enzyme. The counts in the
  // map must add up to the 12 sites, or groups_from_map refuses.
  ASSERT_EQ(groups_from_map(load_map("enzymes.map"), 12, groups, error), 0) << error;
  EXPECT_EQ(input_file_of(file.matrix, groups, true), BY_ENZYME);
}

// A MrBayes file: DATATYPE=mixed with a DNA part behind the sites, and the
// enzymes as CHARSETs of its MRBAYES block among commands that are skipped.
// The restriction part makes the same input file as interleaved.nex; the DNA
// part and its CHARSET are left out, each with a note.
TEST(NexusSites, MrBayesMixedDatatype) {
  const Nexusfile file = load_nexus("mrbayes.nex");
  EXPECT_EQ(file.matrix.samples, (std::vector<std::string>{"Mus mus", "Beta", "Gamma", "Delta"}));
  // The file has 20 characters, as the first note below shows, but number_sites counts the 12 of
  // the restriction part. Groups and CHARSET indexes are measured against this smaller number.
  EXPECT_EQ(file.matrix.number_sites, 12u);
  EXPECT_EQ(file.matrix.scores, SCORES);
  ASSERT_EQ(file.charsets.size(), 2u);
  EXPECT_EQ(file.charsets[0].name, "EcoRI");
  EXPECT_EQ(file.charsets[1].name, "Taq I");
  const std::vector<Mapline> map = load_map("charsets.map");
  std::vector<Sitegroup> groups;
  std::string error;
  ASSERT_EQ(groups_from_charsets(file.charsets, 12, &map, "6", 6.0, groups, error), 0) << error;
  EXPECT_EQ(input_file_of(file.matrix, groups, true), BY_ENZYME);
  // Comparing the whole vector fixes the order of the notes and fails on an extra one.
  EXPECT_EQ(file.notes, (std::vector<std::string>{
                            "line 6: DATATYPE=mixed: the 12 characters of its restriction part (1-12) "
                            "are read, the others left out (dna 13-20)",
                            "CHARSET cytb holds no character of the restriction part; it is left out"}));
}

TEST(NexusSites, SmallFiles) {
  // Samples and scores are given as the reader must store them, with names unquoted and other
  // symbols already translated. With MATCHCHAR=. and GAP=*, row b ".*0" under row a "011" becomes
  // "0?0": the dot copies a's 0, the gap becomes a missing score and the last 0 stands.
  struct Case { const char* what; std::string text; std::vector<std::string> samples, scores;
                // The expected CHARSETs are zero-based, while the file counts from 1. With
                // NCHAR=6, "1-.\2" takes characters 1, 3 and 5, the dot being the last one, and
                // gives {0, 2, 4}.
                std::vector<std::vector<std::size_t>> charsets; };
  // In the DATATYPE=mixed case the restriction characters 1, 2, 5 and 6 become indexes 0 to 3.
  // CHARSET 5-6 is therefore {2, 3}, and 1-4 shrinks to {0, 1} because 3 and 4 are DNA. In row b
  // the bracketed (AG) counts as one character, so "11(AG)T?1N" has seven and leaves "11?1".
  const Case cases[] = {
      {"quoted names with quotes and brackets, nested comments",
       "#NEXUS\nBEGIN DATA; [a [nested] comment] DIMENSIONS NTAX=2 NCHAR=3;\n"
       "FORMAT DATATYPE=Restriction;\nMATRIX\n'O''Brien [x]' 0[c]1?\n'b_c' 1 1 1\n;\nEND;\n",
       {"O'Brien [x]", "b_c"}, {"01?", "111"}, {}},
      {"MATCHCHAR and INTERLEAVE=NO",
       "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=3;\nFORMAT MATCHCHAR=. DATATYPE=RESTRICTION "
       "INTERLEAVE=NO GAP=* SYMBOLS=\"01\";\nMATRIX a 011 b .*0;\nEND;\n",
       {"a", "b"}, {"011", "0?0"}, {}},
      {"rows in another order than TAXLABELS, CR line ends",
       "#NEXUS\rBEGIN TAXA;\rDIMENSIONS NTAX=2;\rTAXLABELS a b;\rEND;\rBEGIN CHARACTERS;\r"
       "DIMENSIONS NCHAR=2;\rFORMAT DATATYPE=RESTRICTION;\rMATRIX\rB 01\rA 10\r;\rEND;\r",
       {"a", "b"}, {"10", "01"}, {}},
      {"rows by their number in the TAXA block",
       "#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=2; TAXLABELS a b; END;\nBEGIN CHARACTERS; DIMENSIONS NCHAR=2;\n"
       "FORMAT DATATYPE=RESTRICTION; MATRIX 2 01 1 10; END;\n",
       {"a", "b"}, {"10", "01"}, {}},
      {"CHARSETs with steps, single sites and the last site, in ASSUMPTIONS",
       "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=6; FORMAT DATATYPE=RESTRICTION; MATRIX\n"
       "a 010101\nb 111111\n; END;\nBEGIN ASSUMPTIONS;\nCHARSET odd = 1-.\\2;\n"
       "CHARSET * even (CHARACTERS = x) = 2 4 6;\nEXSET none = ;\nEND;\n",
       {"a", "b"}, {"010101", "111111"}, {{0, 2, 4}, {1, 3, 5}}},
      {"CHARSETs of a PAUP block",
       "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=3; FORMAT DATATYPE=RESTRICTION; MATRIX\n"
       "a 011\nb 110\n;\nEND;\nBEGIN PAUP; set criterion=distance; CHARSET x = 1 3; CHARSET y = 2;\n"
       "hsearch; END;\n",
       {"a", "b"}, {"011", "110"}, {{0, 2}, {1}}},
      // Parts in any order and in several ranges; the characters of a CHARSET
      // counted among the restriction characters only.
      {"DATATYPE=mixed with the restriction part in two ranges",
       "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=7;\n"
       "FORMAT DATATYPE=Mixed(DNA:3-4 7, Restriction:1-2 5-6) MISSING=?;\nMATRIX\n"
       "a 01AC10G\nb 11(AG)T?1N\n;\nEND;\nBEGIN MRBAYES; CHARSET e = 5-6; CHARSET f = 1-4; END;\n",
       {"a", "b"}, {"0110", "11?1"}, {{2, 3}, {0, 1}}},
      {"a later DIMENSIONS that repeats the matrix's sizes",
       "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=2; FORMAT DATATYPE=RESTRICTION; MATRIX\n"
       "a 01\nb 11\n;\nDIMENSIONS NTAX=2 NCHAR=2;\nEND;\nBEGIN SETS; CHARSET all = 1-.; END;\n",
       {"a", "b"}, {"01", "11"}, {{0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Nexusfile file;
    std::string error;
    // A refusal ends the whole test here, so the cases after it do not run; the trace names the
    // case that stopped it.
    ASSERT_EQ(read_nexus(c.text, file, error), 0) << error;
    EXPECT_EQ(file.matrix.samples, c.samples);
    EXPECT_EQ(file.matrix.scores, c.scores);
    // The sizes must agree before the loop below may index both vectors with the same k. Names of
    // CHARSETs are not compared in this table.
    ASSERT_EQ(file.charsets.size(), c.charsets.size());
    for (std::size_t k = 0; k < c.charsets.size(); ++k) EXPECT_EQ(file.charsets[k].sites, c.charsets[k]);
  }
}

TEST(NexusSites, Refusals) {
  const std::string data = "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=3;\nFORMAT DATATYPE=RESTRICTION;\n";
  struct Case { const char* what; std::string text; const char* message; };
  const Case cases[] = {
      {"not NEXUS", "2 3\na 011\n", "this is not a NEXUS file: it does not begin with #NEXUS"},
      {"DNA", "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=3;\nFORMAT DATATYPE=DNA;\n",
       "line 4: DATATYPE=DNA: kelvo-sites reads restriction sites, DATATYPE=RESTRICTION"},
      {"no matrix", "#NEXUS\nBEGIN TREES;\nTREE t = (a,b);\nEND;\n",
       "the file has no DATA or CHARACTERS block with a MATRIX"},
      {"a state that is not one", data + "MATRIX\na 012\n", "line 6: \"2\" is not a state of DATATYPE=RESTRICTION"},
      {"an ambiguous state", data + "MATRIX\na 0{01}1\n", "line 6: an ambiguous state \"{\""},
      {"too many characters, interleaved",
       "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=3;\nFORMAT DATATYPE=RESTRICTION INTERLEAVE;\n"
       "MATRIX\na 01\nb 01\na 11\n",
       "line 8: taxon \"a\" has more than the 3 characters of NCHAR"},
      {"a row too short", data + "MATRIX\na 011\nb 01;\nEND;\n",
       "line 7: the MATRIX ends with 2 of the 3 characters of taxon \"b\""},
      {"a taxon missing", data + "MATRIX\na 011\n;\nEND;\n", "line 7: the MATRIX gives 1 of the 2 taxa of NTAX"},
      {"an unknown taxon", "#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=2; TAXLABELS a b; END;\nBEGIN CHARACTERS;\n"
       "DIMENSIONS NCHAR=1; FORMAT DATATYPE=RESTRICTION; MATRIX\na 0\nc 1\n;\nEND;\n",
       "line 6: the MATRIX names the taxon \"c\", which the TAXA block does not list"},
      {"NTAX and TAXLABELS differ", "#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=3; TAXLABELS a b; END;\n"
       "BEGIN CHARACTERS; DIMENSIONS NCHAR=1; FORMAT DATATYPE=RESTRICTION; MATRIX a 0 b 1; END;\n",
       "NTAX=3, but TAXLABELS lists 2 taxa"},
      {"an open comment", data + "[ no end\nMATRIX\na 011\n", "line 5: a comment in square brackets is not closed"},
      {"an open quote", data + "MATRIX\n'a 011\n", "line 6: a quoted name is not closed"},
      {"the file ends in the matrix", data + "MATRIX\na 011\nb 111\n",
       "the file ends inside the MATRIX, before its \";\""},
      {"a CHARSET beyond NCHAR", data + "MATRIX\na 011\nb 111\n;\nEND;\nBEGIN SETS; CHARSET x = 2-4; END;\n",
       "line 10: CHARSET x: \"4\" is not a character number from 1 to 3"},
      // The fuzzer's case: the CHARSETs were judged against the later NCHAR
      // and read past the rows of the matrix.
      {"a later DIMENSIONS that grows NCHAR",
       "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=6;\nFORMAT DATATYPE=RESTRICTION;\nMATRIX\n"
       "a 010101\nb 110011\n;\nDIMENSIONS NCHAR=10;\nEND;\nBEGIN SETS;\nCHARSET e1 = 4-.;\n"
       "CHARSET e2 = 4-10;\nEND;\n",
       "line 9: NCHAR=10 after a MATRIX of 6 characters"},
      {"a later DIMENSIONS that shrinks NTAX", data + "MATRIX\na 011\nb 111\n;\nDIMENSIONS NTAX=1;\n",
       "line 9: NTAX=1 after a MATRIX of 2 taxa"},
      {"NCHAR beyond the limit", "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=1000000000;\n",
       "line 3: NCHAR=1000000000 is more than the 100000000 characters that kelvo-sites reads"},
      {"MISSING=1", "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=3;\nFORMAT DATATYPE=RESTRICTION MISSING=1;\n",
       "line 4: MISSING=1 is not one character other than the states 0 and 1"},
      {"text outside a block", "#NEXUS\nhello\n", "line 2: \"hello\" outside a block"},
      {"DATATYPE=mixed without a restriction part",
       "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=3;\nFORMAT DATATYPE=mixed(dna:1-3);\nMATRIX a ACG b ACG;\n",
       "line 3: DATATYPE=mixed has no restriction part"},
      {"DATATYPE=mixed with a character in two parts",
       "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=3;\nFORMAT DATATYPE=mixed(restriction:1-2,dna:2-3);\n"
       "MATRIX a 01G b 01G;\n",
       "line 3: DATATYPE=mixed: character 2 stands in two parts, restriction and dna"},
      {"DATATYPE=mixed with a character in no part",
       "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=3;\nFORMAT DATATYPE=mixed(restriction:1-2);\n"
       "MATRIX a 01G b 01G;\n",
       "line 3: DATATYPE=mixed: character 3 stands in none of its parts"},
      {"DATATYPE=mixed beyond NCHAR",
       "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=3;\nFORMAT DATATYPE=mixed(restriction:1-4);\n"
       "MATRIX a 010 b 011;\n",
       "line 3: DATATYPE=mixed restriction: \"4\" is not a character number from 1 to 3"},
      {"DATATYPE=mixed not closed",
       "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=3;\nFORMAT DATATYPE=mixed(restriction:1-3;\n",
       "line 3: DATATYPE=mixed: its brackets are not closed"},
      {"DATATYPE=mixed in a FORMAT after the MATRIX",
       "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=3;\nFORMAT DATATYPE=restriction;\n"
       "MATRIX a 010 b 011;\nFORMAT DATATYPE=mixed(restriction:1-2,dna:3);\nEND;\n",
       "line 5: DATATYPE=mixed after the MATRIX"},
      {"a state of the restriction part that is a base",
       "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=3;\nFORMAT DATATYPE=mixed(restriction:1-2,dna:3);\n"
       "MATRIX\na 0A1\n",
       "line 5: \"A\" is not a state of DATATYPE=RESTRICTION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new file object for each case keeps blocks and sizes read from one text out of the next.
    Nexusfile file;
    std::string error;
    EXPECT_EQ(read_nexus(c.text, file, error), 1);
    // The table may hold just a part of the message, so it is searched for and not compared as a
    // whole. On a mismatch the full message is printed.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
