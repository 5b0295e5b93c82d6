// Neighbor-joining tree of a distance matrix, handed to node2brn.
#pragma once

#include <cstdint>

#include "records/RECORDS.hpp"
#include "tree/JOINS.hpp"

int njt(Btbrnlist* brnlist, std::uint16_t number_otus, const Utmtx* dst);

// The same, with the joins on the given route; njt above takes the square
// matrix. Both give the same tree and the same bytes.
int njt(Btbrnlist* brnlist, std::uint16_t number_otus, const Utmtx* dst, clusters::Joins joins);
