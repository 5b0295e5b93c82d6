// What the two tree builders share while they join clusters: the working
// distance of two positions, the removal of a joined position, the in-place
// compaction of the pair-order matrix, and the linking of a new parent node.
// Cluster positions run 0 .. m-1 over the m current clusters.
#pragma once

#include <cstddef>

#include "records/RECORDS.hpp"

namespace clusters {

// Working distance between the clusters at positions a != b of m clusters.
inline double& cluster_distance(double* tmpdst, std::size_t a, std::size_t b, std::size_t m) {
  return a < b ? tmpdst[pair_index(a, b, m)] : tmpdst[pair_index(b, a, m)];
}

// Removes position p of m from a per-cluster array; the entries above move down.
template <class T>
void remove_position(T* values, std::size_t p, std::size_t m) {
  for (std::size_t c = p; c + 1 < m; ++c) values[c] = values[c + 1];
}

// Drops every pair that contains position sj from the m-cluster matrix and
// closes up the rest in pair order, in place: the write index never passes the
// read index, so no entry is overwritten before it is read.
inline void remove_cluster_pairs(double* tmpdst, std::size_t sj, std::size_t m) {
  std::size_t from = 0;
  std::size_t to = 0;
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = i + 1; j < m; ++j, ++from) {
      if (i != sj && j != sj) tmpdst[to++] = tmpdst[from];
    }
  }
}

// Makes left and right the children of parent, with their edges up to it.
inline void link_children(Btnode* parent, Btnode* left, Btnode* right, double left_length,
                          double right_length) {
  parent->ptr_left = left;
  parent->ptr_right = right;
  left->ptr_top = parent;
  right->ptr_top = parent;
  left->length_top = left_length;
  right->length_top = right_length;
}

}  // namespace clusters
