// Distances from restriction-fragment data.
#pragma once

#include <cstdint>

#include "records/RECORDS.hpp"

int restfg(const Relist* rflist, std::uint16_t number_samples, const Tvcdata* wgt_re, Utmtx* dst);
