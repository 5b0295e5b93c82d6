// kelvo-tree: turns a tree file of kelvo (upgma.tre, nj.tre) into a Newick
// line for tree viewers or an SVG picture for papers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tools/NEWICK.hpp"
#include "tools/NWKTREE.hpp"
#include "tools/READINPUT.hpp"
#include "tools/SVG.hpp"
#include "tools/TREECONS.hpp"
#include "tools/TREEFILE.hpp"

namespace {

// Reads one tree and prints it as Newick or SVG, or hands the whole command line to
// consensus_command. After the options, read_input fills an Inputtree through read_input_tree, and
// its newick flag decides the path. Newick input goes straight to newick_input; a tree file is
// first rooted by root_tree and then passed to write_newick or write_svg. The rooting must be
// settled before root_tree runs, from an option or from the file's name, unless the unrooted tree
// is wanted.
const char* const USAGE =
    "usage: kelvo-tree newick [--unrooted] [--counts] [--upgma | --nj] FILE.tre\n"
    "       kelvo-tree svg [--counts] [--upgma | --nj] FILE.tre\n"
    "  newick      write the tree as one Newick line on the standard output\n"
    "  svg         write the tree as an SVG picture on the standard output\n"
    "  --unrooted  Newick of the unrooted tree, with a basal trifurcation\n"
    "  --counts    support as bootstrap counts instead of percentages\n"
    "  --upgma     the file holds a UPGMA tree (default for names with \"upgma\")\n"
    "  --nj        the file holds a neighbor-joining tree (default for names with \"nj\")\n"
    "  FILE.tre    the tree file; - reads the standard input\n";

// Storage is refused: say so and stop, there is nothing to save.
void out_of_storage() {
  // The handler has to end the program, because operator new calls it again if it returns.
  std::fputs("kelvo-tree: out of memory\n", stderr);
  std::exit(1);
}

int usage_error(const std::string& text) {
  std::fprintf(stderr, "kelvo-tree: %s\n%s", text.c_str(), USAGE);
  return 1;
}

// The builder is told by the file's name, as kelvo writes upgma.tre and nj.tre.
bool rooting_from_name(const std::string& path, Rooting& rooting) {
  // Only the part after the last slash counts, so a directory name cannot decide: "nj/upgma.tre"
  // is looked at as "upgma.tre".
  std::string base = path.substr(path.find_last_of('/') == std::string::npos
                                     ? 0 : path.find_last_of('/') + 1);
  for (char& c : base) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const bool upgma = base.find("upgma") != std::string::npos;
  const bool nj = base.find("nj") != std::string::npos;
  // Equal flags mean both words or neither: "upgma_nj.tre" and "out.tre" are both undecided, and
  // rooting is left as it was.
  if (upgma == nj) return false;
  rooting = upgma ? Rooting::UPGMA : Rooting::NJ;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(out_of_storage);
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(USAGE, stdout);
    std::fputs("\n", stdout);
    std::fputs(CONSENSUS_USAGE, stdout);
    return 0;
  }
  const std::string command = argv[1];
  // The consensus command gets the untouched arguments, since the option loop below does not know
  // its syntax.
  if (command == "consensus") return consensus_command(argc, argv);
  if (command != "newick" && command != "svg") return usage_error("unknown command " + command);
  bool unrooted = false;
  // NJ below is only a starting value; this flag tells a choice of the user from that default.
  bool rooting_given = false;
  Rooting rooting = Rooting::NJ;
  Support support = Support::PERCENT;
  const char* path = nullptr;
  for (int k = 2; k < argc; ++k) {
    const std::string arg = argv[k];
    // With svg this test fails, and --unrooted is reported as an unknown option further down.
    if (arg == "--unrooted" && command == "newick") {
      unrooted = true;
    } else if (arg == "--counts") {
      support = Support::COUNTS;
    } else if (arg == "--upgma" || arg == "--nj") {
      rooting = arg == "--upgma" ? Rooting::UPGMA : Rooting::NJ;
      rooting_given = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short for this branch and is taken as the path for standard input.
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
  // This leaves before the rooting is worked out, so input that is already Newick needs neither
  // --upgma nor --nj.
  if (input.newick) return newick_input(command == "svg", input.trees, unrooted, path);
  const Treefile& tree = input.file;
  // The unrooted tree keeps the root branch whole, so the builder does not matter.
  if (!rooting_given && !unrooted && (is_standard_input(path) || !rooting_from_name(path, rooting))) {
    std::fprintf(stderr,
                 "kelvo-tree: %s: cannot tell from the name whether it holds a UPGMA or a "
                 "neighbor-joining tree; give --upgma or --nj\n",
                 path);
    return 1;
  }
  const Rootedtree rooted = root_tree(tree, rooting);
  const std::string text = command == "newick"
                               ? write_newick(rooted, tree.names, unrooted, support)
                               : write_svg(rooted, tree.names, support);
  // An empty text is how a tree that cannot be drawn to scale is told here; testing it before the
  // write keeps standard output empty on failure.
  if (text.empty()) {
    std::fprintf(stderr,
                 "kelvo-tree: %s: the tree is longer than the largest number a double holds "
                 "and cannot be drawn to scale\n",
                 path);
    return 1;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Buffered text may fail to reach the disk only now, so the exit status waits for the flush.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("kelvo-tree: cannot write the standard output\n", stderr);
    return 1;
  }
  return 0;
}
