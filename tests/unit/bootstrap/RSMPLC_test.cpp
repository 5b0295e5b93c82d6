// Resampling of the enzymes: the published weights, the end value 1.0 of the
// generator, the fresh start of every call and the guard block.
#include "bootstrap/RSMPLC.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

#include "bootstrap/RAN1.hpp"

namespace {

constexpr std::uint16_t SENTINEL = 0xBEEF;

// K weights followed by a sentinel that no call may touch.
struct Weights {
  std::vector<std::uint16_t> storage;
  Tvcdata wgt_re;
  explicit Weights(std::uint16_t k, std::uint16_t start = 0)
      : storage(static_cast<std::size_t>(k) + 1, start) {
    storage.back() = SENTINEL;
    wgt_re.size = k;
    wgt_re.data = storage.data();
  }
  std::vector<std::uint16_t> values() const { return {storage.begin(), storage.end() - 1}; }
  unsigned sum() const { return std::accumulate(storage.begin(), storage.end() - 1, 0u); }
};

TEST(Rsmplc, ReproducesThePublishedWeightsForSeedMinusOne) {
  const std::vector<std::vector<std::uint16_t>> expected = {
      {3, 3, 0, 0, 2, 1, 0, 1, 0, 0},
      {1, 3, 1, 3, 0, 1, 0, 1, 0, 0},
      {1, 1, 1, 3, 1, 0, 0, 2, 0, 1},
  };
  std::int16_t idum = -1;
  Weights w(10);
  for (std::size_t call = 0; call < expected.size(); ++call) {
    SCOPED_TRACE(call + 1);
    ASSERT_EQ(rsmplc(&idum, 10, &w.wgt_re), 0);
    EXPECT_EQ(w.values(), expected[call]);
    EXPECT_EQ(idum, 1);
    EXPECT_EQ(w.storage.back(), SENTINEL);
  }
}

// Each call starts from zero weights, whatever the previous replication or the
// caller left, and the weights add up to K.
TEST(Rsmplc, EveryCallStartsAfreshAndDrawsKTimes) {
  const std::uint16_t sizes[] = {1, 2, 10, 37, 300};
  std::int16_t idum = -17;
  for (std::uint16_t k : sizes) {
    SCOPED_TRACE(k);
    Weights w(k, 9);
    for (int call = 0; call < 3; ++call) {
      ASSERT_EQ(rsmplc(&idum, k, &w.wgt_re), 0);
      EXPECT_EQ(w.sum(), k);
      EXPECT_EQ(w.storage.back(), SENTINEL);
      EXPECT_EQ(w.wgt_re.size, k);
    }
    if (k == 1) {
      EXPECT_EQ(w.storage[0], 1);
    }
  }
}

// For seed -8606 the 5496th value is exactly 1.0 and the next three are
// 0.222, 0.015 and 0.783. With K = 4 the 1.0 belongs to enzyme 0: the weights
// are 3 0 0 1, and nothing is written past the last enzyme.
TEST(Rsmplc, ADrawOfExactlyOneCountsForEnzymeZero) {
  std::int16_t idum = -8606;
  for (int i = 1; i < 5496; ++i) ran1(&idum);
  Weights w(4);
  ASSERT_EQ(rsmplc(&idum, 4, &w.wgt_re), 0);
  EXPECT_EQ(w.values(), (std::vector<std::uint16_t>{3, 0, 0, 1}));
  EXPECT_EQ(w.storage.back(), SENTINEL);
}

void expect_file_line(const std::string& err) {
  EXPECT_TRUE(std::regex_match(err, std::regex("\n Run-Time Error: File\\(RSMPLC\\) Line\\([0-9]+\\)\n")))
      << err;
}

// Failures and the empty case change no weight and take no value from the
// generator: the sequence of seed -1 goes on untouched afterwards.
TEST(Rsmplc, GuardBlockReportsAndLeavesEverythingAlone) {
  std::int16_t idum = -1;
  ASSERT_EQ(ran1(&idum), 0.594254375f);

  testing::internal::CaptureStderr();
  EXPECT_EQ(rsmplc(&idum, 3, nullptr), 2);
  expect_file_line(testing::internal::GetCapturedStderr());

  Tvcdata no_data;
  no_data.size = 3;
  testing::internal::CaptureStderr();
  EXPECT_EQ(rsmplc(&idum, 3, &no_data), 3);
  expect_file_line(testing::internal::GetCapturedStderr());

  Weights empty(0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(rsmplc(&idum, 0, &empty.wgt_re), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n Run-Time Warning: \r rsmplc: no restriction enzyme data available\n\n");
  EXPECT_EQ(empty.storage.back(), SENTINEL);
  EXPECT_EQ(empty.wgt_re.size, 0);

  EXPECT_EQ(idum, 1);
  EXPECT_EQ(ran1(&idum), 0.137786046f);
}

TEST(RsmplcDeathTest, SizeDifferentFromKIsAnAssertion) {
  // The size is checked before the missing data block.
  Tvcdata wrong;
  wrong.size = 9;
  std::int16_t idum = -1;
  EXPECT_EXIT(rsmplc(&idum, 10, &wrong), testing::KilledBySignal(SIGABRT),
              "^Assertion failed: wgt_re->size == number_restriction_enzymes, file RSMPLC\\.cpp, "
              "line [0-9]+\n$");
}

}  // namespace
