// UPGMA tree of a distance matrix (unweighted pair-group method with arithmetic
// mean, Sokal and Michener 1958): the two closest clusters are joined again and
// again, their parent placed at half their distance, and their distances to the
// other clusters averaged with the clusters' numbers of OTUs as weights.
#include "tree/UPGMA.hpp"

#include <cstddef>

#include "records/BLOCK.hpp"
#include "records/MESSAGE.hpp"
#include "tree/NODE2BRN.hpp"

namespace {

constexpr const char* MODULE = "UPGMA";

// Working distance between the clusters at positions a != b of m clusters.
double& cluster_distance(double* tmpdst, std::size_t a, std::size_t b, std::size_t m) {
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
void remove_cluster_pairs(double* tmpdst, std::size_t sj, std::size_t m) {
  std::size_t from = 0;
  std::size_t to = 0;
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = i + 1; j < m; ++j, ++from) {
      if (i != sj && j != sj) tmpdst[to++] = tmpdst[from];
    }
  }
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
  Block<double> tmpdst(number_comparisons);
  if (!tmpdst) {
    file_line_error(MODULE);
    fatal_end();
  }
  Block<double> nodedst(n);  // height of each cluster, by position
  if (!nodedst) {
    file_line_error(MODULE);
    fatal_end();
  }
  Block<std::uint16_t> numotu(n);  // OTUs in each cluster, by position
  if (!numotu) {
    file_line_error(MODULE);
    fatal_end();
  }
  Block<std::uint16_t> nodelavel(n);  // each cluster's node record minus one, by position
  if (!nodelavel) {
    file_line_error(MODULE);
    fatal_end();
  }

  brnlist->size = static_cast<std::uint16_t>(number_branchs);
  Btnode* root = &nodes[0];
  root->nodeid = static_cast<std::uint16_t>(2 * n - 1);

  for (std::size_t k = 0; k < number_comparisons; ++k) {
    const double value = dst->data[k];
    if (value < 0.0) {
      run_time_warning("\r upgma: negative distance converted to zero\n");
      tmpdst[k] = 0.0;
    } else {
      tmpdst[k] = value;
      if (value == SATURATED) {
        run_time_warning("\r upgma: some distances are too large and may cause overflow\n");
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
    node->ptr_left = left;
    node->ptr_right = right;
    left->ptr_top = node;
    right->ptr_top = node;
    left->length_top = smin / 2 - nodedst[si];
    right->length_top = smin / 2 - nodedst[sj];

    nodelavel[si] = static_cast<std::uint16_t>(n + l);
    remove_position(nodelavel.get(), sj, m);
    nodedst[si] = smin / 2;
    remove_position(nodedst.get(), sj, m);

    const double num_otu1 = static_cast<double>(numotu[si]);
    const double num_otu2 = static_cast<double>(numotu[sj]);
    for (std::size_t k = 0; k < m; ++k) {
      if (k == si || k == sj) continue;
      double& dk_si = cluster_distance(tmpdst.get(), k, si, m);
      const double dk_sj = cluster_distance(tmpdst.get(), k, sj, m);
      dk_si = (dk_si * num_otu1 + dk_sj * num_otu2) / (num_otu1 + num_otu2);
    }
    numotu[si] = static_cast<std::uint16_t>(numotu[si] + numotu[sj]);
    remove_position(numotu.get(), sj, m);

    remove_cluster_pairs(tmpdst.get(), sj, m);
  }

  const double d = tmpdst[0];
  Btnode* left = &nodes[nodelavel[0] + 1u];
  Btnode* right = &nodes[nodelavel[1] + 1u];
  root->ptr_left = left;
  root->ptr_right = right;
  left->ptr_top = root;
  right->ptr_top = root;
  left->length_top = d / 2 - nodedst[0];
  right->length_top = d / 2 - nodedst[1];

  const unsigned size_partition = 1 + (n - 1) / CHARBIT;
  // The blocks are released on return, nodelavel first and nodes last.
  return node2brn(brnlist, root, n, size_partition) == 0 ? 0 : 12;
}
