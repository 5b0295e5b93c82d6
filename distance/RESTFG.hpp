// Distances from restriction-fragment data.
#pragma once

#include <cstdint>

#include "records/RECORDS.hpp"

// Keeps no state between calls. On data that make the estimate impossible it
// prints why and returns RUN_ENDS (records/MESSAGE), with dst partly written.
int restfg(const Relist* rflist, std::uint16_t number_samples, const Tvcdata* wgt_re, Utmtx* dst);

namespace restfg_detail {

// The fixed point G of G = (F (3 - 2G))^(1/4) for 0 < F < 1, iterated from
// F^(1/4) as restfg does, into G; number_values receives how many values of G
// were computed. 0, or RUN_ENDS after restfg's message when the iteration
// does not settle.
int fixed_point_G(double F, double* G, unsigned* number_values);

}  // namespace restfg_detail
