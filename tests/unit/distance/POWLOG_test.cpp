// pow and log of the estimators: exact values and the standard special values,
// the rounding error on millions of arguments of the estimators' domains
// against a long double reference, an exact check of the rounding of x^(1/4)
// and x^4 with integer arithmetic, and the distance to the C library's results.
#include "distance/POWLOG.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

std::string hex(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

// A double uniform in [0, 1) from 53 random bits, the same on every library.
double unit(std::mt19937_64& random) { return static_cast<double>(random() >> 11) * 0x1p-53; }

// |a - exact| in units of the last place of the exact value, the exact value
// taken from the long double functions (64 bits: a resolution of 2^-11 units).
double ulp_error(double a, long double exact) {
  if (exact == 0.0L) return a == 0.0 ? 0.0 : INF;
  int exponent = 0;
  std::frexp(static_cast<double>(exact), &exponent);
  const int unit_exponent = exponent - 53 < -1074 ? -1074 : exponent - 53;
  return static_cast<double>(std::fabs((static_cast<long double>(a) - exact) /
                                       std::ldexp(1.0L, unit_exponent)));
}

// Whether a and b are the same double or neighbours.
bool within_one_ulp(double a, double b) {
  return a == b || std::nextafter(a, INF) == b || std::nextafter(a, -INF) == b;
}

TEST(Powlog, ExactValuesOfPow) {
  struct Row {
    double x;
    double y;
    double expected;
  };
  const Row rows[] = {
      // x = 1 for every y, x = 0 for every y > 0.
      {1.0, 4.0, 1.0}, {1.0, 4.5, 1.0}, {1.0, 1.0 / 6.0, 1.0}, {1.0, 1e200, 1.0},
      {1.0, 0x1p-1074, 1.0}, {0.0, 4.0, 0.0}, {0.0, 0.25, 0.0}, {0.0, 1e200, 0.0},
      {0.0, 0x1p-1074, 0.0},
      // y = 1 and y = 0.
      {0.3, 1.0, 0.3}, {0x1.fffffffffffffp-1, 1.0, 0x1.fffffffffffffp-1}, {0x1p-1074, 1.0, 0x1p-1074},
      {0.3, 0.0, 1.0}, {0.0, 0.0, 1.0},
      // Fourth roots of perfect fourth powers, and fourth powers.
      {0.0625, 0.25, 0.5}, {0.00390625, 0.25, 0.25}, {81.0 / 256.0, 0.25, 0.75},
      {1.0 / 65536.0, 0.25, 0.0625}, {2401.0 / 4096.0, 0.25, 0.875},
      {0.5, 4.0, 0.0625}, {0.75, 4.0, 81.0 / 256.0}, {0.875, 4.0, 2401.0 / 4096.0},
      {0.75, 2.0, 0.5625}, {0.5, 6.0, 0.015625},
      // Powers of two: 2^-k to the y is 2^(-k y) when that is a double.
      {0x1p-8, 0.25, 0x1p-2}, {0x1p-40, 0.25, 0x1p-10}, {0x1p-1000, 0.25, 0x1p-250},
      {0x1p-1072, 0.25, 0x1p-268}, {0x1p-1074, 0.5, 0x1p-537}, {0x1p-12, 4.5, 0x1p-54},
      {0x1p-3, 6.0, 0x1p-18}, {0x1p-20, 1.5, 0x1p-30}, {0.5, 1022.0, 0x1p-1022},
      // Into the subnormals, and below half the smallest one.
      {0.5, 1023.0, 0x1p-1023}, {0.5, 1074.0, 0x1p-1074}, {0x1p-537, 2.0, 0x1p-1074},
      {0.5, 1075.0, 0.0}, {0.5, 1074.5, 0x1p-1074}, {0.5, 1e200, 0.0}, {0x1p-600, 4.0, 0.0},
      {0.999, 1e200, 0.0}, {0x1.fffffffffffffp-1, 1e200, 0.0}, {0x1.fffffffffffffp-1, 0x1p70, 0.0},
      // The start value of an iteration whose counts are all shared.
      {2.0 * 18.0 / 36.0, 1.0 / 6.0, 1.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("pow(" + hex(row.x) + ", " + hex(row.y) + ")");
    const double result = powlog_pow(row.x, row.y);
    EXPECT_EQ(bits(result), bits(row.expected)) << hex(result);
    // The C library agrees on every exact value.
    EXPECT_EQ(bits(result), bits(std::pow(row.x, row.y)));
  }
}

TEST(Powlog, SpecialValuesOfPowAsTheCLibraryGivesThem) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double xs[] = {0.0, -0.0, 0.5, 1.0, 1.5, 3.0, -1.0, -2.0, -0.5, INF, -INF, nan, 0x1p-1074};
  const double ys[] = {0.0, -0.0, 1.0, 3.0, -3.0, 4.0, 0.25, -0.5, 1e200, -1e200, 0x1p53, INF,
                       -INF, nan, 0x1p-1074};
  for (const double x : xs) {
    for (const double y : ys) {
      SCOPED_TRACE("pow(" + hex(x) + ", " + hex(y) + ")");
      const double expected = std::pow(x, y);
      const double result = powlog_pow(x, y);
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(result)) << hex(result);
      } else {
        EXPECT_EQ(bits(result), bits(expected)) << hex(result);
      }
    }
  }
}

TEST(Powlog, ExactAndSpecialValuesOfLog) {
  EXPECT_EQ(bits(powlog_log(1.0)), bits(0.0));
  EXPECT_EQ(powlog_log(0.0), -INF);
  EXPECT_EQ(powlog_log(-0.0), -INF);
  EXPECT_EQ(powlog_log(INF), INF);
  EXPECT_TRUE(std::isnan(powlog_log(-0.5)));
  EXPECT_TRUE(std::isnan(powlog_log(std::numeric_limits<double>::quiet_NaN())));
  // Next to 1, where every digit of the result is in the reduced argument,
  // and the powers of two, the smallest subnormal among them.
  const double xs[] = {0x1.fffffffffffffp-1, 0x1.ffffffffffffep-1, 0x1.0000000000001p+0,
                       0x1.fffffffp-1,        1.0 - 0x1p-9,         1.0 + 0x1p-8,
                       0x1.6a09e667f3bcdp-1,  0x1.6b00000000000p-1, 0.75,
                       0.5,                   0x1p-10,              0x1p-1022,
                       0x1p-1074,             0x1.8p-1070,          2.0,
                       3.0,                   0x1.fffffffffffffp+1023};
  for (const double x : xs) {
    SCOPED_TRACE("log(" + hex(x) + ")");
    EXPECT_LT(ulp_error(powlog_log(x), std::log(static_cast<long double>(x))), 0.501);
    EXPECT_TRUE(within_one_ulp(powlog_log(x), std::log(x)));
  }
}

// One domain of random arguments: how x and y are drawn.
struct Domain {
  const char* name;
  double (*x)(std::mt19937_64&);
  double (*y)(std::mt19937_64&);
};

// The estimators' arguments: 1 - P with 0 < P < 1 to the power r (any r from
// 4 to 6, or one of the usual ones); a ratio 2 m_ij / (m_i + m_j) of counts to
// the power 1/r; F (3 - 2 G) to the power 1/4; and wider ones for the
// subnormal results and for large y.
const Domain DOMAINS[] = {
    {"1 - P to r from 4 to 6", [](std::mt19937_64& g) { return 1.0 - unit(g); },
     [](std::mt19937_64& g) { return 4.0 + 2.0 * unit(g); }},
    {"1 - P, small P, to the usual r",
     [](std::mt19937_64& g) { return 1.0 - std::ldexp(unit(g), -static_cast<int>(g() % 50)); },
     [](std::mt19937_64& g) {
       const double r[] = {4.0, 4.5, 5.0, 6.0, 8.0};
       return r[g() % 5];
     }},
    {"count ratio to 1/r",
     [](std::mt19937_64& g) {
       const unsigned sum = 2 + static_cast<unsigned>(g() % 400);
       const unsigned shared = 1 + static_cast<unsigned>(g() % (sum / 2));
       return static_cast<double>(2 * shared) / static_cast<double>(sum);
     },
     [](std::mt19937_64& g) { return 1.0 / (4.0 + 0.5 * static_cast<double>(g() % 5)); }},
    {"F (3 - 2 G) to 1/4",
     [](std::mt19937_64& g) {
       const double F = unit(g);
       const double G = unit(g);
       return F * (3.0 - 2.0 * G);
     },
     [](std::mt19937_64&) { return 0.25; }},
    {"any x in (0, 1) to y up to 2^20",
     [](std::mt19937_64& g) { return std::ldexp(0.5 + 0.5 * unit(g), -static_cast<int>(g() % 80)); },
     [](std::mt19937_64& g) { return std::ldexp(0.5 + 0.5 * unit(g), static_cast<int>(g() % 40) - 20); }},
    {"results near and below the smallest normal",
     [](std::mt19937_64& g) { return 0.01 + 0.98 * unit(g); },
     [](std::mt19937_64&) { return 1.0; }},  // y set from x below
};

TEST(Powlog, PowRoundingErrorOnTheEstimatorsDomain) {
  const int count = 1000000;
  for (std::size_t d = 0; d < std::size(DOMAINS); ++d) {
    const Domain& domain = DOMAINS[d];
    SCOPED_TRACE(domain.name);
    std::mt19937_64 random(1000 + d);
    double worst = 0.0;
    double worst_x = 0.0;
    double worst_y = 0.0;
    int differ = 0;
    int beyond_one = 0;
    for (int k = 0; k < count; ++k) {
      const double x = domain.x(random);
      double y = domain.y(random);
      if (d == 5) y = (700.0 + 46.0 * unit(random)) / -std::log(x);
      const double result = powlog_pow(x, y);
      const double error =
          ulp_error(result, std::pow(static_cast<long double>(x), static_cast<long double>(y)));
      if (error > worst) {
        worst = error;
        worst_x = x;
        worst_y = y;
      }
      const double library = std::pow(x, y);
      if (result != library) ++differ;
      if (!within_one_ulp(result, library)) ++beyond_one;
    }
    std::printf("[ powlog ] pow, %s: max error %.4f ulp at (%a, %a); %d of %d differ from the "
                "C library\n",
                domain.name, worst, worst_x, worst_y, differ, count);
    EXPECT_LT(worst, 0.51) << hex(worst_x) << " " << hex(worst_y);
    EXPECT_EQ(beyond_one, 0);
  }
}

// The four-lane pow against the scalar one, bit for bit (NaN payloads
// included), on every domain above with four x per y, some lanes replaced by
// the special arguments the scalar function branches on, and a share of
// special y that sends every lane down the scalar branches.
TEST(FourLanes, FourLanesGiveTheBitsOfTheScalarFunction) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double special_x[] = {0.0,        -0.0,          1.0,          0x1p-1074,  0x1.8p-1070,
                              0x1p-1022,  0x1.fffffffffffffp-1023,     0x1.fffffffffffffp-1,
                              0x1p-53,    2.0,           1e300,        INF,        -INF,
                              nan,        -0.5,          -1.0,         -3.0,       0x1.0000000000001p+0};
  const double special_y[] = {0.0,   -0.0,     1.0,      -4.0,  -0.25, 0x1p64, 0x1.0000000000001p+64,
                              1e200, -1e200,   INF,      -INF,  nan,   3.0,    0x1p-1074,
                              1074.0, 1075.0,  1022.5,   4.5};
  const int count = 1000000;
  std::mt19937_64 random(4000);
  int mismatches = 0;
  for (int k = 0; k < count; ++k) {
    const Domain& domain = DOMAINS[random() % std::size(DOMAINS)];
    const bool results_near_subnormal = &domain == &DOMAINS[5];
    double x[4];
    for (double& lane : x) {
      lane = random() % 8 == 0 ? special_x[random() % std::size(special_x)] : domain.x(random);
    }
    double y = domain.y(random);
    if (results_near_subnormal) y = (700.0 + 46.0 * unit(random)) / -std::log(x[0]);
    if (random() % 16 == 0) y = special_y[random() % std::size(special_y)];
    double lanes[4];
    powlog_pow4(x, y, lanes);
    double scalar[4];
    for (int l = 0; l < 4; ++l) scalar[l] = powlog_pow(x[l], y);
    if (std::memcmp(lanes, scalar, sizeof lanes) != 0 && ++mismatches <= 10) {
      ADD_FAILURE() << "pow4((" << hex(x[0]) << ", " << hex(x[1]) << ", " << hex(x[2]) << ", "
                    << hex(x[3]) << "), " << hex(y) << ") = (" << hex(lanes[0]) << ", "
                    << hex(lanes[1]) << ", " << hex(lanes[2]) << ", " << hex(lanes[3])
                    << ") against (" << hex(scalar[0]) << ", " << hex(scalar[1]) << ", "
                    << hex(scalar[2]) << ", " << hex(scalar[3]) << ")";
    }
  }
  EXPECT_EQ(mismatches, 0);

  // The output may be the input.
  double x[4] = {0.75, 0.0, 0.3, 1.0};
  const double expected[4] = {powlog_pow(0.75, 4.5), powlog_pow(0.0, 4.5), powlog_pow(0.3, 4.5),
                              powlog_pow(1.0, 4.5)};
  powlog_pow4(x, 4.5, x);
  EXPECT_EQ(std::memcmp(x, expected, sizeof x), 0);
}

// The four-lane pow of a set of exponents against the scalar one, bit for
// bit. Whole and half exponents take the direct double-double powers with a
// rounding test, which must send every lane near a half-way point (about one
// in 500 here) to the exp and log route; the sets mix them with other
// exponents, repeat some, and give lanes outside 2^-900 <= x < 1.
TEST(FourLanes, FourLanesOfASetOfExponentsGiveTheBitsOfTheScalarFunction) {
  struct Exponent_set {
    std::vector<double> y;
  };
  const Exponent_set sets[] = {
      {{4.0, 4.5, 5.0, 6.0}},           // the r values of common enzymes
      {{6.0, 4.0}},                     // a larger one first
      {{0.5}},                          // sqrt alone
      {{1.0}},                          // x itself
      {{1.5, 2.0, 2.5, 3.0, 3.5}},
      {{32.5, 17.0, 3.0, 32.0}},        // the largest whole part
      {{33.0, 4.0, 4.25, 1e-3, 5.5}},   // beyond the direct powers, and fractions
      {{4.0, 4.0, 5.0}},                // a repeated exponent
      {{8.0, 12.5, 16.0, 31.0}},
      // more than one plan holds
      {{4.0, 4.5, 5.0, 6.0, 7.0, 2.0, 0.25, 3.5, 9.0, 10.0, 11.5, 4.0, 1.0, 13.0, 14.0, 15.0,
        16.5, 4.5, 0.75, 6.0}},
  };
  const double special_x[] = {0.0,        1.0,          0x1p-900,    0x1.fffffffffffffp-901,
                              0x1p-1022,  0x1p-1074,    0x1.fffffffffffffp-1, 0.5,
                              0.25,       1.5,          INF,          -0.5,
                              std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 random(4500);
  const int count = 200000;
  int mismatches = 0;
  for (const Exponent_set& set : sets) {
    const std::size_t n = set.y.size();
    std::vector<double> lanes(4 * n);
    std::vector<double> planned(4 * n);
    Powlog_exponents plan;
    powlog_plan(set.y.data(), n, &plan);
    ASSERT_EQ(plan.count, std::min(n, Powlog_exponents::MOST));
    for (int k = 0; k < count; ++k) {
      double x[4];
      for (double& lane : x) {
        switch (random() % 8) {
          case 0: lane = special_x[random() % std::size(special_x)]; break;
          case 1: lane = std::ldexp(0.5 + 0.5 * unit(random), -static_cast<int>(random() % 1000)); break;
          case 2: lane = 1.0 - std::ldexp(unit(random), -static_cast<int>(random() % 53)); break;
          default: lane = 1.0 - 0.75 * unit(random); break;  // 1 - P
        }
      }
      powlog_pow4_each(x, set.y.data(), n, lanes.data());
      powlog_pow4_planned(plan, x, planned.data());
      for (std::size_t g = 0; g < n; ++g) {
        for (int l = 0; l < 4; ++l) {
          const double scalar = powlog_pow(x[l], set.y[g]);
          if (bits(scalar) != bits(lanes[4 * g + l]) && ++mismatches <= 10) {
            ADD_FAILURE() << "pow4_each lane " << l << ": " << hex(x[l]) << "^" << hex(set.y[g])
                          << " = " << hex(lanes[4 * g + l]) << " against " << hex(scalar);
          }
          if (g < plan.count && bits(scalar) != bits(planned[4 * g + l]) && ++mismatches <= 10) {
            ADD_FAILURE() << "pow4_planned lane " << l << ": " << hex(x[l]) << "^"
                          << hex(set.y[g]) << " = " << hex(planned[4 * g + l]) << " against "
                          << hex(scalar);
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Arguments found by a search of some 10^9 values of 1 - P where the exp and
// log route rounds the other way than the correctly rounded power (its value
// lies within 2^-70 of a half-way point). The direct powers must notice that
// they are too close to call and give the scalar function's bits.
TEST(FourLanes, FourLanesFollowTheScalarFunctionNextToHalfWayPoints) {
  struct Row {
    double x;
    double y;
    double scalar;   // what powlog_pow gives
    double rounded;  // the correctly rounded x^y
  };
  const Row rows[] = {
      {0x1.110d6a751de14p-2, 5.0, 0x1.616727f1e68acp-10, 0x1.616727f1e68abp-10},
      {0x1.2c1f16e0f3ba8p-2, 4.0, 0x1.e39471d23bff7p-8, 0x1.e39471d23bff8p-8},
      {0x1.520d9a2a0d01bp-1, 5.0, 0x1.00fbbc7ce4ce6p-3, 0x1.00fbbc7ce4ce5p-3},
      {0x1.61eff9c01e5bp-2, 4.0, 0x1.d3b00dab2187fp-7, 0x1.d3b00dab2188p-7},
      {0x1.790532f21adacp-1, 4.5, 0x1.025c5804f2541p-2, 0x1.025c5804f2542p-2},
      {0x1.be8d304511147p-1, 6.0, 0x1.c2b90f02c9bb3p-2, 0x1.c2b90f02c9bb4p-2},
      {0x1.fef1df9ef420dp-1, 4.0, 0x1.fbcad46827c4bp-1, 0x1.fbcad46827c4cp-1},
      {0x1.ff27ede96c349p-1, 5.0, 0x1.fbcb33e743792p-1, 0x1.fbcb33e743791p-1},
  };
  const double exponents[] = {4.0, 4.5, 5.0, 6.0};
  for (const Row& row : rows) {
    SCOPED_TRACE(hex(row.x) + "^" + hex(row.y));
    EXPECT_EQ(bits(powlog_pow(row.x, row.y)), bits(row.scalar));
    EXPECT_NE(row.scalar, row.rounded);
    const double x[4] = {0.9, row.x, 0.5, row.x};
    double single[4];
    powlog_pow4(x, row.y, single);
    EXPECT_EQ(bits(single[1]), bits(row.scalar));
    EXPECT_EQ(bits(single[3]), bits(row.scalar));
    double each[4 * std::size(exponents)];
    powlog_pow4_each(x, exponents, std::size(exponents), each);
    for (std::size_t g = 0; g < std::size(exponents); ++g) {
      if (exponents[g] != row.y) continue;
      EXPECT_EQ(bits(each[4 * g + 1]), bits(row.scalar));
      EXPECT_EQ(bits(each[4 * g + 3]), bits(row.scalar));
    }
  }
}

// The margin of the direct powers at the margin itself: arguments whose power
// lies just inside 2^-62 (relative) of a half-way point between two doubles
// must be left to the scalar function, those just outside it keep the power
// formed directly, and a power that is a power of two always goes to the
// scalar function, whose half-way point below lies half as far. The rows come
// from POWLOG_margin_rows.py, in exact arithmetic.
TEST(FourLanes, DirectPowersKeptOnlyClearOfTheMargin) {
  struct Row {
    double x;
    double y;
    bool kept;
  };
  const Row rows[] = {
      // {x, y, kept}: inside (false) or outside (true) the margin
      {0x1.45e0928959b15p-2, 4.0, false},  // 0.731 of the margin
      {0x1.188539b6e17bep-1, 4.0, false},  // 0.594 of the margin
      {0x1.6b30abb25b3b6p-1, 4.0, true},  // 1.358 of the margin
      {0x1.433024fa8e26cp-1, 4.0, true},  // 1.177 of the margin
      {0x1.f036fb046ad6ep-2, 5.0, false},  // 0.703 of the margin
      {0x1.c2cbc38d7adfap-1, 5.0, false},  // 0.709 of the margin
      {0x1.9ebf8c7561242p-2, 5.0, true},  // 1.118 of the margin
      {0x1.094d06a9b2674p-1, 5.0, true},  // 1.407 of the margin
      {0x1.8de9481e47280p-2, 6.0, false},  // 0.693 of the margin
      {0x1.02c07743fbdbdp-1, 6.0, false},  // 0.758 of the margin
      {0x1.cbf297d69703ep-2, 6.0, true},  // 1.317 of the margin
      {0x1.a9782c60cb504p-1, 6.0, true},  // 1.484 of the margin
      {0x1.ec7a389663924p-2, 4.5, false},  // 0.687 of the margin
      {0x1.1883d8b22635ap-1, 4.5, false},  // 0.719 of the margin
      {0x1.98b2279bf11fcp-1, 4.5, true},  // 1.641 of the margin
      {0x1.a5ecfbe481ea8p-1, 4.5, true},  // 1.616 of the margin
      // powers of two, exactly
      {0.5, 4.0, false},
      {0.25, 5.0, false},
      {0.25, 4.5, false},
      {0x1p-3, 6.0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(hex(row.x) + "^" + std::to_string(row.y));
    Powlog_exponents plan;
    powlog_plan(&row.y, 1, &plan);
    // Lanes 1 and 3 hold arguments far from any margin.
    const double x[4] = {row.x, 0.9, row.x, 0.7};
    const std::uint64_t kept = powlog_detail::direct_lanes(plan, x);
    EXPECT_EQ((kept & 1u) != 0, row.kept);
    EXPECT_EQ((kept >> 2 & 1u) != 0, row.kept);
    EXPECT_EQ(kept & 0xau, 0xau);
    double out[4];
    powlog_pow4_planned(plan, x, out);
    EXPECT_EQ(bits(out[0]), bits(powlog_pow(row.x, row.y)));
    EXPECT_EQ(bits(out[2]), bits(powlog_pow(row.x, row.y)));
  }
}

// The four-lane logarithm against the scalar one, bit for bit, with special
// and subnormal arguments in some lanes.
TEST(FourLanes, FourLaneLogarithmGivesTheBitsOfTheScalarFunction) {
  const double special[] = {0.0,       -0.0, 1.0,  0x1p-1074, 0x1.8p-1060, 0x1p-1022,
                            0x1.fffffffffffffp-1023, -1.0, INF, -INF,
                            std::numeric_limits<double>::quiet_NaN(), 0x1.fffffffffffffp+1023};
  std::mt19937_64 random(4700);
  int mismatches = 0;
  for (int k = 0; k < 500000; ++k) {
    double x[4];
    for (double& lane : x) {
      switch (random() % 6) {
        case 0: lane = special[random() % std::size(special)]; break;
        case 1: lane = std::ldexp(0.5 + 0.5 * unit(random), static_cast<int>(random() % 2000) - 1000); break;
        case 2: lane = 1.0 - std::ldexp(unit(random), -static_cast<int>(random() % 53)); break;
        default: lane = 1.0 - 0.75 * unit(random) / 0.75; break;  // 1 - P/0.75
      }
    }
    double lanes[4];
    powlog_log4(x, lanes);
    for (int l = 0; l < 4; ++l) {
      const double scalar = powlog_log(x[l]);
      if (bits(scalar) != bits(lanes[l]) && ++mismatches <= 10) {
        ADD_FAILURE() << "log4 lane " << l << ": log(" << hex(x[l]) << ") = " << hex(lanes[l])
                      << " against " << hex(scalar);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  double x[4] = {0.5, 2.0, 0.0, 1.0};
  const double expected[4] = {powlog_log(0.5), powlog_log(2.0), powlog_log(0.0), 0.0};
  powlog_log4(x, x);  // in place
  EXPECT_EQ(std::memcmp(x, expected, sizeof x), 0);
}

TEST(Powlog, LogRoundingErrorOnTheEstimatorsDomain) {
  struct Log_domain {
    const char* name;
    double (*x)(std::mt19937_64&);
  };
  const Log_domain domains[] = {
      {"1 - P / 0.75 for 0 < P < 0.75", [](std::mt19937_64& g) { return 1.0 - 0.75 * unit(g) / 0.75; }},
      {"G near 1", [](std::mt19937_64& g) { return 1.0 - std::ldexp(unit(g), -static_cast<int>(g() % 40)); }},
      {"any x in (0, 1]",
       [](std::mt19937_64& g) { return std::ldexp(0.5 + 0.5 * unit(g), -static_cast<int>(g() % 1075)); }},
  };
  const int count = 1000000;
  for (std::size_t d = 0; d < std::size(domains); ++d) {
    SCOPED_TRACE(domains[d].name);
    std::mt19937_64 random(2000 + d);
    double worst = 0.0;
    double worst_x = 0.0;
    int differ = 0;
    int beyond_one = 0;
    for (int k = 0; k < count; ++k) {
      const double x = domains[d].x(random);
      if (!(x > 0.0)) continue;
      const double result = powlog_log(x);
      const double error = ulp_error(result, std::log(static_cast<long double>(x)));
      if (error > worst) {
        worst = error;
        worst_x = x;
      }
      const double library = std::log(x);
      if (result != library) ++differ;
      if (!within_one_ulp(result, library)) ++beyond_one;
    }
    std::printf("[ powlog ] log, %s: max error %.4f ulp at %a; %d of %d differ from the C library\n",
                domains[d].name, worst, worst_x, differ, count);
    EXPECT_LT(worst, 0.51) << hex(worst_x);
    EXPECT_EQ(beyond_one, 0);
  }
}

// Unsigned integers of any length, little-endian 64-bit limbs: enough to
// compare a^4 with b exactly.
using Big = std::vector<std::uint64_t>;

Big multiply(const Big& a, const Big& b) {
  Big c(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned __int128 carry = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      const unsigned __int128 t =
          static_cast<unsigned __int128>(a[i]) * b[j] + c[i + j] + carry;
      c[i + j] = static_cast<std::uint64_t>(t);
      carry = t >> 64;
    }
    c[i + b.size()] = static_cast<std::uint64_t>(carry);
  }
  return c;
}

Big shifted(const Big& a, unsigned shift) {
  Big c(a.size() + shift / 64 + 1, 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const unsigned s = shift % 64;
    c[i + shift / 64] |= a[i] << s;
    if (s != 0) c[i + shift / 64 + 1] |= a[i] >> (64 - s);
  }
  return c;
}

int compare(const Big& a, const Big& b) {
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  for (std::size_t i = n; i-- > 0;) {
    const std::uint64_t ai = i < a.size() ? a[i] : 0;
    const std::uint64_t bi = i < b.size() ? b[i] : 0;
    if (ai != bi) return ai < bi ? -1 : 1;
  }
  return 0;
}

// A binary number m 2^e with an integer m.
struct Scaled {
  Big m;
  int e;
};

int compare(const Scaled& a, const Scaled& b) {
  if (a.e >= b.e) return compare(shifted(a.m, static_cast<unsigned>(a.e - b.e)), b.m);
  return compare(a.m, shifted(b.m, static_cast<unsigned>(b.e - a.e)));
}

Scaled fourth_power(const Scaled& a) {
  const Big square = multiply(a.m, a.m);
  return {multiply(square, square), 4 * a.e};
}

// A positive normal double exactly.
Scaled exactly(double x) {
  int e = 0;
  const double m = std::frexp(x, &e);
  return {{static_cast<std::uint64_t>(std::ldexp(m, 53))}, e - 53};
}

// The half-way points below and above a positive normal double a, exactly.
void halfway_points(double a, Scaled* below, Scaled* above) {
  int e = 0;
  const double m = std::frexp(a, &e);
  const auto A = static_cast<std::uint64_t>(std::ldexp(m, 53));  // a = A 2^(e-53)
  const bool power_of_two = A == (std::uint64_t{1} << 52);
  *below = {{4 * A - (power_of_two ? 1 : 2)}, e - 55};
  *above = {{4 * A + 2}, e - 55};
}

// x^(1/4) and x^4 are rounded correctly when the exact value lies between
// the half-way points around the result: checked with exact integers on
// random x, the fourth power of the half-way point against x for 1/4.
TEST(Powlog, FourthRootsAndFourthPowersRoundedCorrectly) {
  std::mt19937_64 random(3000);
  const int count = 200000;
  int misrounded_root = 0;
  int misrounded_power = 0;
  for (int k = 0; k < count; ++k) {
    const double x = std::ldexp(0.5 + 0.5 * unit(random), -static_cast<int>(random() % 200));
    Scaled below, above;
    const double root = powlog_pow(x, 0.25);
    halfway_points(root, &below, &above);
    const Scaled exact_x = exactly(x);
    const int low = compare(fourth_power(below), exact_x);
    const int high = compare(fourth_power(above), exact_x);
    if (!(low < 0 && high > 0)) {
      ++misrounded_root;
      // Still the double on one side of the exact value.
      const double next = low >= 0 ? std::nextafter(root, 0.0) : std::nextafter(root, INF);
      Scaled nb, na;
      halfway_points(next, &nb, &na);
      EXPECT_TRUE(compare(fourth_power(nb), exact_x) < 0 && compare(fourth_power(na), exact_x) > 0)
          << hex(x);
    }
    const double power = powlog_pow(x, 4.0);
    halfway_points(power, &below, &above);
    const Scaled exact_power = fourth_power(exact_x);
    if (!(compare(below, exact_power) < 0 && compare(above, exact_power) > 0)) ++misrounded_power;
  }
  std::printf("[ powlog ] exact check: %d of %d fourth roots and %d fourth powers not rounded to "
              "nearest\n",
              misrounded_root, count, misrounded_power);
  // An error bound near 2^-70 before the final rounding leaves a handful of
  // arguments, closer than that to a half-way point, rounded the other way.
  EXPECT_LT(misrounded_root, 20);
  EXPECT_LT(misrounded_power, 20);
}

}  // namespace
