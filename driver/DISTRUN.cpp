// The distance run: distances (and for site data their standard errors) of
// every pair of samples, appended as matrix blocks to kelvo.dst after this
// run's header. The file is opened only once the estimate is complete, and
// receives the header and the blocks at once: the estimators end the run on
// impossible data, and such a run must leave kelvo.dst as it was (with "-o"
// it would otherwise have emptied it).
#include "driver/DISTRUN.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "distance/PRNUTMTX.hpp"
#include "distance/RESTFG.hpp"
#include "distance/RESTST.hpp"
#include "driver/OUTFILE.hpp"
#include "records/MESSAGE.hpp"
#include "records/SETEWGT.hpp"

namespace {

constexpr const char* DISTANCE_FILE = "kelvo.dst";
constexpr const char* title_rs = "Restriction site data";
constexpr const char* title_rsstd = "Standard error";
constexpr const char* title_rf = "Restriction fragment data";

// Writes the header and the blocks, starting the file afresh with "-o"; the
// standard errors only for site data (second null).
int append_matrices(const Runset& run, const char* title1, const Utmtx* matrix1,
                    const char* title2, const Utmtx* matrix2) {
  Outfile outfile;
  const int opened = run.bow == TRUE ? open_replaced_file(DISTANCE_FILE, &outfile)
                                     : open_appended_file(DISTANCE_FILE, &outfile);
  if (opened != 0) {
    const int reason = errno;
    std::fprintf(stderr, "\r kelvo: fail to open %s\n", DISTANCE_FILE);
    std::fprintf(stderr, "\r kelvo: %s: %s\n", DISTANCE_FILE, std::strerror(reason));
    return 1;
  }
  std::FILE* fileout = outfile.stream;
  std::fputs(run.header.c_str(), fileout);
  prnutmtx(title1, fileout, matrix1);
  if (matrix2 != nullptr) prnutmtx(title2, fileout, matrix2);
  if (commit_outfile(&outfile) != 0) {
    std::fprintf(stderr, "\r kelvo: fail to write %s\n", DISTANCE_FILE);
    if (outfile.error != 0) std::fprintf(stderr, "\r kelvo: %s: %s\n", DISTANCE_FILE, std::strerror(outfile.error));
    return 1;
  }
  return 0;
}

}  // namespace

int estimate_site_distances(const Runset& run, const Runrecords& records, bool with_errors) {
  const int status = restst(records.relist, run.number_samples, records.wgt_re, records.dst,
                            with_errors ? records.dstmtx : nullptr);
  if (status == RUN_ENDS) return RUN_ENDS;  // restst has said why
  if (status != 0) {
    std::fputs("\r kelvo:(restst) fail to estimate distances\n", stderr);
    return 1;
  }
  return 0;
}

int estimate_fragment_distances(const Runset& run, const Runrecords& records) {
  const int status = restfg(records.relist, run.number_samples, records.wgt_re, records.dst);
  if (status == RUN_ENDS) return RUN_ENDS;  // restfg has said why
  if (status != 0) {
    std::fputs("\r kelvo:(restfg) fail to estimate distances\n", stderr);
    return 1;
  }
  return 0;
}

int site_distances(const Runset& run, const Runrecords& records) {
  if (const int status = estimate_site_distances(run, records, true); status != 0) return status;
  return append_matrices(run, title_rs, records.dst, title_rsstd, records.dstmtx);
}

int fragment_distances(const Runset& run, const Runrecords& records) {
  if (const int status = estimate_fragment_distances(run, records); status != 0) return status;
  return append_matrices(run, title_rf, records.dst, nullptr, nullptr);
}

int reset_weights(const Runset& run, const Runrecords& records) {
  if (stewgt(run.number_restriction_enzymes, records.wgt_re) != 0) {
    std::fputs("\r kelvo:(stewgt) fail to weight restriction enzyme data equally\n", stderr);
    return 1;
  }
  return 0;
}
