// The fast joins of upgma, on a square working matrix.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/RECORDS.hpp"
#include "tree/CLUSTERS.hpp"

// This thread's square matrix, with the tables of the joins, for n samples;
// null when the storage is refused.
clusters::Square* upgma_square(std::size_t n);

// The joins of n samples on square, which holds the working copy of the
// distances; fills the node records and the per-slot heights, sizes and
// labels exactly as the pair-order loops on the compacted triangle do.
void upgma_square_joins(clusters::Square& square, Btnode* nodes, std::size_t n, double* nodedst,
                        std::uint16_t* numotu, std::uint16_t* nodelavel);
