// The distance matrices' values: the shortest text of a double reads back as
// that double to the last bit, and the largest double and beyond stand for a
// saturated pair.
#include "tools/formats/DISTMATRIX.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "records/RECORDS.hpp"

using namespace formats;

namespace {

// A number that is the whole text, as a reader's strtod takes it.
double read_double(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  EXPECT_EQ(*end, '\0') << "not a number: " << text;
  return value;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Distmatrix, ShortestTextReadsBackAsTheSameDouble) {
  const struct { double value; const char* text; } cases[] = {
      {0.0, "0"},          {0.1, "0.1"},   {0.25, "0.25"},   {1.0 / 3.0, "0.3333333333333333"},
      {1e-05, "1e-05"},    {0.000178, "0.000178"},         {5e-324, "5e-324"},
      {1.7976931348623155e308, "1.7976931348623155e+308"}, {10.0, "10"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formats::shortest_text(c.value), c.text);
    EXPECT_TRUE(same_bits(read_double(formats::shortest_text(c.value)), c.value));
  }
  // The neighbours of a value get their own texts.
  const double v = 0.05701374290008494;
  EXPECT_NE(formats::shortest_text(std::nextafter(v, 1.0)), formats::shortest_text(v));
  EXPECT_TRUE(same_bits(read_double(formats::shortest_text(std::nextafter(v, 1.0))), std::nextafter(v, 1.0)));
}

TEST(Distmatrix, SaturatedIsTheLargestDoubleAndBeyond) {
  EXPECT_TRUE(formats::is_saturated(SATURATED));
  EXPECT_TRUE(formats::is_saturated(std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(formats::is_saturated(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(formats::is_saturated(std::nextafter(SATURATED, 0.0)));
  EXPECT_FALSE(formats::is_saturated(0.0));
}

}  // namespace
