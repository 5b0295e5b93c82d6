// UPGMA tree of a distance matrix (unweighted pair-group method with arithmetic
// mean, Sokal and Michener 1958): the two closest clusters are joined again and
// again, their parent placed at half their distance, and their distances to the
// other clusters averaged with the clusters' numbers of OTUs as weights.
#include "tree/UPGMA.hpp"

#include <cstddef>
#include <cstdint>

#include "records/BLOCK.hpp"
#include "records/MESSAGE.hpp"
#include "tree/CLUSTERS.hpp"
#include "tree/NODE2BRN.hpp"
#include "tree/UPGMA_LANES.hpp"

namespace {

using clusters::cluster_distance;
using clusters::link_children;
using clusters::remove_cluster_pairs;
using clusters::remove_position;

constexpr clusters::Builder_texts TEXTS = {
    "UPGMA",
    "\r upgma: negative distances are detected\n",
    "\r upgma: negative distance converted to zero\n",
    "\r upgma: some distances are too large and may cause overflow\n",
};

// The joins in pair order on the compacted triangle, positions renumbered
// after each join, then the root over the two clusters left.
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

  const double d = tmpdst[0];
  link_children(&nodes[0], &nodes[nodelavel[0] + 1u], &nodes[nodelavel[1] + 1u],
                d / 2 - nodedst[0], d / 2 - nodedst[1]);
}

}  // namespace

int upgma(Btbrnlist* brnlist, std::uint16_t number_otus, const Utmtx* dst) {
  return upgma(brnlist, number_otus, dst, clusters::Joins::SQUARE);
}

int upgma(Btbrnlist* brnlist, std::uint16_t number_otus, const Utmtx* dst, clusters::Joins joins) {
  // nodedst (double), numotu and nodelavel (16 bits) per cluster.
  const int status = clusters::open_builder(TEXTS, brnlist, number_otus, dst,
                                            sizeof(double) + 2 * sizeof(std::uint16_t));
  if (status != 0) return status;

  const std::size_t n = number_otus;
  const std::size_t number_nodes = 2 * n - 1;
  Block<Btnode> nodes(number_nodes);
  if (!clusters::need(nodes, TEXTS.module)) return RUN_ENDS;
  // The working distances: on this thread's square matrix when it can have
  // one, otherwise in the compacted triangle.
  clusters::Square* square = joins == clusters::Joins::SQUARE ? upgma_square(n) : nullptr;
  Block<double> tmpdst(square != nullptr ? 0 : n * (n - 1) / 2);
  if (!clusters::need(tmpdst, TEXTS.module)) return RUN_ENDS;
  Block<double> nodedst(n);  // height of each cluster, by position (by slot on the square)
  if (!clusters::need(nodedst, TEXTS.module)) return RUN_ENDS;
  Block<std::uint16_t> numotu(n);  // OTUs in each cluster
  if (!clusters::need(numotu, TEXTS.module)) return RUN_ENDS;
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
    numotu[c] = 1;
    nodelavel[c] = static_cast<std::uint16_t>(c);
  }

  if (square != nullptr) {
    upgma_square_joins(*square, nodes.get(), n, nodedst.get(), numotu.get(), nodelavel.get());
  } else {
    join_compacted(nodes.get(), tmpdst.get(), n, nodedst.get(), numotu.get(), nodelavel.get());
  }

  const unsigned size_partition = 1 + (number_otus - 1u) / CHARBIT;
  // The blocks are released on return, nodelavel first and nodes last.
  const int converted = node2brn(brnlist, root, number_otus, size_partition);
  if (converted == 0 || converted == RUN_ENDS) return converted;
  return 12;
}
