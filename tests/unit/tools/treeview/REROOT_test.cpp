// Rerooting: the root on the outgroup's branch or at the midpoint, and every
// branch of the unrooted tree kept with its length and its support label.
#include "tools/treeview/REROOT.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "support/tools_test_util.hpp"
#include "tools/treeview/NWKCMD.hpp"

using namespace treeview;

namespace {

formats::Nwktree one_tree(const std::string& text) {
  std::vector<formats::Nwktree> trees;
  std::string error;
  EXPECT_EQ(formats::read_newick_text(text, trees, error), 0) << error;
  return trees.empty() ? formats::Nwktree{} : trees[0];
}

std::string rooted_on(const std::string& text, const std::vector<std::string>& outgroup) {
  formats::Nwktree tree = basal_trifurcation(one_tree(text));
  unsigned node = 0;
  double share = 0.5;
  std::string error;
  const int status = outgroup.empty() ? find_midpoint(tree, node, share, error)
                                      : find_outgroup(tree, outgroup, node, error);
  if (status != 0) return "error: " + error;
  return rewrite_newick(reroot(tree, node, share), false);
}

struct Branch {
  double length = 0.0;
  std::string label;
};

// The branches of the unrooted tree: each division of the leaves (the side
// without the first leaf by name), with its length (both edges at a root of
// two children added) and its support label.
std::map<std::set<std::string>, Branch> branches(const formats::Nwktree& tree) {
  std::vector<std::set<std::string>> below(tree.nodes.size());
  std::set<std::string> all;
  for (std::size_t v = tree.nodes.size(); v-- > 0;) {
    if (tree.nodes[v].children.empty()) below[v].insert(tree.nodes[v].label);
    if (v > 0) below[tree.nodes[v].parent].insert(below[v].begin(), below[v].end());
  }
  all = below[0];
  std::map<std::set<std::string>, Branch> out;
  for (unsigned v = 1; v < tree.nodes.size(); ++v) {
    std::set<std::string> side = below[v];
    if (side.count(*all.begin()) != 0) {
      std::set<std::string> other;
      for (const std::string& name : all) {
        if (side.count(name) == 0) other.insert(name);
      }
      side = other;
    }
    Branch& branch = out[side];
    branch.length += tree.nodes[v].length;
    if (!tree.nodes[v].children.empty() && branch.label.empty()) branch.label = tree.nodes[v].label;
  }
  return out;
}

TEST(Reroot, OnTheOutgroupsBranchOrAtTheMidpoint) {
  const std::string tree = "((A:1,B:2)87:1,C:3,D:1);";
  struct Case { std::vector<std::string> outgroup; const char* rooted; };
  const Case cases[] = {
      {{"D"}, "(D:0.500000,((A:1.000000,B:2.000000)87:1.000000,C:3.000000):0.500000);\n"},
      {{"C"}, "(C:1.500000,((A:1.000000,B:2.000000)87:1.000000,D:1.000000):1.500000);\n"},
      // Either side of a branch names it; the support goes to both edges.
      {{"A", "B"}, "((A:1.000000,B:2.000000)87:0.500000,(C:3.000000,D:1.000000)87:0.500000);\n"},
      {{"C", "D"}, "((A:1.000000,B:2.000000)87:0.500000,(C:3.000000,D:1.000000)87:0.500000);\n"},
      {{"A", "C"}, "error: no branch of the tree separates exactly A, C from the other samples: they "
                   "are not one group in it"},
      {{"E"}, "error: the outgroup's E is not a sample of the tree"},
      {{"A", "B", "C", "D"}, "error: an outgroup of 4 of the 4 samples separates nothing"},
      // Midpoint: B to C is the longest path (6); its middle lies at the node of A and B.
      {{}, "((A:1.000000,B:2.000000)87:1.000000,(C:3.000000,D:1.000000)87:0.000000);\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rooted);
    EXPECT_EQ(rooted_on(tree, c.outgroup), c.rooted);
  }
  // A name with blanks matches its written form with "_".
  EXPECT_EQ(rooted_on("('Homo sapiens':1,B:1,C:1);", {"Homo_sapiens"}),
            "(Homo_sapiens:0.500000,(B:1.000000,C:1.000000):0.500000);\n");
  // The midpoint inside a branch: A to D is 10, its middle 4 along the 9 of D.
  EXPECT_EQ(rooted_on("(A:1,B:1,(C:1,D:9)50:0);", {}),
            "(D:5.000000,(C:1.000000,(A:1.000000,B:1.000000)50:0.000000):4.000000);\n");
}

// On every branch of random trees, and on kelvo's own tree file: rooted on
// it, the tree has the same branches with the same lengths and supports as
// before, and the outgroup below one edge of the root.
TEST(Reroot, EveryBranchKeepsItsLengthAndSupport) {
  std::vector<formats::Nwktree> trees;
  unsigned long long state = 17;
  auto next = [&](unsigned bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state >> 33) % bound);
  };
  for (unsigned n : {4u, 9u, 30u}) {
    std::vector<std::string> clusters;
    // Appended rather than "s" + to_string(k): GCC 12 warns falsely (-Wrestrict)
    // about that operator+ once it is inlined.
    for (unsigned k = 0; k < n; ++k) clusters.push_back(std::string("s").append(std::to_string(k)));
    unsigned label = 0;
    while (clusters.size() > 2) {
      const unsigned a = next(static_cast<unsigned>(clusters.size()));
      const unsigned b = (a + 1 + next(static_cast<unsigned>(clusters.size()) - 1)) % static_cast<unsigned>(clusters.size());
      const std::string joined = "(" + clusters[a] + ":" + std::to_string(next(100)) + "," +
                                 clusters[b] + ":" + std::to_string(next(100)) + ")" +
                                 std::to_string(++label);
      clusters.erase(clusters.begin() + std::max(a, b));
      clusters.erase(clusters.begin() + std::min(a, b));
      clusters.push_back(joined);
    }
    trees.push_back(one_tree("(" + clusters[0] + ":3," + clusters[1] + ":5);"));
  }
  trees.push_back(tree_file_as_newick(load_tree("nj4.tre"), formats::Support::COUNTS));
  trees.push_back(tree_file_as_newick(load_tree("laurasiatherian_nj.tre"), formats::Support::PERCENT));
  for (const formats::Nwktree& given : trees) {
    const formats::Nwktree tree = basal_trifurcation(given);
    const auto before = branches(tree);
    EXPECT_EQ(branches(given).size(), before.size());
    for (unsigned v = 1; v < tree.nodes.size(); ++v) {
      const formats::Nwktree rooted = reroot(tree, v, 0.25);
      SCOPED_TRACE(rewrite_newick(rooted, false));
      ASSERT_EQ(rooted.nodes[0].children.size(), 2u);
      const auto after = branches(rooted);
      ASSERT_EQ(after.size(), before.size());
      for (const auto& [side, branch] : before) {
        ASSERT_EQ(after.count(side), 1u);
        EXPECT_DOUBLE_EQ(after.at(side).length, branch.length);
        EXPECT_EQ(after.at(side).label, branch.label);
      }
    }
  }
}

}  // namespace
