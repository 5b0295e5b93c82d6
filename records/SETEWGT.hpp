// Equal weights: every restriction enzyme counts once.
#pragma once

#include <cstdint>

#include "records/RECORDS.hpp"

int stewgt(std::uint16_t number, Tvcdata* wgt);
