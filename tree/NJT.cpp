// Neighbor-joining tree of a distance matrix (Saitou and Nei 1987): the pair of
// clusters that minimises the neighbor-joining criterion is joined while more
// than three clusters remain; the last three meet at one inner node, and the
// tree is rooted at the midpoint of the edge from that node to the third.
#include "tree/NJT.hpp"

#include <cstddef>

#include "records/BLOCK.hpp"
#include "records/MESSAGE.hpp"
#include "tree/NODE2BRN.hpp"

namespace {

constexpr const char* MODULE = "NJT";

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
  Block<double> tmpdst(number_comparisons);
  if (!tmpdst) {
    file_line_error(MODULE);
    fatal_end();
  }
  Block<double> sumr(n);  // row sums, then row sums over m - 2, by position
  if (!sumr) {
    file_line_error(MODULE);
    fatal_end();
  }
  // Offset of each cluster, by position: its working distances exceed the
  // distances between the nodes by the offsets of both ends.
  Block<double> nodedst(n);
  if (!nodedst) {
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
      run_time_warning("\r njt: negative distance converted to zero\n");
      tmpdst[k] = 0.0;
    } else {
      tmpdst[k] = value;
      if (value == SATURATED) {
        run_time_warning("\r njt: some distances are too large and may cause overflow\n");
      }
    }
  }

  // Record r (1 .. 2n-2) has node number r: the leaves first, then one per join.
  for (std::size_t r = 1; r < number_nodes; ++r) nodes[r].nodeid = static_cast<std::uint16_t>(r);
  for (std::size_t c = 0; c < n; ++c) {
    nodedst[c] = 0.0;
    nodelavel[c] = static_cast<std::uint16_t>(c);
  }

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
    node->ptr_left = left;
    node->ptr_right = right;
    left->ptr_top = node;
    right->ptr_top = node;
    left->length_top = li - nodedst[si];
    right->length_top = lj - nodedst[sj];

    nodelavel[si] = static_cast<std::uint16_t>(n + l);
    remove_position(nodelavel.get(), sj, m);
    nodedst[si] = (li + lj) / 2;
    remove_position(nodedst.get(), sj, m);

    for (std::size_t k = 0; k < m; ++k) {
      if (k == si || k == sj) continue;
      double& dk_si = cluster_distance(tmpdst.get(), k, si, m);
      const double dk_sj = cluster_distance(tmpdst.get(), k, sj, m);
      dk_si = (dk_si + dk_sj) / 2;
    }

    remove_cluster_pairs(tmpdst.get(), sj, m);
  }

  // The last three clusters meet at record 2n-2; the root halves the edge from
  // there to the third cluster.
  const double d01 = tmpdst[0];
  const double d02 = tmpdst[1];
  const double d12 = tmpdst[2];
  Btnode* inner = &nodes[2 * n - 2];
  Btnode* first = &nodes[nodelavel[0] + 1u];
  Btnode* second = &nodes[nodelavel[1] + 1u];
  Btnode* third = &nodes[nodelavel[2] + 1u];
  inner->ptr_left = first;
  inner->ptr_right = second;
  first->ptr_top = inner;
  second->ptr_top = inner;
  first->length_top = ((d02 + d01) - d12) / 2 - nodedst[0];
  second->length_top = ((d12 + d01) - d02) / 2 - nodedst[1];

  root->ptr_left = third;
  root->ptr_right = inner;
  third->ptr_top = root;
  inner->ptr_top = root;
  const double half = (((d02 + d12) - d01) / 2 - nodedst[2]) / 2;
  third->length_top = half;
  inner->length_top = half;

  const unsigned size_partition = 1 + (n - 1) / CHARBIT;
  // The blocks are released on return, nodelavel first and nodes last.
  return node2brn(brnlist, root, n, size_partition) == 0 ? 0 : 12;
}
