// The joins of neighbor joining on a square matrix: the same pairs, lengths
// and tree as the pair-order loops on the compacted triangle, bit for bit,
// without moving the matrix after every join.
//
// The row sums add, for each cluster c, d(c, k) over the live k in increasing
// order: exactly the terms, and the order, of the pair-order loop. They are
// formed for many c at once by adding whole rows; the diagonal adds 0.0,
// which leaves a sum that starts at 0.0 unchanged bit for bit (it is never
// -0.0). The partial sums after every eight rows are kept from join to join,
// as far as the rows they add are unchanged. The criterion search keeps, lane
// by lane, the first strict minimum in pair order and then takes the smallest
// value, the first in pair order among equal ones: the choice of the
// pair-order loop. Retired slots and padding columns have a NaN row sum, so
// their criterion is NaN and never chosen.
#include "tree/NJT_LANES.hpp"

#include <limits>

namespace {

using clusters::LANES;
using clusters::Square;
using lanes::Lane_ints;
using lanes::Lanes;
using lanes::Masks;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

// The row sums are formed eight rows at a time, and the sums after every
// eight rows are kept: a join changes no row before si but in its column si,
// so the next join starts from the last kept sums at or before si.
constexpr std::size_t BLOCK_ROWS = 8;

// The columns of a row are searched in chunks of this many, each with its own
// bound.
constexpr std::size_t CHUNK = 4 * LANES;
constexpr std::size_t chunks_of(std::size_t n) {
  return (clusters::stride_of(n) + CHUNK - 1) / CHUNK;
}

thread_local Square workspace;

// out[c] = in[c] + row[c] for every c in [lo, hi], rounded out to whole
// lanes; out may be in.
KELVO_CLONES void add_row(double* out, const double* in, const double* row, std::size_t lo,
                          std::size_t hi) {
  for (std::size_t c = lo / LANES * LANES; c <= hi; c += LANES) {
    Lanes va, vr;
    lanes::load(va, in + c);
    lanes::load(vr, row + c);
    va += vr;
    lanes::store(out + c, va);
  }
}

// out[c] = (((in[c] + r[0][c]) + r[1][c]) + ...) + r[7][c] for every c in
// [lo, hi]: eight add_row calls in one sweep, the additions of each c in the
// same order.
KELVO_CLONES void add_eight_rows(double* out, const double* in, const double* const* r,
                                 std::size_t lo, std::size_t hi) {
  const double* r0 = r[0];
  const double* r1 = r[1];
  const double* r2 = r[2];
  const double* r3 = r[3];
  const double* r4 = r[4];
  const double* r5 = r[5];
  const double* r6 = r[6];
  const double* r7 = r[7];
  for (std::size_t c = lo / LANES * LANES; c <= hi; c += LANES) {
    Lanes va, v[8];
    lanes::load(va, in + c);
    lanes::load(v[0], r0 + c);
    lanes::load(v[1], r1 + c);
    lanes::load(v[2], r2 + c);
    lanes::load(v[3], r3 + c);
    lanes::load(v[4], r4 + c);
    lanes::load(v[5], r5 + c);
    lanes::load(v[6], r6 + c);
    lanes::load(v[7], r7 + c);
    va = (((((((va + v[0]) + v[1]) + v[2]) + v[3]) + v[4]) + v[5]) + v[6]) + v[7];
    lanes::store(out + c, va);
  }
}

// out[c] = (((in[c] + r0[c]) + r1[c]) + r2[c]) + r3[c] for every c in
// [lo, hi]: four add_row calls in one sweep, the additions of each c in the
// same order.
KELVO_CLONES void add_four_rows(double* out, const double* in, const double* r0,
                                const double* r1, const double* r2, const double* r3,
                                std::size_t lo, std::size_t hi) {
  for (std::size_t c = lo / LANES * LANES; c <= hi; c += LANES) {
    Lanes va, v0, v1, v2, v3;
    lanes::load(va, in + c);
    lanes::load(v0, r0 + c);
    lanes::load(v1, r1 + c);
    lanes::load(v2, r2 + c);
    lanes::load(v3, r3 + c);
    va = (((va + v0) + v1) + v2) + v3;
    lanes::store(out + c, va);
  }
}

// row_i[c] = (row_i[c] + row_j[c]) / 2 for every slot c in [lo, hi], rounded
// out to whole lanes.
KELVO_CLONES void average_rows(double* row_i, const double* row_j, std::size_t lo,
                               std::size_t hi) {
  const Lanes two = {2.0, 2.0, 2.0, 2.0};
  for (std::size_t c = lo / LANES * LANES; c <= hi; c += LANES) {
    Lanes a, b;
    lanes::load(a, row_i + c);
    lanes::load(b, row_j + c);
    a = (a + b) / two;
    lanes::store(row_i + c, a);
  }
}

// sums[c] = sums[c] / coef where alive[c] is set, NaN elsewhere, for every
// slot c of the stride; then the largest of each chunk's sums (NaN is never
// the largest) into chunk_sum, -inf for a chunk of none but NaN.
KELVO_CLONES void divide_sums(double* sums, const std::int64_t* alive, double coef,
                              std::size_t stride, double* chunk_sum) {
  const Lanes divisor = {coef, coef, coef, coef};
  const Lanes nan = {NAN_VALUE, NAN_VALUE, NAN_VALUE, NAN_VALUE};
  for (std::size_t k = 0; k * CHUNK < stride; ++k) {
    Lanes largest = {-INF, -INF, -INF, -INF};
    for (std::size_t c = k * CHUNK; c < (k + 1) * CHUNK && c < stride; c += LANES) {
      Lanes v;
      Lane_ints a;
      lanes::load(v, sums + c);
      lanes::load(a, alive + c);
      const Lanes quotient = v / divisor;
      v = a != 0 ? quotient : nan;
      lanes::store(sums + c, v);
      largest = v > largest ? v : largest;
    }
    double chunk_largest = -INF;
    for (std::size_t t = 0; t < LANES; ++t) {
      if (largest[t] > chunk_largest) chunk_largest = largest[t];
    }
    chunk_sum[k] = chunk_largest;
  }
}

// The first strict minimum of (row[c] - sum_i) - sums[c] over c in (i, hi],
// folded into the lanes' running choices, chunk by chunk. A chunk is passed
// over when no criterion in it can come below best, the smallest choice so
// far: each is, rounding being monotonic, at least (bound - sum_i) - the
// largest sum of the chunk, and only a value strictly below the best can take
// the choice from an earlier pair. A chunk searched gets its exact bound, the
// smallest d(i, c) over its live columns (those whose row sum is a number).
// The first chunk is searched from i + 1 in whole lanes, which may run into
// the next one: a pair found twice keeps its choice. Returns the smallest
// bound of the row's chunks.
[[gnu::always_inline]] inline double criterion_row(const double* row, double sum_i,
                                                  const double* sums, const double* chunk_sum,
                                                  double* chunk_bound, std::size_t i,
                                                  std::size_t hi, std::int64_t base, double& best,
                                                  Lanes& lanes_best, Lane_ints& where) {
  const Lanes si = {sum_i, sum_i, sum_i, sum_i};
  const Lane_ints index = {0, 1, 2, 3};
  double smallest = INF;
  std::size_t c = i + 1;
  for (std::size_t k = (i + 1) / CHUNK; k * CHUNK <= hi; ++k) {
    const std::size_t end = (k + 1) * CHUNK;
    if ((chunk_bound[k] - sum_i) - chunk_sum[k] >= best) {
      if (chunk_bound[k] < smallest) smallest = chunk_bound[k];
      c = end;
      continue;
    }
    Lanes closest = {INF, INF, INF, INF};
    Lane_ints at = index + (base + static_cast<std::int64_t>(c));
    const std::size_t stop = end <= hi ? end : hi + 1;
    for (; c < stop; c += LANES) {
      Lanes vd, vs;
      lanes::load(vd, row + c);
      lanes::load(vs, sums + c);
      const Lanes sij = (vd - si) - vs;
      const Masks less = sij < lanes_best;
      lanes_best = less ? sij : lanes_best;
      where = less ? at : where;
      at += static_cast<std::int64_t>(LANES);
      const Masks nearer = (vd < closest) & (vs == vs);
      closest = nearer ? vd : closest;
    }
    c = end;
    double chunk_min = INF;
    for (std::size_t t = 0; t < LANES; ++t) {
      if (closest[t] < chunk_min) chunk_min = closest[t];
      if (lanes_best[t] < best) best = lanes_best[t];
    }
    chunk_bound[k] = chunk_min;
    if (chunk_min < smallest) smallest = chunk_min;
  }
  return smallest;
}

// What the criterion search reads and keeps: the square matrix, the live
// slots, the row sums over m - 2 and the bounds.
struct Search_tables {
  const double* M;
  std::size_t stride;
  const std::size_t* live;
  const double* sums;
  const double* chunk_sum;
  double* chunk_bound;  // per slot, chunks of them
  std::size_t chunks;
  double* bound;            // per slot
  const double* later_sum;  // per position
  std::size_t hi;           // the last live slot
};

// criterion_row over the rows at positions 0 .. m - 2 in order, with the
// lanes' running choices in best_value and best_index, in one call: a row is
// passed over when (bound - sum) - the largest later sum is not below the
// best choice so far.
KELVO_CLONES void search_rows(const Search_tables* tables, std::size_t m, double* best_value,
                              std::int64_t* best_index) {
  const Search_tables& t = *tables;
  Lanes lanes_best;
  Lane_ints where;
  lanes::load(lanes_best, best_value);
  lanes::load(where, best_index);
  double best = SATURATED;
  for (std::size_t p = 0; p + 1 < m; ++p) {
    const std::size_t i = t.live[p];
    if ((t.bound[i] - t.sums[i]) - t.later_sum[p] >= best) continue;
    t.bound[i] = criterion_row(t.M + i * t.stride, t.sums[i], t.sums, t.chunk_sum,
                               t.chunk_bound + i * t.chunks, i, t.hi,
                               static_cast<std::int64_t>(i * t.stride), best, lanes_best, where);
  }
  lanes::store(best_value, lanes_best);
  lanes::store(best_index, where);
}

}  // namespace

Square* njt_square(std::size_t n) {
  // Rows for the sums and for the sums kept after every BLOCK_ROWS rows;
  // per slot a row bound, a later sum and a bound per chunk, and whether it
  // is live; per chunk its largest sum.
  const std::size_t chunks = chunks_of(n);
  const std::size_t rows = 1 + (n / BLOCK_ROWS + 1);
  return workspace.reserve(n, rows, 2 * n + n * chunks + chunks, clusters::stride_of(n))
             ? &workspace
             : nullptr;
}

void njt_last_three(Btnode* nodes, std::size_t n, double d01, double d02, double d12,
                    std::uint16_t label0, std::uint16_t label1, std::uint16_t label2,
                    double offset0, double offset1, double offset2) {
  Btnode* root = &nodes[0];
  Btnode* inner = &nodes[2 * n - 2];
  Btnode* first = &nodes[label0 + 1u];
  Btnode* second = &nodes[label1 + 1u];
  Btnode* third = &nodes[label2 + 1u];
  clusters::link_children(inner, first, second, ((d02 + d01) - d12) / 2 - offset0,
                          ((d12 + d01) - d02) / 2 - offset1);
  const double half = (((d02 + d12) - d01) / 2 - offset2) / 2;
  clusters::link_children(root, third, inner, half, half);
}

void njt_square_joins(Square& square, Btnode* nodes, std::size_t n, double* nodedst,
                      std::uint16_t* nodelavel) {
  const std::size_t stride = square.stride();
  double* M = square.matrix();
  double* sums = square.row(n);
  std::size_t* live = square.live();  // position p is live[p]
  const std::size_t chunks = chunks_of(n);
  // Per slot: a value not above any d(i, j) of a live j > i, or -inf.
  double* bound = square.doubles();
  // Per position p: the largest row sum of the live positions after p.
  double* later_sum = bound + n;
  // Per slot and chunk of columns: a value not above any d(i, j) of a live
  // j > i in the chunk, or -inf.
  double* chunk_bound = later_sum + n;
  // Per chunk: the largest row sum of its live columns, -inf for none.
  double* chunk_sum = chunk_bound + n * chunks;
  for (std::size_t k = 0; k < n * chunks; ++k) chunk_bound[k] = -INF;
  for (std::size_t a = 0; a < n; ++a) bound[a] = -INF;  // every row is searched first
  // The row sums after every BLOCK_ROWS live rows (kept[0], before any row,
  // is 0.0); kept[1 .. kept_blocks] hold for the live rows as they are.
  double* kept = square.row(n + 1);
  std::size_t kept_blocks = 0;
  for (std::size_t c = 0; c < stride; ++c) kept[c] = 0.0;
  // Per slot: all ones while it is live.
  std::int64_t* alive = square.indices();
  for (std::size_t c = 0; c < stride; ++c) alive[c] = c < n ? -1 : 0;

  for (std::size_t l = 0; l + 3 < n; ++l) {
    const std::size_t m = n - l;  // clusters before this join, at least 4
    const std::size_t lo = live[0];
    const std::size_t hi = live[m - 1];

    const double coef = static_cast<double>(m - 2);
    // The sums after the first BLOCK_ROWS * b live rows are kept[b]; those up
    // to kept_blocks still hold, the rest are formed again from there.
    std::size_t added = kept_blocks * BLOCK_ROWS;
    for (; added + BLOCK_ROWS <= m; added += BLOCK_ROWS) {
      const double* rows[BLOCK_ROWS];
      for (std::size_t t = 0; t < BLOCK_ROWS; ++t) rows[t] = M + live[added + t] * stride;
      const std::size_t b = added / BLOCK_ROWS;
      add_eight_rows(kept + (b + 1) * stride, kept + b * stride, rows, lo, hi);
    }
    kept_blocks = m / BLOCK_ROWS;
    const double* from = kept + kept_blocks * stride;
    if (added + 4 <= m) {
      add_four_rows(sums, from, M + live[added] * stride, M + live[added + 1] * stride,
                    M + live[added + 2] * stride, M + live[added + 3] * stride, lo, hi);
      added += 4;
      from = sums;
    }
    for (; added < m; ++added) {
      add_row(sums, from, M + live[added] * stride, lo, hi);
      from = sums;
    }
    if (from != sums) {
      for (std::size_t c = lo / LANES * LANES; c <= hi; ++c) sums[c] = from[c];
    }
    // Every slot but the live ones gets NaN, which no criterion survives.
    divide_sums(sums, alive, coef, stride, chunk_sum);

    // A row whose criteria cannot come below the best one found so far is
    // passed over: its sij = (d(i, j) - sums[i]) - sums[j] is, rounding
    // being monotonic, at least (bound - sums[i]) - the largest later sum,
    // and only a value strictly below the best can take the choice from an
    // earlier pair. Within a row the same holds chunk by chunk, with the
    // largest sum of the chunk; a row searched gets the smallest bound of its
    // chunks.
    double later = -INF;
    for (std::size_t p = m - 1; p-- > 0;) {
      const double s = sums[live[p + 1]];
      if (s > later) later = s;  // a NaN sum belongs to no pair that can win
      later_sum[p] = later;
    }
    alignas(32) double best_value[LANES];
    alignas(32) std::int64_t best_index[LANES];
    for (std::size_t t = 0; t < LANES; ++t) {
      best_value[t] = SATURATED;
      best_index[t] = -1;
    }
    const Search_tables tables = {M,         stride, live,  sums,      chunk_sum,
                                  chunk_bound, chunks, bound, later_sum, hi};
    search_rows(&tables, m, best_value, best_index);
    double smin = SATURATED;
    std::int64_t chosen = -1;
    for (std::size_t t = 0; t < LANES; ++t) {
      const double v = best_value[t];
      if (!(v < SATURATED)) continue;
      if (chosen < 0 || v < smin || (v == smin && best_index[t] < chosen)) {
        smin = v;
        chosen = best_index[t];
      }
    }
    // With no pair below the start value the first pair is taken at its own
    // values, as on the triangle.
    const std::size_t si = chosen >= 0 ? static_cast<std::size_t>(chosen) / stride : live[0];
    const std::size_t sj = chosen >= 0 ? static_cast<std::size_t>(chosen) % stride : live[1];
    const double sij = (M[si * stride + sj] - sums[si]) - sums[sj];
    const double li = sij / 2 + sums[si];
    const double lj = sij / 2 + sums[sj];

    Btnode* node = &nodes[n + 1 + l];
    Btnode* left = &nodes[nodelavel[si] + 1u];
    Btnode* right = &nodes[nodelavel[sj] + 1u];
    clusters::link_children(node, left, right, li - nodedst[si], lj - nodedst[sj]);

    nodelavel[si] = static_cast<std::uint16_t>(n + l);
    nodedst[si] = (li + lj) / 2;

    double* row_i = M + si * stride;
    const double* row_j = M + sj * stride;
    // Every entry of row si at once, the diagonal put back (the entry at sj
    // is never read again); its columns follow.
    average_rows(row_i, row_j, lo, hi);
    row_i[si] = 0.0;
    for (std::size_t p = 0; p < m; ++p) {
      const std::size_t k = live[p];
      if (k == si || k == sj) continue;
      const double value = row_i[k];
      M[k * stride + si] = value;
      // A row before si searches the new entry in the chunk of si.
      double& chunk = chunk_bound[k * chunks + si / CHUNK];
      if (k < si && value < chunk) chunk = value;
    }
    for (std::size_t k = 0; k < chunks; ++k) chunk_bound[si * chunks + k] = -INF;
    // Row k < si now lacks its entry at sj and has a new one at si, the
    // average of two of its entries: never below the smaller of them
    // (a + b >= 2 min(a, b) stays so in rounding, and halving is exact), so
    // its bound holds. The new cluster's row is searched afresh.
    bound[si] = -INF;

    // The kept sums of the rows before si hold but in column si, which is
    // formed again in the same order from the new row (the matrix is
    // symmetric): the blocks that reach si or beyond are formed afresh.
    std::size_t at_si = 0;
    while (live[at_si] != si) ++at_si;
    if (kept_blocks > at_si / BLOCK_ROWS) kept_blocks = at_si / BLOCK_ROWS;
    double column_si = 0.0;
    for (std::size_t p = 0; p < kept_blocks * BLOCK_ROWS; ++p) {
      column_si += row_i[live[p]];
      if ((p + 1) % BLOCK_ROWS == 0) kept[(p + 1) / BLOCK_ROWS * stride + si] = column_si;
    }

    clusters::retire_slot(live, sj, m);
    alive[sj] = 0;
    if (clusters::sparse(live, m - 1)) {
      clusters::renumber(square, m - 1, nodedst, nodelavel, bound);
      // The columns have moved: every chunk is searched afresh, and every
      // sum formed again.
      for (std::size_t k = 0; k < (m - 1) * chunks; ++k) chunk_bound[k] = -INF;
      for (std::size_t c = 0; c < stride; ++c) alive[c] = c < m - 1 ? -1 : 0;
      kept_blocks = 0;
    }
  }

  const std::size_t s0 = live[0];
  const std::size_t s1 = live[1];
  const std::size_t s2 = live[2];
  njt_last_three(nodes, n, M[s0 * stride + s1], M[s0 * stride + s2], M[s1 * stride + s2],
                 nodelavel[s0], nodelavel[s1], nodelavel[s2], nodedst[s0], nodedst[s1],
                 nodedst[s2]);
}
