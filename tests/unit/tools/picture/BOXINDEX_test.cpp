// The index of a picture's boxes answers as a look at every box would: the
// same boxes met and the same right side furthest right, for boxes in one
// band or across many, at the clearance's edge, beyond the picture, and
// for tall boxes added before and after their index is made, held or made
// again from a key.
#include "tools/picture/BOXINDEX.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using picture::Box;
using picture::Boxindex;

namespace {

// A small generator of its own, so that the cases are the same everywhere.
struct Lcg {
  std::uint64_t state;
  // On a grid of quarter pixels, so that sides often stand exactly one
  // clearance apart.
  double quarter(double low, double high) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double steps = std::floor((high - low) * 4.0);
    return low + std::floor(static_cast<double>(state >> 11) * 0x1p-53 * (steps + 1.0)) / 4.0;
  }
};

Box box_at(Lcg& g, double width, double height, double max_w, double max_h) {
  const double left = g.quarter(-10.0, width);
  const double top = g.quarter(-10.0, height);
  return {left, top, left + g.quarter(0.0, max_w), top + g.quarter(0.0, max_h)};
}

bool met_by_all(const std::vector<Box>& boxes, const Box& query) {
  for (const Box& other : boxes) {
    if (query.meets(other)) return true;
  }
  return false;
}

double right_by_all(const std::vector<Box>& boxes, const Box& query) {
  double past = -std::numeric_limits<double>::infinity();
  for (const Box& other : boxes) {
    if (query.meets(other)) past = std::max(past, other.right);
  }
  return past;
}

struct Case {
  std::string what;
  double height;                       // of the picture
  unsigned flat, tall, later_tall;     // boxes in a band or two, across many, tall after the index
  double tall_x_range;                 // the tall ones stand within this many pixels across
};

}  // namespace

TEST(Boxindex, AnswersAsALookAtEveryBox) {
  const std::vector<Case> cases = {
      {"labels and names only", 4000.0, 3000, 0, 0, 0.0},
      // Lines joining subtrees, nested and crossing the same bands at
      // nearly the same x, as in a tree whose halves hang far apart.
      {"nested tall lines at one x", 4000.0, 1500, 400, 0, 3.0},
      {"tall lines across the width", 4000.0, 1500, 400, 0, 600.0},
      {"tall lines after the index", 4000.0, 1000, 200, 200, 40.0},
      // Boxes above the picture, left of it and below its height.
      {"a picture lower than its boxes", 100.0, 1000, 100, 20, 50.0},
      {"a picture of no height", 0.0, 300, 30, 0, 50.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lcg g{0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(c.flat)};
    // Half the boxes listed by a key and made again from it when looked at.
    std::vector<Box> drawn;
    const auto resolve = [](const void* context, std::uint32_t key) {
      return (*static_cast<const std::vector<Box>*>(context))[key];
    };
    drawn.reserve(20000);
    Boxindex index(c.height, resolve, &drawn);
    std::vector<Box> all;
    const double span = std::max(c.height, 2000.0);
    const auto add = [&](const Box& box) {
      if (all.size() % 2 == 0) {
        index.add(box);
      } else {
        index.add_drawn(static_cast<std::uint32_t>(drawn.size()), box);
        drawn.push_back(box);
      }
      all.push_back(box);
    };
    for (unsigned k = 0; k < c.flat; ++k) add(box_at(g, 800.0, span, 120.0, 14.0));
    const auto tall = [&]() {
      const double x = 300.0 + g.quarter(0.0, c.tall_x_range);
      const double top = g.quarter(-5.0, span);
      add({x - 0.75, top, x + 0.75, top + g.quarter(70.0, span)});
    };
    for (unsigned k = 0; k < c.tall; ++k) tall();
    index.index_tall();
    for (unsigned k = 0; k < c.later_tall; ++k) tall();
    unsigned met = 0;
    for (unsigned k = 0; k < 6000; ++k) {
      // Labels, as they are tried, and now and then one placed.
      const Box query = box_at(g, 800.0, span, 40.0, 9.0);
      const bool expected = met_by_all(all, query);
      ASSERT_EQ(index.meets_any(query), expected) << "query " << k;
      ASSERT_EQ(index.furthest_right_met(query), right_by_all(all, query)) << "query " << k;
      met += expected ? 1u : 0u;
      if (!expected && k % 3 == 0) add(query);
    }
    // Both answers were asked for often.
    EXPECT_GT(met, 300u);
    EXPECT_LT(met, 5700u);
  }
}

TEST(Boxindex, OddBoxes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Boxindex index(1000.0);
  std::vector<Box> all = {
      {10.0, 10.0, 20.0, 20.0},
      {nan, 50.0, 60.0, 60.0},           // meets nothing
      {100.0, 900.0, 110.0, 5000.0},     // reaches below the picture
      {200.0, -300.0, 201.5, 2000.0},    // a tall line beyond both ends
      {300.0, 420.0, 310.0, 400.0},      // upside down
      {400.0, 500.0, inf, 501.0},        // to the right without end
  };
  for (const Box& box : all) index.add(box);
  index.index_tall();
  const std::vector<Box> queries = {
      {21.0, 10.0, 30.0, 20.0},    // exactly one clearance right: clear
      {20.75, 10.0, 30.0, 20.0},   // less than that: met
      {105.0, 4000.0, 106.0, 4001.0},
      {105.0, 880.0, 106.0, 888.0},
      {202.0, -100.0, 210.0, -90.0},
      {199.0, 1500.0, 199.5, 1501.0},
      {305.0, 405.0, 306.0, 406.0},
      {1e9, 499.0, 1e9 + 5.0, 499.5},
      {nan, 10.0, 30.0, 20.0},
      {50.0, 50.0, 60.0, 60.0},
  };
  for (std::size_t k = 0; k < queries.size(); ++k) {
    SCOPED_TRACE("query " + std::to_string(k));
    EXPECT_EQ(index.meets_any(queries[k]), met_by_all(all, queries[k]));
    EXPECT_EQ(index.furthest_right_met(queries[k]), right_by_all(all, queries[k]));
  }
  EXPECT_FALSE(index.meets_any(queries[0]));
  EXPECT_TRUE(index.meets_any(queries[1]));
  EXPECT_TRUE(index.meets_any(queries[2]));
  EXPECT_TRUE(index.meets_any(queries[4]));
  EXPECT_TRUE(index.meets_any(queries[7]));
}
