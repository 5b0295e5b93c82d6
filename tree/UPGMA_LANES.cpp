// The joins of UPGMA on a square matrix: the same pairs, lengths and tree as
// the pair-order loops on the compacted triangle, bit for bit, without moving
// the matrix after every join.
//
// A join retires slot sj and fills its column with NaN. The search keeps,
// lane by lane, the last minimum (d <= smin) in pair order and then takes the
// smallest value, the last in pair order among equal ones: the choice of the
// pair-order loop. NaN is never chosen.
#include "tree/UPGMA_LANES.hpp"

#include <limits>

namespace {

using clusters::LANES;
using clusters::Square;
using lanes::Lane_ints;
using lanes::Lanes;
using lanes::Masks;

thread_local Square workspace;

// UPGMA reads few rows in a join, and its kept row minima move with a
// renumbering: the live slots are renumbered only once they spread over
// three times as many slots.
bool spread_out(const std::size_t* live, std::size_t m) {
  return live[m - 1] - live[0] + 1 >= 3 * m;
}

// The last minimum not above the lanes' running choices of row[c] over c in
// (i, hi], folded into them; a choice is kept as its column c.
KELVO_CLONES void closest_in_row(const double* row, std::size_t i, std::size_t hi,
                                 double* best_value, std::int64_t* best_index) {
  Lanes best;
  Lane_ints where;
  lanes::load(best, best_value);
  lanes::load(where, best_index);
  const Lane_ints index = {0, 1, 2, 3};
  for (std::size_t c = i + 1; c <= hi; c += LANES) {
    Lanes vd;
    lanes::load(vd, row + c);
    const Lane_ints at = index + static_cast<std::int64_t>(c);
    const Masks not_above = vd <= best;
    best = not_above ? vd : best;
    where = not_above ? at : where;
  }
  lanes::store(best_value, best);
  lanes::store(best_index, where);
}

// row_i[c] = (row_i[c] * num_otu1 + row_j[c] * num_otu2) / (num_otu1 + num_otu2)
// for every slot c in [lo, hi], rounded out to whole lanes: the weighted
// average of every other cluster's distances, retired and padding columns
// giving NaN again. The caller puts back the entries that the join leaves.
KELVO_CLONES void merge_rows(double* row_i, const double* row_j, double num_otu1,
                             double num_otu2, std::size_t lo, std::size_t hi) {
  const Lanes w1 = {num_otu1, num_otu1, num_otu1, num_otu1};
  const Lanes w2 = {num_otu2, num_otu2, num_otu2, num_otu2};
  const Lanes total = w1 + w2;
  for (std::size_t c = lo / LANES * LANES; c <= hi; c += LANES) {
    Lanes a, b;
    lanes::load(a, row_i + c);
    lanes::load(b, row_j + c);
    a = (a * w1 + b * w2) / total;
    lanes::store(row_i + c, a);
  }
}

// The last minimum not above the start value of row i over its live columns
// j > i (retired columns hold NaN): the choice that the pair-order loop makes
// within the row. -1 when no entry is at most the start value.
void closest_of_row(const Square& square, std::size_t i, std::size_t hi, double* value,
                    std::int64_t* column) {
  alignas(32) double best_value[LANES];
  alignas(32) std::int64_t best_index[LANES];
  for (std::size_t t = 0; t < LANES; ++t) {
    best_value[t] = SATURATED;
    best_index[t] = -1;
  }
  if (i < hi) closest_in_row(square.row(i), i, hi, best_value, best_index);
  double v = SATURATED;
  std::int64_t chosen = -1;
  for (std::size_t t = 0; t < LANES; ++t) {
    if (best_index[t] < 0) continue;
    if (chosen < 0 || best_value[t] < v || (best_value[t] == v && best_index[t] > chosen)) {
      v = best_value[t];
      chosen = best_index[t];
    }
  }
  *value = v;
  *column = chosen;
}

}  // namespace

Square* upgma_square(std::size_t n) {
  // Per slot: the row minimum (a double) and its column (an index); the
  // renumbering's new slot of each old one (an index).
  return workspace.reserve(n, 0, n, 2 * n) ? &workspace : nullptr;
}

void upgma_square_joins(Square& square, Btnode* nodes, std::size_t n, double* nodedst,
                        std::uint16_t* numotu, std::uint16_t* nodelavel) {
  const std::size_t stride = square.stride();
  double* M = square.matrix();
  std::size_t* live = square.live();

  // Each row's closest column is kept from join to join: a join changes the
  // new cluster's row and column and retires one slot, so only the rows whose
  // choice involved those two slots are searched again. The pair-order loop
  // takes the last pair with the smallest distance: the smallest of the row
  // minima, from the last row among equal ones. Per slot i: the smallest
  // d(i, j) over the live j > i that is not above the start value (the last
  // such j among equal ones), and that j, or -1.
  double* row_minimum = square.doubles();
  std::int64_t* row_closest = square.indices();
  for (std::size_t a = 0; a + 1 < n; ++a) {
    closest_of_row(square, a, n - 1, &row_minimum[a], &row_closest[a]);
  }

  for (std::size_t l = 0; l + 2 < n; ++l) {
    const std::size_t m = n - l;  // clusters before this join

    double smin = SATURATED;
    std::size_t si = 0;
    std::size_t sj = 0;
    bool chosen = false;
    for (std::size_t p = 0; p + 1 < m; ++p) {
      const std::size_t i = live[p];
      if (row_closest[i] < 0) continue;
      if (!chosen || row_minimum[i] <= smin) {
        smin = row_minimum[i];
        si = i;
        sj = static_cast<std::size_t>(row_closest[i]);
        chosen = true;
      }
    }
    // Should every pair be beyond the start value, the last pair is taken at
    // its own distance, as on the triangle.
    if (!chosen) {
      si = live[m - 2];
      sj = live[m - 1];
      smin = M[si * stride + sj];
    }

    Btnode* node = &nodes[n + 1 + l];
    Btnode* left = &nodes[nodelavel[si] + 1u];
    Btnode* right = &nodes[nodelavel[sj] + 1u];
    clusters::link_children(node, left, right, smin / 2 - nodedst[si], smin / 2 - nodedst[sj]);

    nodelavel[si] = static_cast<std::uint16_t>(n + l);
    nodedst[si] = smin / 2;

    const double num_otu1 = static_cast<double>(numotu[si]);
    const double num_otu2 = static_cast<double>(numotu[sj]);
    double* row_i = M + si * stride;
    const double* row_j = M + sj * stride;
    // Every entry of row si at once, the diagonal put back; its columns
    // follow, and column sj becomes NaN in every live row.
    merge_rows(row_i, row_j, num_otu1, num_otu2, live[0], live[m - 1]);
    row_i[si] = 0.0;
    for (std::size_t p = 0; p < m; ++p) {
      const std::size_t k = live[p];
      if (k != si && k != sj) M[k * stride + si] = row_i[k];
      M[k * stride + sj] = std::numeric_limits<double>::quiet_NaN();
    }
    numotu[si] = static_cast<std::uint16_t>(numotu[si] + numotu[sj]);

    clusters::retire_slot(live, sj, m);

    // The rows whose choice may have changed: the new cluster's own row;
    // rows before si, whose entry at si changed and whose entry at sj is
    // gone; rows between si and sj, whose entry at sj is gone. Rows after sj
    // hold neither.
    const std::size_t new_hi = live[m - 2];
    closest_of_row(square, si, new_hi, &row_minimum[si], &row_closest[si]);
    for (std::size_t q = 0; q + 1 < m - 1; ++q) {
      const std::size_t k = live[q];
      if (k >= sj) break;
      if (k == si) continue;
      const std::int64_t at = row_closest[k];
      if (at == static_cast<std::int64_t>(sj) || (k < si && at == static_cast<std::int64_t>(si))) {
        closest_of_row(square, k, new_hi, &row_minimum[k], &row_closest[k]);
      } else if (k < si) {
        const double v = M[k * stride + si];
        if (v <= SATURATED &&
            (at < 0 || v < row_minimum[k] ||
             (v == row_minimum[k] && static_cast<std::int64_t>(si) > at))) {
          row_minimum[k] = v;
          row_closest[k] = static_cast<std::int64_t>(si);
        }
      }
    }

    if (spread_out(live, m - 1)) {
      // The kept row minima move with their rows, their columns renumbered.
      std::int64_t* new_slot = row_closest + n;
      for (std::size_t p = 0; p + 1 < m; ++p) new_slot[live[p]] = static_cast<std::int64_t>(p);
      clusters::renumber(square, m - 1, nodedst, numotu, nodelavel, row_minimum, row_closest);
      for (std::size_t q = 0; q + 1 < m - 1; ++q) {
        if (row_closest[q] >= 0) row_closest[q] = new_slot[row_closest[q]];
      }
    }
  }

  const std::size_t s0 = live[0];
  const std::size_t s1 = live[1];
  Btnode* root = &nodes[0];
  const double d = M[s0 * stride + s1];
  clusters::link_children(root, &nodes[nodelavel[s0] + 1u], &nodes[nodelavel[s1] + 1u],
                          d / 2 - nodedst[s0], d / 2 - nodedst[s1]);
}
