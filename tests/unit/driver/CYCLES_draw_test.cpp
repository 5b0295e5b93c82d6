// The bootstrap cycles' handling of a failed draw: the same progress line,
// messages and result on one processor, where the cycles run in turn, and on
// several, where the main thread draws ahead of the workers and writes each
// cycle's messages in its turn.
#include "driver/CYCLES.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Runs the cycles on the first `count` processors of this process; false
// when it has fewer.
bool on_processors(unsigned count, const cpu_set_t& allowed) {
  cpu_set_t set;
  CPU_ZERO(&set);
  unsigned taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &set);
      ++taken;
    }
  }
  return taken == count && sched_setaffinity(0, sizeof set, &set) == 0;
}

TEST(CyclesDraw, AFailedDrawEndsTheRunAtItsCycleOnOneAndOnSeveralProcessors) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);

  // Four OTUs: five branches of one partition byte each. The weights have no
  // storage, so the first draw fails; nothing after it is reached.
  std::vector<Btbrn> brns1(5), brns2(5);
  std::vector<unsigned char> table(10);
  for (std::size_t b = 0; b < 5; ++b) {
    brns1[b].vptr_partition = &table[b];
    brns2[b].vptr_partition = &table[5 + b];
  }
  Btbrnlist brnlist1{5, brns1.data(), nullptr};
  Btbrnlist brnlist2{5, brns2.data(), nullptr};
  Relist relist;
  Otulist otulist;
  Tvcdata wgt_re{10, nullptr, nullptr};
  std::vector<double> d(6, 0.1), e(6, 0.0);
  Utmtx dst{6, d.data(), 4, nullptr};
  Utmtx dstmtx{6, e.data(), 4, nullptr};
  const Runrecords records{&brnlist1, &brnlist2, &relist, &otulist, &wgt_re, &dst, &dstmtx};

  for (const unsigned processors : {1u, 2u, 3u}) {
    SCOPED_TRACE(std::to_string(processors) + " processors");
    if (!on_processors(processors, allowed)) {
      GTEST_SKIP() << "this process may run on fewer than " << processors << " processors";
    }
    Runset run;
    run.number_replications = 5;
    run.number_restriction_enzymes = 10;
    run.number_samples = 4;
    run.number_branchs = 5;
    run.size_partition = 1;
    run.idum = -7;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = bootstrap_cycles(UPGMA_TREE, &run, records);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    sched_setaffinity(0, sizeof allowed, &allowed);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "\n kelvo: resampling start\r kelvo: resampling cycle 1");
    EXPECT_TRUE(std::regex_match(
        err, std::regex("\n Run-Time Error: File\\(RSMPLC\\) Line\\([0-9]+\\)\n"
                        "\r kelvo:\\(rsmplc\\) fail to resample loci at 1 cycle\n")))
        << err;
    for (const Btbrn& brn : brns1) EXPECT_EQ(brn.bootstrap, 0);
  }
}

}  // namespace
