// The fast joins of njt, on a square working matrix.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/RECORDS.hpp"
#include "tree/CLUSTERS.hpp"

// This thread's square matrix, with the tables of the joins, for n samples;
// null when the storage is refused.
clusters::Square* njt_square(std::size_t n);

// The joins of n samples on square, which holds the working copy of the
// distances, and the last three clusters; fills the node records and the
// per-slot offsets and labels exactly as the pair-order loops on the
// compacted triangle do.
void njt_square_joins(clusters::Square& square, Btnode* nodes, std::size_t n, double* nodedst,
                      std::uint16_t* nodelavel);

// The three clusters left meet at record 2n-2 (P); the root halves the edge
// from there to the third cluster. Shared with the pair-order loops.
void njt_last_three(Btnode* nodes, std::size_t n, double d01, double d02, double d12,
                    std::uint16_t label0, std::uint16_t label1, std::uint16_t label2,
                    double offset0, double offset1, double offset2);
