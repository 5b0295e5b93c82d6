// Sets of leaf ranks as nodes of one shared store: a set is a number, equal
// sets are the same number, and the sets of the nodes of a tree are built
// from its leaves up in about n log n whatever the tree's shape.
#pragma once

#include <cstdint>
#include <vector>

namespace consensus {

// Set 0 is empty. A set of the ranks lo..hi-1 with more than one rank in its
// range is its left half's set and its right half's (split at
// (lo + hi) / 2); a set of a one-rank range is that rank.
struct Leafnode {
  unsigned left = 0;
  unsigned right = 0;
  unsigned size = 0;   // ranks in the set
  unsigned first = 0;  // the lowest rank in it
};

struct Leafsets {
  std::vector<Leafnode> nodes;
  std::vector<unsigned> single;  // by rank: the set of that leaf alone

  // An empty store over the ranks 0 .. n - 1, n at least 1.
  void start(unsigned n);

  // The union of two sets without a common leaf (the children of one node).
  // Each step joins two nonempty halves, so a tree's unions cost about its
  // leaves times the depth of the partition.
  unsigned join(unsigned a, unsigned b);

  // Of two different sets, whether a holds the lowest-ranked leaf where
  // they differ.
  bool holds_first_difference(unsigned a, unsigned b) const;

  // The lowest rank in one of two different sets and not in the other.
  unsigned first_difference(unsigned a, unsigned b) const;

  bool holds(unsigned set, unsigned rank) const;

  // The ranks lo .. lo + count - 1 of the set as bits, rank lo + i at bit i;
  // count at most 32.
  std::uint32_t bits(unsigned set, unsigned lo, unsigned count) const;

  // The set's ranks, lowest first.
  std::vector<unsigned> ranks(unsigned set) const;

 private:
  unsigned leaves_ = 0;
  // (left, right) -> node, open addressing with linear probing: the nodes
  // by their halves in a power-of-two table at most half full; 0 marks a
  // free slot, as the empty set is never the join of two sets.
  std::vector<unsigned> joined_;

  unsigned make(unsigned left, unsigned right);
  void grow();
  std::vector<unsigned> build_singles(unsigned lo, unsigned hi);
};

}  // namespace consensus
