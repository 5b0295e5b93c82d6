// The consensus of a set of trees: every tree is taken apart into the groups
// of leaves below its branches (divisions of the leaf set for unrooted trees,
// clusters for rooted ones), the groups are counted over the trees, the rule
// chooses the groups to keep, and the kept groups, which are compatible, are
// put together again into one tree by inclusion.
#include "tools/consensus/CONSENSE.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace {

using Word = std::uint64_t;
constexpr unsigned WORD_BITS = 64;

// A set of leaves by rank, as words of bits, leaf r at bit r % 64 of word r / 64.
using Bits = std::vector<Word>;

struct Group {
  Bits bits;
  unsigned size = 0;
  unsigned count = 0;          // trees with the group
  double length_sum = 0.0;     // over the trees that give it a finite length
  double length_scaled = 0.0;  // the same sum of lengths times 2^-64, which cannot overflow
  unsigned length_count = 0;
};

std::string key_of(const Bits& bits) {
  std::string key(bits.size() * sizeof(Word), '\0');
  std::memcpy(key.data(), bits.data(), key.size());
  return key;
}

unsigned lowest_bit(const Bits& bits) {
  for (std::size_t w = 0; w < bits.size(); ++w) {
    if (bits[w] != 0) return static_cast<unsigned>(w * WORD_BITS) + static_cast<unsigned>(__builtin_ctzll(bits[w]));
  }
  return 0;
}

bool contains(const Bits& outer, const Bits& inner) {
  for (std::size_t w = 0; w < outer.size(); ++w) {
    if ((inner[w] & ~outer[w]) != 0) return false;
  }
  return true;
}

bool disjoint(const Bits& a, const Bits& b) {
  for (std::size_t w = 0; w < a.size(); ++w) {
    if ((a[w] & b[w]) != 0) return false;
  }
  return true;
}

// Two groups can stand in one tree when they nest or do not meet. Groups of
// unrooted trees all lack the first leaf, so their complements always meet.
bool compatible(const Bits& a, const Bits& b) { return disjoint(a, b) || contains(a, b) || contains(b, a); }

// The tie order of the extended rule: the smaller group first, then the group
// that holds the lowest-ranked leaf where the two differ.
bool comes_first(const Group& a, const Group& b) {
  if (a.count != b.count) return a.count > b.count;
  if (a.size != b.size) return a.size < b.size;
  for (std::size_t w = 0; w < a.bits.size(); ++w) {
    const Word differ = a.bits[w] ^ b.bits[w];
    if (differ != 0) return (a.bits[w] & (differ & (~differ + 1))) != 0;
  }
  return false;
}

struct Tally {
  unsigned number_leaves = 0;
  std::size_t words = 0;
  Bits all;                                   // every leaf
  std::vector<std::string> names;             // by rank
  std::vector<Group> groups;
  std::unordered_map<std::string, unsigned> index;  // key -> groups
  std::vector<Word> work;                     // one tree's sets, kept from tree to tree

  // The group of these leaves, of which there are size.
  unsigned find_or_add(const Word* bits, unsigned size) {
    std::string key(words * sizeof(Word), '\0');
    std::memcpy(key.data(), bits, key.size());
    auto [it, added] = index.try_emplace(std::move(key), static_cast<unsigned>(groups.size()));
    if (added) groups.push_back(Group{Bits(bits, bits + words), size, 0, 0.0, 0});
    return it->second;
  }
};

std::string where(unsigned k, const Nwktree& tree) {
  return "tree " + std::to_string(k + 1) + " (line " + std::to_string(tree.line) + ")";
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The ranks of the first tree's leaves; every other tree must have the same.
bool rank_leaves(const std::vector<Nwktree>& trees, Tally& tally, std::string& error) {
  std::vector<std::string> names;
  for (unsigned v : trees[0].leaves()) names.push_back(trees[0].nodes[v].label);
  std::sort(names.begin(), names.end());
  for (std::size_t k = 1; k < names.size(); ++k) {
    if (names[k] == names[k - 1]) {
      error = where(0, trees[0]) + " has the leaf " + quoted(names[k]) + " twice";
      return false;
    }
  }
  if (names.size() < 3) {
    error = where(0, trees[0]) + " has " + std::to_string(names.size()) +
            " leaves: a consensus needs at least 3";
    return false;
  }
  tally.number_leaves = static_cast<unsigned>(names.size());
  tally.words = (names.size() + WORD_BITS - 1) / WORD_BITS;
  tally.all.assign(tally.words, 0);
  for (unsigned r = 0; r < tally.number_leaves; ++r) tally.all[r / WORD_BITS] |= Word{1} << (r % WORD_BITS);
  tally.names = std::move(names);
  return true;
}

struct Edge {
  unsigned group;
  bool has_length;
  double length;
};

// Counts the groups of one tree; a group met twice in it (the two edges at a
// root of two children in unrooted trees, a node of one child) counts once,
// with the lengths of its edges added.
bool tally_tree(unsigned k, const Nwktree& tree, bool rooted, Tally& tally,
                std::unordered_map<std::string, unsigned>& rank, std::string& error) {
  const unsigned n = tally.number_leaves;
  const std::size_t words = tally.words;
  // The leaves below each inner node, as one block of words per inner node
  // (a leaf's is its own bit), and the number below every node, summed from
  // the children rather than counted in the words.
  std::vector<std::size_t> block(tree.nodes.size(), 0);
  std::size_t inner = 0;
  for (std::size_t v = 0; v < tree.nodes.size(); ++v) {
    if (!tree.nodes[v].children.empty()) block[v] = inner++ * words;
  }
  std::vector<Word>& below = tally.work;
  below.assign(inner * words, 0);
  std::vector<unsigned> leaf_rank(tree.nodes.size(), 0);
  std::vector<unsigned> leaves_below(tree.nodes.size(), 0);
  std::vector<bool> seen(n, false);
  unsigned leaves = 0;
  for (unsigned v = 0; v < tree.nodes.size(); ++v) {
    const Nwknode& node = tree.nodes[v];
    if (!node.children.empty()) continue;
    const auto found = rank.find(node.label);
    if (found == rank.end()) {
      error = where(k, tree) + " has the leaf " + quoted(node.label) +
              ", which tree 1 has not: the trees must have the same leaves";
      return false;
    }
    if (seen[found->second]) {
      error = where(k, tree) + " has the leaf " + quoted(node.label) + " twice";
      return false;
    }
    seen[found->second] = true;
    ++leaves;
    leaf_rank[v] = found->second;
    leaves_below[v] = 1;
  }
  if (leaves != n) {
    for (unsigned r = 0; r < n; ++r) {
      if (!seen[r]) {
        error = where(k, tree) + " lacks the leaf " + quoted(tally.names[r]) +
                " of tree 1: the trees must have the same leaves";
        return false;
      }
    }
  }
  // Children come after their parents, so a backward sweep completes every
  // set before it is added to its parent's.
  for (std::size_t v = tree.nodes.size(); v-- > 1;) {
    Word* parent = &below[block[tree.nodes[v].parent]];
    if (tree.nodes[v].children.empty()) {
      parent[leaf_rank[v] / WORD_BITS] |= Word{1} << (leaf_rank[v] % WORD_BITS);
    } else {
      const Word* mine = &below[block[v]];
      for (std::size_t w = 0; w < words; ++w) parent[w] |= mine[w];
    }
    leaves_below[tree.nodes[v].parent] += leaves_below[v];
  }
  std::vector<Edge> edges;
  Bits complement(words, 0);
  Bits single(words, 0);
  for (std::size_t v = 1; v < tree.nodes.size(); ++v) {
    const bool leaf = tree.nodes[v].children.empty();
    if (leaf) single[leaf_rank[v] / WORD_BITS] = Word{1} << (leaf_rank[v] % WORD_BITS);
    const Word* group = leaf ? single.data() : &below[block[v]];
    unsigned size = leaves_below[v];
    if (!rooted && (group[0] & 1u) != 0) {
      for (std::size_t w = 0; w < words; ++w) complement[w] = ~group[w] & tally.all[w];
      group = complement.data();
      size = n - size;
    }
    if (size != 0 && size != n) {  // else an edge that divides nothing
      edges.push_back({tally.find_or_add(group, size), tree.nodes[v].has_length, tree.nodes[v].length});
    }
    if (leaf) single[leaf_rank[v] / WORD_BITS] = 0;
  }
  std::stable_sort(edges.begin(), edges.end(),
                   [](const Edge& a, const Edge& b) { return a.group < b.group; });
  for (std::size_t e = 0; e < edges.size();) {
    Group& group = tally.groups[edges[e].group];
    bool has_length = false;
    bool finite = true;
    double length = 0.0;
    double scaled = 0.0;
    for (const unsigned g = edges[e].group; e < edges.size() && edges[e].group == g; ++e) {
      if (edges[e].has_length) {
        finite = finite && std::isfinite(edges[e].length);
        length += edges[e].length;
        scaled += edges[e].length * 0x1p-64;
        has_length = true;
      }
    }
    ++group.count;
    // A tree whose length of the group is infinite or not a number (a
    // replicate of saturated distances) gives the mean nothing.
    if (has_length && finite) {
      group.length_sum += length;
      group.length_scaled += scaled;
      ++group.length_count;
    }
  }
  return true;
}

bool nontrivial(const Group& group, unsigned n, bool rooted) {
  return group.size >= 2 && group.size <= (rooted ? n - 1 : n - 2);
}

// The groups that the rule keeps.
std::vector<unsigned> choose(const Tally& tally, unsigned number_trees, const Consensus_options& options) {
  std::vector<unsigned> candidates;
  for (unsigned g = 0; g < tally.groups.size(); ++g) {
    if (nontrivial(tally.groups[g], tally.number_leaves, options.rooted)) candidates.push_back(g);
  }
  std::sort(candidates.begin(), candidates.end(), [&](unsigned a, unsigned b) {
    return comes_first(tally.groups[a], tally.groups[b]);
  });
  std::vector<unsigned> kept;
  for (unsigned g : candidates) {
    const Group& group = tally.groups[g];
    const bool majority = 2ULL * group.count > number_trees;
    if (options.rule == Consensus_rule::STRICT) {
      if (group.count == number_trees) kept.push_back(g);
    } else if (majority) {
      kept.push_back(g);  // groups in more than half of the trees always fit together
    } else if (options.rule == Consensus_rule::EXTENDED) {
      bool fits = true;
      for (unsigned other : kept) {
        if (!compatible(group.bits, tally.groups[other].bits)) {
          fits = false;
          break;
        }
      }
      if (fits) kept.push_back(g);
    }
  }
  return kept;
}

// A node of the consensus tree.
struct Cnode {
  std::vector<unsigned> children;
  unsigned group = 0;        // into tally.groups; the root has none
  unsigned first_leaf = 0;   // the lowest rank below the node
  bool leaf = false;
  std::string label;
  std::string length;        // empty: no tree gave one
};

// The mean as the plain sum over the count; when the sum of saturated
// lengths overflows, the same mean from the sum scaled by 2^-64, scaled
// back exactly. No length when no tree gave a finite one.
std::string mean_length(const Group& group) {
  if (group.length_count == 0) return "";
  const double count = static_cast<double>(group.length_count);
  double mean = group.length_sum / count;
  if (!std::isfinite(mean)) mean = group.length_scaled / count * 0x1p64;
  if (!std::isfinite(mean)) return "";
  return newick_length_round_trip(mean);
}

// Calls visit(r) for each leaf r of the set, in rank order.
template <class Visit>
void each_leaf(const Bits& bits, Visit visit) {
  for (std::size_t w = 0; w < bits.size(); ++w) {
    for (Word left = bits[w]; left != 0; left &= left - 1) {
      visit(static_cast<unsigned>(w * WORD_BITS) + static_cast<unsigned>(__builtin_ctzll(left)));
    }
  }
}

std::string write_tree(const std::vector<Cnode>& nodes, const Tally& tally) {
  const std::vector<std::string> labels = newick_labels(tally.names);
  std::string out;
  struct Frame {
    unsigned node;
    std::size_t next;
  };
  std::vector<Frame> stack = {{0, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const Cnode& node = nodes[frame.node];
    if (node.leaf) {
      out += labels[node.first_leaf];
    } else if (frame.next < node.children.size()) {
      out += frame.next == 0 ? '(' : ',';
      stack.push_back({node.children[frame.next++], 0});
      continue;
    } else {
      out += ')';
      out += node.label;
    }
    if (!node.length.empty()) out += ":" + node.length;
    stack.pop_back();
  }
  return out + ";\n";
}

}  // namespace

std::string consensus_newick(const std::vector<Nwktree>& trees, const Consensus_options& options,
                             std::string& error) {
  if (trees.empty()) {
    error = "no tree";
    return "";
  }
  Tally tally;
  if (!rank_leaves(trees, tally, error)) return "";
  std::unordered_map<std::string, unsigned> rank;
  for (unsigned r = 0; r < tally.number_leaves; ++r) rank.emplace(tally.names[r], r);
  for (unsigned k = 0; k < trees.size(); ++k) {
    if (!tally_tree(k, trees[k], options.rooted, tally, rank, error)) return "";
  }
  const auto number_trees = static_cast<unsigned>(trees.size());
  std::vector<unsigned> kept = choose(tally, number_trees, options);

  // Larger groups first, so that each finds its place below those that hold
  // it. The kept groups nest or do not meet, so the smallest group placed so
  // far that holds a group's first leaf holds the whole group: each leaf
  // keeps the deepest node placed above it, and a group is placed from its
  // first leaf up in one step, whatever the shape of the tree.
  std::stable_sort(kept.begin(), kept.end(),
                   [&](unsigned a, unsigned b) { return tally.groups[a].size > tally.groups[b].size; });
  std::vector<Cnode> nodes(1);
  nodes[0].first_leaf = 0;
  std::vector<unsigned> deepest(tally.number_leaves, 0);  // by leaf rank: a node, the root at first
  for (unsigned g : kept) {
    const unsigned parent = deepest[lowest_bit(tally.groups[g].bits)];
    const auto placed = static_cast<unsigned>(nodes.size());
    each_leaf(tally.groups[g].bits, [&](unsigned r) { deepest[r] = placed; });
    Cnode node;
    node.group = g;
    node.first_leaf = lowest_bit(tally.groups[g].bits);
    node.label = support_label(tally.groups[g].count, number_trees, options.support);
    node.length = mean_length(tally.groups[g]);
    nodes.push_back(node);
    nodes[parent].children.push_back(static_cast<unsigned>(nodes.size() - 1));
  }
  for (unsigned r = 0; r < tally.number_leaves; ++r) {
    Bits single(tally.words, 0);
    single[r / WORD_BITS] |= Word{1} << (r % WORD_BITS);
    const unsigned parent = deepest[r];
    // The branch to a leaf is its trivial division: the leaf alone, or for the
    // first leaf of an unrooted tree all the others.
    Bits group = single;
    if (!options.rooted && r == 0) {
      for (std::size_t w = 0; w < tally.words; ++w) group[w] = ~single[w] & tally.all[w];
    }
    Cnode node;
    node.leaf = true;
    node.first_leaf = r;
    const auto found = tally.index.find(key_of(group));
    if (found != tally.index.end()) node.length = mean_length(tally.groups[found->second]);
    nodes.push_back(node);
    nodes[parent].children.push_back(static_cast<unsigned>(nodes.size() - 1));
  }
  for (Cnode& node : nodes) {
    std::sort(node.children.begin(), node.children.end(), [&](unsigned a, unsigned b) {
      return nodes[a].first_leaf < nodes[b].first_leaf;
    });
  }
  return write_tree(nodes, tally);
}
