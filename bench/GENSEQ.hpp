// The simulation behind kelvo-gendata: a random ultrametric tree, Jukes-Cantor
// evolution of a circular root sequence down that tree, the restriction sites
// of real enzymes in every leaf sequence, and the count tables that a kelvo
// input file holds. Everything is deterministic: the same seed gives the same
// numbers on every machine, since the random generator and the two
// transcendental functions it needs are written out in plain IEEE arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/enzymes/DIGEST.hpp"

namespace gendata {

// splitmix64: one 64-bit word of state, the same stream everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  double uniform();                        // in [0, 1), 53 random bits
  std::uint64_t below(std::uint64_t n);    // uniform in [0, n), n > 0, without modulo bias
 private:
  std::uint64_t state_;
};

// A seed of its own for each use of the generator (tree, root, mutations) and
// each attempt, so that one use never shifts the stream of another.
std::uint64_t stream_seed(std::uint64_t seed, std::uint64_t stream);

// exp and log from +, -, *, / only, so that the simulation does not depend on
// the last bit of a platform's mathematics library.
double portable_exp(double x);
double portable_log(double x);   // x > 0

enum class Tree_model { YULE, COALESCENT };

// Nodes 0 .. n-1 are the leaves (sample i is leaf i), n .. 2n-2 the inner
// nodes in the order of the joins; the last one is the root. A parent always
// has a larger number than its children. Heights are in substitutions per
// site above the leaves, which all stand at 0.
struct Tree {
  std::size_t number_leaves = 0;
  std::vector<std::size_t> parent;   // the root's entry is its own number
  std::vector<double> height;
  std::size_t root() const { return parent.size() - 1; }
  double branch_length(std::size_t node) const { return height[parent[node]] - height[node]; }
};

// Joins random pairs of lineages, waiting an exponential time with rate k
// (Yule, pure birth) or k(k-1)/2 (Kingman coalescent) while k lineages are
// left, then scales the heights so that the root stands at depth.
Tree random_tree(std::size_t number_leaves, Tree_model model, double depth, Random& random);

// Substitutions per site on the path between two leaves: twice the height of
// their last common ancestor.
double tree_distance(const Tree& tree, std::size_t a, std::size_t b);

// Bases are 0..3 for A, C, G, T.
using Sequence = std::vector<std::uint8_t>;

Sequence random_sequence(std::size_t length, Random& random);

// The leaf sequences: each branch of length t changes a site with probability
// 3/4 (1 - exp(-4t/3)), to one of the three other bases with equal chance.
std::vector<Sequence> evolve(const Tree& tree, const Sequence& root, Random& random);

// The enzymes of the bundled REBASE table (tools/enzymes/ENZYMES.cpp), found and
// counted by the digestion that kelvo-digest uses.
using Enzyme = enzymes::Enzyme;
using Counts = enzymes::Counts;

// Real enzymes, each with a recognition sequence of its own, in the order in
// which the generator offers them; their sites and cuts as the bundled table
// gives them.
const std::vector<Enzyme>& enzyme_table();
// Case-insensitive: an enzyme of the list above, else of the whole bundled
// table; null if unknown.
const Enzyme* find_enzyme(const std::string& name);

// The r value of a recognition sequence, as kelvo-digest gives it.
double r_value(const std::string& site);

// sites[e][i]: the positions (0-based, ascending) at which enzyme e's
// recognition sequence stands on either strand of leaf i, the molecule
// circular; a position counts once even when both strands match there.
// Each leaf is scanned once for all enzymes.
std::vector<std::vector<std::vector<std::uint32_t>>> find_sites(const std::vector<Sequence>& leaves,
                                                                const std::vector<const Enzyme*>& enzymes);

// Sites: a sample has a site where the recognition sequence stands; two
// samples share it when both have it at the same position.
Counts site_counts(const std::vector<std::vector<std::uint32_t>>& sites);

// Fragments of the circular molecule: m sites cut it into m fragments, each
// from one site to the next; two samples share a fragment when both of its
// ends coincide. An uncut molecule gives no fragment.
Counts fragment_counts(const std::vector<std::vector<std::uint32_t>>& sites);

// The counts that kelvo can estimate from whichever enzyme a bootstrap draw
// makes the first: every sample has a site or fragment, every pair shares
// one, and each pair's sum stays within 16 bits. Empty when they do, else
// the first reason against them (samples counted from 1), for instance
// "samples 2 and 5 share no site" with kind "site".
std::string estimability(const Counts& counts, std::size_t number_samples, const char* kind);

}  // namespace gendata
