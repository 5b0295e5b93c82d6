// kelvo-tree: turns a tree file of kelvo (upgma.tre, nj.tre) into a Newick
// line for tree viewers or an SVG picture for papers.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tools/formats/NWKWRITE.hpp"
#include "tools/treeview/NWKCMD.hpp"
#include "tools/cli/READINPUT.hpp"
#include "tools/picture/SVG.hpp"
#include "tools/treeview/CMPCMD.hpp"
#include "tools/treeview/CONSCMD.hpp"
#include "tools/formats/TREEREAD.hpp"
#include "tools/cli/WRITEOUT.hpp"

namespace {

const char* const USAGE =
    "usage: kelvo-tree newick [--unrooted] [--counts] [--upgma | --nj] FILE.tre\n"
    "       kelvo-tree svg [--counts] [--upgma | --nj] FILE.tre\n"
    "  newick      write the tree as one Newick line on the standard output\n"
    "  svg         write the tree as an SVG picture on the standard output\n"
    "  --unrooted  Newick of the unrooted tree, with a basal trifurcation\n"
    "  --counts    support as bootstrap counts instead of percentages\n"
    "  --upgma     the file holds a UPGMA tree (default for upgma.tre, run_upgma.tre)\n"
    "  --nj        the file holds a neighbor-joining tree (default for nj.tre, run-nj.tre)\n"
    "  FILE.tre    the tree file; - reads the standard input\n";

// Storage is refused: say so and stop, there is nothing to save.
void out_of_storage() {
  std::fputs("kelvo-tree: out of memory\n", stderr);
  std::exit(1);
}

// A usage error: exit status 2, apart from the failures of a run.
int usage_error(const std::string& text) {
  std::fprintf(stderr, "kelvo-tree: %s\n%s", text.c_str(), USAGE);
  return 2;
}

// Newick has no word for an infinite length or one that is not a number:
// the file's branch, or the root's edges made from it, refused by line.
int check_newick_lengths(const char* path, const Treefile& tree, const Rootedtree& rooted,
                         bool unrooted) {
  for (const Treebranch& branch : tree.branches) {
    if (!std::isfinite(branch.length)) {
      std::fprintf(stderr,
                   "kelvo-tree: %s: line %u: the branch %u and %u has the length %f, which Newick "
                   "cannot carry\n",
                   path, branch.line, branch.nodeid1, branch.nodeid2, branch.length);
      return 1;
    }
  }
  if (unrooted) return 0;
  const unsigned id = nonfinite_branch(rooted);
  if (id == 0) return 0;
  const Treebranch& first = tree.branches[0];
  std::fprintf(stderr,
               "kelvo-tree: %s: line %u: the root placed on the branch %u and %u gives edges that "
               "are not finite numbers; give --unrooted to keep the branch whole\n",
               path, first.line, first.nodeid1, first.nodeid2);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(out_of_storage);
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(USAGE, stdout);
    std::fputs("\n", stdout);
    std::fputs(CONSENSUS_USAGE, stdout);
    std::fputs("\n", stdout);
    std::fputs(COMPARE_USAGE, stdout);
    return 0;
  }
  const std::string command = argv[1];
  if (command == "consensus") return consensus_command(argc, argv);
  if (command == "compare") return compare_command(argc, argv);
  if (command != "newick" && command != "svg") return usage_error("unknown command " + command);
  bool unrooted = false;
  bool rooting_given = false;
  Rooting rooting = Rooting::NJ;
  Support support = Support::PERCENT;
  const char* path = nullptr;
  for (int k = 2; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--unrooted" && command == "newick") {
      unrooted = true;
    } else if (arg == "--counts") {
      support = Support::COUNTS;
    } else if (arg == "--upgma" || arg == "--nj") {
      rooting = arg == "--upgma" ? Rooting::UPGMA : Rooting::NJ;
      rooting_given = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option " + arg);
    } else if (path != nullptr) {
      return usage_error("more than one tree file");
    } else {
      path = argv[k];
    }
  }
  if (path == nullptr) return usage_error("no tree file");
  Inputtree input;
  if (read_input("kelvo-tree", path, read_input_tree, input) != 0) return 1;
  if (input.newick) return newick_input(command == "svg", input.trees, unrooted, path);
  const Treefile& tree = input.file;
  // The unrooted tree keeps the root branch whole, so the builder does not matter.
  if (!rooting_given && !unrooted && (is_standard_input(path) || !rooting_from_name(path, rooting))) {
    std::fprintf(stderr,
                 "kelvo-tree: %s: cannot tell from the name whether it holds a UPGMA or a "
                 "neighbor-joining tree (only upgma.tre and nj.tre tell, alone or after _, - or "
                 ".); give --upgma or --nj\n",
                 path);
    return 1;
  }
  const Rootedtree rooted = root_tree(tree, rooting);
  if (command == "newick" && check_newick_lengths(path, tree, rooted, unrooted) != 0) return 1;
  if (command == "newick") std::fputs(quoted_names_note("kelvo-tree", tree.names).c_str(), stderr);
  const std::string text = command == "newick"
                               ? write_newick(rooted, tree.names, unrooted, support)
                               : write_svg(rooted, tree.names, support);
  if (text.empty()) {
    std::fprintf(stderr,
                 "kelvo-tree: %s: the branches drawn to scale add up to more than the largest "
                 "number a double holds\n",
                 path);
    return 1;
  }
  return write_output("kelvo-tree", text);
}
