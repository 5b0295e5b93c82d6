// What the two tree builders share: the checks that open them, the working
// copy of the distances with its warnings, and the joins' scaffolding, both
// on the compacted triangle of the pair-order loops (the working distance of
// two positions, the removal of a joined position, the in-place compaction)
// and on the square matrix of the fast joins (its rows, live slots and
// renumbering). Cluster positions run 0 .. m-1 over the m current clusters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "records/BLOCK.hpp"
#include "records/LANES.hpp"
#include "records/MESSAGE.hpp"
#include "records/RECORDS.hpp"
#include "records/SOURCE_LOCATION.hpp"
#include "tree/JOINS.hpp"

namespace clusters {

// A builder's module name and its warnings, verbatim.
struct Builder_texts {
  const char* module;              // "UPGMA", "NJT"
  const char* negative_detected;   // one per negative entry, before the allocation
  const char* negative_converted;  // one per negative entry, in the copy
  const char* too_large;           // one per saturated entry, in the copy
};

// The checks that open a builder, in their order, then the negative scan and
// the trial allocation of the five working blocks: the nodes, the triangle of
// working distances and three per-cluster arrays of per_cluster_bytes in all.
// Returns 0 to go on, or the builder's status (1 to 5, 11) after its message.
// where is the builder's call: the File/Line errors give its module and line,
// the assertions its file.
int open_builder(const Builder_texts& texts, const Btbrnlist* brnlist, std::uint16_t number_otus,
                 const Utmtx* dst, std::size_t per_cluster_bytes,
                 std::source_location where = std::source_location::current());

// A working block that was refused ends the run: false after the File/Line
// error, and the builder returns RUN_ENDS.
template <class T>
bool need(const Block<T>& block, const char* module,
          std::source_location where = std::source_location::current()) {
  if (!block) file_line_error(module, where);
  return static_cast<bool>(block);
}

// ---- the compacted triangle --------------------------------------------------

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

// ---- the square matrix ---------------------------------------------------------
//
// The clusters keep the slot of their lowest sample: the cluster at position p
// is the p-th live slot in increasing order, so pair order over positions is
// pair order over live slots. A join leaves the new cluster in slot si and
// retires slot sj; nothing else moves until the live slots are sparse enough
// to be renumbered. Row c holds d(c, k) for every slot k (both halves, the
// diagonal 0.0), NaN in the padding columns.

using lanes::LANES;

// Row stride: a whole number of lanes, with at least one lane of padding so
// that a lane may read past the last slot of a row without reaching the next.
constexpr std::size_t stride_of(std::size_t n) { return (n + LANES - 1) / LANES * LANES + LANES; }

// One thread's square matrix and the tables a builder keeps beside it, kept
// from call to call: the bootstrap cycles build one tree per replicate on
// every worker. The contents are left as the last call left them.
class Square {
 public:
  Square() = default;
  Square(const Square&) = delete;
  Square& operator=(const Square&) = delete;
  ~Square() { release(); }

  // Room for n slots: n rows and extra_rows more of the stride, then doubles
  // values and indices indices. False when the storage is refused.
  bool reserve(std::size_t n, std::size_t extra_rows, std::size_t doubles, std::size_t indices);

  std::size_t stride() const { return stride_; }
  double* matrix() const { return block_; }
  double* row(std::size_t slot) const { return block_ + slot * stride_; }
  std::size_t* live() const { return live_; }  // live slots in increasing order
  double* doubles() const { return doubles_; }
  std::int64_t* indices() const { return indices_; }

 private:
  void release();
  double* block_ = nullptr;
  std::size_t* live_ = nullptr;
  std::int64_t* indices_ = nullptr;
  double* doubles_ = nullptr;
  std::size_t stride_ = 0;
  std::size_t block_capacity_ = 0;
  std::size_t live_capacity_ = 0;
  std::size_t indices_capacity_ = 0;
};

// The working copy of dst: the distances, negative ones as 0.0, with the
// warnings of every entry in pair order, into the square matrix (both
// halves, the diagonal 0.0, NaN padding, every slot live) or, when square is
// null, into the triangle tmpdst.
void copy_distances(const Builder_texts& texts, const Utmtx* dst, std::size_t n, Square* square,
                    double* tmpdst);

// Removes slot sj from the m live slots.
inline void retire_slot(std::size_t* live, std::size_t sj, std::size_t m) {
  std::size_t p = 0;
  while (live[p] != sj) ++p;
  for (; p + 1 < m; ++p) live[p] = live[p + 1];
}

// True when the m live slots spread over half as many slots again or more,
// and a renumbering pays for itself in shorter rows.
inline bool sparse(const std::size_t* live, std::size_t m) {
  return live[m - 1] - live[0] + 1 >= m + m / 2;
}

// Renumbers the m live slots 0 .. m-1 in their order, moving their rows,
// columns and per-slot values down in place (every value moves to a place at
// or before its own, and they are moved in increasing order, so none is
// overwritten before it is read). Pair order and every value stay as they are.
template <class... Tables>
void renumber(Square& square, std::size_t m, Tables*... tables) {
  double* M = square.matrix();
  const std::size_t stride = square.stride();
  std::size_t* live = square.live();
  for (std::size_t p = 0; p < m; ++p) {
    const double* from = M + live[p] * stride;
    double* to = M + p * stride;
    for (std::size_t q = 0; q < m; ++q) to[q] = from[live[q]];
    for (std::size_t c = m; c < stride; ++c) to[c] = std::numeric_limits<double>::quiet_NaN();
    ((tables[p] = tables[live[p]]), ...);
  }
  for (std::size_t p = 0; p < m; ++p) live[p] = p;
}

}  // namespace clusters
