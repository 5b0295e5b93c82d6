// What upgma and njt share: the checks that open them, in their order and
// before any work, the assertions on the record sizes, the refused trial
// allocation, and the warnings of the working copy, one table over both
// builders (and, where the joins run, over both routes of the joins).
#include "tree/CLUSTERS.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tree_support.hpp"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using tree_test::BranchList;
using tree_test::Builder;
using tree_test::Matrix;
using tree_test::warning;

constexpr double S = SATURATED;

TEST(Builders, ChecksReturnTheirStatusBeforeAnyWork) {
  BranchList list(4);
  Matrix dst(4, {1, 1, 1, 1, 1, 1});
  BranchList two(2);
  Btbrnlist no_records = list.list;
  no_records.ptr_brns = nullptr;
  Utmtx no_data = dst.utmtx;
  no_data.data = nullptr;
  // Each case also fails every later check: only the first one may answer.
  struct Case {
    const char* name;
    Btbrnlist* brnlist;
    unsigned n;
    const Utmtx* dst;
    int status;
  };
  const std::vector<Case> cases = {
      {"no list", nullptr, 2, nullptr, 1},
      {"no records", &no_records, 4, nullptr, 2},
      {"two OTUs", &two.list, 2, nullptr, 3},
      {"no matrix", &list.list, 4, nullptr, 4},
      {"no matrix data", &list.list, 4, &no_data, 5},
  };
  const std::string before = list.fingerprint();
  const std::string before_two = two.fingerprint();
  for (const Builder& builder : tree_test::BUILDERS) {
    SCOPED_TRACE(builder.name);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      CaptureStderr();
      EXPECT_EQ(builder.build(c.brnlist, static_cast<std::uint16_t>(c.n), c.dst,
                              clusters::Joins::SQUARE),
                c.status);
      EXPECT_TRUE(tree_test::is_file_line(GetCapturedStderr(), builder.module));
      EXPECT_EQ(list.fingerprint(), before);
      EXPECT_EQ(two.fingerprint(), before_two);
    }
  }
}

TEST(BuildersDeathTest, SizeMismatchesAreAssertionsInTheBuildersFile) {
  BranchList list(4);
  Matrix dst(4, {1, 1, 1, 1, 1, 1});
  Matrix small(3, {1, 1, 1});
  Matrix wrong_vector(4, {1, 1, 1, 1, 1, 1});
  wrong_vector.utmtx.size_vector = 5;
  for (const Builder& builder : tree_test::BUILDERS) {
    SCOPED_TRACE(builder.name);
    const std::string file = std::string(", file ") + builder.module + "\\.cpp, line [0-9]+";
    EXPECT_EXIT(builder.build(&list.list, 5, &dst.utmtx, clusters::Joins::SQUARE),
                testing::KilledBySignal(SIGABRT),
                "Assertion failed: brnlist->size == number_branchs" + file);
    EXPECT_EXIT(builder.build(&list.list, 4, &small.utmtx, clusters::Joins::SQUARE),
                testing::KilledBySignal(SIGABRT),
                "Assertion failed: dst->size == number_comparisons" + file);
    EXPECT_EXIT(builder.build(&list.list, 4, &wrong_vector.utmtx, clusters::Joins::SQUARE),
                testing::KilledBySignal(SIGABRT),
                "Assertion failed: dst->size_vector == number_otus" + file);
  }
}

#ifndef KELVO_SANITIZE
// The trial of 362 samples asks for half a megabyte, more than the heap can
// have free from earlier requests.
TEST(BuildersDeathTest, RefusedTrialAllocationReturnsElevenBeforeAnyBlock) {
  const unsigned n = 362;  // the most whose pairs a 16-bit size counts
  BranchList list(n);
  Matrix dst(n, std::vector<double>(n * (n - 1) / 2, 1.0));
  dst.values[0] = dst.values[7] = dst.values[300] = -1.0;
  for (const Builder& builder : tree_test::BUILDERS) {
    SCOPED_TRACE(builder.name);
    // The negative entries are detected before the trial; none is converted.
    std::string expected;
    for (int k = 0; k < 3; ++k) {
      expected += warning(std::string("\r ") + builder.name + ": negative distances are detected\n");
    }
    expected += "\n Run-Time Error: Memory overflow\n";
    EXPECT_EXIT(
        {
          tree_test::refuse_further_memory();
          const int status = builder.build(&list.list, n, &dst.utmtx, clusters::Joins::SQUARE);
          std::fflush(stderr);
          std::_Exit(status);
        },
        testing::ExitedWithCode(11), "^" + expected + "$");
  }
}
#endif

TEST(Builders, NegativeAndSaturatedEntriesWarnOncePerEntryInPairOrder) {
  struct Case {
    const char* name;
    unsigned n;
    std::vector<double> dst;
    std::string messages;  // D detected, C converted, L too large
  };
  const std::vector<Case> cases = {
      {"one negative", 3, {4, -2, 5}, "DC"},
      {"one saturated", 3, {1, S, 5}, "L"},
      {"all detections come before the copy's warnings", 4, {-1, S, 2, -0.5, 3, S}, "DDCLCL"},
      {"the same, another order", 4, {S, -1, 2, S, -0.5, 3}, "DDLCLC"},
      {"a value just below the saturated one is no warning", 3, {std::nextafter(S, 0.0), 1, 1},
       ""},
      {"negative zero is not negative", 3, {-0.0, 1, 1}, ""},
  };
  for (const Builder& builder : tree_test::BUILDERS) {
    SCOPED_TRACE(builder.name);
    const std::string name = builder.name;
    for (const clusters::Joins joins : tree_test::ROUTES) {
      SCOPED_TRACE(tree_test::route_name(joins));
      for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        for (char m : c.messages) {
          expected += warning("\r " + name +
                              (m == 'D'   ? ": negative distances are detected\n"
                               : m == 'C' ? ": negative distance converted to zero\n"
                                          : ": some distances are too large and may cause overflow\n"));
        }
        BranchList list(c.n);
        Matrix dst(c.n, c.dst);
        CaptureStderr();
        EXPECT_EQ(builder.build(&list.list, static_cast<std::uint16_t>(c.n), &dst.utmtx, joins), 0);
        EXPECT_EQ(GetCapturedStderr(), expected);
        EXPECT_EQ(dst.values, c.dst);  // the input keeps its negative entries
      }
    }
  }
}

}  // namespace
