// Writes a tree as one Newick line: sample names bare with blanks as "_",
// quoted only where the Newick syntax needs it, branch lengths with six decimals, and the bootstrap support
// as the label of every inner node.
#include "tools/formats/NWKWRITE.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unordered_map>

namespace formats {

namespace {

// Characters that end or break a bare Newick label in every reader. A blank
// is written as "_" instead, and "_" stands for itself: the common ground of
// readers that keep "_" (ape, Bio.Phylo) and of those told to (scikit-bio's
// convert_underscores=False).
bool needs_quotes(const std::string& name) {
  if (name.empty()) return true;
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ') continue;
    if (c < ' ' || c == 0x7F) return true;
    switch (c) {
      case '(': case ')': case '[': case ']': case '\'': case ':': case ';': case ',':
        return true;
      default:
        break;
    }
  }
  return false;
}

std::string quoted_label(const std::string& name) {
  std::string label = "'";
  for (char c : name) {
    if (c == '\'') label += '\'';
    label += c;
  }
  label += '\'';
  return label;
}

// Written without recursion: a tree of one OTU joined at a time is as deep
// as it has OTUs.
struct Writer {
  const Rootedtree& tree;
  const std::vector<std::string> labels;  // of the leaves, OTU k at k - 1
  Support support;
  Lengths lengths;
  std::string out;

  struct Frame {
    unsigned id;
    double length;
    unsigned bootstrap;
    int state;  // 0: not begun, 1: left child written, 2: right child written
  };

  // A subtree with the edge above it, of the given length and count.
  void subtree(unsigned top, double top_length, unsigned top_bootstrap) {
    std::vector<Frame> stack = {{top, top_length, top_bootstrap, 0}};
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const Treenode& node = tree.nodes[frame.id];
      if (node.left == 0) {
        out += labels[frame.id - 1];
        finish(frame.length);
        stack.pop_back();
      } else if (frame.state == 0) {
        out += '(';
        frame.state = 1;
        push_child(stack, node.left);
      } else if (frame.state == 1) {
        out += ',';
        frame.state = 2;
        push_child(stack, node.right);
      } else {
        out += ')';
        out += support_label(frame.bootstrap, tree.number_replications, support);
        finish(frame.length);
        stack.pop_back();
      }
    }
  }

  void push_child(std::vector<Frame>& stack, unsigned id) {
    const Treenode& node = tree.nodes[id];
    stack.push_back({id, node.length, node.bootstrap, 0});
  }

  void finish(double length) {
    out += ':';
    out += lengths == Lengths::ROUND_TRIP ? newick_length_round_trip(length) : newick_length(length);
  }

  void child(unsigned id) {
    const Treenode& node = tree.nodes[id];
    subtree(id, node.length, node.bootstrap);
  }
};

}  // namespace

std::string support_label(unsigned bootstrap, unsigned number_replications, Support support) {
  if (number_replications == 0) return "";
  if (support == Support::COUNTS) return std::to_string(bootstrap);
  const unsigned long long scaled = 100ULL * bootstrap;
  if (scaled % number_replications == 0) return std::to_string(scaled / number_replications);
  const unsigned long long tenths = 1000ULL * bootstrap / number_replications;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string newick_label(const std::string& name) {
  if (needs_quotes(name)) return quoted_label(name);
  std::string label = name;
  for (char& c : label) {
    if (c == ' ') c = '_';
  }
  return label;
}

std::vector<std::string> newick_labels(const std::vector<std::string>& names) {
  std::vector<std::string> labels;
  labels.reserve(names.size());
  std::unordered_map<std::string, std::size_t> bare;  // a bare label and how many names give it
  for (const std::string& name : names) {
    labels.push_back(newick_label(name));
    if (!needs_quotes(name)) ++bare[labels.back()];
  }
  // "a b" and "a_b" would read back as one name: both keep their quotes.
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (!needs_quotes(names[k]) && bare[labels[k]] > 1 &&
        std::count(names.begin(), names.end(), names[k]) < static_cast<std::ptrdiff_t>(bare[labels[k]])) {
      labels[k] = quoted_label(names[k]);
    }
  }
  return labels;
}

std::string quoted_names_note(const char* program, const std::vector<std::string>& names) {
  const std::vector<std::string> labels = newick_labels(names);
  std::size_t quoted = 0;
  std::size_t first = 0;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    if (!labels[k].empty() && labels[k][0] == '\'') {
      if (quoted++ == 0) first = k;
    }
  }
  if (quoted == 0) return "";
  // Names with ( ) [ ] : ; , ' or control characters, or two that would read alike.
  return std::string(program) + ": note: " + std::to_string(quoted) +
         (quoted == 1 ? " name is" : " names are") + " written in quotes, as Newick needs (first " +
         labels[first] + "); ape's read.tree keeps the quotes in its labels\n";
}

std::string newick_length(double length) {
  // "%f" of the largest double is 316 characters long.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.6f", length);
  std::string text = buffer;
  if (text == "-0.000000") text = "0.000000";
  return text;
}

std::string newick_length_round_trip(double length) {
  if (length == 0.0) return "0";  // negative zero too
  char buffer[32];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, length);
  return std::string(buffer, result.ptr);
}

std::string write_newick(const Rootedtree& tree, const std::vector<std::string>& names,
                         bool unrooted, Support support, Lengths lengths) {
  Writer writer{tree, newick_labels(names), support, lengths, ""};
  const Treenode& root = tree.nodes[tree.root];
  writer.out += '(';
  if (!unrooted) {
    writer.child(root.left);
    writer.out += ',';
    writer.child(root.right);
  } else {
    // Dissolve one root child into the root so that three subtrees meet
    // there: the right one when it is inner (the NJ builder's last node), else
    // the left. The other side keeps the whole root branch.
    const bool right_inner = tree.nodes[root.right].left != 0;
    const unsigned opened = right_inner ? root.right : root.left;
    const unsigned other = right_inner ? root.left : root.right;
    writer.child(tree.nodes[opened].left);
    writer.out += ',';
    writer.child(tree.nodes[opened].right);
    writer.out += ',';
    writer.subtree(other, tree.root_branch, tree.nodes[other].bootstrap);
  }
  writer.out += ");\n";
  return writer.out;
}

}  // namespace formats
