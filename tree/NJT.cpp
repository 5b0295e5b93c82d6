// Neighbor-joining tree of a distance matrix (Saitou and Nei 1987): the pair of
// clusters that minimises the neighbor-joining criterion is joined while more
// than three clusters remain; the last three meet at one inner node, and the
// tree is rooted at the midpoint of the edge from that node to the third.
#include "tree/NJT.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "records/BLOCK.hpp"
#include "records/MESSAGE.hpp"
#include "tree/CLUSTERS.hpp"
#include "tree/NODE2BRN.hpp"

namespace {

using clusters::cluster_distance;
using clusters::link_children;
using clusters::remove_cluster_pairs;
using clusters::remove_position;

constexpr const char* MODULE = "NJT";

// The three clusters left meet at record 2n-2 (P); the root halves the edge
// from there to the third cluster.
void last_three(Btnode* nodes, std::size_t n, double d01, double d02, double d12,
                std::uint16_t label0, std::uint16_t label1, std::uint16_t label2, double offset0,
                double offset1, double offset2) {
  Btnode* root = &nodes[0];
  Btnode* inner = &nodes[2 * n - 2];
  Btnode* first = &nodes[label0 + 1u];
  Btnode* second = &nodes[label1 + 1u];
  Btnode* third = &nodes[label2 + 1u];
  link_children(inner, first, second, ((d02 + d01) - d12) / 2 - offset0,
                ((d12 + d01) - d02) / 2 - offset1);
  const double half = (((d02 + d12) - d01) / 2 - offset2) / 2;
  link_children(root, third, inner, half, half);
}

// The joins on the compacted triangle, positions renumbered after each join.
void join_compacted(Btnode* nodes, double* tmpdst, std::size_t n, double* sumr, double* nodedst,
                    std::uint16_t* nodelavel) {
  for (std::size_t l = 0; l + 3 < n; ++l) {
    const std::size_t m = n - l;  // clusters before this join, at least 4

    const double coef = static_cast<double>(m - 2);
    for (std::size_t c = 0; c < m; ++c) sumr[c] = 0.0;
    for (std::size_t i = 0, k = 0; i < m; ++i) {
      for (std::size_t j = i + 1; j < m; ++j, ++k) {
        sumr[j] += tmpdst[k];
        sumr[i] += tmpdst[k];
      }
    }
    for (std::size_t c = 0; c < m; ++c) sumr[c] /= coef;

    // The first pair with the smallest criterion wins. Merged saturated
    // distances overflow, and the criterion can then be infinite or not a
    // number everywhere; with no pair below the start value the first pair is
    // taken at its own values, so the join stays defined.
    double smin = SATURATED;
    std::size_t si = 0;
    std::size_t sj = 1;
    double li = 0.0;
    double lj = 0.0;
    bool chosen = false;
    for (std::size_t i = 0, k = 0; i < m; ++i) {
      for (std::size_t j = i + 1; j < m; ++j, ++k) {
        const double sij = (tmpdst[k] - sumr[i]) - sumr[j];
        if (sij < smin) {
          smin = sij;
          si = i;
          sj = j;
          li = sij / 2 + sumr[i];
          lj = sij / 2 + sumr[j];
          chosen = true;
        }
      }
    }
    if (!chosen) {
      const double sij = (tmpdst[pair_index(si, sj, m)] - sumr[si]) - sumr[sj];
      smin = sij;
      li = sij / 2 + sumr[si];
      lj = sij / 2 + sumr[sj];
    }

    Btnode* node = &nodes[n + 1 + l];
    Btnode* left = &nodes[nodelavel[si] + 1u];
    Btnode* right = &nodes[nodelavel[sj] + 1u];
    link_children(node, left, right, li - nodedst[si], lj - nodedst[sj]);

    nodelavel[si] = static_cast<std::uint16_t>(n + l);
    remove_position(nodelavel, sj, m);
    nodedst[si] = (li + lj) / 2;
    remove_position(nodedst, sj, m);

    for (std::size_t k = 0; k < m; ++k) {
      if (k == si || k == sj) continue;
      double& dk_si = cluster_distance(tmpdst, k, si, m);
      const double dk_sj = cluster_distance(tmpdst, k, sj, m);
      dk_si = (dk_si + dk_sj) / 2;
    }

    remove_cluster_pairs(tmpdst, sj, m);
  }

  last_three(nodes, n, tmpdst[0], tmpdst[1], tmpdst[2], nodelavel[0], nodelavel[1], nodelavel[2],
             nodedst[0], nodedst[1], nodedst[2]);
}

// The joins on a square working matrix, the fast form of join_compacted.
//
// The clusters keep the slot of their lowest sample: the cluster at position p
// is the p-th live slot in increasing order, so pair order over positions is
// pair order over live slots. A join leaves the new cluster in slot si and
// retires slot sj; nothing moves. Row c of the matrix holds d(c, k) for every
// slot k (both halves, the diagonal 0.0), with NaN in the padding columns.
//
// The row sums add, for each cluster c, d(c, k) over the live k in increasing
// order: exactly the terms, and the order, of the pair-order loop. They are
// formed for many c at once by adding whole rows; the diagonal adds 0.0,
// which leaves a sum that starts at 0.0 unchanged bit for bit (it is never
// -0.0). The criterion search keeps, lane by lane, the first strict minimum in
// pair order and then takes the smallest value, the first in pair order among
// equal ones: the choice of the pair-order loop. Retired slots and padding
// columns have a NaN row sum, so their criterion is NaN and never chosen.
namespace square {

constexpr std::size_t LANES = 4;
typedef double Lanes __attribute__((vector_size(LANES * sizeof(double))));
typedef long long Indices __attribute__((vector_size(LANES * sizeof(long long))));

// Row stride: a whole number of lanes, with at least one lane of padding so
// that a lane may read past the last slot of a row without reaching the next.
constexpr std::size_t stride_of(std::size_t n) { return (n + LANES - 1) / LANES * LANES + LANES; }

// The columns of a row are searched in chunks of this many, each with its own
// bound.
constexpr std::size_t CHUNK = 4 * LANES;
constexpr std::size_t chunks_of(std::size_t n) { return (stride_of(n) + CHUNK - 1) / CHUNK; }

// The matrix and per-slot tables of one thread, kept from call to call: the
// bootstrap cycles build one tree per replicate on every worker.
class Workspace {
 public:
  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() { release(); }
  // False when the storage is refused; the caller then joins on the
  // compacted triangle.
  bool reserve(std::size_t n) {
    if (n <= capacity_) return true;
    release();
    const std::size_t stride = stride_of(n);
    block_ = static_cast<double*>(std::calloc(stride * (n + 1), sizeof(double)));
    live_ = static_cast<std::size_t*>(std::calloc(n, sizeof(std::size_t)));
    bounds_ = static_cast<double*>(std::calloc(2 * n + n * chunks_of(n) + chunks_of(n), sizeof(double)));
    if (block_ == nullptr || live_ == nullptr || bounds_ == nullptr) {
      release();
      return false;
    }
    capacity_ = n;
    return true;
  }
  double* matrix() const { return block_; }                                // n rows of the stride
  double* sums(std::size_t n) const { return block_ + stride_of(n) * n; }  // one row
  std::size_t* live() const { return live_; }                              // live slots
  // Per slot: a value not above any d(i, j) of a live j > i, or -inf.
  double* row_bound() const { return bounds_; }
  // Per position p: the largest row sum of the live positions after p.
  double* later_sum() const { return bounds_ + capacity_; }
  // Per slot and chunk of columns: a value not above any d(i, j) of a live
  // j > i in the chunk, or -inf.
  double* chunk_bound() const { return bounds_ + 2 * capacity_; }
  // Per chunk: the largest row sum of its live columns, -inf for none.
  double* chunk_sum() const { return bounds_ + 2 * capacity_ + capacity_ * chunks_of(capacity_); }

 private:
  void release() {
    std::free(block_);
    std::free(live_);
    std::free(bounds_);
    block_ = nullptr;
    live_ = nullptr;
    bounds_ = nullptr;
    capacity_ = 0;
  }
  double* block_ = nullptr;
  std::size_t* live_ = nullptr;
  double* bounds_ = nullptr;
  std::size_t capacity_ = 0;
};

thread_local Workspace workspace;

// acc[c] += row[c] for every c in [lo, hi], rounded out to whole lanes.
__attribute__((target_clones("avx2", "default"))) void add_row(double* acc, const double* row,
                                                               std::size_t lo, std::size_t hi) {
  for (std::size_t c = lo / LANES * LANES; c <= hi; c += LANES) {
    Lanes va, vr;
    std::memcpy(&va, acc + c, sizeof va);
    std::memcpy(&vr, row + c, sizeof vr);
    va += vr;
    std::memcpy(acc + c, &va, sizeof va);
  }
}

// acc[c] = (((acc[c] + r[0][c]) + r[1][c]) + ...) + r[7][c] for every c in
// [lo, hi]: eight add_row calls in one sweep, the additions of each c in the
// same order.
__attribute__((target_clones("avx2", "default"))) void add_eight_rows(
    double* acc, const double* const* r, std::size_t lo, std::size_t hi) {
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
    std::memcpy(&va, acc + c, sizeof va);
    std::memcpy(&v[0], r0 + c, sizeof va);
    std::memcpy(&v[1], r1 + c, sizeof va);
    std::memcpy(&v[2], r2 + c, sizeof va);
    std::memcpy(&v[3], r3 + c, sizeof va);
    std::memcpy(&v[4], r4 + c, sizeof va);
    std::memcpy(&v[5], r5 + c, sizeof va);
    std::memcpy(&v[6], r6 + c, sizeof va);
    std::memcpy(&v[7], r7 + c, sizeof va);
    va = (((((((va + v[0]) + v[1]) + v[2]) + v[3]) + v[4]) + v[5]) + v[6]) + v[7];
    std::memcpy(acc + c, &va, sizeof va);
  }
}

// acc[c] = (((acc[c] + r0[c]) + r1[c]) + r2[c]) + r3[c] for every c in
// [lo, hi]: four add_row calls in one sweep, the additions of each c in the
// same order.
__attribute__((target_clones("avx2", "default"))) void add_four_rows(
    double* acc, const double* r0, const double* r1, const double* r2, const double* r3,
    std::size_t lo, std::size_t hi) {
  for (std::size_t c = lo / LANES * LANES; c <= hi; c += LANES) {
    Lanes va, v0, v1, v2, v3;
    std::memcpy(&va, acc + c, sizeof va);
    std::memcpy(&v0, r0 + c, sizeof v0);
    std::memcpy(&v1, r1 + c, sizeof v1);
    std::memcpy(&v2, r2 + c, sizeof v2);
    std::memcpy(&v3, r3 + c, sizeof v3);
    va = (((va + v0) + v1) + v2) + v3;
    std::memcpy(acc + c, &va, sizeof va);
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
__attribute__((target_clones("avx2", "default"))) double criterion_row(
    const double* row, double sum_i, const double* sums, const double* chunk_sum,
    double* chunk_bound, std::size_t i, std::size_t hi, long long base, double best,
    double* best_value, long long* best_index) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  Lanes lanes_best;
  Indices where;
  std::memcpy(&lanes_best, best_value, sizeof lanes_best);
  std::memcpy(&where, best_index, sizeof where);
  const Lanes si = {sum_i, sum_i, sum_i, sum_i};
  const Indices index = {0, 1, 2, 3};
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
    for (; c < end && c <= hi; c += LANES) {
      Lanes vd, vs;
      std::memcpy(&vd, row + c, sizeof vd);
      std::memcpy(&vs, sums + c, sizeof vs);
      const Lanes sij = (vd - si) - vs;
      const Indices at = index + static_cast<long long>(base + static_cast<long long>(c));
      const Indices less = sij < lanes_best;
      lanes_best = less ? sij : lanes_best;
      where = less ? at : where;
      const Indices nearer = (vd < closest) & (vs == vs);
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
  std::memcpy(best_value, &lanes_best, sizeof lanes_best);
  std::memcpy(best_index, &where, sizeof where);
  return smallest;
}

}  // namespace square

// Renumbers the m live slots 0 .. m-1 in their order, moving their rows,
// columns and per-slot values down in place (every value moves to a place at
// or before its own, and they are moved in increasing order, so none is
// overwritten before it is read). Pair order and every value stay as they are;
// only the span that the row sums and the search cover shrinks.
void compact(double* M, std::size_t stride, std::size_t* live, std::size_t m, double* nodedst,
             std::uint16_t* nodelavel, double* bound) {
  for (std::size_t p = 0; p < m; ++p) {
    const double* from = M + live[p] * stride;
    double* to = M + p * stride;
    for (std::size_t q = 0; q < m; ++q) to[q] = from[live[q]];
    for (std::size_t c = m; c < stride; ++c) to[c] = std::numeric_limits<double>::quiet_NaN();
    nodedst[p] = nodedst[live[p]];
    nodelavel[p] = nodelavel[live[p]];
    bound[p] = bound[live[p]];
  }
  for (std::size_t p = 0; p < m; ++p) live[p] = p;
}

// The joins on the square matrix that holds the converted copy of dst; fills
// the node records exactly as join_compacted does.
void join_square(Btnode* nodes, std::size_t n, double* nodedst,
                 std::uint16_t* nodelavel, square::Workspace& ws) {
  using square::LANES;
  const std::size_t stride = square::stride_of(n);
  double* M = ws.matrix();
  double* sums = ws.sums(n);
  // Live slots in increasing order: position p is live[p].
  std::size_t* live = ws.live();
  double* bound = ws.row_bound();
  double* later_sum = ws.later_sum();
  const std::size_t chunks = square::chunks_of(n);
  double* chunk_bound = ws.chunk_bound();
  double* chunk_sum = ws.chunk_sum();
  for (std::size_t k = 0; k < n * chunks; ++k) {
    chunk_bound[k] = -std::numeric_limits<double>::infinity();
  }
  for (std::size_t a = 0; a < n; ++a) {
    double* row = M + a * stride;
    for (std::size_t c = n; c < stride; ++c) row[c] = std::numeric_limits<double>::quiet_NaN();
    row[a] = 0.0;
    live[a] = a;
    bound[a] = -std::numeric_limits<double>::infinity();  // every row is searched first
  }

  for (std::size_t l = 0; l + 3 < n; ++l) {
    const std::size_t m = n - l;  // clusters before this join, at least 4
    const std::size_t lo = live[0];
    const std::size_t hi = live[m - 1];

    const double coef = static_cast<double>(m - 2);
    for (std::size_t c = 0; c < stride; ++c) sums[c] = 0.0;
    std::size_t added = 0;
    for (; added + 8 <= m; added += 8) {
      const double* rows[8];
      for (std::size_t t = 0; t < 8; ++t) rows[t] = M + live[added + t] * stride;
      square::add_eight_rows(sums, rows, lo, hi);
    }
    for (; added + 4 <= m; added += 4) {
      square::add_four_rows(sums, M + live[added] * stride, M + live[added + 1] * stride,
                            M + live[added + 2] * stride, M + live[added + 3] * stride, lo, hi);
    }
    for (; added < m; ++added) square::add_row(sums, M + live[added] * stride, lo, hi);
    // Every slot but the live ones gets NaN, which no criterion survives.
    for (std::size_t c = 0, p = 0; c < stride; ++c) {
      if (p < m && live[p] == c) {
        sums[c] /= coef;
        ++p;
      } else {
        sums[c] = std::numeric_limits<double>::quiet_NaN();
      }
    }

    // A row whose criteria cannot come below the best one found so far is
    // passed over: its sij = (d(i, j) - sums[i]) - sums[j] is, rounding
    // being monotonic, at least (bound - sums[i]) - the largest later sum,
    // and only a value strictly below the best can take the choice from an
    // earlier pair. Within a row the same holds chunk by chunk, with the
    // largest sum of the chunk; a row searched gets the smallest bound of its
    // chunks.
    for (std::size_t k = 0; k < chunks; ++k) {
      double largest = -std::numeric_limits<double>::infinity();
      for (std::size_t c = k * square::CHUNK; c < (k + 1) * square::CHUNK && c < stride; ++c) {
        if (sums[c] > largest) largest = sums[c];  // NaN: no live column
      }
      chunk_sum[k] = largest;
    }
    double later = -std::numeric_limits<double>::infinity();
    for (std::size_t p = m - 1; p-- > 0;) {
      const double s = sums[live[p + 1]];
      if (s > later) later = s;  // a NaN sum belongs to no pair that can win
      later_sum[p] = later;
    }
    alignas(32) double best_value[LANES];
    alignas(32) long long best_index[LANES];
    for (std::size_t t = 0; t < LANES; ++t) {
      best_value[t] = SATURATED;
      best_index[t] = -1;
    }
    double best = SATURATED;
    for (std::size_t p = 0; p + 1 < m; ++p) {
      const std::size_t i = live[p];
      if ((bound[i] - sums[i]) - later_sum[p] >= best) continue;
      bound[i] = square::criterion_row(M + i * stride, sums[i], sums, chunk_sum,
                                       chunk_bound + i * chunks, i, hi,
                                       static_cast<long long>(i * stride), best, best_value,
                                       best_index);
      for (std::size_t t = 0; t < LANES; ++t) {
        if (best_value[t] < best) best = best_value[t];
      }
    }
    double smin = SATURATED;
    long long chosen = -1;
    for (std::size_t t = 0; t < LANES; ++t) {
      const double v = best_value[t];
      if (!(v < SATURATED)) continue;
      if (chosen < 0 || v < smin || (v == smin && best_index[t] < chosen)) {
        smin = v;
        chosen = best_index[t];
      }
    }
    // With no pair below the start value the first pair is taken at its own
    // values, as in join_compacted.
    const std::size_t si = chosen >= 0 ? static_cast<std::size_t>(chosen) / stride : live[0];
    const std::size_t sj = chosen >= 0 ? static_cast<std::size_t>(chosen) % stride : live[1];
    const double sij = (M[si * stride + sj] - sums[si]) - sums[sj];
    const double li = sij / 2 + sums[si];
    const double lj = sij / 2 + sums[sj];

    Btnode* node = &nodes[n + 1 + l];
    Btnode* left = &nodes[nodelavel[si] + 1u];
    Btnode* right = &nodes[nodelavel[sj] + 1u];
    link_children(node, left, right, li - nodedst[si], lj - nodedst[sj]);

    nodelavel[si] = static_cast<std::uint16_t>(n + l);
    nodedst[si] = (li + lj) / 2;

    double* row_i = M + si * stride;
    const double* row_j = M + sj * stride;
    for (std::size_t p = 0; p < m; ++p) {
      const std::size_t k = live[p];
      if (k == si || k == sj) continue;
      const double value = (row_i[k] + row_j[k]) / 2;
      row_i[k] = value;
      M[k * stride + si] = value;
      // A row before si searches the new entry in the chunk of si.
      double& chunk = chunk_bound[k * chunks + si / square::CHUNK];
      if (k < si && value < chunk) chunk = value;
    }
    for (std::size_t k = 0; k < chunks; ++k) {
      chunk_bound[si * chunks + k] = -std::numeric_limits<double>::infinity();
    }
    // Row k < si now lacks its entry at sj and has a new one at si, the
    // average of two of its entries: never below the smaller of them
    // (a + b >= 2 min(a, b) stays so in rounding, and halving is exact), so
    // its bound holds. The new cluster's row is searched afresh.
    bound[si] = -std::numeric_limits<double>::infinity();
    std::size_t p = 0;
    while (live[p] != sj) ++p;
    for (; p + 1 < m; ++p) live[p] = live[p + 1];
    if (live[m - 2] - live[0] + 1 >= m - 1 + (m - 1) / 2) {
      compact(M, stride, live, m - 1, nodedst, nodelavel, bound);
      // The columns have moved: every chunk is searched afresh.
      for (std::size_t k = 0; k < (m - 1) * chunks; ++k) {
        chunk_bound[k] = -std::numeric_limits<double>::infinity();
      }
    }
  }

  const std::size_t s0 = live[0];
  const std::size_t s1 = live[1];
  const std::size_t s2 = live[2];
  const double d01 = M[s0 * stride + s1];
  const double d02 = M[s0 * stride + s2];
  const double d12 = M[s1 * stride + s2];
  last_three(nodes, n, d01, d02, d12, nodelavel[s0], nodelavel[s1], nodelavel[s2], nodedst[s0],
             nodedst[s1], nodedst[s2]);
}

}  // namespace

int njt(Btbrnlist* brnlist, std::uint16_t number_otus, const Utmtx* dst) {
  const unsigned n = number_otus;
  const unsigned number_branchs = 2 * n - 3;
  const unsigned number_comparisons = n * (n - 1) / 2;
  if (brnlist == nullptr) {
    file_line_error(MODULE);
    return 1;
  }
  kassert(brnlist->size == number_branchs, "brnlist->size == number_branchs");
  if (brnlist->ptr_brns == nullptr) {
    file_line_error(MODULE);
    return 2;
  }
  if (number_otus < 3) {
    file_line_error(MODULE);
    return 3;
  }
  if (dst == nullptr) {
    file_line_error(MODULE);
    return 4;
  }
  kassert(dst->size == number_comparisons, "dst->size == number_comparisons");
  kassert(dst->size_vector == number_otus, "dst->size_vector == number_otus");
  if (dst->data == nullptr) {
    file_line_error(MODULE);
    return 5;
  }

  for (std::size_t k = 0; k < number_comparisons; ++k) {
    if (dst->data[k] < 0.0) run_time_warning("\r njt: negative distances are detected\n");
  }

  const std::size_t number_nodes = 2 * static_cast<std::size_t>(n) - 1;
  const std::size_t size_heap = number_nodes * sizeof(Btnode) +
                                number_comparisons * sizeof(double) + n * sizeof(double) +
                                n * sizeof(double) + n * sizeof(std::uint16_t);
  if (!trial_allocation(size_heap)) {
    memory_overflow();
    return 11;
  }

  Block<Btnode> nodes(number_nodes);
  if (!nodes) {
    file_line_error(MODULE);
    fatal_end();
  }
  // The working distances: on this thread's square matrix when it can have
  // one, otherwise in the compacted triangle.
  square::Workspace& ws = square::workspace;
  const bool on_square = ws.reserve(n);
  Block<double> tmpdst(on_square ? 0 : number_comparisons);
  if (!tmpdst) {
    file_line_error(MODULE);
    fatal_end();
  }
  Block<double> sumr(n);  // row sums, then row sums over m - 2, by position
  if (!sumr) {
    file_line_error(MODULE);
    fatal_end();
  }
  // Offset of each cluster (by position, or by slot on the square matrix): its
  // working distances exceed the distances between the nodes by the offsets
  // of both ends.
  Block<double> nodedst(n);
  if (!nodedst) {
    file_line_error(MODULE);
    fatal_end();
  }
  Block<std::uint16_t> nodelavel(n);  // each cluster's node record minus one
  if (!nodelavel) {
    file_line_error(MODULE);
    fatal_end();
  }

  brnlist->size = static_cast<std::uint16_t>(number_branchs);
  Btnode* root = &nodes[0];
  root->nodeid = static_cast<std::uint16_t>(2 * n - 1);

  const std::size_t stride = square::stride_of(n);
  for (std::size_t i = 0, k = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j, ++k) {
      double value = dst->data[k];
      if (value < 0.0) {
        run_time_warning("\r njt: negative distance converted to zero\n");
        value = 0.0;
      } else if (value == SATURATED) {
        run_time_warning("\r njt: some distances are too large and may cause overflow\n");
      }
      if (on_square) {
        ws.matrix()[i * stride + j] = value;
        ws.matrix()[j * stride + i] = value;
      } else {
        tmpdst[k] = value;
      }
    }
  }

  // Record r (1 .. 2n-2) has node number r: the leaves first, then one per join.
  for (std::size_t r = 1; r < number_nodes; ++r) nodes[r].nodeid = static_cast<std::uint16_t>(r);
  for (std::size_t c = 0; c < n; ++c) {
    nodedst[c] = 0.0;
    nodelavel[c] = static_cast<std::uint16_t>(c);
  }

  if (on_square) {
    join_square(nodes.get(), n, nodedst.get(), nodelavel.get(), ws);
  } else {
    join_compacted(nodes.get(), tmpdst.get(), n, sumr.get(), nodedst.get(), nodelavel.get());
  }

  const unsigned size_partition = 1 + (n - 1) / CHARBIT;
  // The blocks are released on return, nodelavel first and nodes last.
  return node2brn(brnlist, root, n, size_partition) == 0 ? 0 : 12;
}
