// The Newick reader: what it makes of the notations other programs write, the
// refusals with their lines, and the round trip of the writer's labels and
// full-precision lengths.
#include "tools/formats/NWKREAD.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/formats/NWKWRITE.hpp"

using namespace formats;

namespace {

// The tree in a fixed notation: leaves by name, inner nodes as (...) with
// their label, lengths after ":" where read ("%g").
std::string shape(const Nwktree& tree, unsigned v = 0) {
  const Nwknode& node = tree.nodes[v];
  std::string out;
  if (!node.children.empty()) {
    out += '(';
    for (std::size_t k = 0; k < node.children.size(); ++k) {
      if (k > 0) out += ',';
      out += shape(tree, node.children[k]);
    }
    out += ')';
  }
  out += "<" + node.label + ">";
  if (node.has_length) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, ":%g", node.length);
    out += buffer;
  }
  return out;
}

TEST(NewickReader, ReadsTheNotationsOfOtherPrograms) {
  struct Case {
    const char* text;
    const char* shapes;  // of every tree, one after the other
  };
  const Case cases[] = {
      {"(A,B,(C,D));", "(<A>,<B>,(<C>,<D>)<>)<>"},
      {"(A:0.1,B:2e-3,(C:1,D:-0.5)95:0.25);\n",
       "(<A>:0.1,<B>:0.002,(<C>:1,<D>:-0.5)<95>:0.25)<>"},
      // Blanks, line ends and comments between tokens; CRLF line ends.
      {" ( A , [a comment]\r\n B ,\n(C,D) [&W 1] ) ; ", "(<A>,<B>,(<C>,<D>)<>)<>"},
      // Underscores stand for themselves, bare or quoted; quoted labels keep
      // everything.
      {"(Mus_musculus,'Rattus_rattus','it''s (x)','a b');",
       "(<Mus_musculus>,<Rattus_rattus>,<it's (x)>,<a b>)<>"},
      // A root with a label and a length, a node of one child.
      {"((A,B),((C)),D)root:0;", "((<A>,<B>)<>,((<C>)<>)<>,<D>)<root>:0"},
      // Several trees, the second on the same line.
      {"(A,B,C);(C,B,A);\n", "(<A>,<B>,<C>)<>(<C>,<B>,<A>)<>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Nwktree> trees;
    std::string error;
    ASSERT_EQ(read_newick_text(c.text, trees, error), 0) << error;
    std::string shapes;
    for (const Nwktree& tree : trees) shapes += shape(tree);
    EXPECT_EQ(shapes, c.shapes);
  }
}

TEST(NewickReader, RefusesWithTheLine) {
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"", "no Newick tree in the file"},
      {"  \n [only a comment]\n", "no Newick tree in the file"},
      {"3 otus  10 replications\n", "line 1: a Newick tree begins with \"(\", not with \"3\""},
      {"(A,B,C);\nA;\n", "line 2: a Newick tree begins with \"(\", not with \"A\""},
      {"(A,B,\n(C,D);", "tree 1, line 2: \";\" with 1 bracket still open"},
      {"(A,B,C)\n", "tree 1, line 2: the tree that begins on line 1 ends without \";\""},
      {"(A,B,C);\n(A,,C);", "tree 2, line 2: a leaf without a name"},
      {"(A,B,C));", "tree 1, line 1: \")\" without its \"(\""},
      {"(A:,B,C);", "tree 1, line 1: a branch length is missing after \":\""},
      {"(A:1x,B,C);", "tree 1, line 1: the branch length \"1x\" is not a number"},
      {"(A,B,C)[open\n;", "tree 1, line 1: a comment \"[\" is not closed"},
      {"(A,'B\n,C);", "tree 1, line 1: a quoted label is not closed"},
      {"(A,B,C)x y;", "tree 1, line 1: unexpected \"y\""},
      {std::string("(A,B,C);\n(A,B\0,C);", 19), "line 2: a NUL byte, which no name of a tree may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Nwktree> trees;
    std::string error;
    EXPECT_EQ(read_newick_text(c.text, trees, error), 1);
    EXPECT_EQ(error, c.error);
  }
}

TEST(NewickReader, DeepTreesNeedNoDeepStack) {
  // A caterpillar of 200000 leaves: ((((A0,A1),A2),A3),...).
  const unsigned n = 200000;
  std::string text(n - 1, '(');
  text += "A0";
  for (unsigned k = 1; k < n; ++k) text += ",A" + std::to_string(k) + ")";
  text += ";";
  std::vector<Nwktree> trees;
  std::string error;
  ASSERT_EQ(read_newick_text(text, trees, error), 0) << error;
  EXPECT_EQ(trees[0].leaves().size(), n);
}

TEST(NewickReader, ReadsBackTheWritersLabelsAndLengths) {
  const double lengths[] = {0.1,     1.0 / 3.0, 4.4187551376691486e-06, -2.5e-300,
                            0.0,     -0.0,      std::numeric_limits<double>::max(),
                            5e-324,  123456.789};
  const std::string names[] = {"plain", "with blank", "under_score", "it's", "(x):y;z,[w]"};
  std::string text = "(";
  for (std::size_t k = 0; k < std::size(lengths); ++k) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of a const char*
    // added to a temporary string once inlined.
    if (k > 0) text += ',';
    text.append(newick_label(names[k % std::size(names)])).append(":").append(
        newick_length_round_trip(lengths[k]));
  }
  text += ");\n";
  std::vector<Nwktree> trees;
  std::string error;
  ASSERT_EQ(read_newick_text(text, trees, error), 0) << error << "\n" << text;
  const std::vector<unsigned> leaves = trees[0].leaves();
  ASSERT_EQ(leaves.size(), std::size(lengths));
  for (std::size_t k = 0; k < leaves.size(); ++k) {
    const Nwknode& leaf = trees[0].nodes[leaves[k]];
    // A blank comes back as the "_" it was written as, everything else as it was.
    std::string name = names[k % std::size(names)];
    if (name == "with blank") name = "with_blank";
    EXPECT_EQ(leaf.label, name);
    EXPECT_EQ(leaf.length, lengths[k]) << newick_length_round_trip(lengths[k]);
  }
  EXPECT_EQ(newick_length_round_trip(-0.0), "0");
  EXPECT_EQ(newick_length_round_trip(0.25), "0.25");
  EXPECT_EQ(newick_length_round_trip(1e-05), "1e-05");
}

TEST(NewickReader, TellsNewickFromATreeFile) {
  EXPECT_TRUE(looks_like_newick("(A,B,C);"));
  EXPECT_TRUE(looks_like_newick("\r\n  [comment](A,B,C);"));
  EXPECT_FALSE(looks_like_newick("3 otus  0 replications\n"));
  EXPECT_FALSE(looks_like_newick(""));
}

}  // namespace
