// UPGMA tree of a distance matrix (unweighted pair-group method with arithmetic
// mean, Sokal and Michener 1958): the two closest clusters are joined again and
// again, their parent placed at half their distance, and their distances to the
// other clusters averaged with the clusters' numbers of OTUs as weights.
#include "tree/UPGMA.hpp"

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

constexpr const char* MODULE = "UPGMA";

// The root over the two clusters left, d apart.
void join_root(Btnode* nodes, double d, std::uint16_t label0, std::uint16_t label1,
               double height0, double height1) {
  Btnode* root = &nodes[0];
  Btnode* left = &nodes[label0 + 1u];
  Btnode* right = &nodes[label1 + 1u];
  link_children(root, left, right, d / 2 - height0, d / 2 - height1);
}

// The joins on the compacted triangle, positions renumbered after each join.
void join_compacted(Btnode* nodes, double* tmpdst, std::size_t n, double* nodedst,
                    std::uint16_t* numotu, std::uint16_t* nodelavel) {
  for (std::size_t l = 0; l + 2 < n; ++l) {
    const std::size_t m = n - l;  // clusters before this join

    // The last pair with the smallest distance wins. Merged saturated distances
    // overflow to infinity; should every pair be beyond the start value, the
    // last pair is taken at its own distance, so the join stays defined.
    double smin = SATURATED;
    std::size_t si = m - 2;
    std::size_t sj = m - 1;
    bool chosen = false;
    for (std::size_t i = 0, k = 0; i < m; ++i) {
      for (std::size_t j = i + 1; j < m; ++j, ++k) {
        if (tmpdst[k] <= smin) {
          smin = tmpdst[k];
          si = i;
          sj = j;
          chosen = true;
        }
      }
    }
    if (!chosen) smin = tmpdst[pair_index(si, sj, m)];

    Btnode* node = &nodes[n + 1 + l];
    Btnode* left = &nodes[nodelavel[si] + 1u];
    Btnode* right = &nodes[nodelavel[sj] + 1u];
    link_children(node, left, right, smin / 2 - nodedst[si], smin / 2 - nodedst[sj]);

    nodelavel[si] = static_cast<std::uint16_t>(n + l);
    remove_position(nodelavel, sj, m);
    nodedst[si] = smin / 2;
    remove_position(nodedst, sj, m);

    const double num_otu1 = static_cast<double>(numotu[si]);
    const double num_otu2 = static_cast<double>(numotu[sj]);
    for (std::size_t k = 0; k < m; ++k) {
      if (k == si || k == sj) continue;
      double& dk_si = cluster_distance(tmpdst, k, si, m);
      const double dk_sj = cluster_distance(tmpdst, k, sj, m);
      dk_si = (dk_si * num_otu1 + dk_sj * num_otu2) / (num_otu1 + num_otu2);
    }
    numotu[si] = static_cast<std::uint16_t>(numotu[si] + numotu[sj]);
    remove_position(numotu, sj, m);

    remove_cluster_pairs(tmpdst, sj, m);
  }

  join_root(nodes, tmpdst[0], nodelavel[0], nodelavel[1], nodedst[0], nodedst[1]);
}

// The joins on a square working matrix, the fast form of join_compacted.
//
// The clusters keep the slot of their lowest sample: the cluster at position p
// is the p-th live slot in increasing order, so pair order over positions is
// pair order over live slots. A join leaves the new cluster in slot si and
// retires slot sj, whose column is then filled with NaN; nothing else moves
// until the live slots are sparse enough to be renumbered. Row c holds
// d(c, k) for every slot k (both halves), NaN in the padding columns.
//
// The search keeps, lane by lane, the last minimum (d <= smin) in pair order
// and then takes the smallest value, the last in pair order among equal ones:
// the choice of the pair-order loop. NaN is never chosen.
namespace square {

constexpr std::size_t LANES = 4;
typedef double Lanes __attribute__((vector_size(LANES * sizeof(double))));
typedef long long Indices __attribute__((vector_size(LANES * sizeof(long long))));

// Row stride: a whole number of lanes, with at least one lane of padding so
// that a lane may read past the last slot of a row without reaching the next.
constexpr std::size_t stride_of(std::size_t n) { return (n + LANES - 1) / LANES * LANES + LANES; }

// The matrix and live-slot table of one thread, kept from call to call: the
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
    block_ = static_cast<double*>(std::calloc(stride_of(n) * n + n, sizeof(double)));
    live_ = static_cast<std::size_t*>(std::calloc(n, sizeof(std::size_t)));
    closest_ = static_cast<long long*>(std::calloc(n, sizeof(long long)));
    if (block_ == nullptr || live_ == nullptr || closest_ == nullptr) {
      release();
      return false;
    }
    capacity_ = n;
    return true;
  }
  double* matrix() const { return block_; }
  std::size_t* live() const { return live_; }
  // Per slot i: the smallest d(i, j) over the live j > i that is not above
  // the start value (the last such j among equal ones), and that j, or -1.
  double* row_minimum() const { return block_ + stride_of(capacity_) * capacity_; }
  long long* row_closest() const { return closest_; }

 private:
  void release() {
    std::free(block_);
    std::free(live_);
    std::free(closest_);
    block_ = nullptr;
    live_ = nullptr;
    closest_ = nullptr;
    capacity_ = 0;
  }
  double* block_ = nullptr;
  std::size_t* live_ = nullptr;
  long long* closest_ = nullptr;
  std::size_t capacity_ = 0;
};

thread_local Workspace workspace;

// The last minimum not above the lanes' running choices of row[c] over c in
// (i, hi], folded into them; a choice is kept as its column c.
__attribute__((target_clones("avx2", "default"))) void closest_in_row(
    const double* row, std::size_t i, std::size_t hi, double* best_value, long long* best_index) {
  Lanes best;
  Indices where;
  std::memcpy(&best, best_value, sizeof best);
  std::memcpy(&where, best_index, sizeof where);
  const Indices index = {0, 1, 2, 3};
  for (std::size_t c = i + 1; c <= hi; c += LANES) {
    Lanes vd;
    std::memcpy(&vd, row + c, sizeof vd);
    const Indices at = index + static_cast<long long>(c);
    const Indices not_above = vd <= best;
    best = not_above ? vd : best;
    where = not_above ? at : where;
  }
  std::memcpy(best_value, &best, sizeof best);
  std::memcpy(best_index, &where, sizeof where);
}

// The last minimum not above the start value of row i over its live columns
// j > i (retired columns hold NaN): the choice that the pair-order loop makes
// within the row. -1 when no entry is at most the start value.
void closest_of_row(const double* M, std::size_t stride, std::size_t i, std::size_t hi,
                    double* value, long long* column) {
  alignas(32) double best_value[LANES];
  alignas(32) long long best_index[LANES];
  for (std::size_t t = 0; t < LANES; ++t) {
    best_value[t] = SATURATED;
    best_index[t] = -1;
  }
  if (i < hi) closest_in_row(M + i * stride, i, hi, best_value, best_index);
  double v = SATURATED;
  long long chosen = -1;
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

// Renumbers the m live slots 0 .. m-1 in their order, moving their rows,
// columns and per-slot values down in place (every value moves to a place at
// or before its own, and they are moved in increasing order, so none is
// overwritten before it is read). Pair order and every value stay as they are.
void compact(double* M, std::size_t stride, std::size_t* live, std::size_t m, double* nodedst,
             std::uint16_t* numotu, std::uint16_t* nodelavel) {
  for (std::size_t p = 0; p < m; ++p) {
    const double* from = M + live[p] * stride;
    double* to = M + p * stride;
    for (std::size_t q = 0; q < m; ++q) to[q] = from[live[q]];
    for (std::size_t c = m; c < stride; ++c) to[c] = std::numeric_limits<double>::quiet_NaN();
    nodedst[p] = nodedst[live[p]];
    numotu[p] = numotu[live[p]];
    nodelavel[p] = nodelavel[live[p]];
  }
  for (std::size_t p = 0; p < m; ++p) live[p] = p;
}

}  // namespace square

// The joins on the square matrix that holds the converted copy of dst; fills
// the node records exactly as join_compacted does.
void join_square(Btnode* nodes, std::size_t n, double* nodedst, std::uint16_t* numotu,
                 std::uint16_t* nodelavel, square::Workspace& ws) {
  using square::LANES;
  const std::size_t stride = square::stride_of(n);
  double* M = ws.matrix();
  std::size_t* live = ws.live();
  for (std::size_t a = 0; a < n; ++a) {
    double* row = M + a * stride;
    for (std::size_t c = n; c < stride; ++c) row[c] = std::numeric_limits<double>::quiet_NaN();
    live[a] = a;
  }

  // Each row's closest column is kept from join to join: a join changes the
  // new cluster's row and column and retires one slot, so only the rows whose
  // choice involved those two slots are searched again. The pair-order loop
  // takes the last pair with the smallest distance: the smallest of the row
  // minima, from the last row among equal ones.
  double* row_minimum = ws.row_minimum();
  long long* row_closest = ws.row_closest();
  for (std::size_t a = 0; a + 1 < n; ++a) {
    square::closest_of_row(M, stride, a, n - 1, &row_minimum[a], &row_closest[a]);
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
    // its own distance, as in join_compacted.
    if (!chosen) {
      si = live[m - 2];
      sj = live[m - 1];
      smin = M[si * stride + sj];
    }

    Btnode* node = &nodes[n + 1 + l];
    Btnode* left = &nodes[nodelavel[si] + 1u];
    Btnode* right = &nodes[nodelavel[sj] + 1u];
    link_children(node, left, right, smin / 2 - nodedst[si], smin / 2 - nodedst[sj]);

    nodelavel[si] = static_cast<std::uint16_t>(n + l);
    nodedst[si] = smin / 2;

    const double num_otu1 = static_cast<double>(numotu[si]);
    const double num_otu2 = static_cast<double>(numotu[sj]);
    double* row_i = M + si * stride;
    const double* row_j = M + sj * stride;
    for (std::size_t p = 0; p < m; ++p) {
      const std::size_t k = live[p];
      if (k == si || k == sj) continue;
      const double value = (row_i[k] * num_otu1 + row_j[k] * num_otu2) / (num_otu1 + num_otu2);
      row_i[k] = value;
      M[k * stride + si] = value;
    }
    numotu[si] = static_cast<std::uint16_t>(numotu[si] + numotu[sj]);

    for (std::size_t p = 0; p < m; ++p) {
      M[live[p] * stride + sj] = std::numeric_limits<double>::quiet_NaN();
    }
    std::size_t p = 0;
    while (live[p] != sj) ++p;
    for (; p + 1 < m; ++p) live[p] = live[p + 1];
    if (live[m - 2] - live[0] + 1 >= m - 1 + (m - 1) / 2) {
      square::compact(M, stride, live, m - 1, nodedst, numotu, nodelavel);
      for (std::size_t q = 0; q + 1 < m - 1; ++q) {
        square::closest_of_row(M, stride, q, m - 2, &row_minimum[q], &row_closest[q]);
      }
      continue;
    }

    // The rows whose choice may have changed: the new cluster's own row;
    // rows before si, whose entry at si changed and whose entry at sj is
    // gone; rows between si and sj, whose entry at sj is gone. Rows after sj
    // hold neither.
    const std::size_t new_hi = live[m - 2];
    square::closest_of_row(M, stride, si, new_hi, &row_minimum[si], &row_closest[si]);
    for (std::size_t q = 0; q + 1 < m - 1; ++q) {
      const std::size_t k = live[q];
      if (k >= sj) break;
      if (k == si) continue;
      const long long at = row_closest[k];
      if (at == static_cast<long long>(sj) || (k < si && at == static_cast<long long>(si))) {
        square::closest_of_row(M, stride, k, new_hi, &row_minimum[k], &row_closest[k]);
      } else if (k < si) {
        const double v = M[k * stride + si];
        if (v <= SATURATED &&
            (at < 0 || v < row_minimum[k] ||
             (v == row_minimum[k] && static_cast<long long>(si) > at))) {
          row_minimum[k] = v;
          row_closest[k] = static_cast<long long>(si);
        }
      }
    }
  }

  join_root(nodes, M[live[0] * stride + live[1]], nodelavel[live[0]], nodelavel[live[1]],
            nodedst[live[0]], nodedst[live[1]]);
}

}  // namespace

int upgma(Btbrnlist* brnlist, std::uint16_t number_otus, const Utmtx* dst) {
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
    if (dst->data[k] < 0.0) run_time_warning("\r upgma: negative distances are detected\n");
  }

  const std::size_t number_nodes = 2 * static_cast<std::size_t>(n) - 1;
  const std::size_t size_heap = number_nodes * sizeof(Btnode) +
                                number_comparisons * sizeof(double) + n * sizeof(double) +
                                n * sizeof(std::uint16_t) + n * sizeof(std::uint16_t);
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
  Block<double> nodedst(n);  // height of each cluster, by position (by slot on the square)
  if (!nodedst) {
    file_line_error(MODULE);
    fatal_end();
  }
  Block<std::uint16_t> numotu(n);  // OTUs in each cluster
  if (!numotu) {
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
        run_time_warning("\r upgma: negative distance converted to zero\n");
        value = 0.0;
      } else if (value == SATURATED) {
        run_time_warning("\r upgma: some distances are too large and may cause overflow\n");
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
    numotu[c] = 1;
    nodelavel[c] = static_cast<std::uint16_t>(c);
  }

  if (on_square) {
    join_square(nodes.get(), n, nodedst.get(), numotu.get(), nodelavel.get(), ws);
  } else {
    join_compacted(nodes.get(), tmpdst.get(), n, nodedst.get(), numotu.get(), nodelavel.get());
  }

  const unsigned size_partition = 1 + (n - 1) / CHARBIT;
  // The blocks are released on return, nodelavel first and nodes last.
  return node2brn(brnlist, root, n, size_partition) == 0 ? 0 : 12;
}
