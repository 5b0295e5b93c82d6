// Distances from restriction-fragment data.
#pragma once

#include <cstdint>

#include "records/RECORDS.hpp"

// Keeps no state between calls.
int restfg(const Relist* rflist, std::uint16_t number_samples, const Tvcdata* wgt_re, Utmtx* dst);

namespace restfg_detail {

// The fixed point G of G = (F (3 - 2G))^(1/4) for 0 < F < 1, iterated from
// F^(1/4) as restfg does; number_values receives how many values of G were
// computed. Ends the program as restfg does when the iteration does not settle.
double fixed_point_G(double F, unsigned* number_values);

}  // namespace restfg_detail
