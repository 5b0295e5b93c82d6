// Newick input of kelvo-tree: the file's content tells Newick from a tree
// file, a Newick tree is written again with six-decimal lengths (and on
// request with a basal trifurcation), and turned into a rooted binary tree
// for the SVG picture, whose multifurcations are chains of edges of length 0.
#include "tools/treeview/NWKCMD.hpp"

#include <cmath>
#include <cstdio>
#include <set>

#include "tools/picture/SVG.hpp"
#include "tools/cli/WRITEOUT.hpp"

namespace treeview {

namespace {

// Writes the subtree below `top` without recursion; `length_above` stands in
// for the length of the edge above top when `replaced` is set.
void write_subtree(const formats::Nwktree& tree, const std::vector<std::string>& labels, unsigned top,
                   bool replaced, bool has_length, double length_above, std::string& out) {
  struct Frame {
    unsigned node;
    std::size_t next;
  };
  std::vector<Frame> stack = {{top, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const formats::Nwknode& node = tree.nodes[frame.node];
    if (frame.next < node.children.size()) {
      out += frame.next == 0 ? '(' : ',';
      stack.push_back({node.children[frame.next++], 0});
      continue;
    }
    if (!node.children.empty()) out += ')';
    out += labels[frame.node];
    const bool is_top = stack.size() == 1;
    const bool with_length = is_top && replaced ? has_length : node.has_length;
    if (with_length) {
      out += ':';
      out += formats::newick_length(is_top && replaced ? length_above : node.length);
    }
    stack.pop_back();
  }
}

// The label of every node as written: the leaves' by the names rule over all
// of them, an inner node's (a support, as a rule) bare or quoted alike.
std::vector<std::string> node_labels(const formats::Nwktree& tree) {
  std::vector<std::string> labels(tree.nodes.size());
  const std::vector<unsigned> leaves = tree.leaves();
  std::vector<std::string> names;
  for (unsigned v : leaves) names.push_back(tree.nodes[v].label);
  const std::vector<std::string> written = formats::newick_labels(names);
  for (std::size_t k = 0; k < leaves.size(); ++k) labels[leaves[k]] = written[k];
  for (std::size_t v = 0; v < tree.nodes.size(); ++v) {
    if (!tree.nodes[v].children.empty() && !tree.nodes[v].label.empty()) {
      labels[v] = formats::newick_label(tree.nodes[v].label);
    }
  }
  return labels;
}

}  // namespace

int read_input_tree(std::FILE* in, Inputtree& input, std::string& error) {
  std::string text;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
  if (std::ferror(in)) {
    error = "the file cannot be read";
    return 1;
  }
  input = Inputtree{};
  if (formats::looks_like_newick(text)) {
    input.newick = true;
    return formats::read_newick_text(text, input.trees, error);
  }
  // The tree file reader takes a stream; the text is read already.
  std::FILE* copy = fmemopen(text.data(), text.size() == 0 ? 1 : text.size(), "r");
  if (copy == nullptr) {
    error = "the file cannot be read";
    return 1;
  }
  if (text.empty()) std::fgetc(copy);  // an empty stream: fmemopen needs a size of 1
  const int status = formats::read_tree_file(copy, input.file, error);
  std::fclose(copy);
  return status;
}

std::string rewrite_newick(const formats::Nwktree& tree, bool unrooted) {
  const std::vector<std::string> labels = node_labels(tree);
  std::string out;
  const formats::Nwknode& root = tree.nodes[0];
  if (!unrooted || root.children.size() != 2) {
    write_subtree(tree, labels, 0, false, false, 0.0, out);
    return out + ";\n";
  }
  const unsigned left = root.children[0];
  const unsigned right = root.children[1];
  const bool right_inner = !tree.nodes[right].children.empty();
  if (!right_inner && tree.nodes[left].children.empty()) {
    write_subtree(tree, labels, 0, false, false, 0.0, out);
    return out + ";\n";
  }
  // The other side takes the whole root branch.
  const unsigned opened = right_inner ? right : left;
  const unsigned other = right_inner ? left : right;
  const formats::Nwknode& a = tree.nodes[opened];
  const formats::Nwknode& b = tree.nodes[other];
  const bool has_length = a.has_length || b.has_length;
  const double length = (a.has_length ? a.length : 0.0) + (b.has_length ? b.length : 0.0);
  out += '(';
  for (unsigned child : a.children) {
    write_subtree(tree, labels, child, false, false, 0.0, out);
    out += ',';
  }
  write_subtree(tree, labels, other, true, has_length, length, out);
  out += ')';
  out += labels[0];
  return out + ";\n";
}

formats::Rootedtree binary_tree(const formats::Nwktree& tree, std::vector<std::string>& names) {
  const std::vector<unsigned> leaves = tree.leaves();
  const auto n = static_cast<unsigned>(leaves.size());
  formats::Rootedtree rooted;
  rooted.number_otus = n;
  rooted.root = 2 * n - 1;
  rooted.nodes.assign(2 * n, formats::Treenode{});
  rooted.labels.assign(2 * n, std::string());
  names.clear();
  std::vector<unsigned> id(tree.nodes.size(), 0);
  std::vector<double> above(tree.nodes.size(), 0.0);  // the edge above the node's binary top
  for (unsigned k = 0; k < n; ++k) {
    id[leaves[k]] = k + 1;
    names.push_back(tree.nodes[leaves[k]].label);
  }
  unsigned next_inner = n + 1;
  auto join = [&](unsigned left, double left_length, unsigned right, double right_length) {
    const unsigned made = next_inner++;
    formats::Treenode& node = rooted.nodes[made];
    node.left = left;
    node.right = right;
    rooted.nodes[left].parent = made;
    rooted.nodes[left].length = left_length;
    rooted.nodes[right].parent = made;
    rooted.nodes[right].length = right_length;
    return made;
  };
  // Children come after their parents: a backward sweep meets every child first.
  for (std::size_t v = tree.nodes.size(); v-- > 0;) {
    const formats::Nwknode& node = tree.nodes[v];
    const double own = node.has_length ? node.length : 0.0;
    if (node.children.empty()) {
      above[v] = own;
      continue;
    }
    if (node.children.size() == 1) {
      id[v] = id[node.children[0]];
      above[v] = above[node.children[0]] + own;
      continue;
    }
    // (c1, (c2, ... (ck-1, ck))): the chain's nodes hang at length 0.
    std::size_t k = node.children.size() - 1;
    unsigned chain = id[node.children[k]];
    double chain_length = above[node.children[k]];
    while (k-- > 0) {
      chain = join(id[node.children[k]], above[node.children[k]], chain, chain_length);
      chain_length = 0.0;
    }
    id[v] = chain;
    above[v] = own;
    rooted.labels[chain] = node.label;
  }
  const formats::Treenode& root = rooted.nodes[rooted.root];
  rooted.root_branch = rooted.nodes[root.left].length + rooted.nodes[root.right].length;
  rooted.labels[rooted.root].clear();
  return rooted;
}

// The branch above a node in words: a leaf's name, or the first and last
// leaf below an inner node.
std::string branch_words(const formats::Nwktree& tree, unsigned v) {
  if (tree.nodes[v].children.empty()) return "the branch above " + tree.nodes[v].label;
  unsigned first = v, last = v;
  while (!tree.nodes[first].children.empty()) first = tree.nodes[first].children.front();
  while (!tree.nodes[last].children.empty()) last = tree.nodes[last].children.back();
  std::size_t leaves = 0;
  std::vector<unsigned> stack = {v};
  while (!stack.empty()) {
    const unsigned at = stack.back();
    stack.pop_back();
    if (tree.nodes[at].children.empty()) ++leaves;
    for (unsigned c : tree.nodes[at].children) stack.push_back(c);
  }
  return "the branch above the group of " + std::to_string(leaves) + " leaves from " +
         tree.nodes[first].label + " to " + tree.nodes[last].label;
}

// Newick has no word for an infinite length or one that is not a number: the
// first such branch of the file refused by tree, line and branch, as for a
// tree file.
int check_newick_input_lengths(const std::vector<formats::Nwktree>& trees, const char* path) {
  for (std::size_t t = 0; t < trees.size(); ++t) {
    const formats::Nwktree& tree = trees[t];
    for (unsigned v = 0; v < tree.nodes.size(); ++v) {
      const formats::Nwknode& node = tree.nodes[v];
      if (!node.has_length || std::isfinite(node.length)) continue;
      std::fprintf(stderr,
                   "kelvo-tree: %s: tree %zu, line %u: %s has the length %f, which Newick cannot "
                   "carry\n",
                   path, t + 1, node.length_line, branch_words(tree, v).c_str(), node.length);
      return 1;
    }
  }
  return 0;
}

int newick_input(bool svg, std::vector<formats::Nwktree>& trees, bool unrooted, const char* path,
                 const char* output) {
  std::string text;
  if (!svg) {
    if (check_newick_input_lengths(trees, path) != 0) return 1;
    for (const formats::Nwktree& tree : trees) text += rewrite_newick(tree, unrooted);
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const formats::Nwktree& tree : trees) {
      for (unsigned v : tree.leaves()) {
        if (seen.insert(tree.nodes[v].label).second) names.push_back(tree.nodes[v].label);
      }
    }
    std::fputs(formats::quoted_names_note("kelvo-tree", names).c_str(), stderr);
  } else {
    if (trees.size() != 1) {
      std::fprintf(stderr, "kelvo-tree: %s: %zu trees; a picture shows one (take their consensus)\n",
                   path, trees.size());
      return 1;
    }
    if (trees[0].leaves().size() < 3) {
      std::fprintf(stderr, "kelvo-tree: %s: a tree of %zu leaves; a picture needs at least 3\n", path,
                   trees[0].leaves().size());
      return 1;
    }
    std::vector<std::string> names;
    const formats::Rootedtree rooted = binary_tree(trees[0], names);
    // The tree as read is twice the size of the one drawn.
    std::vector<formats::Nwktree>().swap(trees);
    // The picture goes out piece by piece: its text is the largest thing
    // this program makes.
    const picture::Svgpicture drawn = picture::draw_svg(rooted, names, formats::Support::PERCENT);
    if (!drawn.drawn) {
      std::fprintf(stderr,
                   "kelvo-tree: %s: the tree is longer than the largest number a double holds "
                   "and cannot be drawn to scale\n",
                   path);
      return 1;
    }
    return cli::stream_output("kelvo-tree", [&drawn](std::FILE* out) { drawn.write(out); }, output);
  }
  return cli::write_output("kelvo-tree", text, output);
}

}  // namespace treeview
