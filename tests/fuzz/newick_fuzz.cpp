// The Newick reader on arbitrary bytes, and what kelvo-tree does with what it
// accepts: the consensus under every rule, the tree written again and drawn.
// Each must end without a fault; a consensus is either a tree or a reason.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/consensus/CONSENSE.hpp"
#include "tools/formats/NWKREAD.hpp"
#include "tools/treeview/NWKCMD.hpp"
#include "tools/picture/SVG.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<formats::Nwktree> trees;
  std::string error;
  if (formats::read_newick_text(text, trees, error) != 0) {
    if (error.empty()) std::abort();  // every refusal says why
    return 0;
  }
  if (trees.empty()) std::abort();
  for (const consensus::Consensus_rule rule :
       {consensus::Consensus_rule::STRICT, consensus::Consensus_rule::MAJORITY, consensus::Consensus_rule::EXTENDED}) {
    for (const bool rooted : {false, true}) {
      error.clear();
      const std::string out = consensus::consensus_newick(trees, {rule, rooted, formats::Support::PERCENT}, error);
      if (out.empty() == error.empty()) std::abort();
      if (!out.empty()) {
        // The consensus reads back as one tree.
        std::vector<formats::Nwktree> back;
        if (formats::read_newick_text(out, back, error) != 0 || back.size() != 1) std::abort();
      }
    }
  }
  for (const formats::Nwktree& tree : trees) {
    (void)treeview::rewrite_newick(tree, false);
    (void)treeview::rewrite_newick(tree, true);
    if (tree.leaves().size() >= 3) {
      std::vector<std::string> names;
      (void)picture::write_svg(treeview::binary_tree(tree, names), names, formats::Support::PERCENT);
    }
  }
  return 0;
}
