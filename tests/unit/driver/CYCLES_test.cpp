// The consumer of the replicate trees that the bootstrap cycles can be given:
// it receives every replicate once, in cycle order, the same trees on one
// processor and on all, and the counts of the data's tree are those of the
// trees it received and those of a run without a consumer.
#include "driver/CYCLES.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstring>
#include <string>
#include <vector>

#include "distance/RESTST.hpp"
#include "driver/SETUP.hpp"
#include "input/GETNUM.hpp"
#include "records/PREPMM.hpp"
#include "tree/NJT.hpp"
#include "tree/UPGMA.hpp"

namespace {

// Simulated site data of 16 close samples and 12 enzymes, rich in ties; and
// ten samples digested with six-base enzymes, whose replicates leave pairs
// without a shared site (some replicates are left out).
const std::string CASES = std::string(KELVO_SOURCE_DIR) + "/tests/e2e/cases/";
const std::string TIES = CASES + "kelvo-replicates.tie-rich-counts-equal-tree-files/ties16.dat";
const std::string ISLANDS = CASES + "pipeline.islands-left-out-replicates-same-counts/islands.dat";

constexpr std::uint16_t REPLICATES = 40;

// A replicate as the consumer saw it: its cycle and its branches.
struct Branch {
  unsigned nodeid1, nodeid2;
  double length;
  std::string partition;  // 2 bytes for 16 samples
  bool operator==(const Branch&) const = default;
};

struct Seen {
  unsigned cycle;
  std::vector<Branch> tree;
  std::vector<double> distances;
};

void take(void* context, unsigned cycle, const Btbrnlist& tree, const Utmtx& distances) {
  auto* seen = static_cast<std::vector<Seen>*>(context);
  Seen replicate{cycle, {}, std::vector<double>(distances.data, distances.data + distances.size)};
  for (unsigned b = 0; b < tree.size; ++b) {
    const Btbrn& branch = tree.ptr_brns[b];
    replicate.tree.push_back({branch.nodeid1, branch.nodeid2, branch.length,
                              std::string(static_cast<const char*>(branch.vptr_partition), 2)});
  }
  seen->push_back(replicate);
}

class Cycles : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::string DATA = GetParam();
    ASSERT_EQ(sched_getaffinity(0, sizeof all_, &all_), 0);
    Datatype type = RESTRICTION_FRAGMENT;
    ASSERT_EQ(getnum(DATA.c_str(), &type, &run_.number_restriction_enzymes, &run_.number_samples,
                     &run_.size_sample_names),
              0);
    run_.infile = DATA;
    run_.type_data = type;
    run_.number_branchs = static_cast<std::uint16_t>(2 * run_.number_samples - 3);
    run_.size_partition = static_cast<std::uint16_t>((run_.number_samples - 1) / CHARBIT + 1);
    ASSERT_LE(run_.size_partition, 2);
    ASSERT_EQ(allocate_storage(run_, records_), 0);
    allocated_ = true;
    ASSERT_EQ(load_data(&run_, records_), 0);
    ASSERT_EQ(restst(&relist_, run_.number_samples, &wgt_re_, &dst_, &dstmtx_), 0);
  }
  void TearDown() override {
    sched_setaffinity(0, sizeof all_, &all_);
    if (allocated_) finmm(&brnlist1_, &brnlist2_, &relist_, &otulist_, &wgt_re_, &dst_, &dstmtx_);
  }

  // The cycles of one tree from the seed -3 on the processors given (none:
  // all), with or without a consumer; returns the counts of the data's tree.
  std::vector<unsigned> cycles(Treemethod method, bool one_processor, std::vector<Seen>* seen) {
    cpu_set_t set = all_;
    if (one_processor) {
      CPU_ZERO(&set);
      for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &all_)) {
          CPU_SET(c, &set);
          break;
        }
      }
    }
    EXPECT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    if (method == UPGMA_TREE) {
      EXPECT_EQ(upgma(&brnlist1_, run_.number_samples, &dst_), 0);
    } else {
      EXPECT_EQ(njt(&brnlist1_, run_.number_samples, &dst_), 0);
    }
    run_.number_replications = REPLICATES;
    run_.idum = -3;  // a negative seed restarts the random sequence
    const Replicate_consumer consumer{take, seen};
    EXPECT_EQ(bootstrap_cycles(method, &run_, records_, seen != nullptr ? &consumer : nullptr), 0);
    std::vector<unsigned> counts;
    for (unsigned b = 0; b < run_.number_branchs; ++b) counts.push_back(brnlist1_.ptr_brns[b].bootstrap);
    return counts;
  }

  cpu_set_t all_{};
  Runset run_;
  Btbrnlist brnlist1_, brnlist2_;
  Relist relist_;
  Otulist otulist_;
  Tvcdata wgt_re_;
  Utmtx dst_, dstmtx_;
  const Runrecords records_{&brnlist1_, &brnlist2_, &relist_, &otulist_, &wgt_re_, &dst_, &dstmtx_};
  bool allocated_ = false;
};

// The counted replicates: every one is handed over once, in cycle order, with
// its distances (none saturated where the data are not), the same on one
// processor and on all; the header's number is theirs.
TEST_P(Cycles, TheConsumerSeesEveryCountedReplicateInOrderOnOneProcessorAndOnAll) {
  for (const Treemethod method : {UPGMA_TREE, NJ_TREE}) {
    SCOPED_TRACE(method == UPGMA_TREE ? "UPGMA" : "NJ");
    std::vector<Seen> one;
    std::vector<Seen> every;
    const std::vector<unsigned> counts_one = cycles(method, true, &one);
    const std::vector<unsigned> counts_all = cycles(method, false, &every);
    const std::vector<unsigned> counts_plain = cycles(method, false, nullptr);
    ASSERT_EQ(one.size(), run_.number_counted);
    ASSERT_EQ(every.size(), run_.number_counted);
    if (GetParam() == TIES) { EXPECT_EQ(run_.number_counted, REPLICATES); }
    if (GetParam() == ISLANDS) { EXPECT_LT(run_.number_counted, REPLICATES); }
    for (unsigned k = 0; k < one.size(); ++k) {
      EXPECT_EQ(one[k].cycle, every[k].cycle);
      if (k > 0) { EXPECT_LT(one[k - 1].cycle, one[k].cycle); }
      EXPECT_EQ(one[k].tree, every[k].tree) << "cycle " << one[k].cycle;
      EXPECT_EQ(one[k].distances, every[k].distances) << "cycle " << one[k].cycle;
      for (std::size_t p = 0; p < one[k].distances.size(); ++p) {
        if (dst_.data[p] < SATURATED) { EXPECT_LT(one[k].distances[p], SATURATED); }
      }
    }
    EXPECT_EQ(counts_one, counts_all);
    EXPECT_EQ(counts_one, counts_plain);
    // Each count is the number of the trees seen with the branch's partition.
    for (unsigned b = 0; b < run_.number_branchs; ++b) {
      const std::string partition(static_cast<const char*>(brnlist1_.ptr_brns[b].vptr_partition),
                                  2);
      unsigned count = 0;
      for (const Seen& replicate : one) {
        for (const Branch& branch : replicate.tree) {
          if (branch.partition == partition) {
            ++count;
            break;
          }
        }
      }
      EXPECT_EQ(count, counts_one[b]) << "branch " << b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Data, Cycles, ::testing::Values(TIES, ISLANDS),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param == TIES ? std::string("ties16")
                                                     : std::string("islands");
                         });

}  // namespace
