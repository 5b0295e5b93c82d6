// A checker for the end-to-end cases of the replicate trees, written apart
// from the consensus code so that it does not share its faults:
//
//   kelvo-test-splits groups [--rooted] FILE.nwk
//       the groups of every tree of FILE, one line each ("A,B,C", names in
//       byte order), sorted, a blank line after each tree. Unrooted: the side
//       of each inner branch without the first name; rooted: the clusters.
//   kelvo-test-splits counts FILE.tre REPLICATES.nwk
//       takes every branch count of a tree file of kelvo again from the
//       replicate trees: the number of trees with the branch's division.
//       Status 0 when every count and the number of trees agree.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/formats/NWKREAD.hpp"
#include "tools/cli/READINPUT.hpp"
#include "tools/formats/TREEREAD.hpp"

namespace {

using Names = std::set<std::string>;

std::string joined(const Names& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

// The names below every node of a Newick tree.
std::vector<Names> names_below(const formats::Nwktree& tree) {
  std::vector<Names> below(tree.nodes.size());
  for (std::size_t v = tree.nodes.size(); v-- > 0;) {
    if (tree.nodes[v].children.empty()) below[v].insert(tree.nodes[v].label);
    if (v > 0) below[tree.nodes[v].parent].insert(below[v].begin(), below[v].end());
  }
  return below;
}

// The side without the first name of all.
Names unrooted_side(const Names& side, const Names& all) {
  if (side.count(*all.begin()) == 0) return side;
  Names other;
  std::set_difference(all.begin(), all.end(), side.begin(), side.end(),
                      std::inserter(other, other.end()));
  return other;
}

std::set<std::string> groups(const formats::Nwktree& tree, bool rooted, bool trivial) {
  const std::vector<Names> below = names_below(tree);
  const Names& all = below[0];
  std::set<std::string> found;
  for (std::size_t v = 1; v < tree.nodes.size(); ++v) {
    const Names side = rooted ? below[v] : unrooted_side(below[v], all);
    const std::size_t largest = rooted ? all.size() - 1 : all.size() - 2;
    if (side.empty() || side.size() == all.size()) continue;
    if (!trivial && (side.size() < 2 || side.size() > largest)) continue;
    found.insert(joined(side));
  }
  return found;
}

int print_groups(const char* path, bool rooted) {
  std::vector<formats::Nwktree> trees;
  if (cli::read_input("kelvo-test-splits", path, formats::read_newick_file, trees) != 0) return 1;
  for (const formats::Nwktree& tree : trees) {
    for (const std::string& group : groups(tree, rooted, false)) std::printf("%s\n", group.c_str());
    std::printf("\n");
  }
  return 0;
}

void leaves_of(const formats::Rootedtree& tree, unsigned id, const formats::Treefile& file, Names& out) {
  const formats::Treenode& node = tree.nodes[id];
  if (node.left == 0) {
    out.insert(file.names[id - 1]);
    return;
  }
  leaves_of(tree, node.left, file, out);
  leaves_of(tree, node.right, file, out);
}

int check_counts(const char* tree_path, const char* replicates_path) {
  formats::Treefile file;
  if (cli::read_input("kelvo-test-splits", tree_path, formats::read_tree_file, file) != 0) return 1;
  std::vector<formats::Nwktree> trees;
  if (cli::read_input("kelvo-test-splits", replicates_path, formats::read_newick_file, trees) != 0) return 1;
  const formats::Rootedtree rooted = formats::root_tree(file, formats::Rooting::NJ);
  const Names all(file.names.begin(), file.names.end());
  std::map<std::string, unsigned> counted;
  for (const formats::Nwktree& tree : trees) {
    for (const std::string& group : groups(tree, false, true)) ++counted[group];
  }
  int status = 0;
  if (trees.size() != file.number_replications) {
    std::printf("%s: %u replications, %s: %zu trees\n", tree_path, file.number_replications,
                replicates_path, trees.size());
    status = 1;
  }
  for (std::size_t k = 0; k < file.branches.size(); ++k) {
    const formats::Treebranch& branch = file.branches[k];
    Names side;
    leaves_of(rooted, k == 0 ? branch.nodeid1 : branch.nodeid2, file, side);
    const unsigned count = counted[joined(unrooted_side(side, all))];
    if (count != branch.bootstrap) {
      std::printf("line %u: %u and %u: count %u in the tree file, %u in the replicates\n",
                  branch.line, branch.nodeid1, branch.nodeid2, branch.bootstrap, count);
      status = 1;
    }
  }
  if (status == 0) {
    std::printf("%s: the %zu branch counts are those of the %zu trees of %s\n", tree_path,
                file.branches.size(), trees.size(), replicates_path);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "groups" && argc == 3) return print_groups(argv[2], false);
  if (command == "groups" && argc == 4 && std::string(argv[2]) == "--rooted") {
    return print_groups(argv[3], true);
  }
  if (command == "counts" && argc == 4) return check_counts(argv[2], argv[3]);
  std::fputs("usage: kelvo-test-splits groups [--rooted] FILE.nwk\n"
             "       kelvo-test-splits counts FILE.tre REPLICATES.nwk\n",
             stderr);
  return 2;
}
