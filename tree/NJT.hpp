// Neighbor-joining tree of a distance matrix, handed to node2brn.
#pragma once

#include <cstdint>

#include "records/RECORDS.hpp"

int njt(Btbrnlist* brnlist, std::uint16_t number_otus, const Utmtx* dst);
