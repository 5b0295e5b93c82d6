// Rerooting without recursion: the new tree is built from the new root
// outwards, down into the subtrees as they were and up along the old
// ancestors, whose edges turn round and hand their labels up with them.
#include "tools/treeview/REROOT.hpp"

#include <cmath>
#include <set>

namespace treeview {

formats::Nwktree tree_file_as_newick(const formats::Treefile& file, formats::Support support) {
  const formats::Rootedtree rooted = formats::root_tree(file, formats::Rooting::NJ);
  formats::Nwktree tree;
  tree.line = 1;
  tree.nodes.push_back(formats::Nwknode{});
  // (rooted id, Newick index of its parent)
  std::vector<std::pair<unsigned, unsigned>> stack = {{rooted.nodes[rooted.root].right, 0},
                                                      {rooted.nodes[rooted.root].left, 0}};
  while (!stack.empty()) {
    const auto [id, parent] = stack.back();
    stack.pop_back();
    const formats::Treenode& node = rooted.nodes[id];
    const auto made = static_cast<unsigned>(tree.nodes.size());
    formats::Nwknode out;
    out.parent = parent;
    out.has_length = true;
    out.length = node.length;
    out.length_line = node.line;
    out.label = node.left == 0 ? file.names[id - 1]
                               : formats::support_label(node.bootstrap, rooted.number_replications, support);
    tree.nodes.push_back(out);
    tree.nodes[parent].children.push_back(made);
    if (node.left != 0) {
      stack.push_back({node.right, made});
      stack.push_back({node.left, made});
    }
  }
  return tree;
}

formats::Nwktree basal_trifurcation(const formats::Nwktree& tree) {
  const formats::Nwknode& root = tree.nodes[0];
  if (root.children.size() != 2) return tree;
  const unsigned left = root.children[0];
  const unsigned right = root.children[1];
  const bool right_inner = !tree.nodes[right].children.empty();
  if (!right_inner && tree.nodes[left].children.empty()) return tree;
  // The right child opens when it is inner (as kelvo-tree newick --unrooted
  // does), and the other side takes the whole root branch.
  const unsigned opened = right_inner ? right : left;
  const unsigned other = right_inner ? left : right;
  const formats::Nwknode& a = tree.nodes[opened];
  formats::Nwktree out;
  out.line = tree.line;
  out.nodes.push_back(formats::Nwknode{});
  out.nodes[0].label = root.label;
  // (node as read, new parent, is the other side)
  std::vector<std::pair<unsigned, unsigned>> stack;
  std::vector<unsigned> top = a.children;
  if (right_inner) top.insert(top.begin(), other);
  else top.push_back(other);
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back({*it, 0});
  while (!stack.empty()) {
    const auto [v, parent] = stack.back();
    stack.pop_back();
    formats::Nwknode node = tree.nodes[v];
    node.children.clear();
    node.parent = parent;
    if (v == other) {
      node.has_length = node.has_length || a.has_length;
      node.length = (tree.nodes[v].has_length ? tree.nodes[v].length : 0.0) + (a.has_length ? a.length : 0.0);
      if (!tree.nodes[v].children.empty() && node.label.empty()) node.label = a.label;
    }
    const auto made = static_cast<unsigned>(out.nodes.size());
    out.nodes.push_back(node);
    out.nodes[parent].children.push_back(made);
    const std::vector<unsigned>& children = tree.nodes[v].children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, made});
  }
  return out;
}

namespace {

std::string underscored(std::string name) {
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return name;
}

}  // namespace

int find_outgroup(const formats::Nwktree& tree, const std::vector<std::string>& outgroup, unsigned& node,
                  std::string& error) {
  const std::vector<unsigned> leaves = tree.leaves();
  std::vector<bool> named(tree.nodes.size(), false);
  std::set<unsigned> chosen;
  std::string listed;
  for (const std::string& name : outgroup) {
    unsigned found = 0;
    for (unsigned v : leaves) {
      if (tree.nodes[v].label == name) found = v;
    }
    for (unsigned v : leaves) {
      if (found == 0 && underscored(tree.nodes[v].label) == name) found = v;
    }
    if (found == 0) {
      error = "the outgroup's " + name + " is not a sample of the tree";
      return 1;
    }
    if (chosen.insert(found).second) listed += (listed.empty() ? "" : ", ") + name;
    named[found] = true;
  }
  const std::size_t k = chosen.size();
  if (k == 0 || k == leaves.size()) {
    error = "an outgroup of " + std::to_string(k) + " of the " + std::to_string(leaves.size()) +
            " samples separates nothing";
    return 1;
  }
  // Children come after their parents: a backward sweep counts every subtree.
  std::vector<std::size_t> below(tree.nodes.size(), 0), named_below(tree.nodes.size(), 0);
  for (std::size_t v = tree.nodes.size(); v-- > 0;) {
    if (tree.nodes[v].children.empty()) {
      below[v] = 1;
      named_below[v] = named[v] ? 1 : 0;
    }
    if (v > 0) {
      below[tree.nodes[v].parent] += below[v];
      named_below[tree.nodes[v].parent] += named_below[v];
    }
  }
  for (unsigned v = 1; v < tree.nodes.size(); ++v) {
    if ((named_below[v] == k && below[v] == k) ||
        (named_below[v] == 0 && below[v] == leaves.size() - k)) {
      node = v;
      return 0;
    }
  }
  error = "no branch of the tree separates exactly " + listed +
          " from the other samples: they are not one group in it";
  return 1;
}

int find_midpoint(const formats::Nwktree& tree, unsigned& node, double& share, std::string& error) {
  const std::size_t count = tree.nodes.size();
  auto length = [&](unsigned v) { return tree.nodes[v].has_length ? tree.nodes[v].length : 0.0; };
  for (unsigned v = 1; v < count; ++v) {
    if (!std::isfinite(length(v))) {
      error = "a branch length is not a finite number, so the midpoint cannot be placed";
      return 1;
    }
  }
  // Distances from a leaf over the undirected tree, and where each came from.
  std::vector<double> distance(count);
  std::vector<unsigned> from(count);
  auto sweep = [&](unsigned start) {
    std::vector<bool> seen(count, false);
    std::vector<unsigned> stack = {start};
    distance[start] = 0.0;
    from[start] = start;
    seen[start] = true;
    unsigned farthest = start;
    while (!stack.empty()) {
      const unsigned v = stack.back();
      stack.pop_back();
      if (tree.nodes[v].children.empty() && distance[v] > distance[farthest]) farthest = v;
      std::vector<std::pair<unsigned, double>> next;
      for (unsigned c : tree.nodes[v].children) next.push_back({c, length(c)});
      if (v != 0) next.push_back({tree.nodes[v].parent, length(v)});
      for (const auto& [w, l] : next) {
        if (seen[w]) continue;
        seen[w] = true;
        distance[w] = distance[v] + l;
        from[w] = v;
        stack.push_back(w);
      }
    }
    return farthest;
  };
  const unsigned a = sweep(tree.leaves().front());
  const unsigned b = sweep(a);
  const double half = distance[b] / 2.0;
  // From b back towards a until the distance from a falls to the middle.
  unsigned w = b;
  while (from[w] != w && distance[from[w]] > half) w = from[w];
  const unsigned u = from[w];  // distance[u] <= half < distance[w], or w == a
  if (u == w) {
    error = "the tree has no branch to place the midpoint on";
    return 1;
  }
  const double edge = distance[w] - distance[u];
  const double from_u = half - distance[u];
  // The branch is the one above the lower of the two in the tree as read.
  if (tree.nodes[w].parent == u && w != 0) {
    node = w;
    share = edge > 0.0 ? (edge - from_u) / edge : 0.5;
  } else {
    node = u;
    share = edge > 0.0 ? from_u / edge : 0.5;
  }
  return 0;
}

formats::Nwktree reroot(const formats::Nwktree& tree, unsigned node, double share) {
  struct Step {
    unsigned old;          // the node of the tree as read
    unsigned came_from;    // up: the old child it is entered from; down: unused
    bool up;
    unsigned parent;       // in the new tree
    double length;
    bool has_length;
    unsigned length_line;
    std::string label;
  };
  const formats::Nwknode& x = tree.nodes[node];
  const std::string split_label = x.children.empty() ? "" : x.label;
  formats::Nwktree out;
  out.line = tree.line;
  out.nodes.push_back(formats::Nwknode{});
  std::vector<Step> stack;
  stack.push_back({x.parent, node, true, 0, x.length * (1.0 - share), x.has_length, x.length_line,
                   split_label});
  stack.push_back({node, 0, false, 0, x.length * share, x.has_length, x.length_line, x.label});
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    const formats::Nwknode& old = tree.nodes[step.old];
    std::vector<unsigned> others;  // the old children that hang below it still
    for (unsigned c : old.children) {
      if (!step.up || c != step.came_from) others.push_back(c);
    }
    if (step.up && step.old == 0 && others.size() == 1) {
      // The old root between two edges: one branch, as it is in the unrooted tree.
      const unsigned d = others[0];
      const formats::Nwknode& other = tree.nodes[d];
      const std::string label = !other.children.empty() && other.label.empty() ? step.label : other.label;
      stack.push_back({d, 0, false, step.parent, step.length + (other.has_length ? other.length : 0.0),
                       step.has_length || other.has_length, other.length_line, label});
      continue;
    }
    const auto made = static_cast<unsigned>(out.nodes.size());
    formats::Nwknode fresh;
    fresh.parent = step.parent;
    fresh.label = step.label;
    fresh.has_length = step.has_length;
    fresh.length = step.has_length ? step.length : 0.0;
    fresh.length_line = step.length_line;
    out.nodes.push_back(fresh);
    out.nodes[step.parent].children.push_back(made);
    // Pushed in reverse, so that they come out in their order.
    std::vector<Step> next;
    for (unsigned c : others) {
      const formats::Nwknode& child = tree.nodes[c];
      next.push_back({c, 0, false, made, child.length, child.has_length, child.length_line, child.label});
    }
    if (step.up && step.old != 0) {
      // The edge to the old parent turns round: its length and label go with it.
      next.push_back({old.parent, step.old, true, made, old.length, old.has_length, old.length_line,
                      old.label});
    }
    for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

}  // namespace treeview
