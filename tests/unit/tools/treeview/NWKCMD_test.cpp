// Newick input of kelvo-tree: the file's content decides the reader, Newick is
// written again with or without a basal trifurcation, and multifurcations
// become chains of zero-length edges for the picture.
#include "tools/treeview/NWKCMD.hpp"

#include <gtest/gtest.h>

#include "support/tools_test_util.hpp"

using namespace treeview;

namespace {

formats::Nwktree one_tree(const std::string& text) {
  std::vector<formats::Nwktree> trees;
  std::string error;
  EXPECT_EQ(formats::read_newick_text(text, trees, error), 0) << error;
  return trees.empty() ? formats::Nwktree{} : trees[0];
}

TEST(NewickInput, TheContentTellsNewickFromATreeFile) {
  const std::string tree_file = slurp(fixture("upgma4.tre"));
  Inputtree input;
  std::string error;
  ASSERT_EQ(read_text(tree_file, [&](std::FILE* in) { return read_input_tree(in, input, error); }), 0)
      << error;
  EXPECT_FALSE(input.newick);
  EXPECT_GT(input.file.number_otus, 2u);
  ASSERT_EQ(read_text("\n(A,B,C);\n(C,B,A);\n",
                      [&](std::FILE* in) { return read_input_tree(in, input, error); }),
            0);
  EXPECT_TRUE(input.newick);
  EXPECT_EQ(input.trees.size(), 2u);
  EXPECT_EQ(read_text("", [&](std::FILE* in) { return read_input_tree(in, input, error); }), 1);
  EXPECT_EQ(error, "the file is empty: this is not a tree file");
}

TEST(NewickInput, WrittenAgainRootedOrWithABasalTrifurcation) {
  struct Case {
    const char* text;
    const char* rooted;
    const char* unrooted;
  };
  const Case cases[] = {
      // The right child is inner: it opens, and the left takes the root branch.
      {"((A:1,B:2)90:0.5,(C:3,D:4)80:0.25);", "((A:1.000000,B:2.000000)90:0.500000,(C:3.000000,D:4.000000)80:0.250000);\n",
       "(C:3.000000,D:4.000000,(A:1.000000,B:2.000000)90:0.750000);\n"},
      // The right child is a leaf: the left one opens.
      // A quoted blank is written as "_", and "_" stays bare.
      {"(((A,B),C)x,'D e');", "(((A,B),C)x,D_e);\n", "((A,B),C,D_e);\n"},
      // A root of three children stays as it is; so do names that need quotes.
      {"(Mus_musculus:1e-3,'B,b',(C,D));", "(Mus_musculus:0.001000,'B,b',(C,D));\n",
       "(Mus_musculus:0.001000,'B,b',(C,D));\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const formats::Nwktree tree = one_tree(c.text);
    EXPECT_EQ(rewrite_newick(tree, false), c.rooted);
    EXPECT_EQ(rewrite_newick(tree, true), c.unrooted);
  }
}

TEST(NewickInput, MultifurcationsBecomeChainsOfZeroLengthEdges) {
  std::vector<std::string> names;
  const formats::Rootedtree tree = binary_tree(one_tree("(A:1,(B:2,C:3,D:4)75:5,((E:6)):7)r;"), names);
  ASSERT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(tree.number_otus, 5u);
  EXPECT_EQ(tree.root, 9u);
  // (B,C,D) is node 7 over B and the chain node 6 over C and D.
  const formats::Treenode& bcd = tree.nodes[7];
  EXPECT_EQ(bcd.left, 2u);
  EXPECT_EQ(bcd.right, 6u);
  EXPECT_EQ(bcd.length, 5.0);
  EXPECT_EQ(tree.labels[7], "75");
  EXPECT_EQ(tree.nodes[6].length, 0.0);
  EXPECT_EQ(tree.labels[6], "");
  EXPECT_EQ(tree.nodes[3].length, 3.0);
  // The root of three children: A, then node 8 at length 0 over (B,C,D) and E,
  // whose nodes of one child merge with it, 6 + 7.
  const formats::Treenode& root = tree.nodes[9];
  EXPECT_EQ(root.left, 1u);
  EXPECT_EQ(root.right, 8u);
  EXPECT_EQ(tree.nodes[8].right, 5u);
  EXPECT_EQ(tree.nodes[5].length, 13.0);
  EXPECT_EQ(tree.root_branch, 1.0);
  EXPECT_EQ(tree.labels[9], "");
  // Every node but the root hangs from its parent.
  for (unsigned id = 1; id < tree.root; ++id) {
    const formats::Treenode& parent = tree.nodes[tree.nodes[id].parent];
    EXPECT_TRUE(parent.left == id || parent.right == id) << id;
  }
}

}  // namespace
