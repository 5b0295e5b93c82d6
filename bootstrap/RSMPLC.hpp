// Resampling of the restriction enzymes with replacement.
#pragma once

#include <cstdint>

#include "records/RECORDS.hpp"

int rsmplc(std::int16_t* idum, std::uint16_t number_restriction_enzymes, Tvcdata* wgt_re);
