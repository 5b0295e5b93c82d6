// Reads the tree files that kelvo writes: "%u otus  %u replications", n lines
// "%u %-32s" and 2n - 3 lines "%u and %u  %f  %u", and rebuilds the rooted
// tree that the branch list came from.
#include "tools/formats/TREEREAD.hpp"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace formats {

namespace {

// Node ids and counts are 16-bit in kelvo; anything wider is not its file.
constexpr unsigned long MAX_ID = 65535;

// The names are written "%-32s": shorter names are filled with spaces.
constexpr std::size_t NAME_FIELD = 32;

struct Line {
  std::string text;
  unsigned number = 0;
};

// Splits the file into lines. Every line of a tree file ends in a line feed;
// a last line without one means the file was cut short. A carriage return
// before the line feed, as an editor may save the file, is taken off.
int read_lines(std::FILE* in, std::vector<Line>& lines, std::string& error) {
  std::string current;
  unsigned number = 1;
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    if (c == '\n') {
      if (!current.empty() && current.back() == '\r') current.pop_back();
      lines.push_back({current, number});
      current.clear();
      ++number;
    } else if (c == '\0') {
      error = "line " + std::to_string(number) + ": a zero byte: this is not a tree file";
      return 1;
    } else {
      current.push_back(static_cast<char>(c));
    }
  }
  if (std::ferror(in)) {
    error = "the file cannot be read";
    return 1;
  }
  if (!current.empty()) {
    error = "line " + std::to_string(number) + ": the last line has no line feed: the file is truncated";
    return 1;
  }
  return 0;
}

// A cursor over one line, for the fixed layout of the three sections.
struct Cursor {
  std::string_view rest;
  std::string too_wide;            // a number beyond 16 bits, as it stands

  bool literal(std::string_view text) {
    if (rest.substr(0, text.size()) != text) return false;
    rest.remove_prefix(text.size());
    return true;
  }

  bool number(unsigned& value) {
    std::size_t k = 0;
    unsigned long v = 0;
    while (k < rest.size() && rest[k] >= '0' && rest[k] <= '9') {
      v = v * 10 + static_cast<unsigned long>(rest[k] - '0');
      if (v > MAX_ID) {
        std::size_t end = k;
        while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
        too_wide = std::string(rest.substr(0, end));
        return false;
      }
      ++k;
    }
    if (k == 0) return false;
    value = static_cast<unsigned>(v);
    rest.remove_prefix(k);
    return true;
  }

  // "%f" gives an optional minus sign, digits, a point and six digits, or the
  // words inf and nan; the field ends at the next space.
  bool length(double& value, std::string& text) {
    std::size_t k = rest.find(' ');
    if (k == 0 || k == std::string_view::npos) return false;
    text = std::string(rest.substr(0, k));
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    rest.remove_prefix(k);
    return true;
  }
};

std::string at(const Line& line) { return "line " + std::to_string(line.number) + ": "; }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// kelvo writes its counts and node numbers in 16 bits; a wider number is not
// wrapped but refused.
std::string wide(const Line& line, const Cursor& cursor) {
  return at(line) + "the number " + cursor.too_wide +
         " is wider than the 16 bits of kelvo's counts and node numbers: this is not its tree file";
}

int read_header(const Line& line, Treefile& tree, std::string& error) {
  Cursor cursor{line.text, ""};
  if (!cursor.number(tree.number_otus) || !cursor.literal(" otus  ") ||
      !cursor.number(tree.number_replications) || !cursor.literal(" replications") ||
      !cursor.rest.empty()) {
    if (!cursor.too_wide.empty()) {
      error = wide(line, cursor);
      return 1;
    }
    error = at(line) + "this is not a tree file: the first line must read \"N otus  R replications\"";
    return 1;
  }
  if (tree.number_otus < 3) {
    error = at(line) + "a tree file holds at least 3 otus, this one " +
            std::to_string(tree.number_otus);
    return 1;
  }
  return 0;
}

int read_name(const Line& line, unsigned otu, Treefile& tree, std::string& error) {
  Cursor cursor{line.text, ""};
  unsigned number = 0;
  if (!cursor.number(number) || !cursor.literal(" ")) {
    if (!cursor.too_wide.empty()) {
      error = wide(line, cursor);
      return 1;
    }
    error = at(line) + "expected the name line of otu " + std::to_string(otu) + ", \"" +
            std::to_string(otu) + " NAME\"";
    return 1;
  }
  if (number != otu) {
    error = at(line) + "the name line of otu " + std::to_string(otu) + " gives the number " +
            std::to_string(number);
    return 1;
  }
  // A name of 32 characters or more is written whole; a shorter one carries
  // the filling, which is taken off again.
  std::string name(cursor.rest);
  if (name.size() <= NAME_FIELD) {
    std::size_t end = name.find_last_not_of(' ');
    name.erase(end == std::string::npos ? 0 : end + 1);
  }
  tree.names.push_back(name);
  return 0;
}

int read_branch(const Line& line, const Treefile& tree, Treebranch& branch, std::string& error) {
  Cursor cursor{line.text, ""};
  std::string length_text;
  if (!cursor.number(branch.nodeid1) || !cursor.literal(" and ") ||
      !cursor.number(branch.nodeid2) || !cursor.literal("  ") ||
      !cursor.length(branch.length, length_text) || !cursor.literal("  ") ||
      !cursor.number(branch.bootstrap) || !cursor.rest.empty()) {
    if (!cursor.too_wide.empty()) {
      error = wide(line, cursor);
      return 1;
    }
    error = at(line) + "expected a branch line \"NODE and NODE  LENGTH  COUNT\", found " +
            quoted(line.text);
    return 1;
  }
  branch.line = line.number;
  if (branch.bootstrap > tree.number_replications) {
    error = at(line) + "the bootstrap count " + std::to_string(branch.bootstrap) +
            " is above the " + std::to_string(tree.number_replications) + " replications";
    return 1;
  }
  return 0;
}

// The branch lines must describe one binary tree over the OTUs: every node but
// the root has exactly one branch above it, every inner node two below it, no
// leaf any, and all nodes hang together from the root branch.
int check_tree(const Treefile& tree, std::string& error) {
  const unsigned n = tree.number_otus;
  const unsigned largest = 2 * n - 2;
  std::vector<unsigned> above(largest + 1, 0);      // line of the branch above
  std::vector<unsigned> below(largest + 1, 0);      // branches below
  std::vector<std::vector<unsigned>> children(largest + 1);
  for (std::size_t k = 0; k < tree.branches.size(); ++k) {
    const Treebranch& b = tree.branches[k];
    const std::string where = "line " + std::to_string(b.line) + ": ";
    for (unsigned id : {b.nodeid1, b.nodeid2}) {
      if (id == 0 || id > largest) {
        error = where + "node " + std::to_string(id) + " is outside the node ids 1 to " +
                std::to_string(largest) + " of a tree of " + std::to_string(n) + " otus";
        return 1;
      }
    }
    if (b.nodeid1 == b.nodeid2) {
      error = where + "a branch joins node " + std::to_string(b.nodeid1) + " to itself";
      return 1;
    }
    // The root branch names the root's two children; every other line names
    // the upper node first.
    std::vector<unsigned> lower;
    if (k == 0) {
      lower = {b.nodeid1, b.nodeid2};
    } else {
      lower = {b.nodeid2};
      if (b.nodeid1 <= n) {
        error = where + "node " + std::to_string(b.nodeid1) +
                " is an otu and cannot have a branch below it";
        return 1;
      }
      if (++below[b.nodeid1] > 2) {
        error = where + "node " + std::to_string(b.nodeid1) + " has a third branch below it";
        return 1;
      }
      children[b.nodeid1].push_back(b.nodeid2);
    }
    for (unsigned id : lower) {
      if (above[id] != 0) {
        error = where + "node " + std::to_string(id) + " already hangs from the branch of line " +
                std::to_string(above[id]);
        return 1;
      }
      above[id] = b.line;
    }
  }
  // 2n - 2 distinct lower nodes among the ids 1..2n-2: each occurs once, and
  // the 2n - 4 upper places fill the n - 2 inner nodes two by two.
  std::vector<bool> reached(largest + 1, false);
  std::vector<unsigned> stack = {tree.branches[0].nodeid1, tree.branches[0].nodeid2};
  unsigned count = 0;
  while (!stack.empty()) {
    unsigned id = stack.back();
    stack.pop_back();
    if (reached[id]) continue;
    reached[id] = true;
    ++count;
    for (unsigned child : children[id]) stack.push_back(child);
  }
  if (count != largest) {
    for (unsigned id = 1; id <= largest; ++id) {
      if (!reached[id]) {
        error = "the branch lines are not one tree: node " + std::to_string(id) +
                " cannot be reached from the root branch (line " +
                std::to_string(tree.branches[0].line) + ")";
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace

int read_tree_file(std::FILE* in, Treefile& tree, std::string& error) {
  tree = Treefile{};
  std::vector<Line> lines;
  if (read_lines(in, lines, error) != 0) return 1;
  if (lines.empty()) {
    error = "the file is empty: this is not a tree file";
    return 1;
  }
  if (read_header(lines[0], tree, error) != 0) return 1;
  const unsigned n = tree.number_otus;
  const std::size_t number_branchs = 2 * static_cast<std::size_t>(n) - 3;
  std::size_t k = 1;
  for (unsigned otu = 1; otu <= n; ++otu, ++k) {
    if (k >= lines.size()) {
      error = "the file ends after " + std::to_string(otu - 1) + " of the " + std::to_string(n) +
              " name lines: it is truncated";
      return 1;
    }
    if (read_name(lines[k], otu, tree, error) != 0) return 1;
  }
  for (std::size_t b = 0; b < number_branchs; ++b, ++k) {
    if (k >= lines.size()) {
      error = "the file ends after " + std::to_string(b) + " of the " +
              std::to_string(number_branchs) + " branch lines: it is truncated";
      return 1;
    }
    Treebranch branch;
    if (read_branch(lines[k], tree, branch, error) != 0) return 1;
    tree.branches.push_back(branch);
  }
  // Blank lines at the end, as an editor may add them, carry nothing.
  while (k < lines.size() && lines[k].text.find_first_not_of(" \t") == std::string::npos) ++k;
  if (k < lines.size()) {
    error = at(lines[k]) + "text after the " + std::to_string(number_branchs) +
            " branch lines of a tree of " + std::to_string(n) + " otus";
    return 1;
  }
  return check_tree(tree, error);
}

Rootedtree root_tree(const Treefile& tree, Rooting rooting) {
  Rootedtree rooted;
  const unsigned n = tree.number_otus;
  rooted.number_otus = n;
  rooted.number_replications = tree.number_replications;
  rooted.root = 2 * n - 1;
  rooted.nodes.assign(rooted.root + 1, Treenode{});
  const Treebranch& first = tree.branches[0];
  rooted.root_branch = first.length;
  for (std::size_t k = 1; k < tree.branches.size(); ++k) {
    const Treebranch& b = tree.branches[k];
    Treenode& upper = rooted.nodes[b.nodeid1];
    (upper.left == 0 ? upper.left : upper.right) = b.nodeid2;
    rooted.nodes[b.nodeid2].parent = b.nodeid1;
    rooted.nodes[b.nodeid2].length = b.length;
    rooted.nodes[b.nodeid2].bootstrap = b.bootstrap;
    rooted.nodes[b.nodeid2].line = b.line;
  }
  Treenode& root = rooted.nodes[rooted.root];
  root.left = first.nodeid1;
  root.right = first.nodeid2;
  Treenode& left = rooted.nodes[first.nodeid1];
  Treenode& right = rooted.nodes[first.nodeid2];
  left.parent = right.parent = rooted.root;
  // Both edges at the root belong to the one root branch and share its count.
  left.bootstrap = right.bootstrap = first.bootstrap;
  left.line = right.line = first.line;
  if (rooting == Rooting::NJ) {
    // The NJ root is the midpoint of the edge to the third of the last three
    // clusters.
    left.length = first.length / 2.0;
    right.length = first.length / 2.0;
  } else {
    // UPGMA places the root at half the last distance, the height H of both
    // sides: (H - hL) + (H - hR) is the root branch. Halved before they are
    // added, saturated lengths near the largest double cannot overflow.
    const double height_left = subtree_height(rooted, first.nodeid1);
    const double height_right = subtree_height(rooted, first.nodeid2);
    left.length = first.length / 2.0 + (height_right / 2.0 - height_left / 2.0);
    right.length = first.length / 2.0 + (height_left / 2.0 - height_right / 2.0);
  }
  return rooted;
}

double subtree_height(const Rootedtree& tree, unsigned nodeid) {
  double height = 0.0;
  for (unsigned id = nodeid; tree.nodes[id].left != 0; id = tree.nodes[id].left) {
    height += tree.nodes[tree.nodes[id].left].length;
  }
  return height;
}

std::vector<unsigned> leaf_order(const Rootedtree& tree) {
  std::vector<unsigned> order;
  std::vector<unsigned> stack = {tree.root};
  while (!stack.empty()) {
    unsigned id = stack.back();
    stack.pop_back();
    const Treenode& node = tree.nodes[id];
    if (node.left == 0) {
      order.push_back(id);
    } else {
      stack.push_back(node.right);
      stack.push_back(node.left);
    }
  }
  return order;
}

bool saturated_length(double length) { return !(std::fabs(length) < 1e296); }

unsigned nonfinite_branch(const Rootedtree& tree) {
  for (unsigned id = 1; id < tree.nodes.size(); ++id) {
    if (id != tree.root && !std::isfinite(tree.nodes[id].length)) return id;
  }
  return 0;
}

// The builder is told by the file's name only when the name is kelvo's own,
// upgma.tre or nj.tre in any case, or ends in it after "_", "-" or ".":
// run4_nj.tre, run4-upgma.tre, run4.nj.tre. "nj" or "upgma" elsewhere in a
// name (sanjose_run.tre) tells nothing.
bool rooting_from_name(const std::string& path, Rooting& rooting) {
  std::string base = path.substr(path.find_last_of('/') == std::string::npos
                                     ? 0 : path.find_last_of('/') + 1);
  for (char& c : base) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  auto named = [&](const std::string& end) {
    if (base == end) return true;
    if (base.size() <= end.size() || base.compare(base.size() - end.size(), end.size(), end) != 0) {
      return false;
    }
    const char separator = base[base.size() - end.size() - 1];
    return separator == '_' || separator == '-' || separator == '.';
  };
  if (named("upgma.tre")) rooting = Rooting::UPGMA;
  else if (named("nj.tre")) rooting = Rooting::NJ;
  else return false;
  return true;
}

}  // namespace formats
