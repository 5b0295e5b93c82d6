// kelvo-tree compare: reads two trees, a tree file of kelvo or a Newick file
// of one tree each, in any mix, and writes what their splits say of them:
// the Robinson-Foulds distance, plain and normalised, the splits they share,
// the branch-score distance, and on request the splits of one tree alone.
#include "tools/treeview/CMPCMD.hpp"

#include <cstdio>

#include "tools/cli/OPTIONS.hpp"
#include "tools/cli/READINPUT.hpp"
#include "tools/cli/WRITEOUT.hpp"
#include "tools/consensus/SPLITS.hpp"
#include "tools/formats/NWKWRITE.hpp"
#include "tools/treeview/NWKCMD.hpp"

namespace treeview {

// Turns two inputs into the same in-memory form and makes one text report from them. The options
// settle how both inputs are read; read_one then loads A and B in turn, passing a Newick tree
// through as it is and converting a kelvo tree with root_tree and newick_of. One call of
// compare_splits fills the result from which the report's figures are taken. The report grows in a
// string and goes out in the last step, so a failure before that writes no part of it.
const char* const COMPARE_USAGE =
    "       kelvo-tree compare [--unrooted | --rooted] [--splits] [--upgma | --nj] [-o FILE] A B\n"
    "  compare     compare the trees of A and B (tree files or Newick files of one tree,\n"
    "              on the same samples): Robinson-Foulds distance, plain and normalised,\n"
    "              the splits both have, the branch-score distance when both have lengths\n"
    "  --unrooted  compare the divisions of the samples by the branches (the default)\n"
    "  --rooted    compare the clusters below the nodes of rooted trees\n"
    "  --splits    also list the splits that only one tree has, by the samples' names\n"
    "  --upgma, --nj  how kelvo rooted the tree files, for --rooted (default: the names\n"
    "              upgma.tre and nj.tre tell)\n";

namespace {

// Each key ties a row of OPTIONS to a case of the switch in compare_command, so a new option needs
// all three.
enum Key { UNROOTED, ROOTED, SPLITS, UPGMA, NJ, OUTPUT };

const cli::Option OPTIONS[] = {
    {UNROOTED, '\0', "unrooted"},
    {ROOTED, '\0', "rooted"},
    {SPLITS, '\0', "splits"},
    {UPGMA, '\0', "upgma"},
    {NJ, '\0', "nj"},
    {OUTPUT, 'o', "output", cli::Value::REQUIRED, "a file name"},
};

std::string shown(const char* path) { return cli::is_standard_input(path) ? "the standard input" : path; }

// One tree of a file; 0, or 1 after the message.
int read_one(const char* path, bool rooted, bool rooting_given, formats::Rooting rooting, formats::Nwktree& out) {
  Inputtree input;
  if (cli::read_input("kelvo-tree", path, read_input_tree, input) != 0) return 1;
  // The count is tested before trees[0] is taken, so a list of no trees is refused just as one of
  // two is. A Newick tree already has its shape, and the rooting options do not touch it.
  if (input.newick) {
    if (input.trees.size() != 1) {
      std::fprintf(stderr, "kelvo-tree: %s: %zu trees; compare takes one tree from each file\n", path,
                   input.trees.size());
      return 1;
    }
    out = std::move(input.trees[0]);
    return 0;
  }
  // Unrooted, the two edges at the root make one branch again, however the
  // root was placed: the halves of the NJ rooting add up to it exactly.
  if (rooted && !rooting_given && (cli::is_standard_input(path) || !formats::rooting_from_name(path, rooting))) {
    std::fprintf(stderr,
                 "kelvo-tree: %s: cannot tell from the name whether it holds a UPGMA or a "
                 "neighbor-joining tree, which places the root; give --upgma or --nj\n",
                 path);
    return 1;
  }
  // Without --rooted the NJ rooting is taken even when --upgma was given, so that option changes
  // nothing in an unrooted comparison.
  out = newick_of(formats::root_tree(input.file, rooted ? rooting : formats::Rooting::NJ), input.file.names);
  return 0;
}

std::string number_text(double value) { return formats::newick_length_round_trip(value); }

}  // namespace

// Walks the tree breadth first, with order as a queue that grows while it is read and parent_index
// beside it holding each entry's parent as an index in out. With root 5 over 1 and 4, and 4 over 2
// and 3, the order is 5, 1, 4, 2, 3; node 4 lands at index 2, so 2 and 3 get parent 2 and become
// its children 3 and 4.
formats::Nwktree newick_of(const formats::Rootedtree& tree, const std::vector<std::string>& names) {
  formats::Nwktree out;
  std::vector<unsigned> order = {tree.root};
  std::vector<unsigned> parent_index = {0};
  for (std::size_t k = 0; k < order.size(); ++k) {
    // The id is copied because the push_back calls below can move the storage of order, which
    // would leave a reference dangling.
    const unsigned id = order[k];
    const formats::Treenode& node = tree.nodes[id];
    formats::Nwknode made;
    made.parent = parent_index[k];
    // The root has no branch above it, so it keeps has_length as a new Nwknode sets it.
    if (id != tree.root) {
      made.has_length = true;
      made.length = node.length;
    }
    // A left child of 0 marks a leaf. Leaf ids count from 1 and names from 0, so leaf 1 takes
    // names[0]; inner nodes get no label here, and so no support.
    if (node.left == 0) made.label = names[id - 1];
    out.nodes.push_back(made);
    const auto here = static_cast<unsigned>(out.nodes.size() - 1);
    // The root's entry in parent_index is 0, its own index; without this test it would be listed
    // as its own child.
    if (k > 0) out.nodes[parent_index[k]].children.push_back(here);
    // An inner node must have both children, since the right one is queued without a test of its
    // own.
    if (node.left != 0) {
      order.push_back(node.left);
      parent_index.push_back(here);
      order.push_back(node.right);
      parent_index.push_back(here);
    }
  }
  out.line = 1;
  return out;
}

int compare_command(const cli::Program& program, int argc, char** argv) {
  cli::Command_line line;
  if (const cli::Parse parse = cli::parse_command_line(program, OPTIONS, argc, argv, line);
      parse != cli::Parse::RUN) {
    return cli::exit_status(parse);
  }
  auto usage_error = [&](const std::string& text) { return cli::usage_error(program.name, text); };
  bool rooted = false;
  std::string mode_given;
  bool list_splits = false;
  bool rooting_given = false;
  formats::Rooting rooting = formats::Rooting::NJ;
  const char* output = nullptr;
  for (const cli::Given& given : line.options) {
    switch (given.key) {
      case UNROOTED:
      case ROOTED:
        // The spelling is compared, so --rooted given twice passes, while --rooted with --unrooted
        // is refused in either order.
        if (!mode_given.empty() && given.spelled != mode_given) {
          return usage_error("--rooted and --unrooted: choose one");
        }
        mode_given = given.spelled;
        rooted = given.key == ROOTED;
        break;
      case SPLITS:
        list_splits = true;
        break;
      case UPGMA:
      case NJ:
        // The last of --upgma and --nj wins, and it holds for both files.
        rooting = given.key == UPGMA ? formats::Rooting::UPGMA : formats::Rooting::NJ;
        rooting_given = true;
        break;
      case OUTPUT:
        output = given.value;
        break;
    }
  }
  const std::vector<const char*>& paths = line.operands;
  if (paths.size() != 2) return usage_error("compare takes two tree files, A and B");
  // The standard input can be read through only once, so a second tree from it would find nothing
  // left.
  if (cli::is_standard_input(paths[0]) && cli::is_standard_input(paths[1])) {
    return usage_error("only one of A and B can be the standard input");
  }
  formats::Nwktree a, b;
  if (read_one(paths[0], rooted, rooting_given, rooting, a) != 0) return 1;
  if (read_one(paths[1], rooted, rooting_given, rooting, b) != 0) return 1;
  consensus::Splitcomparison result;
  std::string error;
  if (consensus::compare_splits(a, b, rooted, result, error) != 0) {
    std::fprintf(stderr, "kelvo-tree: %s and %s: %s\n", paths[0], paths[1], error.c_str());
    return 1;
  }
  const std::string samples = std::to_string(result.names.size());
  std::string out = rooted ? "comparison: rooted, the clusters of the " + samples + " samples below the nodes\n"
                           : "comparison: unrooted, the divisions of the " + samples +
                                 " samples by the branches\n";
  auto splits = [](unsigned count) { return std::to_string(count) + (count == 1 ? " split\n" : " splits\n"); };
  out += "tree A: " + shown(paths[0]) + ", " + splits(result.splits_a);
  out += "tree B: " + shown(paths[1]) + ", " + splits(result.splits_b);
  out += "shared splits: " + std::to_string(result.shared) + "\n";
  out += "Robinson-Foulds distance: " + std::to_string(result.distance) + "\n";
  // The sum of both counts divides the distance: with 5 and 4 splits and a distance of 3, the line
  // gives 3/9 and "(3 of 9)". A sum of 0 gets words instead, as 0/0 is not a number. The casts
  // come before the division because whole-number division would turn 3/9 into 0.
  const unsigned most = result.splits_a + result.splits_b;
  out += "normalised Robinson-Foulds distance: ";
  out += most == 0 ? "not defined: neither tree has an inner branch\n"
                   : number_text(static_cast<double>(result.distance) / static_cast<double>(most)) + " (" +
                         std::to_string(result.distance) + " of " + std::to_string(most) + ")\n";
  out += "branch-score distance: ";
  // When the lengths cannot be used, no_lengths gives the reason and the run still succeeds.
  out += result.lengths ? number_text(result.branch_score) + "\n" : "not computed: " + result.no_lengths + "\n";
  if (list_splits) {
    for (const std::string& split : consensus::listed_splits(result, result.only_a)) out += "only in tree A: " + split + "\n";
    for (const std::string& split : consensus::listed_splits(result, result.only_b)) out += "only in tree B: " + split + "\n";
  }
  // Without -o the output is still null here.
  return cli::write_output("kelvo-tree", out, output);
}

}  // namespace treeview
