/*
 * Checks the text prnbrn writes for a branch list, its status for missing inputs, and the
 * assertions that stop it on mismatched sizes. The text tests build a BranchList and a Names, pass
 * both through write_tree, which lets prnbrn print into a temporary file and reads that back, and
 * compare the result with a fixture or with lines assembled by hand. The status test calls prnbrn
 * directly, since it needs a null stream and the file position afterwards. The death tests also go
 * through write_tree, but there the call aborts in a child process.
 */
#include "tree/PRNBRN.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tree/UPGMA.hpp"
#include "tree_support.hpp"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using tree_test::BranchList;
using tree_test::Matrix;

// Names as the loader stores them: one block, each name after the previous one.
struct Names {
  std::string block;
  std::vector<char*> pointers;
  Otulist otulist;

  explicit Names(const std::vector<std::string>& names) {
    for (const std::string& name : names) block += name + '\0';
    // Pointers are taken only once block is complete, since appending can move its buffer. For
    // "alpha", "beta" the offsets are 0 and 6, each name ending in its own null byte.
    std::size_t at = 0;
    for (const std::string& name : names) {
      pointers.push_back(block.data() + at);
      at += name.size() + 1;
    }
    otulist.size = static_cast<std::uint16_t>(names.size());
    // The list only borrows the pointer table, which in turn points into block, so a Names must
    // stay in place while its otulist is in use.
    otulist.name = pointers.data();
  }
};

// Runs prnbrn into a temporary file and returns the status and what it wrote.
struct Written {
  int status;
  std::string text;
};

Written write_tree(const Btbrnlist* list, const Otulist* otulist, unsigned replications,
                   unsigned n) {
  std::FILE* file = std::tmpfile();
  const int status = prnbrn(list, file, otulist, replications, n);
  std::fflush(file);
  // A stream must be flushed or repositioned between writing and reading; rewinding also starts
  // the read at the first byte.
  std::rewind(file);
  std::string text;
  // c is an int so that EOF stays distinct from the byte 0xFF.
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return {status, text};
}

std::string read_fixture(const std::string& name) {
  // A fixture that cannot be opened yields an empty string, which then fails the comparison.
  std::ifstream in(std::string(KELVO_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The UPGMA tree of distances 2 4 6 / 4 6 / 6 over alpha .. delta.
TEST(Prnbrn, FourOtuUpgmaTreeFile) {
  BranchList list(4);
  Matrix dst(4, {2, 4, 6, 4, 6, 6});
  ASSERT_EQ(upgma(&list.list, 4, &dst.utmtx), 0);
  Names names({"alpha", "beta", "gamma", "delta"});
  const Written out = write_tree(&list.list, &names.otulist, 0, 4);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.text, read_fixture("upgma_four_otus.tre"));
}

TEST(Prnbrn, NameWidthsLengthsAndCounts) {
  const std::string n31(31, 'a');
  const std::string n32(32, 'b');
  const std::string n33(33, 'c');
  struct Row {
    std::string name;
    std::string name_line;
    double length;
    unsigned bootstrap;
    std::string branch_line;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The name column is 32 wide: 31 letters get one space, 32 none, and 33 are written in full
  // rather than cut. Lengths have six decimals, so 1e-7 prints as 0.000000.
  const std::vector<Row> rows = {
      {n31, "1 " + n31 + " \n", 0.0, 100, "4 and 1  0.000000  100\n"},
      {n32, "2 " + n32 + "\n", 12.5, 0, "4 and 2  12.500000  0\n"},
      {n33, "3 " + n33 + "\n", -0.0012, 37, "4 and 3  -0.001200  37\n"},
      {"x", "4 x" + std::string(31, ' ') + "\n", 1e-7, 1, "4 and 4  0.000000  1\n"},
      {"", "5 " + std::string(32, ' ') + "\n", inf, 2, "4 and 5  inf  2\n"},
  };
  // Seven branch records for five OTUs; the first five carry the rows.
  BranchList list(5);
  std::vector<std::string> names;
  std::string expected = "5 otus  100 replications\n";
  for (std::size_t k = 0; k < rows.size(); ++k) {
    names.push_back(rows[k].name);
    expected += rows[k].name_line;
  }
  // 2 * 5 - 3 gives seven records, so the last two show that records beyond the number of OTUs are
  // written too. Their 65535 is the largest bootstrap value the cast keeps.
  for (std::size_t b = 0; b < list.brns.size(); ++b) {
    Btbrn& brn = list.brns[b];
    const bool row = b < rows.size();
    brn.nodeid1 = 4;
    brn.nodeid2 = static_cast<std::uint16_t>(b + 1);
    brn.length = row ? rows[b].length : -3.25;
    brn.bootstrap = static_cast<std::uint16_t>(row ? rows[b].bootstrap : 65535);
  }
  for (const Row& r : rows) expected += r.branch_line;
  expected += "4 and 6  -3.250000  65535\n4 and 7  -3.250000  65535\n";
  Names otus(names);
  const Written out = write_tree(&list.list, &otus.otulist, 100, 5);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.text, expected);
}

TEST(Prnbrn, ChecksWriteNothing) {
  BranchList list(3);
  Names names({"a", "b", "c"});
  // The copy shares everything with the valid list except the one pointer under test.
  Btbrnlist no_records = list.list;
  no_records.ptr_brns = nullptr;
  Otulist no_table = names.otulist;
  no_table.name = nullptr;
  Names holed({"a", "b", "c"});
  // Only the last entry is null, so a check of the first name alone would miss it.
  holed.pointers[2] = nullptr;
  std::FILE* file = std::tmpfile();
  struct Case {
    const char* name;
    const Btbrnlist* list;
    std::FILE* file;
    const Otulist* otulist;
    int status;
  };
  const std::vector<Case> cases = {
      {"no list", nullptr, file, &names.otulist, 1},
      {"no records", &no_records, file, &names.otulist, 2},
      {"no stream", &list.list, nullptr, &names.otulist, 3},
      {"no names", &list.list, file, nullptr, 4},
      {"no name table", &list.list, file, &no_table, 5},
      {"the last name missing", &list.list, file, &holed.otulist, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureStderr();
    EXPECT_EQ(prnbrn(c.list, c.file, c.otulist, 0, 3), c.status);
    EXPECT_TRUE(tree_test::is_file_line(GetCapturedStderr(), "PRNBRN"));
    std::fflush(file);
    // One file serves all cases, so a position still at 0 also shows that no earlier case wrote.
    EXPECT_EQ(std::ftell(file), 0L);
  }
  std::fclose(file);
}

TEST(PrnbrnDeathTest, SizeMismatchesAreAssertions) {
  BranchList list(3);
  Names names({"a", "b", "c"});
  Names four({"a", "b", "c", "d"});
  // Three OTUs give three records, while n = 4 calls for five.
  EXPECT_EXIT(write_tree(&list.list, &names.otulist, 0, 4), testing::KilledBySignal(SIGABRT),
              "Assertion failed: branchlist->size == number_branchs, file PRNBRN.cpp, line [0-9]+");
  // The list fits n = 3 here, so the first assertion holds and the one on the names is reached.
  EXPECT_EXIT(write_tree(&list.list, &four.otulist, 0, 3), testing::KilledBySignal(SIGABRT),
              "Assertion failed: otulist->size == number_otus, file PRNBRN.cpp");
}

// With fewer than two OTUs, 2n - 3 in unsigned arithmetic exceeds every list
// size, so the list-size check stops the program before the two warnings for
// zero and one OTU ("\r prnbrn: no otu available\n", "\r prnbrn; no branch
// available\n") could be given.
TEST(PrnbrnDeathTest, FewerThanTwoOtusStopAtTheListSizeCheck) {
  for (unsigned n : {0u, 1u}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    Btbrn brn;
    Btbrnlist list;
    // The largest 16-bit size is still below 4294967293 (n = 0) and 4294967295 (n = 1). Only one
    // record backs it, so the check must stop the call before the records are walked.
    list.size = 65535;
    list.ptr_brns = &brn;
    Names names(std::vector<std::string>(n, "a"));
    EXPECT_EXIT(write_tree(&list, &names.otulist, 0, n), testing::KilledBySignal(SIGABRT),
                "Assertion failed: branchlist->size == number_branchs");
  }
}

}  // namespace
