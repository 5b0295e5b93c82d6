// Neighbor-joining tree of a distance matrix (Saitou and Nei 1987): the pair of
// clusters that minimises the neighbor-joining criterion is joined while more
// than three clusters remain; the last three meet at one inner node, and the
// tree is rooted at the midpoint of the edge from that node to the third.
#include "tree/NJT.hpp"

#include <cstddef>
#include <cstdint>

#include "records/BLOCK.hpp"
#include "records/MESSAGE.hpp"
#include "tree/CLUSTERS.hpp"
#include "tree/NJT_LANES.hpp"
#include "tree/NODE2BRN.hpp"

namespace {

using clusters::cluster_distance;
using clusters::link_children;
using clusters::remove_cluster_pairs;
using clusters::remove_position;

constexpr clusters::Builder_texts TEXTS = {
    "NJT",
    "\r njt: negative distances are detected\n",
    "\r njt: negative distance converted to zero\n",
    "\r njt: some distances are too large and may cause overflow\n",
};

// The joins in pair order on the compacted triangle, positions renumbered
// after each join, then the last three clusters.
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

  njt_last_three(nodes, n, tmpdst[0], tmpdst[1], tmpdst[2], nodelavel[0], nodelavel[1],
                 nodelavel[2], nodedst[0], nodedst[1], nodedst[2]);
}

}  // namespace

int njt(Btbrnlist* brnlist, std::uint16_t number_otus, const Utmtx* dst) {
  return njt(brnlist, number_otus, dst, clusters::Joins::SQUARE);
}

int njt(Btbrnlist* brnlist, std::uint16_t number_otus, const Utmtx* dst, clusters::Joins joins) {
  // sumr and nodedst (double), nodelavel (16 bits) per cluster.
  const int status = clusters::open_builder(TEXTS, brnlist, number_otus, dst,
                                            2 * sizeof(double) + sizeof(std::uint16_t));
  if (status != 0) return status;

  const std::size_t n = number_otus;
  const std::size_t number_nodes = 2 * n - 1;
  Block<Btnode> nodes(number_nodes);
  if (!clusters::need(nodes, TEXTS.module)) return RUN_ENDS;
  // The working distances: on this thread's square matrix when it can have
  // one, otherwise in the compacted triangle.
  clusters::Square* square = joins == clusters::Joins::SQUARE ? njt_square(n) : nullptr;
  Block<double> tmpdst(square != nullptr ? 0 : n * (n - 1) / 2);
  if (!clusters::need(tmpdst, TEXTS.module)) return RUN_ENDS;
  Block<double> sumr(n);  // row sums, then row sums over m - 2, by position
  if (!clusters::need(sumr, TEXTS.module)) return RUN_ENDS;
  // Offset of each cluster (by position, or by slot on the square matrix): its
  // working distances exceed the distances between the nodes by the offsets
  // of both ends.
  Block<double> nodedst(n);
  if (!clusters::need(nodedst, TEXTS.module)) return RUN_ENDS;
  Block<std::uint16_t> nodelavel(n);  // each cluster's node record minus one
  if (!clusters::need(nodelavel, TEXTS.module)) return RUN_ENDS;

  brnlist->size = static_cast<std::uint16_t>(2 * n - 3);
  Btnode* root = &nodes[0];
  root->nodeid = static_cast<std::uint16_t>(2 * n - 1);

  clusters::copy_distances(TEXTS, dst, n, square, tmpdst.get());

  // Record r (1 .. 2n-2) has node number r: the leaves first, then one per join.
  for (std::size_t r = 1; r < number_nodes; ++r) nodes[r].nodeid = static_cast<std::uint16_t>(r);
  for (std::size_t c = 0; c < n; ++c) {
    nodedst[c] = 0.0;
    nodelavel[c] = static_cast<std::uint16_t>(c);
  }

  if (square != nullptr) {
    njt_square_joins(*square, nodes.get(), n, nodedst.get(), nodelavel.get());
  } else {
    join_compacted(nodes.get(), tmpdst.get(), n, sumr.get(), nodedst.get(), nodelavel.get());
  }

  const unsigned size_partition = 1 + (number_otus - 1u) / CHARBIT;
  // The blocks are released on return, nodelavel first and nodes last.
  const int converted = node2brn(brnlist, root, number_otus, size_partition);
  if (converted == 0 || converted == RUN_ENDS) return converted;
  return 12;
}
