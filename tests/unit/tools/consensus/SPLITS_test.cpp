// Two trees compared by their splits: the counts and distances of hand-worked
// pairs, rooted against unrooted, the splits of one tree alone as a reader
// sees them, names matched across "_" and blank, and every refusal. The
// distances against another program's are the readers' test (phangorn).
#include "tools/consensus/SPLITS.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace consensus;

namespace {

formats::Nwktree tree_of(const std::string& text) {
  std::vector<formats::Nwktree> trees;
  std::string error;
  EXPECT_EQ(formats::read_newick_text(text, trees, error), 0) << error;
  return trees.empty() ? formats::Nwktree{} : trees[0];
}

struct Outcome {
  int status = 0;
  Splitcomparison result;
  std::string error;
};

Outcome compared(const std::string& a, const std::string& b, bool rooted) {
  Outcome out;
  out.status = compare_splits(tree_of(a), tree_of(b), rooted, out.result, out.error);
  return out;
}


TEST(Splits, HandWorkedPairs) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    bool rooted;
    unsigned splits_a, splits_b, shared, distance;
    double branch_score;   // negative: not computed
    std::vector<std::string> only_a, only_b;
  };
  const Case cases[] = {
      // A,B | C,D,E and C,D | A,B,E against A,C and B,D: nothing shared.
      // Lengths: B, C and E differ by 1, the four inner branches by 0.5.
      {"disjoint", "((A:1,B:2):0.5,(C:1,D:1):0.5,E:3);", "((A:1,C:2):0.5,(B:1,D:1):0.5,E:2);", false, 2, 2,
       0, 4, 2.0, {"A, B", "C, D"}, {"A, C", "B, D"}},
      // The same tree rooted elsewhere and written in another order.
      {"rerooted", "(((A:1,B:2):0.5,E:3):0.25,(C:1,D:1):0.25);", "((D:1,C:1):0.5,E:3,(B:2,A:1):0.5);", false,
       2, 2, 2, 0, 0.0, {}, {}},
      // A node of one child passes through: C's edge is 0.05 + 0.1.
      {"one child", "((A,B),((C:0.05):0.1,D),E);", "((A,B),(C:0.15,D),E);", false, 2, 2, 2, 0, -1.0, {}, {}},
      // Rooted, the root's two sides are clusters of their own; unrooted,
      // A,B,C | D,E is one split, shown by its smaller side.
      {"rooted clusters", "(((A,B),C),(D,E));", "((A,(B,C)),(D,E));", true, 3, 3, 2, 2, -1.0, {"A, B"},
       {"B, C"}},
      {"the same unrooted", "(((A,B),C),(D,E));", "((A,(B,C)),(D,E));", false, 2, 2, 1, 2, -1.0, {"A, B"},
       {"B, C"}},
      // A star has no split: every split of the other tree is its own.
      {"star", "(A:1,B:1,C:1,D:1,E:1,F:1);", "((A:1,B:1):1,(C:1,D:1):1,(E:1,F:1):1);", false, 0, 3, 0, 3,
       std::sqrt(3.0), {}, {"A, B", "C, D", "E, F"}},
      // A tree file's blank is the "_" of a Newick writer: the two match.
      {"names", "(('Porto Santo',B),C,(D,E));", "((Porto_Santo,B),C,(D,E));", false, 2, 2, 2, 0, -1.0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = compared(c.a, c.b, c.rooted);
    ASSERT_EQ(out.status, 0) << out.error;
    EXPECT_EQ(out.result.splits_a, c.splits_a);
    EXPECT_EQ(out.result.splits_b, c.splits_b);
    EXPECT_EQ(out.result.shared, c.shared);
    EXPECT_EQ(out.result.distance, c.distance);
    EXPECT_EQ(out.result.lengths, c.branch_score >= 0.0) << out.result.no_lengths;
    if (c.branch_score >= 0.0) { EXPECT_DOUBLE_EQ(out.result.branch_score, c.branch_score); }
    EXPECT_EQ(listed_splits(out.result, out.result.only_a), c.only_a);
    EXPECT_EQ(listed_splits(out.result, out.result.only_b), c.only_b);
  }
  EXPECT_EQ(compared("(('Porto Santo',B),C,(D,E));", "((Porto_Santo,B),C,(D,E));", false).result.names[4],
            "Porto Santo")
      << "ranked by the names as matched, named as tree A gives them";
}

TEST(Splits, TheBranchScoreAddsInOneOrderToTheLastBit) {
  // The squares are added in the byte order of the groups as bit sets,
  // sample r at bit r % 8 of byte r / 8; added the other way round this pair
  // gives ...633. Twenty samples, so that the groups span three bytes.
  const Outcome out = compared(
      "((s0:2.25,(((((s1:1e-3,s2:7):0.333,(s3:1,(s4:1,(s5:3.14159,s6:1e-3):0.333):0.1):0.1):0.2,(s7:1e-3,s8:1):0.2)"
      ":0.2,((s9:0.5,(s10:1,s11:0.5):0.2):0.333,s12:0.5):1.5):0.333,((s13:1e-3,s14:0.5,s15:7):1.5,(s16:2.25,"
      "s17:1e-3):0.333):0.333):0.2):0.1,(s18:1e-3,s19:1e-3):0.333);",
      "((s0:0.5,((s4:1,(s2:7,(s3:3.14159,(s1:1,(s11:2.25,s6:2.25,s7:1):0.2):0.1):1.5):0.1):0.1,s8:1e-3):1.5,(((s9:1,"
      "s10:0.5):0.333,s13:3.14159):1.5,s12:0.5):0.1):0.1,((((s5:1,s14:7):1.5,s15:7):1.5,(s16:3.14159,s17:1e-3)"
      ":1.5):0.333,(s18:3.14159,s19:7):0.2):1.5);",
      true);
  ASSERT_EQ(out.status, 0) << out.error;
  ASSERT_TRUE(out.result.lengths) << out.result.no_lengths;
  EXPECT_EQ(out.result.branch_score, 12.493324828903635);
}

TEST(Splits, WhyTheBranchScoreIsNotComputed) {
  struct Case {
    const char* a;
    const char* b;
    const char* why;
  };
  const Case cases[] = {
      {"((A,B),C,(D,E));", "((A:1,B:1):1,C:1,(D:1,E:1):1);", "tree A has no branch lengths"},
      {"((A:1,B:1):1,C:1,(D:1,E:1):1);", "((A:1,B):1,C:1,(D:1,E:1):1);",
       "tree B gives no length to 1 of its 7 edges"},
      {"((A:1e300,B:1):1,C:1,(D:1,E:1):1);", "((A:1,B:1):1,C:1,(D:1,E:1):1);",
       "the branch lengths are too large for their squares to be added"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    const Outcome out = compared(c.a, c.b, false);
    ASSERT_EQ(out.status, 0) << out.error;
    EXPECT_FALSE(out.result.lengths);
    EXPECT_EQ(out.result.no_lengths, c.why);
  }
}

TEST(Splits, Refusals) {
  struct Case {
    const char* a;
    const char* b;
    bool rooted;
    const char* error;
  };
  const Case cases[] = {
      {"((A,B),C,(D,E));", "((A,B),C,(D,F));", false,
       "the trees have different samples: only tree A has \"E\"; only tree B has \"F\""},
      {"((A,B),C,(D,E),G);", "((A,B),C,(D,E));", false, "the trees have different samples: only tree A has \"G\""},
      {"((A,B),C,(D,E));", "((A,B),C,(D,E),(G,H));", false,
       "the trees have different samples: only tree B has \"G\", \"H\""},
      {"((A,B),C,(D,A));", "((A,B),C,(D,E));", false, "tree A has the sample \"A\" twice"},
      {"((A,B),C,(D,E));", "((A_B,B),C,(D,'A B'));", false, "tree B has the sample \"A_B\" twice (also as \"A B\")"},
      {"(A,B);", "(A,B);", false, "the trees have 2 samples; a comparison needs at least 3"},
      {"((A,B),C,(D,E));", "((A,B),(C,(D,E)));", true,
       "tree A is not rooted: its root has 3 children, not 2; compare the trees unrooted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const Outcome out = compared(c.a, c.b, c.rooted);
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.error, c.error);
  }
}

}  // namespace
