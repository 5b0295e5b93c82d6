// kelvo-tree consensus: reads the trees of a Newick file (the replicate trees
// of kelvo-replicates, or any other program's) and writes their consensus tree
// as one Newick line on the standard output.
#include "tools/treeview/CONSCMD.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "tools/consensus/CONSENSE.hpp"
#include "tools/formats/NWKREAD.hpp"
#include "tools/cli/OPTIONS.hpp"
#include "tools/cli/READINPUT.hpp"
#include "tools/cli/WRITEOUT.hpp"

namespace treeview {

// Gathers the options into one Consensus_options, reads all trees of a single Newick file into
// memory and has consensus_newick make the whole result as text. That text is written last, after
// the checks and the note on names, so a run that fails earlier leaves the output untouched.
// Messages and the note go to the standard error, which keeps the standard output to the Newick
// text alone.
const char* const CONSENSUS_USAGE =
    "       kelvo-tree consensus [--extended | --majority | --strict] [--rooted] [--counts]\n"
    "                            [-o FILE] TREES.nwk\n"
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

// The unnamed namespace keeps Key and OPTIONS local to this source, so the compare command can use
// the same names with other values.
enum Key { EXTENDED, MAJORITY, STRICT, ROOTED, COUNTS, OUTPUT };

const cli::Option OPTIONS[] = {
    {EXTENDED, '\0', "extended"},
    {MAJORITY, '\0', "majority"},
    {STRICT, '\0', "strict"},
    {ROOTED, '\0', "rooted"},
    {COUNTS, '\0', "counts"},
    {OUTPUT, 'o', "output", cli::Value::REQUIRED, "a file name"},
};

}  // namespace

int consensus_command(const cli::Program& program, int argc, char** argv) {
  cli::Command_line line;
  if (const cli::Parse parse = cli::parse_command_line(program, OPTIONS, argc, argv, line);
      parse != cli::Parse::RUN) {
    return cli::exit_status(parse);
  }
  auto usage_error = [&](const std::string& text) { return cli::usage_error(program.name, text); };
  consensus::Consensus_options options;
  std::string rule_given;
  const char* output = nullptr;
  for (const cli::Given& given : line.options) {
    switch (given.key) {
      case EXTENDED:
      case MAJORITY:
      case STRICT:
        // A rule may be repeated but not mixed: --strict twice passes, while --strict followed by
        // --majority stops with both named in that order.
        if (!rule_given.empty() && given.spelled != rule_given) {
          return usage_error(rule_given + " and " + given.spelled + ": choose one rule");
        }
        rule_given = given.spelled;
        // This runs only when a rule was given; otherwise the rule stays as Consensus_options sets
        // it, and the same holds for rooted and support below.
        options.rule = given.key == STRICT     ? consensus::Consensus_rule::STRICT
                       : given.key == MAJORITY ? consensus::Consensus_rule::MAJORITY
                                               : consensus::Consensus_rule::EXTENDED;
        break;
      case ROOTED:
        options.rooted = true;
        break;
      case COUNTS:
        options.support = formats::Support::COUNTS;
        break;
      case OUTPUT:
        output = given.value;
        break;
    }
  }
  // Together the two tests leave exactly one operand, which front() below needs, and both come
  // before any file is opened.
  if (line.operands.size() > 1) return usage_error("more than one tree file");
  if (line.operands.empty()) return usage_error("no tree file");
  const char* path = line.operands.front();
  std::vector<formats::Nwktree> trees;
  if (cli::read_input("kelvo-tree", path, formats::read_newick_file, trees) != 0) return 1;
  std::string error;
  const std::string text = consensus::consensus_newick(trees, options, error);
  // An empty text is the sign of failure, and error then holds the reason.
  if (text.empty()) {
    std::fprintf(stderr, "kelvo-tree: %s: %s\n", path, error.c_str());
    return 1;
  }
  std::vector<std::string> names;
  // leaves() gives indexes into the nodes, so each is looked up for its label. The names are taken
  // from the first tree alone.
  for (unsigned v : trees[0].leaves()) names.push_back(trees[0].nodes[v].label);
  // The note waits until the consensus has been made, so a failed run prints its error without it.
  std::fputs(formats::quoted_names_note("kelvo-tree", names).c_str(), stderr);
  return cli::write_output("kelvo-tree", text, output);
}

}  // namespace treeview
