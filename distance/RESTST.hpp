// Distances and standard errors from restriction-site data.
#pragma once

#include <cstdint>

#include "records/RECORDS.hpp"

// stddst may be null: then no standard errors are computed.
int restst(const Relist* rslist, std::uint16_t number_samples, const Tvcdata* wgt_re, Utmtx* dst,
           Utmtx* stddst);
