// Consensus trees: the three rules at their thresholds, divisions against
// clusters, the same tree however it is rooted or ordered, the mean lengths,
// trees of more than 64 leaves, and random small trees against a consensus
// worked out by brute force.
#include "tools/consensus/CONSENSE.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>

using namespace consensus;

namespace {

std::string consensus(const std::string& text, Consensus_rule rule, bool rooted = false,
                      formats::Support support = formats::Support::PERCENT) {
  std::vector<formats::Nwktree> trees;
  std::string error;
  if (formats::read_newick_text(text, trees, error) != 0) return "read: " + error;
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
  EXPECT_EQ(consensus(trees, Consensus_rule::MAJORITY, false, formats::Support::COUNTS),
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
  EXPECT_EQ(consensus(trees, Consensus_rule::STRICT, false, formats::Support::COUNTS),
            "(A,B,(C,(D,E)5)5);\n");
  // As rooted trees they differ: only D,E is a cluster of all five.
  EXPECT_EQ(consensus(trees, Consensus_rule::STRICT, true, formats::Support::COUNTS),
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
                formats::Support::COUNTS);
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

// The consensus the plain way, as a check of the fast one: every group as a
// vector of flags by leaf rank, compared with every other.
struct Plain_group {
  std::vector<bool> leaves;
  unsigned size = 0;
  unsigned count = 0;
  double length_sum = 0.0;
  unsigned length_count = 0;
};

std::string plain_consensus(const std::vector<formats::Nwktree>& trees, Consensus_rule rule, bool rooted) {
  std::vector<std::string> names;
  for (unsigned v : trees[0].leaves()) names.push_back(trees[0].nodes[v].label);
  std::sort(names.begin(), names.end());
  const auto n = static_cast<unsigned>(names.size());
  std::map<std::vector<bool>, Plain_group> groups;
  for (const formats::Nwktree& tree : trees) {
    std::map<std::vector<bool>, std::pair<bool, double>> mine;  // finite, sum; absent: no length
    std::map<std::vector<bool>, bool> seen;
    for (unsigned v = 1; v < tree.nodes.size(); ++v) {
      std::vector<bool> set(n, false);
      std::vector<unsigned> stack = {v};
      while (!stack.empty()) {
        const unsigned w = stack.back();
        stack.pop_back();
        if (tree.nodes[w].children.empty()) {
          set[static_cast<std::size_t>(std::find(names.begin(), names.end(), tree.nodes[w].label) - names.begin())] = true;
        }
        for (unsigned c : tree.nodes[w].children) stack.push_back(c);
      }
      if (!rooted && set[0]) set.flip();
      const auto size = static_cast<unsigned>(std::count(set.begin(), set.end(), true));
      if (size == 0 || size == n) continue;
      seen[set] = true;
      if (tree.nodes[v].has_length) {
        auto& [finite, sum] = mine.try_emplace(set, true, 0.0).first->second;
        finite = finite && std::isfinite(tree.nodes[v].length);
        sum += tree.nodes[v].length;
      }
    }
    for (const auto& [set, yes] : seen) {
      Plain_group& group = groups[set];
      group.leaves = set;
      group.size = static_cast<unsigned>(std::count(set.begin(), set.end(), true));
      ++group.count;
      const auto found = mine.find(set);
      if (found != mine.end() && found->second.first) {
        group.length_sum += found->second.second;
        ++group.length_count;
      }
    }
  }
  std::vector<const Plain_group*> candidates;
  for (const auto& [set, group] : groups) {
    if (group.size >= 2 && group.size <= (rooted ? n - 1 : n - 2)) candidates.push_back(&group);
  }
  std::sort(candidates.begin(), candidates.end(), [](const Plain_group* a, const Plain_group* b) {
    if (a->count != b->count) return a->count > b->count;
    if (a->size != b->size) return a->size < b->size;
    for (std::size_t r = 0; r < a->leaves.size(); ++r) {
      if (a->leaves[r] != b->leaves[r]) return static_cast<bool>(a->leaves[r]);
    }
    return false;
  });
  auto fits = [](const Plain_group& a, const Plain_group& b) {
    bool meet = false, a_only = false, b_only = false;
    for (std::size_t r = 0; r < a.leaves.size(); ++r) {
      meet = meet || (a.leaves[r] && b.leaves[r]);
      a_only = a_only || (a.leaves[r] && !b.leaves[r]);
      b_only = b_only || (!a.leaves[r] && b.leaves[r]);
    }
    return !meet || !a_only || !b_only;
  };
  std::vector<const Plain_group*> kept;
  const auto t = static_cast<unsigned>(trees.size());
  for (const Plain_group* group : candidates) {
    bool keep = false;
    if (rule == Consensus_rule::STRICT) keep = group->count == t;
    else if (2 * group->count > t) keep = true;
    else if (rule == Consensus_rule::EXTENDED) {
      keep = std::all_of(kept.begin(), kept.end(), [&](const Plain_group* other) { return fits(*group, *other); });
    }
    if (keep) kept.push_back(group);
  }
  auto mean = [](const Plain_group* group) {
    if (group == nullptr || group->length_count == 0) return std::string();
    std::string text = ":";
    text += formats::newick_length_round_trip(group->length_sum / group->length_count);
    return text;
  };
  auto first_leaf = [](const Plain_group* g) {
    return static_cast<unsigned>(std::find(g->leaves.begin(), g->leaves.end(), true) - g->leaves.begin());
  };
  // Below a kept group (nullptr: the root): the kept groups whose smallest
  // holder it is and the leaves likewise, by first leaf.
  auto holder_of = [&](const std::vector<bool>& set, unsigned size) {
    const Plain_group* best = nullptr;
    for (const Plain_group* g : kept) {
      bool holds = g->size > size;
      for (unsigned r = 0; holds && r < n; ++r) holds = !set[r] || g->leaves[r];
      if (holds && (best == nullptr || g->size < best->size)) best = g;
    }
    return best;
  };
  std::function<std::string(const Plain_group*)> write = [&](const Plain_group* node) {
    std::vector<std::pair<unsigned, std::string>> parts;
    for (const Plain_group* g : kept) {
      if (holder_of(g->leaves, g->size) == node) {
        parts.emplace_back(first_leaf(g), write(g) + formats::support_label(g->count, t, formats::Support::COUNTS) + mean(g));
      }
    }
    for (unsigned r = 0; r < n; ++r) {
      std::vector<bool> one(n, false);
      one[r] = true;
      if (holder_of(one, 1) != node) continue;
      std::vector<bool> branch = one;
      if (!rooted && r == 0) branch.flip();
      const auto found = groups.find(branch);
      parts.emplace_back(r, names[r] + mean(found == groups.end() ? nullptr : &found->second));
    }
    std::sort(parts.begin(), parts.end());
    std::string out = "(";
    for (std::size_t k = 0; k < parts.size(); ++k) out += (k == 0 ? "" : ",") + parts[k].second;
    return out + ")";
  };
  return write(nullptr) + ";\n";
}

// Random trees of 3 to 8 leaves, with nodes of one child, roots of two and
// three children, missing and infinite lengths, and trees repeated so that
// groups are shared.
std::string random_trees(std::mt19937& random) {
  const unsigned n = 3 + random() % 6;
  const unsigned number_trees = 1 + random() % 6;
  std::vector<std::string> lines;
  for (unsigned k = 0; k < number_trees; ++k) {
    if (k > 0 && random() % 3 == 0) {
      lines.push_back(lines[random() % lines.size()]);
      continue;
    }
    static const char* const lengths[] = {"", ":inf", ":0", ":1", ":2", ":3", ":4", ":5"};
    auto length = [&]() { return std::string(lengths[random() % 8]); };
    std::vector<std::string> parts;
    for (unsigned r = 0; r < n; ++r) {
      std::string leaf = "L";
      leaf += std::to_string(r);
      leaf += length();
      parts.push_back(leaf);
    }
    std::shuffle(parts.begin(), parts.end(), random);
    while (parts.size() > 3 || (parts.size() == 3 && random() % 2 == 0)) {
      const std::size_t take = random() % 5 == 0 ? 1 : 2 + random() % 2;
      if (take >= parts.size()) break;
      std::string joined = "(";
      for (std::size_t j = 0; j < take; ++j) {
        if (j > 0) joined += ',';
        joined += parts[parts.size() - 1 - j];
      }
      joined += ')';
      joined += length();
      parts.resize(parts.size() - take);
      parts.insert(parts.begin() + static_cast<long>(random() % (parts.size() + 1)), joined);
    }
    std::string line = "(";
    for (std::size_t j = 0; j < parts.size(); ++j) line += (j == 0 ? "" : ",") + parts[j];
    lines.push_back(line + ");");
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(Consensus, RandomTreesAsTheBruteForceHasThem) {
  std::mt19937 random(25);
  for (int trial = 0; trial < 3000; ++trial) {
    const std::string text = random_trees(random);
    std::vector<formats::Nwktree> trees;
    std::string error;
    ASSERT_EQ(formats::read_newick_text(text, trees, error), 0) << text << error;
    for (Consensus_rule rule : {Consensus_rule::STRICT, Consensus_rule::MAJORITY, Consensus_rule::EXTENDED}) {
      for (bool rooted : {false, true}) {
        SCOPED_TRACE(text + " rule " + std::to_string(static_cast<int>(rule)) + (rooted ? " rooted" : ""));
        ASSERT_EQ(consensus(text, rule, rooted, formats::Support::COUNTS), plain_consensus(trees, rule, rooted));
      }
    }
  }
}

// Sets of 2 to 8 larger trees that share much and clash much, the way
// replicates do: one shape over leaf orders that differ by a few swaps or by
// one leaf moved, ladders over orders shuffled anew, and trees of a shape of
// their own. The extended rule then turns away groups whose parts were turned
// away before, at every depth, and keeps groups above them.
std::string related_trees(std::mt19937& random) {
  const unsigned n = 9 + random() % 32;
  const unsigned number_trees = 2 + random() % 7;
  const unsigned shape = random();
  std::vector<unsigned> base(n);
  for (unsigned r = 0; r < n; ++r) base[r] = r;
  std::shuffle(base.begin(), base.end(), random);
  std::string text;
  for (unsigned k = 0; k < number_trees; ++k) {
    std::vector<unsigned> order = base;
    const unsigned kind = random() % 6;
    if (kind == 0) {
      std::shuffle(order.begin(), order.end(), random);
    } else if (kind == 1) {
      const unsigned from = random() % n;
      const unsigned leaf = order[from];
      order.erase(order.begin() + from);
      order.insert(order.begin() + random() % n, leaf);
    } else {
      for (unsigned swaps = random() % 3; swaps > 0; --swaps) std::swap(order[random() % n], order[random() % n]);
    }
    const bool ladder = kind <= 1 || random() % 4 == 0;
    std::mt19937 joins(kind == 5 ? random() : shape);
    std::vector<std::string> parts;
    for (unsigned r : order) {
      std::string leaf = "L";
      leaf += std::to_string(r);
      if (random() % 4 != 0) leaf += ":1";
      parts.push_back(leaf);
    }
    if (ladder) {
      // Opened all at once, then closed one leaf at a time.
      const bool one_child = joins() % 2 == 0;  // a node of one child above the ladder
      std::string line(n - 1 + (one_child ? 1 : 0), '(');
      line += parts[0];
      for (unsigned j = 1; j + 1 < n; ++j) line += "," + parts[j] + ")";
      if (one_child) line += ")";
      text += line + "," + parts[n - 1] + ");\n";
      continue;
    }
    while (parts.size() > 3) {
      const std::size_t take = joins() % 7 == 0 ? 1 : 2 + joins() % 2;
      if (take >= parts.size()) break;
      const std::size_t at = joins() % (parts.size() - take + 1);
      std::string joined = "(";
      for (std::size_t j = 0; j < take; ++j) joined += (j == 0 ? "" : ",") + parts[at + j];
      joined += ")";
      parts.erase(parts.begin() + static_cast<long>(at), parts.begin() + static_cast<long>(at + take));
      parts.insert(parts.begin() + static_cast<long>(at), joined);
    }
    std::string line = "(";
    for (std::size_t j = 0; j < parts.size(); ++j) line += (j == 0 ? "" : ",") + parts[j];
    text += line + ");\n";
  }
  return text;
}

TEST(Consensus, RelatedLargerTreesAsTheBruteForceHasThem) {
  std::mt19937 random(2025);
  for (int trial = 0; trial < 1500; ++trial) {
    const std::string text = related_trees(random);
    std::vector<formats::Nwktree> trees;
    std::string error;
    ASSERT_EQ(formats::read_newick_text(text, trees, error), 0) << text << error;
    for (Consensus_rule rule : {Consensus_rule::MAJORITY, Consensus_rule::EXTENDED}) {
      for (bool rooted : {false, true}) {
        SCOPED_TRACE(text + " rule " + std::to_string(static_cast<int>(rule)) + (rooted ? " rooted" : ""));
        ASSERT_EQ(consensus(text, rule, rooted, formats::Support::COUNTS), plain_consensus(trees, rule, rooted));
      }
    }
  }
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
