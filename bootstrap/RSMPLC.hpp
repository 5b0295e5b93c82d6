// Resampling of the restriction enzymes with replacement.
#pragma once

#include <cstdint>

#include "records/RECORDS.hpp"

// 0, a check's status (2, 3), or RUN_ENDS (records/MESSAGE) after ran1's
// message, with the weights partly drawn.
int rsmplc(std::int16_t* idum, std::uint16_t number_restriction_enzymes, Tvcdata* wgt_re);
