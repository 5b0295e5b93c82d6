// Storage of a run: prepmm allocates every block the run needs, zero-filled, in
// one fixed order; finmm releases them.
#pragma once

#include <cstdint>

#include "records/RECORDS.hpp"

// 0, a check's status, 21 after "Memory overflow" when the trial allocation
// is refused, or RUN_ENDS (records/MESSAGE) after the File/Line error of a
// block refused after it, with what was allocated before left linked.
int prepmm(Btbrnlist* brnlist1, Btbrnlist* brnlist2, Relist* relist, Otulist* otulist,
           std::uint16_t number_restriction_enzymes, std::uint16_t number_samples,
           std::uint16_t size_sample_names, std::uint16_t size_partition, Tvcdata* wgt_re,
           Utmtx* dst, Utmtx* dstmtx);

void finmm(Btbrnlist* brnlist1, Btbrnlist* brnlist2, Relist* relist, Otulist* otulist,
           Tvcdata* wgt_re, Utmtx* dst, Utmtx* dstmtx);
