// The PHYLIP restriction-site reader: both layouts, names with blanks in
// their field, the scores +, -, 1, 0 and ?, and the refusals; the counts of
// the fixtures against the ones worked out by hand.
#include "tools/sites/PHYLIPSITES.hpp"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "support/scored_files.hpp"

using namespace sites;

namespace {

// Checks that PHYLIP text in the sequential or interleaved layout becomes the right Scorematrix,
// with + and - turned into 1 and 0. read_phylip feeds short texts and load_phylip feeds fixtures
// to read_phylip_sites, which is told a layout or, with Layout::EITHER, must find the one that
// fits. Fixture matrices go on through Sitegroups to input_file_of and are compared with the
// expected input files. The last test replaces the file by a stream that breaks off with a read
// error, built from Failing and read_failing.
int read_phylip(const std::string& text, Layout layout, Scorematrix& matrix, std::string& error) {
  return read_text(text, [&](std::FILE* in) { return read_phylip_sites(in, layout, matrix, error); });
}

// Failures are recorded without stopping the test, so a caller may get an incomplete matrix back;
// the caller's own comparisons then fail too.
Scorematrix load_phylip(const std::string& name, Layout layout) {
  Scorematrix matrix;
  std::string error;
  std::FILE* in = std::fopen(fixture(name).c_str(), "r");
  if (in == nullptr || read_phylip_sites(in, layout, matrix, error) != 0) ADD_FAILURE() << name << ": " << error;
  if (in != nullptr) std::fclose(in);
  return matrix;
}

TEST(PhylipSites, BothLayoutsGiveTheHandCounts) {
  struct Case { const char* file; Layout layout; };
  // Each fixture is read once with the layout left open and once with it named, and both ways must
  // give the same matrix.
  const Case cases[] = {{"seq.phy", Layout::EITHER}, {"seq.phy", Layout::SEQUENTIAL},
                        {"interleaved.phy", Layout::EITHER}, {"interleaved.phy", Layout::INTERLEAVED}};
  const std::vector<Mapline> map = load_map("enzymes.map");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Scorematrix matrix = load_phylip(c.file, c.layout);
    EXPECT_EQ(matrix.samples, (std::vector<std::string>{"Mus mus", "Beta", "Gamma", "Delta"}));
    EXPECT_EQ(matrix.scores, (std::vector<std::string>{"110100110100", "100100111000", "?11100101001",
                                                       "010111100011"}));
    std::vector<Sitegroup> groups;
    std::string error;
    ASSERT_EQ(groups_from_map(map, matrix.number_sites, groups, error), 0) << error;
    EXPECT_EQ(input_file_of(matrix, groups, true), BY_ENZYME);
    // Here one enzyme covers the whole matrix, so the same scores are also checked without any
    // map.
    EXPECT_EQ(input_file_of(matrix, one_enzyme("6", 6.0, matrix.number_sites), true), ONE_ENZYME);
    EXPECT_EQ(input_file_of(matrix, groups, false),
              "refused: site 1 of sample \"Gamma\" is missing; give --drop-missing to leave out every "
              "site with a missing score");
  }
  // The other layout does not fit these files.
  Scorematrix matrix;
  std::string error;
  std::FILE* in = std::fopen(fixture("interleaved.phy").c_str(), "r");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(read_phylip_sites(in, Layout::SEQUENTIAL, matrix, error), 1);
  std::fclose(in);
  EXPECT_EQ(error, "line 3, column 1: \"B\" is not the score of a site: + or 1 present, - or 0 absent, ? unknown");
}

TEST(PhylipSites, SmallFiles) {
  struct Case { const char* what; std::string text; std::vector<std::string> samples, scores; };
  const Case cases[] = {
      {"one line each, both layouts agree", "2 3\nA         +-?\nB         1 0 1\n", {"A", "B"}, {"10?", "101"}},
      {"a third number, CR LF and blank lines", "\r\n 2  3  1\r\nA         +-?\r\n\r\nB         101\r\n\r\n",
       {"A", "B"}, {"10?", "101"}},
      {"a short name line", "2 2\nA\n+-\nB\n--\n", {"A", "B"}, {"10", "00"}},
      {"blanks inside the name field", "2 2\n H. sap   +-\nPan  t.   --\n", {"H. sap", "Pan  t."}, {"10", "00"}},
      // Line 3 is sample A's second line or the name of the second sample.
      {"both layouts over two lines each, the same scores", "2 2\nA         1\n1\n1\n01\n", {"A", "1"},
       {"11", "01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scorematrix matrix;
    std::string error;
    ASSERT_EQ(read_phylip(c.text, Layout::EITHER, matrix, error), 0) << error;
    EXPECT_EQ(matrix.samples, c.samples);
    EXPECT_EQ(matrix.scores, c.scores);
  }
}

TEST(PhylipSites, Refusals) {
  struct Case { const char* what; std::string text; Layout layout; const char* message; };
  const Case cases[] = {
      {"empty", "\n\n", Layout::EITHER, "the file is empty"},
      {"options in the first line", "2 3 W\nA         +-?\nB         101\n", Layout::EITHER,
       "line 1: the first line must give the number of samples and the number of sites, and may give "
       "the number of enzymes; found \"2 3 W\""},
      {"one sample", "1 3\nA         +-?\n", Layout::EITHER, "a distance needs at least 2 samples"},
      {"sites beyond the limit", "2 1000000000\nA         +-?\n", Layout::EITHER,
       "line 1: a file of 2 samples and 1000000000 sites; kelvo-sites reads at most 100000000 of each"},
      {"a score that is not one", "2 3\nA         +-A\nB         101\n", Layout::SEQUENTIAL,
       "line 2, column 13: \"A\" is not the score of a site"},
      {"too many sites", "2 3\nA         +-++\nB         101\n", Layout::SEQUENTIAL,
       "line 2: sample \"A\" has 4 sites here, the first line gives 3"},
      {"too few samples", "3 3\nA         +-+\nB         101\n", Layout::SEQUENTIAL,
       "the file ends after 2 of the 3 samples"},
      {"cut short", "2 6\nA         +-+\n---\nB         101\n", Layout::SEQUENTIAL,
       "the file ends after 3 of the 6 sites of sample \"B\""},
      {"cut short, interleaved", "2 6\nA         +-+\nB         101\n---\n", Layout::INTERLEAVED,
       "the file ends after 3 of the 6 sites of sample \"B\""},
      {"text after the data", "2 3\nA         +-+\nB         101\n101\n", Layout::SEQUENTIAL,
       "line 4: text after the sites of the 2 samples"},
      // Names of digits alone can make a file fit both layouts.
      {"both layouts, different scores", "2 2\n1\n10\n11\n10\n", Layout::EITHER,
       "the file reads both as sequential and as interleaved, with different scores; give "
       "--sequential or --interleaved"},
      {"neither layout", "2 4\nA         +-\nB         x\n", Layout::EITHER,
       "read as sequential: line 3, column 1: \"B\" is not the score of a site"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scorematrix matrix;
    std::string error;
    EXPECT_EQ(read_phylip(c.text, c.layout, matrix, error), 1);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// A stream that gives the bytes of `text`, then fails.
struct Failing {
  std::string text;
  // Number of bytes already handed out; it stays at or below text.size(), which keeps the
  // subtraction in read_failing from wrapping.
  std::size_t at = 0;
};

// Read function for fopencookie: it copies the next bytes of the text and moves the position on,
// so a text longer than the buffer is given in several calls.
ssize_t read_failing(void* cookie, char* to, std::size_t size) {
  auto& failing = *static_cast<Failing*>(cookie);
  // Returning -1 reports a read error; 0 would mean an ordinary end of file, and the reader would
  // see a file cut short.
  if (failing.at == failing.text.size()) return -1;
  const std::size_t got = std::min(size, failing.text.size() - failing.at);
  std::memcpy(to, failing.text.data() + failing.at, got);
  failing.at += got;
  return static_cast<ssize_t>(got);
}

TEST(PhylipSites, AFileThatFailsToBeReadIsRefusedForThatWhereverItFails) {
  // Refused by the first line, by both layouts, or not at all in the bytes before the fault.
  const char* texts[] = {"2 3 W\nA         +-?\n", "2 4\nA         +-\nB         x\n", "2 3\nA         +-?\n"};
  for (const char* text : texts) {
    for (Layout layout : {Layout::EITHER, Layout::SEQUENTIAL, Layout::INTERLEAVED}) {
      SCOPED_TRACE(text);
      // The position moves as the stream is read, so each layout needs a new object starting at 0.
      // The stream holds a pointer to it, so it must live until fclose.
      Failing failing{text};
      std::FILE* in = fopencookie(&failing, "r", {read_failing, nullptr, nullptr, nullptr});
      ASSERT_NE(in, nullptr);
      Scorematrix matrix;
      std::string error;
      EXPECT_EQ(read_phylip_sites(in, layout, matrix, error), 1);
      std::fclose(in);
      // The whole message is compared: a read error must win over complaints about the bytes that
      // came before it, such as the W in the first line.
      EXPECT_EQ(error, "the file cannot be read");
    }
  }
}

}  // namespace
