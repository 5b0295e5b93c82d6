// Where a tree builder joins its clusters.
#pragma once

namespace clusters {

// On the square matrix (the fast joins, which every run takes when the matrix
// can be had) or on the compacted triangle (the pair-order loops, which the
// fast joins must match bit for bit, and the route when the square matrix is
// refused).
enum class Joins { SQUARE, TRIANGLE };

}  // namespace clusters
