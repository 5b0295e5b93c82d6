// The shared store of leaf sets: random unions over ranges of every shape of
// partition (one rank, odd and even halves, more than 64 ranks), each set read
// back against the same set kept as flags.
#include "tools/consensus/LEAFSETS.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace consensus;

namespace {

TEST(Leafsets, RandomUnionsReadBackAsTheirFlags) {
  std::mt19937 random(7);
  for (unsigned n : {1u, 2u, 3u, 7u, 8u, 9u, 64u, 65u, 100u, 1000u}) {
    SCOPED_TRACE(n);
    Leafsets sets;
    sets.start(n);
    struct Kept {
      unsigned set;
      std::vector<bool> flags;
    };
    std::vector<Kept> kept;
    for (int trial = 0; trial < 200; ++trial) {
      // A random subset joined one leaf at a time, in a random order, as
      // the children of a node are.
      std::vector<unsigned> order(n);
      for (unsigned r = 0; r < n; ++r) order[r] = r;
      std::shuffle(order.begin(), order.end(), random);
      order.resize(random() % (n + 1));
      unsigned set = 0;
      std::vector<bool> flags(n, false);
      for (unsigned r : order) {
        set = sets.join(set, sets.single[r]);
        flags[r] = true;
      }
      const auto size = static_cast<unsigned>(order.size());
      ASSERT_EQ(sets.nodes[set].size, size);
      std::vector<unsigned> ranks;
      for (unsigned r = 0; r < n; ++r) {
        ASSERT_EQ(sets.holds(set, r), flags[r]) << r;
        if (flags[r]) ranks.push_back(r);
      }
      ASSERT_EQ(sets.ranks(set), ranks);
      if (size > 0) {
        ASSERT_EQ(sets.nodes[set].first, ranks[0]);
      }
      for (unsigned lo = 0; lo < n; lo += 5) {
        const unsigned count = std::min(32u, n - lo);
        std::uint32_t bits = 0;
        for (unsigned i = 0; i < count; ++i) bits |= std::uint32_t{flags[lo + i] ? 1u : 0u} << i;
        ASSERT_EQ(sets.bits(set, lo, count), bits) << lo;
      }
      for (const Kept& other : kept) {
        ASSERT_EQ(set == other.set, flags == other.flags) << "equal sets are one number";
        if (set == other.set) continue;
        unsigned first = 0;
        while (flags[first] == other.flags[first]) ++first;
        ASSERT_EQ(sets.first_difference(set, other.set), first);
        ASSERT_EQ(sets.holds_first_difference(set, other.set), flags[first]);
      }
      if (kept.size() < 40) kept.push_back({set, flags});
    }
  }
}

}  // namespace
