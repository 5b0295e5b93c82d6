// The tree file reader: the three sections, the refusal of every kind of bad
// file, and the placement of the root on the root branch.
#include "tools/formats/TREEREAD.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/tools_test_util.hpp"

using namespace formats;

namespace {

const char* const HEAD4 =
    "4 otus  0 replications\n"
    "1 alpha                           \n"
    "2 beta                            \n"
    "3 gamma                           \n"
    "4 delta                           \n";

// Four otus need 2 * 4 - 3 = 5 branch lines, with the root branch first. That first line is 21
// characters long with its line feed, so substr(21) in the cases below drops it and leaves the
// other four.
const char* const BRANCHES4 =
    "6 and 4  4.000000  0\n"
    "6 and 5  1.000000  0\n"
    "5 and 1  1.000000  0\n"
    "5 and 2  1.000000  0\n"
    "6 and 3  2.000000  0\n";

TEST(TreeFile, ReadsTheFourOtuUpgmaTree) {
  const Treefile tree = load_tree("upgma4.tre");
  EXPECT_EQ(tree.number_otus, 4u);
  EXPECT_EQ(tree.number_replications, 0u);
  EXPECT_EQ(tree.names, (std::vector<std::string>{"alpha", "beta", "gamma", "delta"}));
  struct Expected { unsigned id1, id2; double length; unsigned line; };
  const Expected expected[] = {{6, 4, 4.0, 6}, {6, 5, 1.0, 7}, {5, 1, 1.0, 8}, {5, 2, 1.0, 9},
                               {6, 3, 2.0, 10}};
  // This has to stop the test when it fails, because the loop indexes five branches without
  // looking at the size again.
  ASSERT_EQ(tree.branches.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(tree.branches[k].nodeid1, expected[k].id1);
    EXPECT_EQ(tree.branches[k].nodeid2, expected[k].id2);
    EXPECT_EQ(tree.branches[k].length, expected[k].length);
    EXPECT_EQ(tree.branches[k].bootstrap, 0u);
    EXPECT_EQ(tree.branches[k].line, expected[k].line);
  }
}

// "%-32s" pads short names; a name of 32 or more is written whole, spaces and
// all, and a leading blank belongs to the name.
TEST(TreeFile, NamesLoseOnlyTheirFilling) {
  const Treefile tree = load_tree("nj5.tre");
  EXPECT_EQ(tree.names, (std::vector<std::string>{"a_name_that_is_longer_than_thirty_two_chars",
                                                  std::string(32, 'x'), "c", " leading blank",
                                                  "e;f"}));
  // Exact equality holds only if the reader turns the text into the same double as the compiler
  // makes of the literal.
  EXPECT_EQ(tree.branches[6].length, -0.0012);
  const Treefile counted = load_tree("nj4.tre");
  EXPECT_EQ(counted.number_replications, 100u);
  EXPECT_EQ(counted.branches[1].bootstrap, 87u);
}

// An array and not a pointer, so that sizeof counts the bytes behind the embedded zero too. The
// cases take one off for the terminator and pass the length along, since a string built from the
// bare pointer would end at "repl".
const char ZERO_BYTE[] = "4 otus  0 repl\0ications\n";

TEST(TreeFile, RefusesBadFiles) {
  const std::string head = HEAD4;
  const std::string branches = BRANCHES4;
  struct Case { const char* what; std::string text; const char* message; };
  // The wide numbers are picked so that cutting them down would give a valid file. 4294967302 is
  // 2^32 + 6 and would pass as node 6, 4294967299 as 3 otus, 65537 as otu 1 in 16 bits, and 65536
  // as a count of 0. The reader must therefore check the width before it narrows. Node 7 is
  // refused although it is the root's id, 2 * 4 - 1, because branch lines may name nodes 1 to 6
  // only.
  const Case cases[] = {
      {"empty", "", "the file is empty"},
      {"not a tree file", "hello\n", "line 1: this is not a tree file"},
      {"one space after otus", "4 otus 0 replications\n", "this is not a tree file"},
      {"too few otus", "2 otus  0 replications\n1 a\n2 b\n1 and 2  0.5  0\n",
       "at least 3 otus, this one 2"},
      {"cut in the names", head.substr(0, head.find("3 gamma")),
       "the file ends after 2 of the 4 name lines"},
      {"cut in the branches", head + branches.substr(0, branches.find("5 and 2")),
       "the file ends after 3 of the 5 branch lines"},
      {"no last line feed", head + branches.substr(0, branches.size() - 1),
       "line 10: the last line has no line feed"},
      {"otu numbers out of order", "4 otus  0 replications\n1 a\n3 c\n",
       "line 3: the name line of otu 2 gives the number 3"},
      {"no name line", "4 otus  0 replications\nalpha\n", "line 2: expected the name line of otu 1"},
      {"single spaces in a branch line", head + "6 and 4 4.000000 0\n",
       "line 6: expected a branch line"},
      {"a length that is no number", head + "6 and 4  4.0x  0\n", "line 6: expected a branch line"},
      {"count above the replications", head + "6 and 4  4.000000  1\n",
       "line 6: the bootstrap count 1 is above the 0 replications"},
      {"the root's id", head + "7 and 4  4.000000  0\n" + branches.substr(21),
       "line 6: node 7 is outside the node ids 1 to 6"},
      {"id 0", head + "6 and 0  4.000000  0\n" + branches.substr(21), "node 0 is outside"},
      {"a loop", head + "6 and 6  4.000000  0\n" + branches.substr(21),
       "joins node 6 to itself"},
      {"a leaf above", head + "6 and 4  4.000000  0\n6 and 5  1.000000  0\n1 and 2  1.0  0\n"
                                "5 and 1  1.0  0\n6 and 3  2.000000  0\n",
       "line 8: node 1 is an otu"},
      {"a node hanging twice", head + "6 and 4  4.000000  0\n6 and 5  1.000000  0\n5 and 1  1.0  0\n"
                                      "5 and 1  1.0  0\n6 and 3  2.000000  0\n",
       "line 9: node 1 already hangs from the branch of line 8"},
      {"three below one node", head + "6 and 4  4.000000  0\n6 and 5  1.000000  0\n6 and 1  1.0  0\n"
                                      "6 and 2  1.0  0\n6 and 3  2.000000  0\n",
       "line 9: node 6 has a third branch below it"},
      {"text after the branches", head + branches + "\n \n6 and 3  2.000000  0\n",
       "line 13: text after the 5 branch lines"},
      {"a count wider than 16 bits", head + "6 and 4  4.000000  65536\n",
       "line 6: the number 65536 is wider than the 16 bits of kelvo's counts and node numbers"},
      {"a node wider than 16 bits", head + "4294967302 and 4  4.000000  0\n",
       "line 6: the number 4294967302 is wider than the 16 bits"},
      {"otus wider than 16 bits, 3 modulo 2^32", "4294967299 otus  0 replications\n1 a\n2 b\n3 c\n",
       "line 1: the number 4294967299 is wider than the 16 bits"},
      {"replications wider than 16 bits", "4 otus  65536 replications\n", "line 1: the number 65536 is wider"},
      {"an otu number wider than 16 bits", "4 otus  0 replications\n65537 a\n", "line 2: the number 65537 is wider"},
      {"CR alone does not end a line", "4 otus  0 replications\r1 alpha\r", "the last line has no line feed"},
      {"a zero byte", std::string(ZERO_BYTE, sizeof ZERO_BYTE - 1), "line 1: a zero byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tree and error for each case, so that no message left by an earlier case can satisfy
    // the search below.
    Treefile tree;
    std::string error;
    EXPECT_EQ(read_text(c.text, [&](std::FILE* in) { return read_tree_file(in, tree, error); }), 1);
    // The expected message need only be a part of the error, which lets some cases leave out the
    // line number or the end of the sentence.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// As an editor may save it: CR LF line ends and blank lines at the end; and
// the lengths that saturated distances give, or inf and nan, read as written.
TEST(TreeFile, ReadsFilesAsSaved) {
  std::string text = std::string(HEAD4) + BRANCHES4;
  std::string crlf;
  // Both arms are made std::string so that the conditional has one type; each line feed becomes CR
  // LF and every other character is copied.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Lines of blanks and tabs after the last branch are accepted here, while the case "text after
  // the branches" shows that anything more on such a line is refused.
  for (const std::string& variant : {crlf + "\r\n\r\n", text + "\n  \n\t\n"}) {
    Treefile tree;
    std::string error;
    ASSERT_EQ(read_text(variant, [&](std::FILE* in) { return read_tree_file(in, tree, error); }), 0) << error;
    EXPECT_EQ(tree.names, (std::vector<std::string>{"alpha", "beta", "gamma", "delta"}));
    EXPECT_EQ(tree.branches[4].length, 2.0);
  }
  // The last length is about 1.8e26 written out in digits, large but finite and far below the
  // saturated lengths tested further down.
  const std::string odd = std::string(HEAD4) + "6 and 4  inf  0\n6 and 5  -inf  0\n5 and 1  nan  0\n"
                          "5 and 2  -0.001200  0\n6 and 3  179769313486231570000000000.000000  0\n";
  Treefile tree;
  std::string error;
  ASSERT_EQ(read_text(odd, [&](std::FILE* in) { return read_tree_file(in, tree, error); }), 0) << error;
  EXPECT_TRUE(std::isinf(tree.branches[0].length));
  EXPECT_LT(tree.branches[1].length, 0.0);
  EXPECT_TRUE(std::isnan(tree.branches[2].length));
  EXPECT_EQ(tree.branches[3].length, -0.0012);
  const Rootedtree rooted = root_tree(tree, Rooting::NJ);
  // Halving the infinite root branch leaves nodes 6 and 4 infinite, node 5 has -inf and node 1
  // nan. Of these four the answer is node 1, the lowest id.
  EXPECT_EQ(nonfinite_branch(rooted), 1u) << "the edge above leaf 1";
  EXPECT_EQ(rooted.nodes[1].line, 8u);
  // A length of 1e295 does not count as saturated yet, -1e296 does in spite of its sign, and so
  // does nan, for which an ordinary comparison with a bound would be false.
  EXPECT_FALSE(saturated_length(1e295));
  EXPECT_TRUE(saturated_length(-1e296));
  EXPECT_TRUE(saturated_length(std::nan("")));
}

// Every node has one branch above it and inner nodes two below, yet nodes 6
// and 7 hang from each other, apart from the root branch.
TEST(TreeFile, RefusesBranchesThatAreNotOneTree) {
  const std::string text =
      "5 otus  0 replications\n1 a\n2 b\n3 c\n4 d\n5 e\n"
      "8 and 5  1.0  0\n8 and 1  1.0  0\n8 and 2  1.0  0\n6 and 3  1.0  0\n6 and 7  1.0  0\n"
      "7 and 4  1.0  0\n7 and 6  1.0  0\n";
  Treefile tree;
  std::string error;
  EXPECT_EQ(read_text(text, [&](std::FILE* in) { return read_tree_file(in, tree, error); }), 1);
  EXPECT_EQ(error,
            "the branch lines are not one tree: node 3 cannot be reached from the root branch "
            "(line 7)");
}

// A UPGMA root sits where both sides reach the same height, an NJ root in
// the middle of the root branch.
TEST(TreeFile, PlacesTheRootAsTheBuilderDid) {
  struct Case { const char* file; Rooting rooting; double left, right; };
  // For upgma4 the root branch is 4.0 long, node 6 stands 2.0 above its leaves and leaf 4 has
  // height 0. Equal heights need left + 2.0 = right and left + right = 4.0, so left is 1.0 and
  // right 3.0. Rooted as NJ, the same branch is cut into 2.0 and 2.0.
  const Case cases[] = {
      {"upgma4.tre", Rooting::UPGMA, 1.0, 3.0},
      {"upgma4.tre", Rooting::NJ, 2.0, 2.0},
      {"upgma9.tre", Rooting::UPGMA, 0.1, 0.25},
      {"nj4.tre", Rooting::NJ, 0.5, 0.5},
      {"nj5.tre", Rooting::NJ, 0.2, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Treefile file = load_tree(c.file);
    const Rootedtree tree = root_tree(file, c.rooting);
    const Treenode& root = tree.nodes[tree.root];
    // The root is a node the file does not list; it takes the first id after the file's own, 7 for
    // four otus.
    EXPECT_EQ(tree.root, 2 * file.number_otus - 1);
    EXPECT_EQ(root.left, file.branches[0].nodeid1);
    EXPECT_EQ(root.right, file.branches[0].nodeid2);
    EXPECT_NEAR(tree.nodes[root.left].length, c.left, 1e-12);
    EXPECT_NEAR(tree.nodes[root.right].length, c.right, 1e-12);
    // Both halves come from one branch of the file, so each carries that branch's bootstrap count.
    EXPECT_EQ(tree.nodes[root.left].bootstrap, file.branches[0].bootstrap);
    EXPECT_EQ(tree.nodes[root.right].bootstrap, file.branches[0].bootstrap);
    if (c.rooting == Rooting::UPGMA) {
      // Ultrametric: every leaf lies at the root's height.
      const double height = subtree_height(tree, tree.root);
      for (unsigned leaf = 1; leaf <= file.number_otus; ++leaf) {
        double depth = 0.0;
        // Climbs by parent from the leaf and adds the length above each node, stopping before the
        // root, which has no branch of its own to add. In upgma4, leaf 1 gives 1.0 + 1.0 + 1.0 and
        // leaf 4 gives 3.0.
        for (unsigned id = leaf; id != tree.root; id = tree.nodes[id].parent) {
          depth += tree.nodes[id].length;
        }
        EXPECT_NEAR(depth, height, 1e-12) << "leaf " << leaf;
      }
    }
  }
}

// The order follows the tree, left side before right at each node, and not the otu numbers: in
// upgma4 the two agree, in nj5 leaf 5 comes first.
TEST(TreeFile, LeavesInDrawingOrder) {
  EXPECT_EQ(leaf_order(root_tree(load_tree("upgma4.tre"), Rooting::UPGMA)),
            (std::vector<unsigned>{1, 2, 3, 4}));
  EXPECT_EQ(leaf_order(root_tree(load_tree("nj5.tre"), Rooting::NJ)),
            (std::vector<unsigned>{5, 1, 2, 3, 4}));
}

}  // namespace
