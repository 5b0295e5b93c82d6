// pow and log from the basic IEEE operations alone, so that every x86-64
// machine and compiler (with contraction of multiply-adds off) rounds them
// identically. The logarithm is formed in double-double: x = 2^e m with a
// table reduction m c - 1 = r, |r| < 2^-8, then ln x = e ln2 - ln c + log1p(r)
// from its series. pow multiplies ln x by y in double-double and takes exp by
// t = (128 q + j) ln2/128 + u, exp t = 2^q 2^(j/128) exp(u), |u| <= ln2/256,
// again from the series. The relative error before the one final rounding
// stays near 2^-70, which leaves the result within 0.51 units in the last
// place; it is rounded correctly but for arguments within that margin of a
// half-way point. The arithmetic of those steps lives in POWLOG_CORE, shared
// with the four-lane forms (POWLOG_LANES); here are the scalar functions with
// their special cases.
#include "distance/POWLOG.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>

#include "distance/POWLOG_CORE.hpp"
#include "distance/POWLOG_TABLES.hpp"

namespace {

using powlog_core::bits_of;
using powlog_core::Dd;
using powlog_core::from_bits;
using powlog_core::MANTISSA;

// 2^k for a k of the normal range.
double power_of_two(int k) {
  return from_bits(static_cast<std::uint64_t>(k + 1023) << 52);
}

// ln x in double-double for a positive finite x.
Dd<double> log_dd(double x) {
  std::uint64_t ix = bits_of(x);
  int e = 0;
  if (ix < (std::uint64_t{1} << 52)) {  // subnormal: scale into the normal range
    ix = bits_of(x * 0x1p54);
    e = -54;
  }
  e += static_cast<int>(ix >> 52) - 1023;
  const std::uint64_t fraction = ix & MANTISSA;
  // m in [0.708984375, 1.41796875), x = 2^e m.
  std::uint64_t m_bits = fraction | (std::uint64_t{1023} << 52);
  if ((fraction >> 44) >= 107) {
    m_bits = fraction | (std::uint64_t{1022} << 52);
    e += 1;
  }
  const std::size_t row = static_cast<std::size_t>((m_bits >> 44) - ((std::uint64_t{1022} << 8) + 107));
  const powlog_tables::Log_row& t = powlog_tables::LOG_TABLE[row];
  return powlog_core::log_reduced(from_bits(m_bits), t.c, t.neg_log_hi, t.neg_log_lo,
                                  static_cast<double>(e));
}

// exp(t.hi + t.lo) rounded once to double, |t.hi| below 746 or beyond the
// range (then 0 or infinity).
double exp_dd(const Dd<double>& t) {
  if (t.hi > 710.0) return std::numeric_limits<double>::infinity();
  if (t.hi < -746.0) return 0.0;  // below half the smallest subnormal
  const powlog_core::Exp_reduced<double> reduced = powlog_core::exp_reduced(t);
  const int k = static_cast<int>(reduced.kd);
  const int q = k >> 7;  // floor(k / 128)
  const powlog_tables::Exp_row& p = powlog_tables::EXP_TABLE[k & 127];
  const Dd<double> R = powlog_core::exp_reconstructed(p.hi, p.lo, reduced.ex);  // in [0.99, 2.01)

  if (q > 1023) {
    // 2^1024 is no double: the last factor 2 overflows to infinity or not.
    return (R.hi + R.lo) * power_of_two(1023) * 2.0;
  }
  if (q >= -1021) {
    // A normal result: one rounding of R, then an exact scaling.
    return (R.hi + R.lo) * power_of_two(q);
  }
  // A result below 2^-1020, perhaps subnormal: R 2^(q+1074) counts it in
  // units of the smallest subnormal and is rounded to an integer once, so
  // that the result is not rounded twice.
  const double scale = power_of_two(q + 1074);
  const double a_hi = R.hi * scale;
  const double a_lo = R.lo * scale;
  constexpr double TWO52 = 0x1p52;
  double n = 0.0;
  if (a_hi >= TWO52) {
    n = a_hi + a_lo;  // the doubles from 2^52 on are the integers
  } else {
    const Dd<double> z = powlog_core::two_sum(TWO52, a_hi);
    n = (z.hi + (z.lo + a_lo)) - TWO52;
  }
  return n * 0x1p-1074;
}

// For y an integer: 1 if it is odd, 2 if even; 0 for a y that is no integer.
int integer_kind(double y) {
  const std::uint64_t b = bits_of(y);
  const int exponent = static_cast<int>((b >> 52) & 0x7ff) - 1023;
  if (exponent < 0) return 0;  // 0 < |y| < 1 (y = 0 never gets here)
  if (exponent > 52) return 2;
  const std::uint64_t unit = std::uint64_t{1} << (52 - exponent);
  if (exponent < 52 && (b & (unit - 1)) != 0) return 0;
  return (b & unit) != 0 ? 1 : 2;
}

// x^y for x > 0 finite and y finite, y != 0.
double positive_pow(double x, double y) {
  if (x == 1.0) return 1.0;
  // |ln x| >= 2^-53 for every x != 1, so |y ln x| >= 2^11 here: 0 or infinity.
  if (y > 0x1p64 || y < -0x1p64) {
    return (x < 1.0) == (y > 0.0) ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return exp_dd(powlog_core::times_log(y, log_dd(x)));
}

}  // namespace

double powlog_pow(double x, double y) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  // The estimators' arguments, without further tests.
  if (x > 0.0 && x < INF && y > 0.0 && y < INF) return positive_pow(x, y);
  if (y == 0.0) return 1.0;
  if (x == 1.0) return 1.0;
  if (x != x || y != y) return x + y;  // NaN
  const double ax = x < 0.0 ? -x : x;
  if (y == INF || y == -INF) {
    if (ax == 1.0) return 1.0;
    return (ax < 1.0) == (y > 0.0) ? 0.0 : INF;
  }
  // The sign of the result: negative only for x < 0 (or -0) and odd y.
  const bool negative = (bits_of(x) >> 63) != 0 && integer_kind(y) == 1;
  double magnitude = 0.0;
  if (ax == 0.0) {
    magnitude = y > 0.0 ? 0.0 : INF;
  } else if (ax == INF) {
    magnitude = y > 0.0 ? INF : 0.0;
  } else if (x < 0.0 && integer_kind(y) == 0) {
    return std::numeric_limits<double>::quiet_NaN();
  } else {
    magnitude = positive_pow(ax, y);
  }
  return negative ? -magnitude : magnitude;
}

double powlog_log(double x) {
  if (x != x) return x;
  if (x < 0.0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0) return -std::numeric_limits<double>::infinity();
  if (x == std::numeric_limits<double>::infinity()) return x;
  const Dd<double> L = log_dd(x);
  return L.hi + L.lo;
}
