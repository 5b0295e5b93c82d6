// The consensus of a set of trees: every tree is taken apart into the groups
// of leaves below its branches (divisions of the leaf set for unrooted trees,
// clusters for rooted ones), the groups are counted over the trees, the rule
// chooses the groups to keep, and the kept groups, which are compatible, are
// put together into one tree by inclusion as they are chosen.
//
// A leaf set is never written out leaf by leaf: it is a node of one shared
// store of sets (a binary partition of the leaf ranks in which equal subsets
// are one node), built from the leaves up by joining the children's sets, so
// that equal groups of different trees are one number and a tree of n leaves
// costs about n log n whatever its shape.
//
// A group that the extended rule turns away keeps the kept group it clashes
// with. A group holding it clashes with that kept group too unless it holds
// all of it, which the leaf positions of the two in one tree tell at once;
// so a group of leaves that clash with the tree kept so far, and the groups
// above it, are turned away without being taken apart again.
#include "tools/consensus/CONSENSE.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "tools/consensus/LEAFSETS.hpp"

namespace consensus {

namespace {

constexpr unsigned NONE = ~0u;

struct Group {
  unsigned set = 0;            // into Leafsets::nodes
  unsigned size = 0;
  unsigned first_leaf = 0;
  unsigned count = 0;          // trees with the group
  double length_sum = 0.0;     // over the trees that give it a finite length
  double length_scaled = 0.0;  // the same sum of lengths times 2^-64, which cannot overflow
  unsigned length_count = 0;
  unsigned tree = 0;           // a tree with the group and its node there
  unsigned node = 0;
  unsigned placed = NONE;      // its node of the consensus tree once kept
  unsigned clash = NONE;       // once turned away: a node of the consensus tree that it clashes with
};

// A tree as the groups are read from it: unrooted, hung from its first leaf,
// so that every node's leaves are the side of its edge that lacks that leaf;
// rooted, as it is. Each node but the root stands for one edge of the tree.
struct Hung {
  std::vector<unsigned> begin;     // node v's children are children[begin[v] .. begin[v + 1])
  std::vector<unsigned> children;
  std::vector<unsigned> leaf_rank; // NONE for a node that is not a leaf of the tree
  std::vector<unsigned> group;     // of the node's leaves, NONE when they divide nothing
  std::vector<unsigned> enter;     // the node's leaves are the places enter .. enter + below - 1
  std::vector<unsigned> below;     // of the order in which a walk from the root meets the leaves
  std::vector<unsigned> place;     // by rank: the leaf's place in that order
  unsigned root = 0;
};

struct Tally {
  unsigned number_leaves = 0;
  std::vector<std::string> names;                   // by rank
  Leafsets sets;
  std::vector<Group> groups;
  std::unordered_map<unsigned, unsigned> index;     // set -> groups
  std::vector<Hung> hung;                           // by tree

  unsigned find_or_add(unsigned set, unsigned k, unsigned v) {
    auto [it, added] = index.try_emplace(set, static_cast<unsigned>(groups.size()));
    if (added) {
      Group group;
      group.set = set;
      group.size = sets.nodes[set].size;
      group.first_leaf = sets.nodes[set].first;
      group.tree = k;
      group.node = v;
      groups.push_back(group);
    }
    return it->second;
  }
};

// The tie order of the extended rule: the smaller group first, then the group
// that holds the lowest-ranked leaf where the two differ.
bool comes_first(const Group& a, const Group& b, const Leafsets& sets) {
  if (a.count != b.count) return a.count > b.count;
  if (a.size != b.size) return a.size < b.size;
  return sets.holds_first_difference(a.set, b.set);
}

std::string where(unsigned k, const formats::Nwktree& tree) {
  return "tree " + std::to_string(k + 1) + " (line " + std::to_string(tree.line) + ")";
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The ranks of the first tree's leaves; every other tree must have the same.
bool rank_leaves(const std::vector<formats::Nwktree>& trees, Tally& tally, std::string& error) {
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
  tally.names = std::move(names);
  tally.sets.start(tally.number_leaves);
  return true;
}

struct Edge {
  unsigned group;
  bool has_length;
  double length;
};

// The tree hung as its groups are read: each edge (v, its parent) becomes the
// node on the side without the first leaf. Unrooted, the nodes on the path
// from the first leaf up to the root turn round: each hangs below the one
// that was its child on that path.
void hang(const formats::Nwktree& tree, bool rooted, unsigned first_leaf_node, const std::vector<unsigned>& leaf_rank,
          Hung& hung, std::vector<unsigned>& edge_node) {
  const auto size = static_cast<unsigned>(tree.nodes.size());
  std::vector<unsigned> up(size, NONE);  // the parent once hung
  for (unsigned v = 1; v < size; ++v) up[v] = tree.nodes[v].parent;
  edge_node.assign(size, NONE);
  for (unsigned v = 1; v < size; ++v) edge_node[v] = v;
  hung.root = 0;
  if (!rooted) {
    hung.root = first_leaf_node;
    unsigned below = NONE;
    for (unsigned v = first_leaf_node;; v = tree.nodes[v].parent) {
      const unsigned above = v == 0 ? NONE : tree.nodes[v].parent;
      up[v] = below;
      if (v != 0) edge_node[v] = above;  // the edge above v now hangs from v: its node is the old parent
      below = v;
      if (v == 0) break;
    }
  }
  hung.begin.assign(size + 1, 0);
  for (unsigned v = 0; v < size; ++v) {
    if (up[v] != NONE) ++hung.begin[up[v] + 1];
  }
  for (unsigned v = 0; v < size; ++v) hung.begin[v + 1] += hung.begin[v];
  hung.children.assign(size == 0 ? 0 : size - 1, 0);
  std::vector<unsigned> next(hung.begin.begin(), hung.begin.end() - 1);
  for (unsigned v = 0; v < size; ++v) {
    if (up[v] != NONE) hung.children[next[up[v]]++] = v;
  }
  hung.leaf_rank = leaf_rank;
  hung.group.assign(size, NONE);
}

// Counts the groups of one tree; a group met twice in it (the two edges at a
// root of two children in unrooted trees, a node of one child) counts once,
// with the lengths of its edges added.
bool tally_tree(unsigned k, const formats::Nwktree& tree, bool rooted, Tally& tally,
                std::unordered_map<std::string, unsigned>& rank, std::string& error) {
  const unsigned n = tally.number_leaves;
  const auto size = static_cast<unsigned>(tree.nodes.size());
  std::vector<unsigned> leaf_rank(size, NONE);
  std::vector<bool> seen(n, false);
  unsigned leaves = 0;
  unsigned first_leaf_node = 0;
  for (unsigned v = 0; v < size; ++v) {
    const formats::Nwknode& node = tree.nodes[v];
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
    if (found->second == 0) first_leaf_node = v;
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
  tally.hung.emplace_back();
  Hung& hung = tally.hung.back();
  std::vector<unsigned> edge_node;
  hang(tree, rooted, first_leaf_node, leaf_rank, hung, edge_node);

  // The leaves below every hung node, children before parents.
  Leafsets& sets = tally.sets;
  std::vector<unsigned> below(size, 0);
  std::vector<unsigned> order;
  order.reserve(size);
  order.push_back(hung.root);
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (unsigned c = hung.begin[order[i]]; c < hung.begin[order[i] + 1]; ++c) order.push_back(hung.children[c]);
  }
  for (std::size_t i = order.size(); i-- > 0;) {
    const unsigned v = order[i];
    if (leaf_rank[v] != NONE) {
      below[v] = sets.single[leaf_rank[v]];
    } else {
      unsigned set = 0;
      for (unsigned c = hung.begin[v]; c < hung.begin[v + 1]; ++c) set = sets.join(set, below[hung.children[c]]);
      below[v] = set;
    }
    if (v != hung.root) {
      const unsigned leaves_below = sets.nodes[below[v]].size;
      if (leaves_below != 0 && leaves_below != n) hung.group[v] = tally.find_or_add(below[v], k, v);
    }
  }
  // The leaves in the order of a walk from the root, so that every node's
  // leaves are one run of places.
  hung.enter.assign(size, 0);
  hung.below.assign(size, 0);
  hung.place.assign(n, 0);
  for (unsigned v = 0; v < size; ++v) hung.below[v] = sets.nodes[below[v]].size;
  std::vector<unsigned> stack(1, hung.root);
  unsigned next_place = 0;
  while (!stack.empty()) {
    const unsigned v = stack.back();
    stack.pop_back();
    hung.enter[v] = next_place;
    if (leaf_rank[v] != NONE) hung.place[leaf_rank[v]] = next_place++;
    for (unsigned c = hung.begin[v + 1]; c-- > hung.begin[v];) stack.push_back(hung.children[c]);
  }
  std::vector<Edge> edges;
  for (unsigned v = 1; v < size; ++v) {
    const unsigned group = hung.group[edge_node[v]];
    if (group != NONE) edges.push_back({group, tree.nodes[v].has_length, tree.nodes[v].length});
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

// A node of the consensus tree, or a leaf's rank when leaf.
struct Part {
  unsigned node;
  bool leaf;
};

// The consensus tree as it grows: node 0 is the root, of every leaf; each
// other node is a kept group, below the smallest kept group that holds it.
// A leaf hangs from the smallest kept group that holds it.
struct Growing {
  std::vector<unsigned> parent;
  std::vector<unsigned> size;
  std::vector<unsigned> group;
  std::vector<unsigned> leaf_parent;  // by rank
  // By node: the parts ever hung below it; those that a later node took
  // over are left in place and known by their parent being another.
  std::vector<std::vector<Part>> kids;
  // (node, tree) -> the first and the last place of the node's leaves in
  // that tree's order, found when first asked for.
  std::unordered_map<std::uint64_t, std::pair<unsigned, unsigned>> extremes;

  // Work of one candidate, cleared after it.
  std::vector<unsigned> covered;      // by node: its leaves that the candidate holds
  std::vector<unsigned> touched;
  std::vector<Part> parts;            // the candidate as nodes and leaves of this tree
  std::vector<Part> rising;           // parts whose parent has not yet been given them
  std::vector<std::pair<unsigned, Part>> given;  // (parent, part)
  std::vector<unsigned> stack;
  std::vector<unsigned> used;         // groups whose pieces the candidate took

  // Of a group turned away, the pieces it was found in, the whole nodes and
  // leaves below the nodes that it clashed with: a group above it starts
  // from them instead of from its leaves. Let go once taken, and bounded in
  // all so that they never hold more than a few times the trees' size.
  std::vector<std::vector<Part>> pieces;  // by group
  std::size_t pieces_held = 0;
  std::size_t pieces_limit = 0;

  bool holds(const Part& part, unsigned node) const {
    return (part.leaf ? leaf_parent[part.node] : parent[part.node]) == node;
  }
};

// The first and the last place in tree k's order of the leaves of node x.
std::pair<unsigned, unsigned> extremes(const Tally& tally, Growing& growing, unsigned x, unsigned k) {
  auto key = [k](unsigned node) { return (std::uint64_t{node} << 32) | k; };
  if (const auto found = growing.extremes.find(key(x)); found != growing.extremes.end()) return found->second;
  const std::vector<unsigned>& place = tally.hung[k].place;
  std::vector<unsigned>& stack = growing.stack;
  const std::size_t base = stack.size();
  stack.push_back(x);
  while (stack.size() > base) {
    const unsigned v = stack.back();
    bool ready = true;
    std::pair<unsigned, unsigned> range{NONE, 0};
    for (const Part& part : growing.kids[v]) {
      if (!growing.holds(part, v)) continue;
      if (part.leaf) {
        range.first = std::min(range.first, place[part.node]);
        range.second = std::max(range.second, place[part.node]);
        continue;
      }
      const auto found = growing.extremes.find(key(part.node));
      if (found == growing.extremes.end()) {
        stack.push_back(part.node);
        ready = false;
      } else if (ready) {
        range.first = std::min(range.first, found->second.first);
        range.second = std::max(range.second, found->second.second);
      }
    }
    if (ready) {
      growing.extremes.emplace(key(v), range);
      stack.pop_back();
    }
  }
  return growing.extremes.at(key(x));
}

// The candidate group as whole kept groups and single leaves: its node in
// one tree and the nodes below, a node whose group is kept standing for all
// its leaves, a node whose group was turned away by the pieces it was found
// in. False when a group below was turned away for a clash with a kept
// group that the candidate does not hold whole: the candidate clashes with
// it too, and keeps it as its own clash.
bool take_parts(Tally& tally, unsigned g, Growing& growing) {
  Group& candidate = tally.groups[g];
  const Hung& hung = tally.hung[candidate.tree];
  const unsigned first = hung.enter[candidate.node];
  const unsigned last = first + hung.below[candidate.node] - 1;
  growing.parts.clear();
  growing.used.clear();
  std::vector<unsigned>& stack = growing.stack;
  stack.assign(1, candidate.node);
  while (!stack.empty()) {
    const unsigned v = stack.back();
    stack.pop_back();
    const unsigned h = hung.group[v];
    if (v != candidate.node && h != NONE && h != g) {
      const Group& inner = tally.groups[h];
      if (inner.placed != NONE) {
        growing.parts.push_back({inner.placed, false});
        continue;
      }
      if (inner.clash != NONE) {
        const unsigned clash = inner.clash;
        const auto [low, high] = extremes(tally, growing, clash, candidate.tree);
        if (low < first || high > last) {
          candidate.clash = clash;
          stack.clear();
          return false;
        }
        const std::vector<Part>& pieces = growing.pieces[h];
        if (!pieces.empty()) {
          growing.parts.insert(growing.parts.end(), pieces.begin(), pieces.end());
          growing.used.push_back(h);
          continue;
        }
      }
    }
    if (hung.leaf_rank[v] != NONE) {
      growing.parts.push_back({hung.leaf_rank[v], true});
    } else {
      for (unsigned c = hung.begin[v]; c < hung.begin[v + 1]; ++c) stack.push_back(hung.children[c]);
    }
  }
  for (unsigned h : growing.used) {
    growing.pieces_held -= growing.pieces[h].size();
    std::vector<Part>().swap(growing.pieces[h]);
  }
  return true;
}

// Puts the candidate into the consensus tree when it nests with or misses
// every group kept so far, and says whether it did. Each part is given to its
// parent; a node given all its leaves is whole and is given to its own
// parent in turn. The candidate fits exactly when one node is left given
// some of its leaves but not all (the smallest node that holds the
// candidate); any other such node has leaves both in and out of it. The cost
// is the parts and the whole nodes, which lie inside the candidate.
bool place(Tally& tally, unsigned g, Growing& growing) {
  if (!take_parts(tally, g, growing)) return false;
  Group& candidate = tally.groups[g];
  growing.rising = growing.parts;
  growing.given.clear();
  growing.touched.clear();
  while (!growing.rising.empty()) {
    const Part part = growing.rising.back();
    growing.rising.pop_back();
    const unsigned parent = part.leaf ? growing.leaf_parent[part.node] : growing.parent[part.node];
    const unsigned leaves = part.leaf ? 1 : growing.size[part.node];
    if (growing.covered[parent] == 0) growing.touched.push_back(parent);
    growing.covered[parent] += leaves;
    growing.given.push_back({parent, part});
    if (growing.covered[parent] == growing.size[parent]) growing.rising.push_back({parent, false});
  }
  unsigned holder = NONE;
  unsigned partial = 0;
  for (unsigned v : growing.touched) {
    if (growing.covered[v] != growing.size[v]) {
      holder = v;
      ++partial;
    }
  }
  const bool fits = partial == 1 && growing.covered[holder] == candidate.size;
  if (!fits) {
    // A node given some of its leaves but not all is not inside the
    // candidate, which holds leaves of it; one of fewer leaves than the
    // candidate clashes with it. Without one, the smallest node given some
    // of its leaves has no such node below it, so it was given every leaf of
    // the candidate in it: not all of them, or the candidate would fit. It
    // clashes with the candidate. Of these the one kept is the one whose
    // leaves reach farthest beyond the candidate's in its tree, as the
    // groups above the candidate in that tree hold it whole latest.
    const Hung& hung = tally.hung[candidate.tree];
    const unsigned first = hung.enter[candidate.node];
    const unsigned last = first + candidate.size - 1;
    unsigned clash = NONE;
    unsigned reach = 0;
    unsigned smallest = NONE;
    auto weigh = [&](unsigned v) {
      const auto [low, high] = extremes(tally, growing, v, candidate.tree);
      const unsigned beyond = std::max(low < first ? first - low : 0, high > last ? high - last : 0);
      if (clash == NONE || beyond > reach) {
        clash = v;
        reach = beyond;
      }
    };
    for (unsigned v : growing.touched) {
      if (growing.covered[v] == growing.size[v]) continue;
      if (growing.size[v] < candidate.size) weigh(v);
      if (smallest == NONE || growing.size[v] < growing.size[smallest]) smallest = v;
    }
    if (clash == NONE) weigh(smallest);
    candidate.clash = clash;
    std::vector<Part> pieces;
    for (const auto& [parent, part] : growing.given) {
      if (growing.covered[parent] != growing.size[parent]) pieces.push_back(part);
    }
    if (growing.pieces_held + pieces.size() <= growing.pieces_limit) {
      growing.pieces_held += pieces.size();
      growing.pieces[g] = std::move(pieces);
    }
  }
  for (unsigned v : growing.touched) growing.covered[v] = 0;
  if (!fits) return false;
  const auto placed = static_cast<unsigned>(growing.parent.size());
  growing.parent.push_back(holder);
  growing.size.push_back(candidate.size);
  growing.group.push_back(g);
  growing.covered.push_back(0);
  growing.kids.emplace_back();
  growing.kids[holder].push_back({placed, false});
  for (const auto& [parent, part] : growing.given) {
    if (parent != holder) continue;
    if (part.leaf) growing.leaf_parent[part.node] = placed;
    else growing.parent[part.node] = placed;
    growing.kids[placed].push_back(part);
  }
  return true;
}

// The consensus tree of the groups that the rule keeps, tried from the most
// frequent down in the tie order.
Growing choose(Tally& tally, unsigned number_trees, const Consensus_options& options) {
  std::vector<unsigned> candidates;
  for (unsigned g = 0; g < tally.groups.size(); ++g) {
    if (nontrivial(tally.groups[g], tally.number_leaves, options.rooted)) candidates.push_back(g);
  }
  std::sort(candidates.begin(), candidates.end(), [&](unsigned a, unsigned b) {
    return comes_first(tally.groups[a], tally.groups[b], tally.sets);
  });
  Growing growing;
  growing.parent.assign(1, 0);
  growing.size.assign(1, tally.number_leaves);
  growing.group.assign(1, NONE);
  growing.covered.assign(1, 0);
  growing.leaf_parent.assign(tally.number_leaves, 0);
  growing.kids.assign(1, {});
  for (unsigned r = 0; r < tally.number_leaves; ++r) growing.kids[0].push_back({r, true});
  growing.pieces.resize(tally.groups.size());
  growing.pieces_limit = 4 * std::size_t{tally.number_leaves} * tally.hung.size();
  for (unsigned g : candidates) {
    Group& group = tally.groups[g];
    const bool majority = 2ULL * group.count > number_trees;
    bool tried = false;
    if (options.rule == Consensus_rule::STRICT) {
      tried = group.count == number_trees;
    } else {
      // Groups in more than half of the trees always fit together.
      tried = majority || options.rule == Consensus_rule::EXTENDED;
    }
    if (tried && place(tally, g, growing)) group.placed = static_cast<unsigned>(growing.parent.size() - 1);
  }
  return growing;
}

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
  return formats::newick_length_round_trip(mean);
}


std::string write_tree(const std::vector<Cnode>& nodes, const Tally& tally) {
  const std::vector<std::string> labels = formats::newick_labels(tally.names);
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

std::string consensus_newick(const std::vector<formats::Nwktree>& trees, const Consensus_options& options,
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
  const Growing growing = choose(tally, number_trees, options);

  const auto placed = static_cast<unsigned>(growing.parent.size());
  std::vector<Cnode> nodes(placed);
  for (unsigned v = 1; v < placed; ++v) {
    const Group& group = tally.groups[growing.group[v]];
    nodes[v].group = growing.group[v];
    nodes[v].first_leaf = group.first_leaf;
    nodes[v].label = formats::support_label(group.count, number_trees, options.support);
    nodes[v].length = mean_length(group);
    nodes[growing.parent[v]].children.push_back(v);
  }
  // The branch to a leaf is its trivial division: the leaf alone, or for the
  // first leaf of an unrooted tree all the others.
  Leafsets& sets = tally.sets;
  unsigned others = 0;
  if (!options.rooted) {
    for (unsigned r = 1; r < tally.number_leaves; ++r) others = sets.join(others, sets.single[r]);
  }
  for (unsigned r = 0; r < tally.number_leaves; ++r) {
    Cnode node;
    node.leaf = true;
    node.first_leaf = r;
    const unsigned set = !options.rooted && r == 0 ? others : sets.single[r];
    const auto found = tally.index.find(set);
    if (found != tally.index.end()) node.length = mean_length(tally.groups[found->second]);
    nodes.push_back(node);
    nodes[growing.leaf_parent[r]].children.push_back(static_cast<unsigned>(nodes.size() - 1));
  }
  for (Cnode& node : nodes) {
    std::sort(node.children.begin(), node.children.end(), [&](unsigned a, unsigned b) {
      return nodes[a].first_leaf < nodes[b].first_leaf;
    });
  }
  return write_tree(nodes, tally);
}

}  // namespace consensus
