// kelvo-tree consensus: reads the trees of a Newick file (the replicate trees
// of kelvo-replicates, or any other program's) and writes their consensus tree
// as one Newick line on the standard output.
#include "tools/treeview/CONSCMD.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "tools/consensus/CONSENSE.hpp"
#include "tools/formats/NWKREAD.hpp"
#include "tools/cli/READINPUT.hpp"
#include "tools/cli/WRITEOUT.hpp"

const char* const CONSENSUS_USAGE =
    "       kelvo-tree consensus [--extended | --majority | --strict] [--rooted] [--counts]\n"
    "                            TREES.nwk\n"
    "  consensus   write the consensus of the Newick trees of TREES.nwk as one Newick line,\n"
    "              supports in percent (--counts: numbers of trees)\n"
    "  --extended  the groups in more than half of the trees, then the others that fit,\n"
    "              the most frequent first (the default)\n"
    "  --majority  the groups in more than half of the trees\n"
    "  --strict    the groups in every tree\n"
    "  --rooted    compare clusters of rooted trees and keep the root (UPGMA trees)\n"
    "  newick and svg also read a Newick file, such as a consensus, told from a tree\n"
    "  file by its content\n";

namespace {

int usage_error(const std::string& text) {
  std::fprintf(stderr, "kelvo-tree: %s\nusage: kelvo-tree consensus [--extended | --majority | "
                       "--strict] [--rooted] [--counts] TREES.nwk\n",
               text.c_str());
  return 2;
}

}  // namespace

int consensus_command(int argc, char** argv) {
  Consensus_options options;
  const char* rule_given = nullptr;
  const char* path = nullptr;
  for (int k = 2; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--extended" || arg == "--majority" || arg == "--strict") {
      if (rule_given != nullptr && arg != rule_given) {
        return usage_error(std::string(rule_given) + " and " + arg + ": choose one rule");
      }
      rule_given = argv[k];
      options.rule = arg == "--strict"     ? Consensus_rule::STRICT
                     : arg == "--majority" ? Consensus_rule::MAJORITY
                                           : Consensus_rule::EXTENDED;
    } else if (arg == "--rooted") {
      options.rooted = true;
    } else if (arg == "--counts") {
      options.support = Support::COUNTS;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option " + arg);
    } else if (path != nullptr) {
      return usage_error("more than one tree file");
    } else {
      path = argv[k];
    }
  }
  if (path == nullptr) return usage_error("no tree file");
  std::vector<Nwktree> trees;
  if (read_input("kelvo-tree", path, read_newick_file, trees) != 0) return 1;
  std::string error;
  const std::string text = consensus_newick(trees, options, error);
  if (text.empty()) {
    std::fprintf(stderr, "kelvo-tree: %s: %s\n", path, error.c_str());
    return 1;
  }
  std::vector<std::string> names;
  for (unsigned v : trees[0].leaves()) names.push_back(trees[0].nodes[v].label);
  std::fputs(quoted_names_note("kelvo-tree", names).c_str(), stderr);
  return write_output("kelvo-tree", text);
}
