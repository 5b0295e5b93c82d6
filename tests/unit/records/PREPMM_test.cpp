// Storage of a run: prepmm's guard block and statuses, the size and links of
// every block for the sizes that matter, the refused trial allocation, and what
// finmm leaves behind.
#include "records/PREPMM.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The records of a run as the driver declares them: all zero.
struct RunRecords {
  Btbrnlist brnlist1;
  Btbrnlist brnlist2;
  Relist relist;
  Otulist otulist;
  Tvcdata wgt_re;
  Utmtx dst;
  Utmtx dstmtx;
};

// Compares sizes and block pointers only; the vptr_ members of the records are not looked at.
bool untouched(const RunRecords& run) {
  for (const Btbrnlist* b : {&run.brnlist1, &run.brnlist2}) {
    if (b->size != 0 || b->ptr_brns != nullptr) return false;
  }
  for (const Utmtx* m : {&run.dst, &run.dstmtx}) {
    if (m->size != 0 || m->size_vector != 0 || m->data != nullptr) return false;
  }
  return run.relist.size == 0 && run.relist.data == nullptr && run.otulist.size == 0 &&
         run.otulist.name == nullptr && run.wgt_re.size == 0 && run.wgt_re.data == nullptr;
}

// The arguments of one call, taken from a RunRecords and then spoiled by a case.
struct Arguments {
  // The members stand in the order of prepmm's parameters, and arguments_for fills them by
  // position, so a change of order here must be made there too.
  Btbrnlist* brnlist1;
  Btbrnlist* brnlist2;
  Relist* relist;
  Otulist* otulist;
  std::uint16_t number_restriction_enzymes;
  std::uint16_t number_samples;
  std::uint16_t size_sample_names;
  std::uint16_t size_partition;
  Tvcdata* wgt_re;
  Utmtx* dst;
  Utmtx* dstmtx;
};

// The pointers lead into run, which must outlive the result. The struct itself is a copy, so a
// case can null a pointer in it without changing the record behind it.
Arguments arguments_for(RunRecords& run, std::uint16_t enzymes, std::uint16_t samples,
                        std::uint16_t size_sample_names, std::uint16_t size_partition) {
  return {&run.brnlist1, &run.brnlist2, &run.relist, &run.otulist, enzymes, samples,
          size_sample_names, size_partition, &run.wgt_re, &run.dst, &run.dstmtx};
}

int call(const Arguments& a) {
  return prepmm(a.brnlist1, a.brnlist2, a.relist, a.otulist, a.number_restriction_enzymes,
                a.number_samples, a.size_sample_names, a.size_partition, a.wgt_re, a.dst,
                a.dstmtx);
}

// Every run that prepmm filled has to come through here before it goes out of scope, since
// RunRecords has no destructor of its own to free the blocks.
void release(RunRecords& run) {
  finmm(&run.brnlist1, &run.brnlist2, &run.relist, &run.otulist, &run.wgt_re, &run.dst,
        &run.dstmtx);
}

struct Check {
  const char* name;
  void (*spoil)(Arguments&);
  // The status is the position of the bad argument in prepmm's parameter list: otulist is the
  // fourth and gives 4, size_partition the eighth and gives 8. The three numbers at positions 5 to
  // 7 have no case here.
  int status;
};

const Check CHECKS[] = {
    {"brnlist1 empty", [](Arguments& a) { a.brnlist1 = nullptr; }, 1},
    {"brnlist2 empty", [](Arguments& a) { a.brnlist2 = nullptr; }, 2},
    {"relist empty", [](Arguments& a) { a.relist = nullptr; }, 3},
    {"otulist empty", [](Arguments& a) { a.otulist = nullptr; }, 4},
    {"size_partition 0", [](Arguments& a) { a.size_partition = 0; }, 8},
    {"wgt_re empty", [](Arguments& a) { a.wgt_re = nullptr; }, 9},
    {"dst empty", [](Arguments& a) { a.dst = nullptr; }, 10},
    {"dstmtx empty", [](Arguments& a) { a.dstmtx = nullptr; }, 11},
    {"parameter order: brnlist2 before dstmtx",
     [](Arguments& a) {
       // Two arguments are bad at once, positions 2 and 11; status 2 shows that the earlier one is
       // reported.
       a.brnlist2 = nullptr;
       a.dstmtx = nullptr;
     },
     2},
    {"parameter order: otulist before size_partition",
     [](Arguments& a) {
       a.otulist = nullptr;
       a.size_partition = 0;
     },
     4},
    {"parameter order: size_partition before wgt_re",
     [](Arguments& a) {
       a.size_partition = 0;
       a.wgt_re = nullptr;
     },
     8},
    {"the checks come before the size assertion",
     [](Arguments& a) {
       a.dstmtx = nullptr;
       // Nine samples need 1 + 8/8 = 2 bytes, so 3 would fail the assertion and abort. Getting
       // status 11 back shows that the null check ran first.
       a.size_partition = 3;
     },
     11},
};

TEST(Prepmm, ArgumentChecksReturnTheirStatusSilently) {
  for (const Check& check : CHECKS) {
    SCOPED_TRACE(check.name);
    RunRecords run;
    // These arguments are valid before the case spoils them: 2 is the partition size for nine
    // samples. The spoiled argument is therefore the sole cause of the status.
    Arguments a = arguments_for(run, 4, 9, 0, 2);
    check.spoil(a);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(a), check.status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Looks at the records themselves, including the one whose pointer the case took away, so a
    // check that came after a first allocation would show here.
    EXPECT_TRUE(untouched(run));
  }
}

TEST(PrepmmDeathTest, SizePartitionMustMatchTheSamples) {
  RunRecords run;
  // Nine samples need two bytes.
  EXPECT_EXIT(call(arguments_for(run, 4, 9, 0, 1)), testing::KilledBySignal(SIGABRT),
              "^Assertion failed: size_partition == 1 \\+ \\(number_samples-1\\)/CHARBIT, "
              "file PREPMM\\.cpp, line [0-9]+\n$");
}

struct Layout {
  std::uint16_t samples;
  std::uint16_t enzymes;
  std::uint16_t size_sample_names;
  unsigned branches;     // 2n - 3
  unsigned pairs;        // n(n - 1)/2
  unsigned partition;    // 1 + (n - 1)/8
  // Without a size from the file each default name gets the width of the longest one, not its own:
  // 10 samples take 10 * 3 = 30 bytes although "1" to "9" need only 2 each, and 256 samples take
  // 256 * 4 = 1024.
  unsigned names_bytes;  // the names block: the file's names, or n default names
};

// The sample counts 8, 9 and 17 sit at the steps of the partition size: 1 + 7/8 = 1, 1 + 8/8 = 2
// and 1 + 16/8 = 3 in whole-number division.
const Layout LAYOUTS[] = {
    {2, 1, 6, 1, 1, 1, 6},          // the smallest run
    {8, 3, 0, 13, 28, 1, 16},       // eight samples fit one byte
    {9, 2, 0, 15, 36, 2, 18},       // nine need two; names "1".."9" take 2 bytes each
    {10, 12, 0, 17, 45, 2, 30},     // "10" takes 3 bytes
    {17, 1, 80, 31, 136, 3, 80},
    {256, 2, 0, 509, 32640, 32, 1024},  // the largest design size
};

// Reads and writes every byte of a block: a block shorter than its records
// need shows up in the sanitizer build.
template <class T>
bool zero_and_writable(T* block, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (block[i] != T{}) return false;
    // The ones stay behind on purpose for later calls: if two blocks overlapped, the second call
    // would meet a one where it expects zero and return false.
    block[i] = static_cast<T>(1);
  }
  return true;
}

TEST(Prepmm, AllocatesAndLinksEveryBlockZeroFilled) {
  for (const Layout& l : LAYOUTS) {
    SCOPED_TRACE(l.samples);
    RunRecords run;
    // The fatal form is needed, because after a refused call the pointers followed below would be
    // null.
    ASSERT_EQ(call(arguments_for(run, l.enzymes, l.samples, l.size_sample_names,
                                 static_cast<std::uint16_t>(l.partition))),
              0);

    for (Btbrnlist* list : {&run.brnlist1, &run.brnlist2}) {
      ASSERT_EQ(list->size, l.branches);
      ASSERT_NE(list->ptr_brns, nullptr);
      EXPECT_EQ(list->vptr_brnlistinf, nullptr);
      // All partitions of a list lie in one table, and the first branch points to its start. The
      // rows follow without gaps: with 9 samples a row is 2 bytes, so branch 3 points to table +
      // 6.
      auto* table = static_cast<unsigned char*>(list->ptr_brns[0].vptr_partition);
      ASSERT_NE(table, nullptr);
      for (unsigned i = 0; i < l.branches; ++i) {
        const Btbrn& b = list->ptr_brns[i];
        EXPECT_EQ(b.vptr_partition, table + i * l.partition) << i;
        EXPECT_TRUE(b.ptr_node1 == nullptr && b.ptr_node2 == nullptr && b.length == 0.0 &&
                    b.stderror == 0.0 && b.nodeid1 == 0 && b.nodeid2 == 0 && b.bootstrap == 0 &&
                    b.vptr_brninf == nullptr)
            << i;
      }
      // Comes after the loop over the branches and covers the whole table, for 9 samples 15 * 2 =
      // 30 bytes.
      EXPECT_TRUE(zero_and_writable(table, static_cast<std::size_t>(l.branches) * l.partition));
    }
    EXPECT_NE(run.brnlist1.ptr_brns[0].vptr_partition, run.brnlist2.ptr_brns[0].vptr_partition);

    ASSERT_EQ(run.relist.size, l.enzymes);
    ASSERT_NE(run.relist.data, nullptr);
    EXPECT_EQ(run.relist.vptr_relistinf, nullptr);
    for (unsigned e = 0; e < l.enzymes; ++e) {
      Redata& re = run.relist.data[e];
      EXPECT_EQ(re.number_bases, 0.0);
      ASSERT_NE(re.fragment, nullptr);
      ASSERT_NE(re.shared_fragment, nullptr);
      // One count per sample in fragment and one per pair in shared_fragment, so 10 samples give
      // 10 and 45. Since the ones are written enzyme by enzyme, enzymes that shared a block would
      // fail on the second.
      EXPECT_TRUE(zero_and_writable(re.fragment, l.samples)) << e;
      EXPECT_TRUE(zero_and_writable(re.shared_fragment, l.pairs)) << e;
    }

    ASSERT_EQ(run.otulist.size, l.samples);
    ASSERT_NE(run.otulist.name, nullptr);
    EXPECT_EQ(run.otulist.vptr_listinf, nullptr);
    ASSERT_NE(run.otulist.name[0], nullptr);
    // prepmm sets only name[0], the start of the names block; the other pointers remain null
    // although the block has room for all names.
    for (unsigned i = 1; i < l.samples; ++i) EXPECT_EQ(run.otulist.name[i], nullptr) << i;
    EXPECT_TRUE(zero_and_writable(run.otulist.name[0], l.names_bytes));

    ASSERT_EQ(run.wgt_re.size, l.enzymes);
    ASSERT_NE(run.wgt_re.data, nullptr);
    EXPECT_EQ(run.wgt_re.vptr_tvcdatainf, nullptr);
    EXPECT_TRUE(zero_and_writable(run.wgt_re.data, l.enzymes));

    for (Utmtx* m : {&run.dst, &run.dstmtx}) {
      EXPECT_EQ(m->size, l.pairs);
      // size counts the pairs and size_vector the samples, for 10 samples 45 and 10; swapping them
      // would go unnoticed by the check on data alone.
      EXPECT_EQ(m->size_vector, l.samples);
      EXPECT_EQ(m->vptr_utmtxinf, nullptr);
      ASSERT_NE(m->data, nullptr);
      EXPECT_TRUE(zero_and_writable(m->data, l.pairs));
    }
    EXPECT_NE(run.dst.data, run.dstmtx.data);

    release(run);
  }
}

TEST(Finmm, ReleasesEveryBlockAndKeepsTheSizes) {
  RunRecords run;
  // 10 samples and 12 enzymes lead to the numbers below: 10 * 9/2 = 45 pairs and 2 * 10 - 3 = 17
  // branches.
  ASSERT_EQ(call(arguments_for(run, 12, 10, 0, 2)), 0);
  release(run);

  EXPECT_EQ(run.dstmtx.data, nullptr);
  EXPECT_EQ(run.dst.data, nullptr);
  EXPECT_EQ(run.wgt_re.data, nullptr);
  EXPECT_EQ(run.otulist.name, nullptr);
  EXPECT_EQ(run.relist.data, nullptr);
  EXPECT_EQ(run.brnlist1.ptr_brns, nullptr);
  EXPECT_EQ(run.brnlist2.ptr_brns, nullptr);

  // relist is the exception: its size goes back to 0 while the other records keep theirs. After
  // finmm a size therefore doesn't tell whether a block exists; the null pointer does.
  EXPECT_EQ(run.relist.size, 0);
  EXPECT_EQ(run.dst.size, 45);
  EXPECT_EQ(run.dst.size_vector, 10);
  EXPECT_EQ(run.dstmtx.size, 45);
  EXPECT_EQ(run.dstmtx.size_vector, 10);
  EXPECT_EQ(run.otulist.size, 10);
  EXPECT_EQ(run.wgt_re.size, 12);
  EXPECT_EQ(run.brnlist1.size, 17);
  EXPECT_EQ(run.brnlist2.size, 17);
}

#ifndef KELVO_SANITIZE
// The whole need of 256 samples and 65535 enzymes, about 4.3 GB, does not fit
// under a 1 GiB address-space limit: the trial allocation reports and prepmm
// returns 21 with nothing allocated. The child exits with the status, plus 100
// if any record was touched.
int refused_trial_status() {
  const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
  // Status 99 keeps a limit that could not be set apart from prepmm's own 21, so the test fails
  // instead of passing for the wrong reason.
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 99;
  RunRecords run;
  // Each enzyme needs 256 + 32640 counts of 16 bits, 65792 bytes; times 65535 that is about 4.3
  // GB, four times the limit.
  const int status = call(arguments_for(run, 65535, 256, 0, 32));
  return status + (untouched(run) ? 0 : 100);
}

TEST(PrepmmDeathTest, RefusedTrialAllocationReturns21) {
  // The limit is set inside the statement, which googletest runs in a child process, so the tests
  // that follow keep their address space. A touched record would make the status 121 and fail the
  // match.
  EXPECT_EXIT(std::exit(refused_trial_status()), testing::ExitedWithCode(21),
              "^\n Run-Time Error: Memory overflow\n$");
}
#endif

}  // namespace
