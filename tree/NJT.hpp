// Neighbor-joining tree of a distance matrix, handed to node2brn.
#pragma once

#include <cstdint>

#include "records/RECORDS.hpp"
#include "tree/JOINS.hpp"

// 0, a check's status (1 to 5, 11), 12 when node2brn refuses the tree, or
// RUN_ENDS (records/MESSAGE) after the File/Line error of a refused working
// block or of a fault in the conversion to the branch list.
int njt(Btbrnlist* brnlist, std::uint16_t number_otus, const Utmtx* dst);

// The same, with the joins on the given route; njt above takes the square
// matrix. Both give the same tree and the same bytes.
int njt(Btbrnlist* brnlist, std::uint16_t number_otus, const Utmtx* dst, clusters::Joins joins);
