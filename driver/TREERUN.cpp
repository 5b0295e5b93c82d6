// The tree run: each requested tree is built from the data's distances, tested
// by the bootstrap cycles for site data, and written to its tree file, the
// UPGMA tree before the NJ tree.
#include "driver/TREERUN.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/CYCLES.hpp"
#include "driver/OUTFILE.hpp"
#include "records/MESSAGE.hpp"
#include "tree/NJT.hpp"
#include "tree/PRNBRN.hpp"
#include "tree/UPGMA.hpp"

namespace {

constexpr const char* outfile1 = "upgma.tre";
constexpr const char* outfile2 = "nj.tre";

// The tree file records the replicates that the counts are of: those counted
// of the cycles that ran for this tree.
int write_tree(const char* name, const Runset& run, const Runrecords& records) {
  Outfile outfile;
  if (open_replaced_file(name, &outfile) != 0) {
    // Copied at once, because the first fprintf may change errno before strerror reads it.
    const int reason = errno;
    std::fprintf(stderr, "\r kelvo: fail to open %s\n", name);
    std::fprintf(stderr, "\r kelvo: %s: %s\n", name, std::strerror(reason));
    return 1;
  }
  prnbrn(records.brnlist1, outfile.stream, records.otulist, run.number_counted,
         run.number_samples);
  // A failed commit counts as a failed tree, even though prnbrn has run; the reason is added only
  // when outfile.error holds one.
  if (commit_outfile(&outfile) != 0) {
    std::fprintf(stderr, "\r kelvo: fail to write %s\n", name);
    if (outfile.error != 0) std::fprintf(stderr, "\r kelvo: %s: %s\n", name, std::strerror(outfile.error));
    return 1;
  }
  return 0;
}

// Both methods build into the same brnlist1, so a tree has to be written before the next one is
// built. The data check comes before the bootstrap, so that no cycles are spent on a tree that
// will not be written. The first nonzero status ends the sequence and goes to the caller
// unchanged.
int one_tree(Treemethod method, Runset* run, const Runrecords& records) {
  if (const int status = build_tree(method, *run, records); status != 0) return status;
  if (check_data_tree(method, *run, records) != 0) return 1;
  if (run->type_data == RESTRICTION_SITE) {
    if (const int status = bootstrap_cycles(method, run, records); status != 0) return status;
  } else {
    // Other data has no cycles to run, and write_tree passes number_counted on to prnbrn, so it
    // must be 0 here. Both zeros stay in run for a second tree.
    run->number_replications = 0;
    run->number_counted = 0;
  }
  if (write_tree(method == UPGMA_TREE ? outfile1 : outfile2, *run, records) != 0) return 1;
  std::fputs(method == UPGMA_TREE ? "\r kelvo: done for a UPGMA tree\n"
                                  : "\r kelvo: done for a NJ tree\n",
             stdout);
  return 0;
}

}  // namespace

int build_tree(Treemethod method, const Runset& run, const Runrecords& records) {
  const bool upgma_tree = method == UPGMA_TREE;
  const int status = upgma_tree ? upgma(records.brnlist1, run.number_samples, records.dst)
                                : njt(records.brnlist1, run.number_samples, records.dst);
  // RUN_ENDS passes through as it is, so the caller can tell it from 1 and no second failure line
  // is printed.
  if (status == 0 || status == RUN_ENDS) return status;  // the builder said why it ends
  std::fputs(upgma_tree ? "\r kelvo:(upgma) fail to construct UPGMA tree\n"
                        : "\r kelvo:(njt) fail to construct NJ tree\n",
             stderr);
  return 1;
}

int check_data_tree(Treemethod method, const Runset& run, const Runrecords& records) {
  if (finite_lengths(*records.brnlist1)) return 0;
  // The pairs whose distance could not be estimated, at most ten by name.
  constexpr unsigned SHOWN = 10;
  const unsigned n = run.number_samples;
  std::string pairs;
  unsigned number_pairs = 0;
  // p follows the pairs row by row through dst: for n = 4, pairs 0-1, 0-2, 0-3, 1-2, 1-3, 2-3 are
  // p = 0 to 5. The test i + 1 < n also holds for n = 0, where an unsigned n - 1 would wrap.
  for (unsigned i = 0, p = 0; i + 1 < n; ++i) {
    for (unsigned j = i + 1; j < n; ++j, ++p) {
      // A NaN distance fails this comparison too, so it is listed with the saturated ones.
      if (records.dst->data[p] < SATURATED) continue;
      // Counting goes on past the names shown: 13 such pairs give ten names and "and 3 more
      // pairs".
      if (++number_pairs > SHOWN) continue;
      pairs += (number_pairs > 1 ? ", " : " ") + std::to_string(i + 1) + " and " +
               std::to_string(j + 1) + " (" + records.otulist->name[i] + " and " +
               records.otulist->name[j] + ")";
    }
  }
  if (number_pairs > SHOWN) {
    pairs += " and " + std::to_string(number_pairs - SHOWN) + " more pairs";
  }
  const char* tree = method == UPGMA_TREE ? "UPGMA" : "NJ";
  if (number_pairs > 0) {
    std::fprintf(stderr,
                 "\r kelvo: the %s tree of the data has a length that is not a finite number, "
                 "from the distances that cannot be estimated between samples%s; the tree is "
                 "not written. kelvo-check %s shows the sites that these samples share\n",
                 tree, pairs.c_str(), run.infile.c_str());
  } else {
    std::fprintf(stderr,
                 "\r kelvo: the %s tree of the data has a length that is not a finite number; "
                 "the tree is not written. kelvo-check %s shows what the samples share\n",
                 tree, run.infile.c_str());
  }
  return 1;
}

int tree_run(Runset* run, const Runrecords& records) {
  if (run->bupgma == TRUE) {
    if (const int status = one_tree(UPGMA_TREE, run, records); status != 0) return status;
  }
  // A failed UPGMA tree has already returned, so no NJ tree is tried after it.
  if (run->bnjt == TRUE) return one_tree(NJ_TREE, run, records);
  return 0;
}
