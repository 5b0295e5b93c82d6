// Two trees compared by their splits: each tree is taken apart into the
// groups of samples below its edges (divisions of the sample set when
// unrooted, clusters when rooted), the groups of the inner branches are
// matched for the Robinson-Foulds distance, and the lengths of all groups,
// a group that a tree lacks counting 0, give the branch-score distance.
#include "tools/consensus/SPLITS.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>

namespace consensus {

namespace {

using Word = std::uint64_t;
constexpr unsigned WORD_BITS = 64;

unsigned count_bits(const Splitbits& bits) {
  unsigned count = 0;
  for (Word w : bits) count += static_cast<unsigned>(__builtin_popcountll(w));
  return count;
}

bool has_bit(const Splitbits& bits, unsigned r) { return ((bits[r / WORD_BITS] >> (r % WORD_BITS)) & 1u) != 0; }

std::string key_of(const Splitbits& bits) {
  std::string key(bits.size() * sizeof(Word), '\0');
  std::memcpy(key.data(), bits.data(), key.size());
  return key;
}

// The smaller group first, then the one that holds the lowest-ranked sample
// where the two differ: the order in which the splits are listed.
bool listed_first(const Splitbits& a, const Splitbits& b) {
  const unsigned size_a = count_bits(a);
  const unsigned size_b = count_bits(b);
  if (size_a != size_b) return size_a < size_b;
  for (std::size_t w = 0; w < a.size(); ++w) {
    const Word differ = a[w] ^ b[w];
    if (differ != 0) return (a[w] & (differ & (~differ + 1))) != 0;
  }
  return false;
}

Splitbits other_side(const Splitbits& bits, unsigned n) {
  Splitbits out(bits.size(), 0);
  for (unsigned r = 0; r < n; ++r) {
    if (!has_bit(bits, r)) out[r / WORD_BITS] |= Word{1} << (r % WORD_BITS);
  }
  return out;
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// A tree's groups, each once, with the lengths of its edges added.
struct Treegroups {
  std::map<std::string, std::size_t> index;   // key -> groups
  std::vector<Splitbits> groups;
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
                 Treegroups& out) {
  const std::size_t words = (n + WORD_BITS - 1) / WORD_BITS;
  Splitbits all(words, 0);
  for (unsigned r = 0; r < n; ++r) all[r / WORD_BITS] |= Word{1} << (r % WORD_BITS);
  std::vector<Splitbits> below(tree.nodes.size(), Splitbits(words, 0));
  for (unsigned v = 0; v < tree.nodes.size(); ++v) {
    if (!tree.nodes[v].children.empty()) continue;
    const unsigned r = rank.at(match_name(tree.nodes[v].label));
    below[v][r / WORD_BITS] |= Word{1} << (r % WORD_BITS);
  }
  // Children come after their parents: a backward sweep completes each set
  // before it joins its parent's.
  for (std::size_t v = tree.nodes.size(); v-- > 1;) {
    Splitbits& parent = below[tree.nodes[v].parent];
    for (std::size_t w = 0; w < words; ++w) parent[w] |= below[v][w];
  }
  for (std::size_t v = 1; v < tree.nodes.size(); ++v) {
    Splitbits group = below[v];
    if (!rooted && has_bit(group, 0)) {
      for (std::size_t w = 0; w < words; ++w) group[w] = ~group[w] & all[w];
    }
    const unsigned size = count_bits(group);
    if (size == 0 || size == n) continue;  // an edge that divides nothing
    const formats::Nwknode& node = tree.nodes[v];
    ++out.edges;
    if (!node.has_length) ++out.without_length;
    else if (!std::isfinite(node.length)) ++out.nonfinite;
    const auto [at, added] = out.index.try_emplace(key_of(group), out.groups.size());
    if (added) {
      out.groups.push_back(group);
      out.lengths.push_back(0.0);
      const bool inner = size >= 2 && size <= (rooted ? n - 1 : n - 2);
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
  Treegroups ga, gb;
  take_groups(a, rank, n, rooted, ga);
  take_groups(b, rank, n, rooted, gb);

  std::map<std::string, std::string> given = given_names(a);
  for (const std::string& name : names_a) result.names.push_back(given[name]);
  result.splits_a = ga.inner;
  result.splits_b = gb.inner;
  auto inner = [&](const Splitbits& bits) {
    const unsigned size = count_bits(bits);
    return size >= 2 && size <= (rooted ? n - 1 : n - 2);
  };
  for (std::size_t g = 0; g < ga.groups.size(); ++g) {
    if (!inner(ga.groups[g])) continue;
    if (gb.index.count(key_of(ga.groups[g])) != 0) ++result.shared;
    else result.only_a.push_back(ga.groups[g]);
  }
  for (std::size_t g = 0; g < gb.groups.size(); ++g) {
    if (inner(gb.groups[g]) && ga.index.count(key_of(gb.groups[g])) == 0) result.only_b.push_back(gb.groups[g]);
  }
  if (!rooted) {
    for (auto* list : {&result.only_a, &result.only_b}) {
      for (Splitbits& split : *list) {
        if (2 * count_bits(split) > n) split = other_side(split, n);
      }
    }
  }
  std::sort(result.only_a.begin(), result.only_a.end(), listed_first);
  std::sort(result.only_b.begin(), result.only_b.end(), listed_first);
  result.distance = result.splits_a + result.splits_b - 2 * result.shared;

  result.no_lengths = lengths_fault("A", ga);
  if (result.no_lengths.empty()) result.no_lengths = lengths_fault("B", gb);
  if (!result.no_lengths.empty()) return 0;
  // The squared differences added in the byte order of the groups' keys, so
  // that the sum does not hang on the order in which a file gives the nodes.
  std::map<std::string, std::pair<double, double>> both;
  for (const auto& [key, g] : ga.index) both[key].first = ga.lengths[g];
  for (const auto& [key, g] : gb.index) both[key].second = gb.lengths[g];
  double sum = 0.0;
  for (const auto& [key, pair] : both) {
    const double difference = pair.first - pair.second;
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

std::string split_names(const Splitbits& bits, const std::vector<std::string>& names) {
  std::string text;
  for (unsigned r = 0; r < names.size(); ++r) {
    if (has_bit(bits, r)) text += (text.empty() ? "" : ", ") + names[r];
  }
  return text;
}

}  // namespace consensus
