// A whole run of kelvo: the dialogue, the storage, the loading, the distances
// and the trees, and the release of the storage whatever the end.
#include "driver/KELVORUN.hpp"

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
// complete run, 1 after a failure line, RUN_ENDS after the message of a
// function that ended the run.
int run_stages(Runset* run, const Runrecords& records) {
  if (const int status = load_data(run, records); status != 0) return status;
  const bool more_than_two = run->number_samples > 2;
  if (run->type_data == RESTRICTION_SITE) {
    if (const int status = site_distances(*run, records); status != 0) return status;
    if (more_than_two) {
      if (const int status = tree_run(run, records); status != 0) return status;
    }
    return reset_weights(*run, records);
  }
  if (const int status = reset_weights(*run, records); status != 0) return status;
  if (const int status = fragment_distances(*run, records); status != 0) return status;
  run->number_replications = 0;   // fragment data get no bootstrap
  if (more_than_two) return tree_run(run, records);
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

int kelvo_run(int argc, char** argv) {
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
  if (status == RUN_ENDS) {
    // Its message was the last word: the progress lines are flushed as at
    // any end, and a fault there is not added to it.
    std::fflush(stdout);
    return 1;
  }
  flush_progress();
  return status;
}
