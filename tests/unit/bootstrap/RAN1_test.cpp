// The generator's published values and its seeding rules. Re-seeding with a
// negative word restarts the sequence, so each test starts from a known state;
// the rule for the very first call needs a fresh process.
#include "bootstrap/RAN1.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The sequence for seed -1 at 1-based positions, as the nearest float to the
// published nine-digit values; the comparison is exact.
struct Reference {
  int position;
  float value;
};
const Reference SEED_MINUS_ONE[] = {
    {1, 0.594254375f},  {2, 0.137786046f},   {3, 0.135904133f},
    {16, 0.264382660f}, {100, 0.761435091f}, {1000, 0.692081153f},
};

std::vector<float> draws(std::int16_t seed, int count) {
  std::int16_t idum = seed;
  std::vector<float> values;
  for (int i = 0; i < count; ++i) values.push_back(ran1(&idum));
  return values;
}

TEST(Ran1, ReproducesThePublishedValuesForSeedMinusOne) {
  const std::vector<float> values = draws(-1, 1000);
  for (const Reference& ref : SEED_MINUS_ONE) {
    SCOPED_TRACE(ref.position);
    EXPECT_EQ(values[static_cast<std::size_t>(ref.position - 1)], ref.value);
  }
}

TEST(Ran1, SeedingSetsTheWordToOneAndLaterCallsKeepIt) {
  std::int16_t idum = -1;
  EXPECT_EQ(ran1(&idum), 0.594254375f);
  EXPECT_EQ(idum, 1);
  EXPECT_EQ(ran1(&idum), 0.137786046f);
  EXPECT_EQ(idum, 1);
}

TEST(Ran1, ANegativeWordRestartsTheSequence) {
  std::int16_t idum = -1;
  for (int i = 0; i < 57; ++i) ran1(&idum);

  // Another seed gives another sequence; coming back to -1 starts it afresh.
  const std::vector<float> other = draws(-2, 3);
  EXPECT_NE(other[0], 0.594254375f);
  const std::vector<float> again = draws(-1, 3);
  EXPECT_EQ(again[0], 0.594254375f);
  EXPECT_EQ(again[1], 0.137786046f);
  EXPECT_EQ(again[2], 0.135904133f);
}

TEST(Ran1, ANonNegativeWordNeverReseedsOnceSeeded) {
  const std::vector<float> expected = draws(-1, 6);

  std::int16_t idum = -1;
  EXPECT_EQ(ran1(&idum), expected[0]);
  EXPECT_EQ(ran1(&idum), expected[1]);
  const std::int16_t words[] = {0, 5, 32767, 1};
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(words[k]);
    std::int16_t word = words[k];
    EXPECT_EQ(ran1(&word), expected[k + 2]);
    EXPECT_EQ(word, words[k]);  // only a seeding rewrites the word
  }
}

// A table value is formed in double precision and rounded to single precision:
// for this seed the 5496th value lies within half a float step of 1 and rounds
// to exactly 1.0, the end value that the resampling has to cope with.
TEST(Ran1, RoundsATableValueJustBelowOneToOne) {
  std::int16_t idum = -8606;
  for (int i = 1; i < 5496; ++i) {
    const float u = ran1(&idum);
    ASSERT_GE(u, 0.0f) << i;
    ASSERT_LT(u, 1.0f) << i;
  }
  EXPECT_EQ(ran1(&idum), 1.0f);
}

// The first call of a process seeds the generator whatever the sign of the
// word. An unseeded table is all zero, so without that seeding the first value
// would be 0.0 and the word unchanged. The child reports through its status.
class Ran1FirstCall : public testing::TestWithParam<std::int16_t> {};

int first_call_status(std::int16_t seed) {
  std::int16_t idum = seed;
  const float first = ran1(&idum);
  if (idum != 1) return 2;
  if (!(first > 0.0f && first < 1.0f)) return 3;
  // A later non-negative word does not seed again: the sequence goes on.
  std::int16_t same = seed;
  const float second = ran1(&same);
  if (same != seed) return 4;
  if (second == first) return 5;
  return 0;
}

TEST_P(Ran1FirstCall, SeedsWhateverTheSignOfTheWord) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, unseeded
  const std::int16_t seed = GetParam();
  EXPECT_EXIT(std::exit(first_call_status(seed)), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Words, Ran1FirstCall, testing::Values<std::int16_t>(0, 7, 32767));

}  // namespace
