// The indexed comparison against the linear walk of the branch lists, both as
// shipped: the same counts raised, call after call, on random partitions with
// many repeats within and between the lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bootstrap/BRNCMP.hpp"

namespace {

// A branch list with its own partition table.
struct List {
  std::vector<Btbrn> brns;
  std::vector<unsigned char> table;
  Btbrnlist list;
  List(unsigned branches, unsigned size_partition)
      : brns(branches), table(static_cast<std::size_t>(branches) * size_partition) {
    for (unsigned b = 0; b < branches; ++b) brns[b].vptr_partition = &table[b * size_partition];
    list.size = static_cast<std::uint16_t>(branches);
    list.ptr_brns = brns.data();
  }
};

// Partitions drawn from a small pool, so that equal blocks are common; some
// differ from a pool entry in the last byte only.
void fill_from_pool(List* l, const std::vector<std::vector<unsigned char>>& pool,
                    std::mt19937& random) {
  const std::size_t size = pool[0].size();
  for (std::size_t b = 0; b < l->brns.size(); ++b) {
    std::vector<unsigned char> p = pool[random() % pool.size()];
    if (random() % 5 == 0) p[size - 1] = static_cast<unsigned char>(p[size - 1] ^ 0x40u);
    std::memcpy(l->brns[b].vptr_partition, p.data(), size);
  }
}

TEST(BrncmpKernel, SameCountsAsTheLinearSearch) {
  std::mt19937 random(2024);
  for (unsigned n : {3u, 4u, 9u, 17u, 40u, 256u}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    const unsigned branches = 2 * n - 3;
    const unsigned size_partition = 1 + (n - 1) / CHARBIT;
    std::vector<std::vector<unsigned char>> pool(n / 2 + 1,
                                                 std::vector<unsigned char>(size_partition));
    for (auto& p : pool) {
      for (auto& byte : p) byte = static_cast<unsigned char>(random());
    }
    List indexed(branches, size_partition);
    fill_from_pool(&indexed, pool, random);
    List walked(branches, size_partition);
    for (unsigned b = 0; b < branches; ++b) {
      std::memcpy(walked.brns[b].vptr_partition, indexed.brns[b].vptr_partition, size_partition);
    }
    for (int call = 0; call < 20; ++call) {
      List replicate(branches, size_partition);
      fill_from_pool(&replicate, pool, random);
      ASSERT_EQ(brncmp(&walked.list, &replicate.list, branches, size_partition,
                       Branch_search::LINEAR),
                0);
      ASSERT_EQ(brncmp(&indexed.list, &replicate.list, branches, size_partition), 0);
    }
    unsigned raised = 0;
    for (unsigned b = 0; b < branches; ++b) {
      EXPECT_EQ(indexed.brns[b].bootstrap, walked.brns[b].bootstrap) << b;
      raised += walked.brns[b].bootstrap;
    }
    EXPECT_GT(raised, 0u);  // the pool makes matches common
  }
}

}  // namespace
