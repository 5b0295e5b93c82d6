// Equal weights: the guard block, the empty case and the weights it sets.
#include "records/SETEWGT.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace {

// The line number is left open, because it is that of the reporting call inside stewgt and moves
// with every edit there; the module name and all other bytes are fixed.
void expect_file_line(const std::string& err) {
  EXPECT_TRUE(std::regex_match(err, std::regex("\n Run-Time Error: File\\(SETEWGT\\) Line\\([0-9]+\\)\n")))
      << err;
}

TEST(Stewgt, SetsExactlyNumberWeightsToOne) {
  // Resampled weights from a bootstrap cycle, then a sentinel past the end.
  std::vector<std::uint16_t> storage = {3, 0, 2, 0, 5, 0xBEEF};
  Tvcdata wgt;
  // The caller sets size beforehand: stewgt asserts that it equals the number passed and does not
  // fill it in.
  wgt.size = 5;
  wgt.data = storage.data();
  testing::internal::CaptureStderr();
  EXPECT_EQ(stewgt(5, &wgt), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(storage, (std::vector<std::uint16_t>{1, 1, 1, 1, 1, 0xBEEF}));
  EXPECT_EQ(wgt.size, 5);
}

TEST(Stewgt, NoEnzymeWarnsAndSucceeds) {
  std::uint16_t untouched = 7;
  Tvcdata wgt;
  // The block holds one weight although size is left at 0, so a write in spite of the zero count
  // would change the 7.
  wgt.data = &untouched;
  testing::internal::CaptureStderr();
  EXPECT_EQ(stewgt(0, &wgt), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n Run-Time Warning: \r stewgt: no restriction enzyme data available\n\n");
  EXPECT_EQ(wgt.size, 0);
  EXPECT_EQ(untouched, 7);
}

TEST(Stewgt, MissingRecordOrBlockIsAFileLineError) {
  testing::internal::CaptureStderr();
  // A null record gives 2 and a null block 3, each with a File/Line message, and the call returns
  // instead of aborting.
  EXPECT_EQ(stewgt(3, nullptr), 2);
  expect_file_line(testing::internal::GetCapturedStderr());

  Tvcdata no_data;
  no_data.size = 3;
  testing::internal::CaptureStderr();
  EXPECT_EQ(stewgt(3, &no_data), 3);
  expect_file_line(testing::internal::GetCapturedStderr());
  EXPECT_EQ(no_data.size, 3);
}

TEST(StewgtDeathTest, SizeDifferentFromNumberIsAnAssertion) {
  // Checked before the missing block.
  Tvcdata wgt;
  // The block is missing here as well, so an abort rather than status 3 settles the order of the
  // two checks.
  wgt.size = 4;
  EXPECT_EXIT(stewgt(5, &wgt), testing::KilledBySignal(SIGABRT),
              "^Assertion failed: wgt->size == number, file SETEWGT\\.cpp, line [0-9]+\n$");
}

}  // namespace
