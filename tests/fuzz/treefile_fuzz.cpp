// kelvo-tree's reader of tree files on arbitrary bytes: a file it accepts is
// one binary tree over its OTUs, and both rootings of it go through the
// Newick and SVG writers without a fault.
#include <cstdint>

#include "tests/fuzz/sites_check.hpp"
#include "tools/formats/NWKWRITE.hpp"
#include "tools/picture/SVG.hpp"
#include "tools/formats/TREEREAD.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* in = fuzz_support::stream(data, size);
  formats::Treefile tree;
  std::string error;
  const int result = formats::read_tree_file(in, tree, error);
  std::fclose(in);
  if (result != 0) {
    if (result != 1 || error.empty()) std::abort();
    return 0;
  }
  const unsigned n = tree.number_otus;
  if (n < 3 || tree.names.size() != n || tree.branches.size() != 2 * n - 3) std::abort();
  for (formats::Rooting rooting : {formats::Rooting::UPGMA, formats::Rooting::NJ}) {
    const formats::Rootedtree rooted = formats::root_tree(tree, rooting);
    if (formats::leaf_order(rooted).size() != n) std::abort();
    const std::string svg = picture::write_svg(rooted, tree.names, formats::Support::PERCENT);
    if (!svg.empty() && svg.find("</svg>\n") == std::string::npos) std::abort();
    if (formats::nonfinite_branch(rooted) == 0) {
      const std::string newick = formats::write_newick(rooted, tree.names, false, formats::Support::COUNTS);
      if (newick.size() < 2 || newick.compare(newick.size() - 2, 2, ";\n") != 0) std::abort();
    }
  }
  return 0;
}
