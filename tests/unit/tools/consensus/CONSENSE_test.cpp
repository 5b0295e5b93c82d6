// Consensus trees: the three rules at their thresholds, divisions against
// clusters, the same tree however it is rooted or ordered, the mean lengths,
// and trees of more than 64 leaves.
#include "tools/consensus/CONSENSE.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

std::string consensus(const std::string& text, Consensus_rule rule, bool rooted = false,
                      Support support = Support::PERCENT) {
  std::vector<Nwktree> trees;
  std::string error;
  if (read_newick_text(text, trees, error) != 0) return "read: " + error;
  const std::string out = consensus_newick(trees, {rule, rooted, support}, error);
  return out.empty() ? "error: " + error : out;
}

TEST(Consensus, TheRulesAtTheirThresholds) {
  // A,B | C,D,E,F in 3 of 4 trees; E,F in exactly 2 of 4 (half: not a
  // majority); every other group in 1.
  const std::string trees =
      "((A,B),(C,D),(E,F));\n"
      "((A,B),(C,E),(D,F));\n"
      "((A,B),(C,F),(D,E));\n"
      "((A,C),(B,D),(E,F));\n";
  struct Case {
    Consensus_rule rule;
    const char* expected;
  };
  const Case cases[] = {
      // Unrooted groups lack A: C,D,E,F stands for A,B | C,D,E,F.
      {Consensus_rule::STRICT, "(A,B,C,D,E,F);\n"},
      {Consensus_rule::MAJORITY, "(A,B,(C,D,E,F)75);\n"},
      // Then E,F (2 trees), then of the groups of one tree B,D (first by its
      // B) conflicts, C,D fits, and the others conflict.
      {Consensus_rule::EXTENDED, "(A,B,((C,D)25,(E,F)50)75);\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.rule));
    EXPECT_EQ(consensus(trees, c.rule), c.expected);
  }
  // With every tree alike, strict keeps everything.
  EXPECT_EQ(consensus("((A,B),(C,D),E);\n((C,D),E,(B,A));\n", Consensus_rule::STRICT),
            "(A,B,((C,D)100,E)100);\n");
}

TEST(Consensus, CountsAndPercentagesCutToOneDecimal) {
  const std::string trees = "((A,B),C,D);\n((A,B),C,D);\n((A,C),B,D);\n";
  // Unrooted, A,B | C,D is in 2 of 3 trees: 66.6 %, not 66.7.
  EXPECT_EQ(consensus(trees, Consensus_rule::MAJORITY), "(A,B,(C,D)66.6);\n");
  EXPECT_EQ(consensus(trees, Consensus_rule::MAJORITY, false, Support::COUNTS),
            "(A,B,(C,D)2);\n");
}

TEST(Consensus, OneTreeRootedAnywhereAndOrderedAnyhowIsOneTree) {
  // The same unrooted tree ((A,B),C,(D,E)) written five ways: rooted on
  // different edges, with a root of two children, children swapped, and a
  // node of one child.
  const std::string trees =
      "((A,B),C,(D,E));\n"
      "(((A,B),C),(D,E));\n"
      "(A,(B,(C,(E,D))));\n"
      "((E,D),((B,A),C));\n"
      "((((A,B))),C,(D,E));\n";
  EXPECT_EQ(consensus(trees, Consensus_rule::STRICT, false, Support::COUNTS),
            "(A,B,(C,(D,E)5)5);\n");
  // As rooted trees they differ: only D,E is a cluster of all five.
  EXPECT_EQ(consensus(trees, Consensus_rule::STRICT, true, Support::COUNTS),
            "(A,B,C,(D,E)5);\n");
}

TEST(Consensus, TheOrderOfTheTreesDoesNotMatter) {
  std::vector<std::string> lines = {"(A,(B,C),(D,(E,F)));", "(A,(B,C),(F,(D,E)));",
                                    "(A,(B,(C,D)),(E,F));", "(A,(C,D),(B,(E,F)));",
                                    "(A,(B,E),(C,(D,F)));"};
  std::sort(lines.begin(), lines.end());
  std::string first;
  do {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::string out = consensus(text, Consensus_rule::EXTENDED);
    if (first.empty()) first = out;
    EXPECT_EQ(out, first) << text;
  } while (std::next_permutation(lines.begin(), lines.end()));
  EXPECT_EQ(first, "(A,(B,C)40,(D,(E,F)60)40);\n");
}

TEST(Consensus, LengthsAreMeansOverTheTreesThatHaveTheGroup) {
  // A,B | C,D in the first two trees (lengths 1 and 2, the second split over
  // the two edges at its root: 0.5 + 1.5); the last tree gives no lengths.
  const std::string trees =
      "(A:1,B:2,(C:3,D:4):1);\n"
      "((A:3,B:4):0.5,(C:5,D:6):1.5);\n"
      "((A,C),B,D);\n";
  EXPECT_EQ(consensus(trees, Consensus_rule::MAJORITY),
            "(A:2,B:3,(C:4,D:5)66.6:1.5);\n");
  // Rooted: A,B (0.5, once) and C,D (1 and 1.5) are clusters of one and two
  // trees; the edge to a leaf has the mean of the trees with lengths.
  EXPECT_EQ(consensus(trees, Consensus_rule::EXTENDED, true),
            "((A:2,B:3)33.3:0.5,(C:4,D:5)66.6:1.25);\n");
}

// Replicates of saturated distances: lengths near the largest double give a
// finite mean, not the inf of their plain sum; inf and nan give nothing, and a
// group that only such trees give a length has none.
TEST(Consensus, MeansOverFiniteLengthsOnlyWithoutOverflow) {
  const std::string cases[][2] = {
      // Two saturated lengths of C,D (each the largest double) and one of 1.5e308.
      {"(A:1,B:1,(C:3,D:4):1.7976931348623157e308);\n(A:1,B:1,(C:3,D:4):1.7976931348623157e308);\n"
       "(A:1,B:1,(C:3,D:4):1.5e308);\n",
       "(A:1,B:1,(C:3,D:4)100:1.6984620899082105e+308);\n"},
      // inf and nan are left out of the mean of C,D and of A's edge.
      {"(A:inf,B:1,(C:3,D:4):2);\n(A:1,B:1,(C:3,D:4):nan);\n(A:3,B:1,(C:3,D:4):-inf);\n",
       "(A:2,B:1,(C:3,D:4)100:2);\n"},
      // No tree gives a finite length of C,D: the branch has none.
      {"(A:1,B:1,(C:3,D:4):inf);\n(A:1,B:1,(C:3,D:4):nan);\n",
       "(A:1,B:1,(C:3,D:4)100);\n"},
  };
  for (const auto& [trees, expected] : cases) {
    SCOPED_TRACE(trees);
    EXPECT_EQ(consensus(trees, Consensus_rule::MAJORITY), expected);
  }
}

TEST(Consensus, TreesOfMoreThan64Leaves) {
  // 130 leaves L000..L129 in two caterpillars that agree on the groups
  // L000..L0k for k >= 100 only (the rest of the second is shuffled).
  auto caterpillar = [](const std::vector<int>& order) {
    std::string text(order.size() - 1, '(');
    char name[8];
    std::snprintf(name, sizeof name, "L%03d", order[0]);
    text += name;
    for (std::size_t k = 1; k < order.size(); ++k) {
      std::snprintf(name, sizeof name, "L%03d", order[k]);
      text += std::string(",") + name + ")";
    }
    return text + ";\n";
  };
  std::vector<int> order(130);
  for (int k = 0; k < 130; ++k) order[k] = k;
  std::vector<int> shuffled = order;
  std::reverse(shuffled.begin(), shuffled.begin() + 101);
  const std::string out =
      consensus(caterpillar(order) + caterpillar(shuffled), Consensus_rule::STRICT, true,
                Support::COUNTS);
  // The kept clusters are L000..L100 up to L000..L128: 29 groups below the root.
  EXPECT_EQ(std::count(out.begin(), out.end(), '('), 30);
  EXPECT_EQ(out.find("(L000,L001,L002"), 29u);
  EXPECT_NE(out.find("L099,L100)2,L101)2"), std::string::npos);
}

// A ladder, each group one leaf larger than the one it holds, is as deep as
// it has leaves: placing each group by a walk down from the root took time
// cubic in the leaves (275 s for this one).
TEST(Consensus, LadderOf20001Leaves) {
  constexpr int n = 20001;
  std::vector<std::string> names;
  char name[8];
  for (int k = 0; k < n; ++k) {
    std::snprintf(name, sizeof name, "a%05d", k);
    names.emplace_back(name);
  }
  // ((a00000,a00001),a00002)...: the brackets open first.
  std::string ladder(n - 1, '(');
  std::string rooted(n - 1, '(');
  ladder += names[0];
  rooted += names[0];
  for (int k = 1; k < n; ++k) {
    ladder += "," + names[k] + ")";
    rooted += "," + names[k] + ")" + (k < n - 1 ? "100" : "");
  }
  // Unrooted, the groups lack the first leaf: (a00000,a00001,(a00002,(...)100)100).
  std::string unrooted = "(" + names[0] + "," + names[1];
  for (int k = 2; k < n - 2; ++k) unrooted += ",(" + names[k];
  unrooted += ",(" + names[n - 2] + "," + names[n - 1] + ")100";
  for (int k = 2; k < n - 2; ++k) unrooted += ")100";
  unrooted += ");\n";
  const std::string trees = ladder + ";\n" + ladder + ";\n";
  EXPECT_EQ(consensus(trees, Consensus_rule::EXTENDED, true), rooted + ";\n");
  EXPECT_EQ(consensus(trees, Consensus_rule::MAJORITY, false), unrooted);
}

TEST(Consensus, RefusesDifferentLeaves) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"(A,B,C);\n(A,B,D);\n",
       "error: tree 2 (line 2) has the leaf \"D\", which tree 1 has not: the trees must have the "
       "same leaves"},
      {"(A,B,(C,D));\n(A,B,C);\n",
       "error: tree 2 (line 2) lacks the leaf \"D\" of tree 1: the trees must have the same leaves"},
      {"(A,B,C);\n\n(A,B,C,C);\n", "error: tree 2 (line 3) has the leaf \"C\" twice"},
      {"(A,B);\n", "error: tree 1 (line 1) has 2 leaves: a consensus needs at least 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(consensus(c.text, Consensus_rule::EXTENDED), c.error);
  }
}

}  // namespace
