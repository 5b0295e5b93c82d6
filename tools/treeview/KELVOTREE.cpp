// kelvo-tree: turns a tree file of kelvo (upgma.tre, nj.tre) into a Newick
// line for tree viewers or an SVG picture for papers.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "tools/formats/NWKWRITE.hpp"
#include "tools/treeview/NWKCMD.hpp"
#include "tools/cli/OPTIONS.hpp"
#include "tools/cli/READINPUT.hpp"
#include "tools/picture/SVG.hpp"
#include "tools/treeview/CMPCMD.hpp"
#include "tools/treeview/CONSCMD.hpp"
#include "tools/treeview/REROOT.hpp"
#include "tools/formats/TREEREAD.hpp"
#include "tools/cli/WRITEOUT.hpp"

namespace treeview {

namespace {

const char* const USAGE =
    "usage: kelvo-tree newick [--unrooted] [--counts] [--upgma | --nj]\n"
    "                         [--outgroup NAME[,NAME...] | --midpoint] [-o FILE] FILE.tre\n"
    "       kelvo-tree svg [--counts] [--upgma | --nj] [--outgroup NAME[,NAME...] | --midpoint]\n"
    "                      [-o FILE] FILE.tre\n"
    "  newick      write the tree as one Newick line on the standard output\n"
    "  svg         write the tree as an SVG picture on the standard output\n"
    "  --unrooted  Newick of the unrooted tree, with a basal trifurcation\n"
    "  --counts    support as bootstrap counts instead of percentages\n"
    "  --upgma     the file holds a UPGMA tree (default for upgma.tre, run_upgma.tre)\n"
    "  --nj        the file holds a neighbor-joining tree (default for nj.tre, run-nj.tre)\n"
    "  --outgroup NAME[,NAME...]\n"
    "              root the tree on the branch that separates exactly these samples\n"
    "  --midpoint  root the tree at the middle of the longest path between two samples\n"
    "  FILE.tre    the tree file, or a Newick file; - reads the standard input\n"
    "  -o, --output FILE\n"
    "              write FILE, replaced only when complete, instead of the standard output\n"
    "  -h, --help  print this text\n"
    "  --version   print the version of kelvo-tree\n";

// Storage is refused: say so and stop, there is nothing to save.
void out_of_storage() {
  std::fputs("kelvo-tree: out of memory\n", stderr);
  std::exit(1);
}

// A usage error: exit status 2, apart from the failures of a run.
int usage_error(const std::string& text) { return cli::usage_error("kelvo-tree", text); }

enum Key { UNROOTED, COUNTS, UPGMA, NJ, OUTPUT, OUTGROUP, MIDPOINT };

// svg draws the rooted tree only, so it has no --unrooted.
const cli::Option NEWICK_OPTIONS[] = {
    {UNROOTED, '\0', "unrooted"},
    {COUNTS, '\0', "counts"},
    {UPGMA, '\0', "upgma"},
    {NJ, '\0', "nj"},
    {OUTPUT, 'o', "output", cli::Value::REQUIRED, "a file name"},
    {OUTGROUP, '\0', "outgroup", cli::Value::REQUIRED, "sample names separated by commas"},
    {MIDPOINT, '\0', "midpoint"},
};
const std::span<const cli::Option> SVG_OPTIONS{NEWICK_OPTIONS + 1, std::size(NEWICK_OPTIONS) - 1};

// Newick has no word for an infinite length or one that is not a number:
// the file's branch, or the root's edges made from it, refused by line.
int check_newick_lengths(const char* path, const formats::Treefile& tree, const formats::Rootedtree& rooted,
                         bool unrooted) {
  for (const formats::Treebranch& branch : tree.branches) {
    if (!std::isfinite(branch.length)) {
      std::fprintf(stderr,
                   "kelvo-tree: %s: line %u: the branch %u and %u has the length %f, which Newick "
                   "cannot carry\n",
                   path, branch.line, branch.nodeid1, branch.nodeid2, branch.length);
      return 1;
    }
  }
  if (unrooted) return 0;
  const unsigned id = formats::nonfinite_branch(rooted);
  if (id == 0) return 0;
  const formats::Treebranch& first = tree.branches[0];
  std::fprintf(stderr,
               "kelvo-tree: %s: line %u: the root placed on the branch %u and %u gives edges that "
               "are not finite numbers; give --unrooted to keep the branch whole\n",
               path, first.line, first.nodeid1, first.nodeid2);
  return 1;
}

// The names of --outgroup, split at the commas.
std::vector<std::string> outgroup_names(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!name.empty()) names.push_back(name);
    if (comma == std::string::npos) return names;
    start = comma + 1;
  }
}

// Every tree on its new root; 1 after the message when one cannot be rooted so.
int reroot_all(std::vector<formats::Nwktree>& trees, const char* outgroup, const char* path) {
  for (std::size_t t = 0; t < trees.size(); ++t) {
    trees[t] = basal_trifurcation(trees[t]);
    unsigned node = 0;
    double share = 0.5;
    std::string error;
    const int status = outgroup != nullptr
                           ? find_outgroup(trees[t], outgroup_names(outgroup), node, error)
                           : find_midpoint(trees[t], node, share, error);
    if (status != 0) {
      if (trees.size() > 1) error = "tree " + std::to_string(t + 1) + ": " + error;
      std::fprintf(stderr, "kelvo-tree: %s: %s\n", path, error.c_str());
      return 1;
    }
    trees[t] = reroot(trees[t], node, share);
  }
  return 0;
}

}  // namespace

namespace {

int run(int argc, char** argv) {
  std::set_new_handler(out_of_storage);
  static const std::string usage =
      std::string(USAGE) + "\n" + CONSENSUS_USAGE + "\n" + COMPARE_USAGE;
  const cli::Program program{"kelvo-tree", usage.c_str()};
  if (argc < 2) {
    std::fputs(program.usage, stdout);
    return 0;
  }
  cli::Command_line line;
  // Before the command only --help and --version.
  if (argv[1][0] == '-' && argv[1][1] != '\0') {
    const cli::Parse parse = cli::parse_command_line(program, {}, argc, argv, line);
    if (parse != cli::Parse::RUN) return cli::exit_status(parse);
    return usage_error("no command: newick, svg, consensus or compare");
  }
  const std::string command = argv[1];
  if (command == "consensus") return consensus_command(program, argc - 1, argv + 1);
  if (command == "compare") return compare_command(program, argc - 1, argv + 1);
  if (command != "newick" && command != "svg") return usage_error("unknown command " + command);
  // The command stands in for the program's name in argv[0].
  if (const cli::Parse parse = cli::parse_command_line(
          program, command == "newick" ? std::span<const cli::Option>(NEWICK_OPTIONS) : SVG_OPTIONS,
          argc - 1, argv + 1, line);
      parse != cli::Parse::RUN) {
    return cli::exit_status(parse);
  }
  bool unrooted = false;
  bool rooting_given = false;
  formats::Rooting rooting = formats::Rooting::NJ;
  formats::Support support = formats::Support::PERCENT;
  const char* output = nullptr;
  const char* outgroup = nullptr;
  bool midpoint = false;
  for (const cli::Given& given : line.options) {
    switch (given.key) {
      case UNROOTED:
        unrooted = true;
        break;
      case COUNTS:
        support = formats::Support::COUNTS;
        break;
      case UPGMA:
      case NJ:
        rooting = given.key == UPGMA ? formats::Rooting::UPGMA : formats::Rooting::NJ;
        rooting_given = true;
        break;
      case OUTPUT:
        output = given.value;
        break;
      case OUTGROUP:
        outgroup = given.value;
        break;
      case MIDPOINT:
        midpoint = true;
        break;
    }
  }
  if (line.operands.size() > 1) return usage_error("more than one tree file");
  if (line.operands.empty()) return usage_error("no tree file");
  const char* path = line.operands.front();
  if (outgroup != nullptr && midpoint) return usage_error("--outgroup and --midpoint: choose one root");
  Inputtree input;
  if (cli::read_input("kelvo-tree", path, read_input_tree, input) != 0) return 1;
  if (outgroup != nullptr || midpoint) {
    // A new root: the builder's root does not matter, the branches do.
    if (!input.newick) {
      const formats::Rootedtree whole = formats::root_tree(input.file, formats::Rooting::NJ);
      if (command == "newick" && check_newick_lengths(path, input.file, whole, true) != 0) return 1;
      input.trees = {tree_file_as_newick(input.file, support)};
    }
    if (reroot_all(input.trees, outgroup, path) != 0) return 1;
    return newick_input(command == "svg", input.trees, unrooted, path, output);
  }
  if (input.newick) return newick_input(command == "svg", input.trees, unrooted, path, output);
  const formats::Treefile& tree = input.file;
  // The unrooted tree keeps the root branch whole, so the builder does not matter.
  if (!rooting_given && !unrooted && (cli::is_standard_input(path) || !formats::rooting_from_name(path, rooting))) {
    std::fprintf(stderr,
                 "kelvo-tree: %s: cannot tell from the name whether it holds a UPGMA or a "
                 "neighbor-joining tree (only upgma.tre and nj.tre tell, alone or after _, - or "
                 ".); give --upgma or --nj\n",
                 path);
    return 1;
  }
  const formats::Rootedtree rooted = formats::root_tree(tree, rooting);
  if (command == "newick" && check_newick_lengths(path, tree, rooted, unrooted) != 0) return 1;
  if (command == "newick") std::fputs(formats::quoted_names_note("kelvo-tree", tree.names).c_str(), stderr);
  // A picture goes out piece by piece: its text is the largest thing this
  // program makes.
  std::string text;
  picture::Svgpicture drawn;
  if (command == "newick") {
    text = formats::write_newick(rooted, tree.names, unrooted, support);
  } else {
    drawn = picture::draw_svg(rooted, tree.names, support);
  }
  if (command == "newick" ? text.empty() : !drawn.drawn) {
    std::fprintf(stderr,
                 "kelvo-tree: %s: the branches drawn to scale add up to more than the largest "
                 "number a double holds\n",
                 path);
    return 1;
  }
  if (command == "newick") return cli::write_output("kelvo-tree", text, output);
  return cli::stream_output("kelvo-tree", [&drawn](std::FILE* out) { drawn.write(out); }, output);
}

}  // namespace

// The standard output is checked once more at the end: a result, a usage text
// or progress lines that a full device refused make the end a failure.

}  // namespace treeview

int main(int argc, char** argv) { return cli::end_standard_output("kelvo-tree", treeview::run(argc, argv)); }
