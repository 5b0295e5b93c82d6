// The bootstrap cycles: each draws the enzymes anew with replacement, estimates
// the replicate's distances, builds its tree by the method under test and
// counts the data's branches that the replicate tree also has.
#include "driver/CYCLES.hpp"

#include <cstdint>
#include <cstdio>

#include "bootstrap/BRNCMP.hpp"
#include "bootstrap/RSMPLC.hpp"
#include "distance/RESTST.hpp"
#include "tree/NJT.hpp"
#include "tree/UPGMA.hpp"

namespace {

// Fewer enzymes leave too few distinct draws for a meaningful test.
constexpr std::uint16_t MINIMUM_ENZYMES = 10;

int build_replicate(Treemethod method, const Runset& run, const Runrecords& records,
                    unsigned cycle) {
  if (method == UPGMA_TREE) {
    if (upgma(records.brnlist2, run.number_samples, records.dstmtx) != 0) {
      std::fprintf(stderr, "\r kelvo:(upgma) fail to construct UPGMA tree at %u cycle\n", cycle);
      return 1;
    }
  } else if (njt(records.brnlist2, run.number_samples, records.dstmtx) != 0) {
    std::fprintf(stderr, "\r kelvo:(njt) fail to construct NJ tree at %u cycle\n", cycle);
    return 1;
  }
  return 0;
}

// One replicate. It writes only wgt_re, dstmtx, brnlist2 and the counts of
// brnlist1, all allocated once for the run; the random sequence continues
// from the cycle before.
int one_cycle(Treemethod method, Runset* run, const Runrecords& records, unsigned cycle) {
  std::printf("\r kelvo: resampling cycle %u", cycle);
  std::fflush(stdout);
  if (rsmplc(&run->idum, run->number_restriction_enzymes, records.wgt_re) != 0) {
    std::fprintf(stderr, "\r kelvo:(rsmplc) fail to resample loci at %u cycle\n", cycle);
    return 1;
  }
  if (restst(records.relist, run->number_samples, records.wgt_re, records.dstmtx, nullptr) != 0) {
    std::fprintf(stderr, "\r kelvo:(restst) fail to estimate genetic distances at %u cycle\n",
                 cycle);
    return 1;
  }
  if (build_replicate(method, *run, records, cycle) != 0) return 1;
  if (brncmp(records.brnlist1, records.brnlist2, run->number_branchs, run->size_partition) != 0) {
    std::fprintf(stderr, "\r kelvo:(brncmp) fail to compare two set of branches at %u cycle\n",
                 cycle);
    return 1;
  }
  return 0;
}

}  // namespace

int bootstrap_cycles(Treemethod method, Runset* run, const Runrecords& records) {
  if (run->number_replications == 0 || run->number_restriction_enzymes < MINIMUM_ENZYMES) {
    run->number_replications = 0;
    return 0;
  }
  std::fputs("\n kelvo: resampling start", stdout);
  for (std::uint16_t i = 0; i < run->number_replications; ++i) {
    if (one_cycle(method, run, records, i + 1u) != 0) return 1;
  }
  return 0;
}
