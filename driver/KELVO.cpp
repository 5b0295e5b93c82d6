// kelvo: genetic distances with standard errors from restriction-site or
// restriction-fragment data, UPGMA and neighbor-joining trees of the samples,
// and a bootstrap test of every branch over the restriction enzymes.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/DIALOGUE.hpp"
#include "driver/DISTRUN.hpp"
#include "driver/RUNSET.hpp"
#include "driver/SETUP.hpp"
#include "driver/TREERUN.hpp"
#include "records/MESSAGE.hpp"
#include "records/PREPMM.hpp"

namespace {

// Everything between the allocation and the release of the storage: 0 for a
// complete run, 1 after a failure line.
int run_stages(Runset* run, const Runrecords& records) {
  if (load_data(run, records) != 0) return 1;
  const bool more_than_two = run->number_samples > 2;
  if (run->type_data == RESTRICTION_SITE) {
    if (site_distances(*run, records) != 0) return 1;
    if (more_than_two && tree_run(run, records) != 0) return 1;
    return reset_weights(*run, records);
  }
  if (reset_weights(*run, records) != 0) return 1;
  if (fragment_distances(*run, records) != 0) return 1;
  run->number_replications = 0;   // fragment data get no bootstrap
  if (more_than_two && tree_run(run, records) != 0) return 1;
  return 0;
}

// The usage text and the version went to the standard output: a device that
// refused them makes the end a failure.
int end_of_dialogue(int end) {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return end;
  std::fprintf(stderr, "\r kelvo: cannot write the standard output: %s\n",
               std::strerror(errno != 0 ? errno : EIO));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The results are in kelvo's files: progress lines that cannot be written
  // are said once, and the run goes on.
  note_progress_failure(
      "\r kelvo: cannot write the progress lines to the standard output: %s; the run goes on\n");
  Runset run;
  if (const int end = dialogue(argc, argv, &run); end != GO_ON) return end_of_dialogue(end);

  Btbrnlist brnlist1;
  Btbrnlist brnlist2;
  Relist relist;
  Otulist otulist;
  Tvcdata wgt_re;
  Utmtx dst;
  Utmtx dstmtx;
  const Runrecords records{&brnlist1, &brnlist2, &relist, &otulist, &wgt_re, &dst, &dstmtx};

  if (allocate_storage(run, records) != 0) return 1;
  const int status = run_stages(&run, records);
  finmm(&brnlist1, &brnlist2, &relist, &otulist, &wgt_re, &dst, &dstmtx);
  flush_progress();
  return status;
}
