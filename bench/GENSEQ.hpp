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

struct Enzyme {
  const char* name;
  const char* site;   // recognition sequence in IUPAC letters, 5' to 3'
};

// Real enzymes, each with a recognition sequence of its own, in the order in
// which the generator offers them.
const std::vector<Enzyme>& enzyme_table();
const Enzyme* find_enzyme(const std::string& name);   // case-insensitive; null if unknown

// Bases of information in a recognition sequence, the r value: an A, C, G or
// T counts 1, a two-fold letter (R Y S W K M) 1/2, N nothing. -1 for a letter
// outside that set.
double r_value(const char* site);

constexpr std::size_t MAXIMUM_SITE = 16;   // longest recognition sequence handled

// One sequence as four bit sets, one per base, for matching all positions of
// a recognition sequence at once. The molecule is circular: the sets run on
// past the end with the first bases again, so a site may span the origin.
class Sequence_index {
 public:
  explicit Sequence_index(const Sequence& sequence);
  // Start positions (0-based, ascending) at which the site stands on either
  // strand; a position counts once even when both strands match there.
  std::vector<std::uint32_t> find_sites(const char* site) const;
 private:
  std::vector<std::uint64_t> match(const char* site, bool reverse) const;
  std::size_t length_;
  std::size_t words_;
  std::vector<std::uint64_t> base_[4];
};

// Per sample and per pair (in the pair order (0,1), (0,2), ..., (n-2,n-1)).
struct Counts {
  std::vector<std::uint32_t> per_sample;
  std::vector<std::uint32_t> shared;
};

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
