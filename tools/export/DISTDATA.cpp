// The distances of an input file, read and estimated exactly as a kelvo run
// does it: the pre-scan, the checks of its numbers, the run's storage, the
// loader, the equal weights and the estimator of the data's type; for the leaf
// order, kelvo's UPGMA tree of those distances.
#include "tools/export/DISTDATA.hpp"

#include <cstdio>

#include "driver/DIALOGUE.hpp"
#include "driver/DISTRUN.hpp"
#include "driver/RUNSET.hpp"
#include "driver/SETUP.hpp"
#include "driver/TREERUN.hpp"
#include "records/MESSAGE.hpp"
#include "tools/formats/TREEREAD.hpp"

namespace exporting {

namespace {

// The loader echoes every enzyme's title to the standard output, where the
// caller's result goes: while it reads, its progress lines are left out.
class Quiet_progress {
 public:
  Quiet_progress() { set_progress_quiet(true); }
  ~Quiet_progress() { set_progress_quiet(false); }
  Quiet_progress(const Quiet_progress&) = delete;
  Quiet_progress& operator=(const Quiet_progress&) = delete;
};

// The leaf order of the UPGMA tree in brnlist, as kelvo-tree draws upgma.tre.
std::vector<unsigned> leaf_order_of(const Btbrnlist& brnlist, unsigned n) {
  formats::Treefile tree;
  tree.number_otus = n;
  for (unsigned k = 0; k < brnlist.size; ++k) {
    const Btbrn& brn = brnlist.ptr_brns[k];
    tree.branches.push_back(formats::Treebranch{brn.nodeid1, brn.nodeid2, brn.length, brn.bootstrap, 0});
  }
  std::vector<unsigned> order;
  for (unsigned leaf : formats::leaf_order(formats::root_tree(tree, formats::Rooting::UPGMA))) order.push_back(leaf - 1);
  return order;
}

}  // namespace

int estimate_file(const char* infile, const Distrequest& request, Distdata& data) {
  Runset run;
  run.infile = infile;
  run.binfile = TRUE;
  if (prescan(&run) != 0 || check_numbers(run) != GO_ON) return 1;
  derive_sizes(&run);
  Runstorage storage;
  const Runrecords records = storage.records();
  if (allocate_storage(run, records) != 0) return 1;
  storage.allocated = true;
  int loaded = 0;
  {
    const Quiet_progress quiet;
    loaded = load_data(&run, records);
  }
  if (loaded != 0) return 1;
  const unsigned n = run.number_samples;
  const bool with_stderrors = request.stderrors && run.type_data == RESTRICTION_SITE;
  const int estimated = run.type_data == RESTRICTION_SITE
                            ? estimate_site_distances(run, records, with_stderrors)
                            : estimate_fragment_distances(run, records);
  if (estimated != 0) return 1;
  data.type_data = run.type_data;
  data.names.assign(storage.otulist.name, storage.otulist.name + n);
  data.distances.assign(storage.dst.data, storage.dst.data + storage.dst.size);
  data.stderrors.clear();
  if (with_stderrors) {
    data.stderrors.assign(storage.dstmtx.data, storage.dstmtx.data + storage.dstmtx.size);
  }
  data.upgma_order.clear();
  if (request.upgma_order) {
    if (n < 3) {
      data.upgma_order = {0, 1};
    } else if (build_tree(UPGMA_TREE, run, records) != 0) {
      return 1;
    } else {
      data.upgma_order = leaf_order_of(storage.brnlist1, n);
    }
  }
  return 0;
}

}  // namespace exporting
