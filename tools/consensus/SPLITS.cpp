// Two trees compared by their splits: each tree is taken apart into the
// groups of samples below its edges (divisions of the sample set when
// unrooted, clusters when rooted), the groups of the inner branches are
// matched for the Robinson-Foulds distance, and the lengths of all groups,
// a group that a tree lacks counting 0, give the branch-score distance.
//
// The groups are sets of one shared store built from the leaves up, so that
// equal groups of the two trees are one number and a tree of n samples costs
// about n log n whatever its shape. A division is the side of its edge
// without the first sample: the set below the edge, or for the edges on the
// path from the first sample to the root the rest of the samples, gathered
// from the root down that path.
#include "tools/consensus/SPLITS.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <unordered_map>

namespace consensus {

namespace {

// The order of the groups' bit sets (sample r at bit r % 8 of byte r / 8)
// as strings of bytes: at the first byte where they differ, the one holding
// the highest-ranked sample in that byte where they differ is the later.
// The branch-score sum is added in this order.
bool key_before(const Leafsets& sets, unsigned a, unsigned b) {
  if (a == b) return false;
  const unsigned byte = sets.first_difference(a, b) / 8 * 8;
  const auto leaves = static_cast<unsigned>(sets.single.size());
  const unsigned count = std::min(8u, leaves - byte);
  return sets.bits(a, byte, count) < sets.bits(b, byte, count);
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// A tree's groups, each once, with the lengths of its edges added.
struct Treegroups {
  std::unordered_map<unsigned, std::size_t> index;  // set -> groups
  std::vector<unsigned> groups;
  std::vector<double> lengths;
  unsigned inner = 0;                         // groups of inner branches
  unsigned without_length = 0;                // edges without a length
  unsigned nonfinite = 0;                     // edges whose length is inf or nan
  unsigned edges = 0;
};

// A sample's name as the trees are matched by it: a tree file keeps a blank
// that Newick writers (kelvo-tree's too) give as "_", so the two are one
// character here.
std::string match_name(std::string name) {
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return name;
}

// The leaves' names of a tree in byte order; false on a name given twice.
bool sorted_names(const formats::Nwktree& tree, std::vector<std::string>& names, std::string& twice) {
  names.clear();
  std::map<std::string, std::string> seen;
  for (unsigned v : tree.leaves()) {
    const std::string& label = tree.nodes[v].label;
    const auto [at, added] = seen.emplace(match_name(label), label);
    if (!added) {
      twice = quoted(at->second) + " twice" + (at->second == label ? "" : " (also as " + quoted(label) + ")");
      return false;
    }
    names.push_back(at->first);
  }
  std::sort(names.begin(), names.end());
  return true;
}

// A tree's names as it gives them, by the names they are matched by.
std::map<std::string, std::string> given_names(const formats::Nwktree& tree) {
  std::map<std::string, std::string> given;
  for (unsigned v : tree.leaves()) given.emplace(match_name(tree.nodes[v].label), tree.nodes[v].label);
  return given;
}

// The names of one list that the other lacks, both sorted, as "A", "B" in
// the form that the tree of the first list gives them.
std::string missing_from(const std::vector<std::string>& from, const std::vector<std::string>& other,
                         const formats::Nwktree& tree) {
  std::vector<std::string> only;
  std::set_difference(from.begin(), from.end(), other.begin(), other.end(), std::back_inserter(only));
  std::map<std::string, std::string> given = given_names(tree);
  std::string text;
  for (const std::string& name : only) text += (text.empty() ? "" : ", ") + quoted(given[name]);
  return text;
}

void take_groups(const formats::Nwktree& tree, const std::map<std::string, unsigned>& rank, unsigned n, bool rooted,
                 Leafsets& sets, Treegroups& out) {
  const std::size_t size = tree.nodes.size();
  std::vector<unsigned> below(size, 0);
  std::size_t first_leaf = 0;
  for (std::size_t v = 0; v < size; ++v) {
    if (!tree.nodes[v].children.empty()) continue;
    const unsigned r = rank.at(match_name(tree.nodes[v].label));
    below[v] = sets.single[r];
    if (r == 0) first_leaf = v;
  }
  // Children come after their parents: a backward sweep completes each set
  // before it joins its parent's.
  for (std::size_t v = size; v-- > 1;) {
    unsigned& parent = below[tree.nodes[v].parent];
    parent = sets.join(parent, below[v]);
  }
  std::vector<unsigned> group = below;
  if (!rooted) {
    // Down the path from the root to the first sample, the samples off it:
    // each edge on the path divides them from the rest.
    std::vector<std::size_t> path;
    for (std::size_t v = first_leaf; v != 0; v = tree.nodes[v].parent) path.push_back(v);
    unsigned rest = 0;
    std::size_t above = 0;
    for (std::size_t k = path.size(); k-- > 0;) {
      const std::size_t v = path[k];
      for (unsigned c : tree.nodes[above].children) {
        if (c != v) rest = sets.join(rest, below[c]);
      }
      group[v] = rest;
      above = v;
    }
  }
  for (std::size_t v = 1; v < size; ++v) {
    const unsigned set = group[v];
    const unsigned leaves = sets.nodes[set].size;
    if (leaves == 0 || leaves == n) continue;  // an edge that divides nothing
    const formats::Nwknode& node = tree.nodes[v];
    ++out.edges;
    if (!node.has_length) ++out.without_length;
    else if (!std::isfinite(node.length)) ++out.nonfinite;
    const auto [at, added] = out.index.try_emplace(set, out.groups.size());
    if (added) {
      out.groups.push_back(set);
      out.lengths.push_back(0.0);
      const bool inner = leaves >= 2 && leaves <= (rooted ? n - 1 : n - 2);
      if (inner) ++out.inner;
    }
    if (node.has_length) out.lengths[at->second] += node.length;
  }
}

std::string lengths_fault(const char* which, const Treegroups& tree) {
  if (tree.without_length == tree.edges) return std::string("tree ") + which + " has no branch lengths";
  if (tree.without_length > 0) {
    return std::string("tree ") + which + " gives no length to " + std::to_string(tree.without_length) +
           " of its " + std::to_string(tree.edges) + " edges";
  }
  if (tree.nonfinite > 0) {
    return std::string("tree ") + which + " has " + std::to_string(tree.nonfinite) +
           " branch length" + (tree.nonfinite == 1 ? "" : "s") + " that are not finite numbers";
  }
  return "";
}

}  // namespace

int compare_splits(const formats::Nwktree& a, const formats::Nwktree& b, bool rooted, Splitcomparison& result,
                   std::string& error) {
  result = Splitcomparison{};
  std::vector<std::string> names_a, names_b;
  std::string twice;
  if (!sorted_names(a, names_a, twice)) {
    error = "tree A has the sample " + twice;
    return 1;
  }
  if (!sorted_names(b, names_b, twice)) {
    error = "tree B has the sample " + twice;
    return 1;
  }
  if (names_a != names_b) {
    const std::string only_a = missing_from(names_a, names_b, a);
    const std::string only_b = missing_from(names_b, names_a, b);
    error = "the trees have different samples:";
    if (!only_a.empty()) error += " only tree A has " + only_a + (only_b.empty() ? "" : ";");
    if (!only_b.empty()) error += " only tree B has " + only_b;
    return 1;
  }
  if (names_a.size() < 3) {
    error = "the trees have " + std::to_string(names_a.size()) + " samples; a comparison needs at least 3";
    return 1;
  }
  if (rooted) {
    for (const auto& [tree, which] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
      const std::size_t children = tree->nodes[0].children.size();
      if (children != 2) {
        error = std::string("tree ") + which + " is not rooted: its root has " + std::to_string(children) +
                " children, not 2; compare the trees unrooted";
        return 1;
      }
    }
  }
  const auto n = static_cast<unsigned>(names_a.size());
  std::map<std::string, unsigned> rank;
  for (unsigned r = 0; r < n; ++r) rank.emplace(names_a[r], r);
  Leafsets& sets = result.sets;
  sets.start(n);
  result.rooted = rooted;
  Treegroups ga, gb;
  take_groups(a, rank, n, rooted, sets, ga);
  take_groups(b, rank, n, rooted, sets, gb);

  std::map<std::string, std::string> given = given_names(a);
  for (const std::string& name : names_a) result.names.push_back(given[name]);
  result.splits_a = ga.inner;
  result.splits_b = gb.inner;
  auto inner = [&](unsigned set) {
    const unsigned size = sets.nodes[set].size;
    return size >= 2 && size <= (rooted ? n - 1 : n - 2);
  };
  for (unsigned set : ga.groups) {
    if (!inner(set)) continue;
    if (gb.index.count(set) != 0) ++result.shared;
    else result.only_a.push_back(set);
  }
  for (unsigned set : gb.groups) {
    if (inner(set) && ga.index.count(set) == 0) result.only_b.push_back(set);
  }
  result.distance = result.splits_a + result.splits_b - 2 * result.shared;

  result.no_lengths = lengths_fault("A", ga);
  if (result.no_lengths.empty()) result.no_lengths = lengths_fault("B", gb);
  if (!result.no_lengths.empty()) return 0;
  // The squared differences added in the byte order of the groups' bit
  // sets, so that the sum does not hang on the order in which a file gives
  // the nodes.
  std::unordered_map<unsigned, std::pair<double, double>> both;
  for (std::size_t g = 0; g < ga.groups.size(); ++g) both[ga.groups[g]].first = ga.lengths[g];
  for (std::size_t g = 0; g < gb.groups.size(); ++g) both[gb.groups[g]].second = gb.lengths[g];
  // Each set's first four bytes from its first one that is not zero tell
  // most pairs apart without a walk through the store.
  std::vector<std::pair<std::uint64_t, unsigned>> order;
  order.reserve(both.size());
  for (const auto& entry : both) {
    const unsigned set = entry.first;
    const unsigned byte = sets.nodes[set].first / 8;
    const unsigned count = std::min(32u, n - 8 * byte);
    const std::uint64_t prefix = __builtin_bswap32(sets.bits(set, 8 * byte, count));
    order.emplace_back((std::uint64_t{0xFFFFFFFFu - byte} << 32) | prefix, set);
  }
  std::sort(order.begin(), order.end(), [&](const auto& x, const auto& y) {
    return x.first != y.first ? x.first < y.first : key_before(sets, x.second, y.second);
  });
  double sum = 0.0;
  for (const auto& [prefix, set] : order) {
    const auto& [length_a, length_b] = both[set];
    const double difference = length_a - length_b;
    sum += difference * difference;
  }
  result.branch_score = std::sqrt(sum);
  if (!std::isfinite(result.branch_score)) {
    result.no_lengths = "the branch lengths are too large for their squares to be added";
    return 0;
  }
  result.lengths = true;
  return 0;
}

std::vector<std::string> listed_splits(const Splitcomparison& result, const std::vector<unsigned>& only) {
  const auto n = static_cast<unsigned>(result.names.size());
  std::vector<std::vector<unsigned>> splits;
  for (unsigned set : only) {
    std::vector<unsigned> ranks = result.sets.ranks(set);
    if (!result.rooted && 2 * ranks.size() > n) {
      std::vector<unsigned> other;
      std::size_t k = 0;
      for (unsigned r = 0; r < n; ++r) {
        if (k < ranks.size() && ranks[k] == r) ++k;
        else other.push_back(r);
      }
      ranks.swap(other);
    }
    splits.push_back(std::move(ranks));
  }
  // The smaller first, then the one holding the lowest-ranked sample where
  // the two differ.
  std::sort(splits.begin(), splits.end(), [](const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });
  std::vector<std::string> out;
  for (const std::vector<unsigned>& ranks : splits) {
    std::string text;
    for (unsigned r : ranks) text += (text.empty() ? "" : ", ") + result.names[r];
    out.push_back(text);
  }
  return out;
}

}  // namespace consensus
