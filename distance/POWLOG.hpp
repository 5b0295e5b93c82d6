// pow and the natural logarithm of the estimators, the same to the last bit on
// every machine: written with the basic IEEE operations only (no fused
// multiply-add in a formula, no library calls, no extended precision).
#pragma once

#include <cstddef>
#include <cstdint>

// x^y, rounded to nearest with an error below 0.51 units in the last place
// for x > 0 and |y log x| up to the range of double. Exact values: x^0 = 1,
// 1^y = 1, 0^y = 0 for y > 0; results below the normal range are rounded
// once, on the subnormal grid. Outside x >= 0 the usual rules of pow hold
// (NaN for x < 0 and y not an integer, the sign of x for odd integer y).
double powlog_pow(double x, double y);

// The four-lane functions below (POWLOG_LANES) run the same operations as the
// scalar ones in SIMD lanes, with the wider instructions of the processor
// chosen at run time, and give their bits.

// out[l] = powlog_pow(x[l], y) for the four lanes l = 0..3, bit for bit: the
// common path of the estimators' arguments runs in the lanes, and a lane that
// needs a special case takes the scalar function. out may be x.
void powlog_pow4(const double* x, double y, double* out);

// out[4 g + l] = powlog_pow(x[l], y[g]) for the four lanes l = 0..3 and the
// count exponents g, bit for bit; the powers of several exponents of a set
// of whole and half numbers share their partial products. out must not
// overlap x.
void powlog_pow4_each(const double* x, const double* y, std::size_t count, double* out);

// Up to MOST exponents analysed once, for many calls of powlog_pow4_planned
// with the same exponents. y must outlive the plan.
struct Powlog_exponents {
  static constexpr std::size_t MOST = 16;
  const double* y;
  std::size_t count;          // at most MOST: the first ones of powlog_plan's count
  std::uint64_t powers;       // bit k: x^k is formed in double-double
  bool any_half;              // some exponent is a whole number and a half
  bool any_other;             // some exponent takes the exp and log route
  signed char whole[MOST];    // its whole part, or -1 for the exp and log route
  signed char half[MOST];     // 1 for the half
};
void powlog_plan(const double* y, std::size_t count, Powlog_exponents* plan);

// out[4 g + l] = powlog_pow(x[l], plan.y[g]) for g < plan.count, bit for bit.
void powlog_pow4_planned(const Powlog_exponents& plan, const double* x, double* out);

// The natural logarithm, rounded to nearest with an error below 0.51 units in
// the last place; powlog_log(1) = 0 exactly, powlog_log(0) = -inf, NaN for
// x < 0.
double powlog_log(double x);

// out[l] = powlog_log(x[l]) for the four lanes l = 0..3, bit for bit. out may
// be x.
void powlog_log4(const double* x, double* out);

namespace powlog_detail {

// Bit 4 g + l set where the planned four-lane pow keeps the power that it
// formed directly for lane l and exponent g; the other lanes take the scalar
// function (or the exp and log route). For the tests of its rounding margins.
std::uint64_t direct_lanes(const Powlog_exponents& plan, const double* x);

}  // namespace powlog_detail
