// The four-lane forms of pow and log: the common path of the estimators'
// arguments in SIMD lanes, with the arithmetic of POWLOG_CORE that the scalar
// functions use, so that every lane gets the bits of powlog_pow or
// powlog_log; a lane that needs a special case takes the scalar function. For
// whole and half exponents the power is formed directly and kept wherever it
// provably rounds like the exp and log route (see half_integer_exponent).
// Each entry point is built for baseline x86-64 and, where the processor has
// them, AVX2 and AVX-512, chosen at run time (KELVO_CLONES_AVX512); all round
// every operation alike.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "distance/POWLOG.hpp"
#include "distance/POWLOG_CORE.hpp"
#include "distance/POWLOG_TABLES.hpp"
#include "records/LANES.hpp"

namespace {

using lanes::broadcast;
using lanes::Lane_bits;
using lanes::Lane_ints;
using lanes::Lanes;
using powlog_core::bits_of;
using powlog_core::from_bits;
using powlog_core::MANTISSA;
typedef powlog_core::Dd<Lanes> Dd4;

// The lanes whose mask is set (all ones) in the returned bits of 1 << lane.
[[gnu::always_inline]] inline unsigned lanes_of(const Lane_ints& mask) {
  unsigned set = 0;
  for (unsigned l = 0; l < lanes::LANES; ++l) {
    if (mask[l] != 0) set |= 1u << l;
  }
  return set;
}

// x where mask is set, 0.5 elsewhere: a stand-in on the common path, whose
// result is never read.
[[gnu::always_inline]] inline Lanes or_half(const Lane_ints& mask, const Lanes& x) {
  const Lane_bits keep = __builtin_convertvector(mask, Lane_bits);
  return from_bits((bits_of(x) & keep) | (bits_of(broadcast(0.5)) & ~keep));
}

// The log of POWLOG for four normal, positive and finite x.
[[gnu::always_inline]] inline Dd4 log_dd4(const Lanes& x) {
  const Lane_bits ix = bits_of(x);
  Lane_ints e = __builtin_convertvector(ix >> 52, Lane_ints) - 1023;
  const Lane_bits fraction = ix & MANTISSA;
  // m in [0.708984375, 1.41796875), x = 2^e m; upper is all ones where m < 1.
  const Lane_ints upper = __builtin_convertvector((fraction >> 44) >= 107, Lane_ints);
  const Lane_bits m_bits = fraction | (__builtin_convertvector(1023 + upper, Lane_bits) << 52);
  e -= upper;
  const Lane_bits row = (m_bits >> 44) - ((std::uint64_t{1022} << 8) + 107);
  const powlog_tables::Log_row& t0 = powlog_tables::LOG_TABLE[row[0]];
  const powlog_tables::Log_row& t1 = powlog_tables::LOG_TABLE[row[1]];
  const powlog_tables::Log_row& t2 = powlog_tables::LOG_TABLE[row[2]];
  const powlog_tables::Log_row& t3 = powlog_tables::LOG_TABLE[row[3]];
  const Lanes c = {t0.c, t1.c, t2.c, t3.c};
  const Lanes neg_log_hi = {t0.neg_log_hi, t1.neg_log_hi, t2.neg_log_hi, t3.neg_log_hi};
  const Lanes neg_log_lo = {t0.neg_log_lo, t1.neg_log_lo, t2.neg_log_lo, t3.neg_log_lo};
  return powlog_core::log_reduced(from_bits(m_bits), c, neg_log_hi, neg_log_lo,
                                  __builtin_convertvector(e, Lanes));
}

// The common path of the scalar pow for four lanes. It covers x normal,
// positive, finite and not 1, 0 < y <= 2^64, and a normal result (-746 <=
// t.hi <= 710 and -1021 <= q <= 1023); the lanes outside it are set in
// *fallback (bit l for lane l) and their result is to be taken from
// powlog_pow. The result comes back through a pointer: a 256-bit vector
// returned by value between the clones and this function would not have one
// calling convention.
[[gnu::always_inline]] inline void positive_pow4(const Lanes& x_in, double y, unsigned* fallback,
                                                 Lanes* result) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  const Lane_ints common_x = (x_in >= 0x1p-1022) & (x_in < INF) & (x_in != 1.0);
  const unsigned off_x = 0xfu & ~lanes_of(common_x);
  const bool common_y = y > 0.0 && y <= 0x1p64;
  const Lanes x = or_half(common_x, x_in);

  const Dd4 t = powlog_core::times_log(broadcast(y), log_dd4(x));
  const powlog_core::Exp_reduced<Lanes> reduced = powlog_core::exp_reduced(t);
  // k from the low bits of the shifted sum.
  const Lane_ints k = __builtin_convertvector(bits_of(reduced.shifted) & MANTISSA, Lane_ints) -
                      (std::int64_t{1} << 51);
  const Lane_ints q = k >> 7;
  const Lane_ints j = k & 127;
  const powlog_tables::Exp_row& p0 = powlog_tables::EXP_TABLE[j[0]];
  const powlog_tables::Exp_row& p1 = powlog_tables::EXP_TABLE[j[1]];
  const powlog_tables::Exp_row& p2 = powlog_tables::EXP_TABLE[j[2]];
  const powlog_tables::Exp_row& p3 = powlog_tables::EXP_TABLE[j[3]];
  const Lanes p_hi = {p0.hi, p1.hi, p2.hi, p3.hi};
  const Lanes p_lo = {p0.lo, p1.lo, p2.lo, p3.lo};
  const Dd4 R = powlog_core::exp_reconstructed(p_hi, p_lo, reduced.ex);

  // Where q is out of the normal range the scale is garbage, never read.
  const Lanes scale = from_bits(__builtin_convertvector(q + 1023, Lane_bits) << 52);
  const Lane_ints normal = (t.hi <= 710.0) & (t.hi >= -746.0) & (q >= -1021) & (q <= 1023);
  *fallback = off_x | (0xfu & ~lanes_of(normal)) | (common_y ? 0u : 0xfu);
  *result = (R.hi + R.lo) * scale;
}

// The estimators' exponents are the r values of the enzymes: lengths of
// recognition sequences, whole or half numbers of bases. For such a y the
// power is formed directly: x^n by squarings and products in double-double,
// times sqrt(x) in double-double for a half. The partial powers are not
// renormalised between products (their low parts grow to at most 2^-47 of
// the high ones in the five squarings of x^32), only the result is, and the
// relative error stays below 2^-85. That is far closer than the exp and log
// route above, whose error before its one rounding stays below 2^-70, so
// where the double-double value lies more than 2^-62 (relative to the power
// of two below it) away from every half-way point between two doubles, both
// round to the same double, the correctly rounded x^y. Only the lanes closer
// to a half-way point than that (about one in 500) take the exp and log
// route, so every lane gets the bits of powlog_pow.

// y = n + half/2 with 0 <= n <= 32; false for any other y.
bool half_integer_exponent(double y, int* n, int* half) {
  if (!(y >= 0.5 && y <= 32.5)) return false;
  const double twice = 2.0 * y;  // exact
  const int whole = static_cast<int>(twice);
  if (static_cast<double>(whole) != twice) return false;
  *n = whole >> 1;
  *half = whole & 1;
  return true;
}

// The double-double powers x^k of four lanes that a set of exponents needs,
// each k > 1 from x^(k/2) squared or from x^(k-1) x, so that the powers 4, 5
// and 6 of the common r values take five products together.
constexpr int MOST_WHOLE = 32;

struct Powers4 {
  Lanes x;
  std::uint64_t needed = 0;  // bit k: x^k is wanted
  Dd4 power[MOST_WHOLE + 1];
};

// The powers that the wanted ones are formed from, added to the set.
std::uint64_t closed_powers(std::uint64_t needed) {
  const int most = 63 - __builtin_clzll(needed | 2u);
  for (int k = most; k > 1; --k) {
    if ((needed >> k & 1u) == 0) continue;
    needed |= std::uint64_t{1} << (k % 2 == 0 ? k / 2 : k - 1);
  }
  return needed;
}

// p.needed holds a closed set of powers.
[[gnu::always_inline]] inline void form_powers4(Powers4& p) {
  using powlog_core::dd_square;
  using powlog_core::dd_times;
  const int most = 63 - __builtin_clzll(p.needed | 2u);
  // The powers up to 8 in straight-line code, so that the independent ones
  // overlap; the rest, if any, in a loop.
  const auto wanted = [&p](int k) { return (p.needed >> k & 1u) != 0; };
  const Dd4 p1 = {p.x, broadcast(0.0)};
  p.power[1] = p1;
  if (most < 2) return;
  const Dd4 p2 = powlog_core::two_square(p.x);
  p.power[2] = p2;
  const Dd4 p3 = wanted(3) ? dd_times(p2, p.x) : p2;
  const Dd4 p4 = wanted(4) ? dd_square(p2) : p2;
  p.power[3] = p3;
  p.power[4] = p4;
  if (wanted(5)) p.power[5] = dd_times(p4, p.x);
  if (wanted(6)) p.power[6] = dd_square(p3);
  if (wanted(7)) p.power[7] = dd_times(p.power[6], p.x);  // the set holds 6 with 7
  if (wanted(8)) p.power[8] = dd_square(p4);
  for (int k = 9; k <= most; ++k) {
    if (!wanted(k)) continue;
    p.power[k] = k % 2 == 0 ? dd_square(p.power[k / 2]) : dd_times(p.power[k - 1], p.x);
  }
}

// The margin of a directly formed power, relative to the power of two at or
// below it: a value farther than this from every half-way point rounds like
// the exp and log route.
constexpr double DIRECT_MARGIN = 0x1p-62;

// x^(n + half/2) from the formed powers and, for a half, sqrt(x) in
// double-double, for the lanes whose value lies clear of the half-way points;
// the other lanes, and those outside 2^-27 <= x < 1, are set in *off. For
// x < 1 every partial power lies above the result and s^2 = x, and with
// x >= 2^-27 the result of an exponent up to 32.5 stays above 2^-900: every
// product and its error terms stay in the normal range, where they are exact.
[[gnu::always_inline]] inline void half_integer_pow4(const Powers4& p, const Dd4& root,
                                                     const Lane_ints& usable, int n, int half,
                                                     Lane_ints* off, Lanes* result) {
  Dd4 power;
  if (half == 0) {
    power = p.power[n];
  } else {
    power = n > 0 ? powlog_core::dd_product(p.power[n], root) : root;
  }
  power = powlog_core::fast_two_sum(power.hi, power.lo);
  // power.hi is the double nearest to power.hi + power.lo; it is the
  // correctly rounded x^y when |power.lo| stays short of half a unit in the
  // last place by the margin. At a power of two the half-way point below is
  // half as far: such a rare lane (exact powers such as 0.5^4 among them)
  // takes the scalar function.
  const Lane_bits bits = bits_of(power.hi);
  const Lanes scale = from_bits(bits & (std::uint64_t{0x7ff} << 52));  // 2^E <= power.hi
  const Lanes bound = scale * (0x1p-53 - DIRECT_MARGIN);
  const Lanes magnitude = from_bits(bits_of(power.lo) & ~(std::uint64_t{1} << 63));
  const Lane_ints power_of_two = __builtin_convertvector((bits & MANTISSA) == 0, Lane_ints);
  *off = ~(usable & (magnitude < bound)) | power_of_two;
  *result = power.hi;
}

// One exponent by the exp and log route, the lanes off its common path from
// the scalar function. Its clones are kept out of line (a multiversioned
// function is called through its dispatcher, never inlined), so that the
// direct powers below run in a small frame.
[[gnu::always_inline]] inline void exp_log_pow4_body(const double* x, double y, double* out) {
  const Lanes vx = lanes::load(x);
  unsigned fallback = 0;
  Lanes result;
  positive_pow4(vx, y, &fallback, &result);
  lanes::store(out, result);
  for (unsigned l = 0; fallback != 0; ++l, fallback >>= 1) {
    if ((fallback & 1u) != 0) out[l] = powlog_pow(vx[l], y);
  }
}

// Each clone is a thin entry point around an inline body: clang refuses, in a
// function built for AVX2, a call of a lane helper that returns a vector.
KELVO_CLONES_AVX512 void exp_log_pow4(const double* x, double y, double* out) {
  exp_log_pow4_body(x, y, out);
}

// The partial powers of the half-integer exponents of a plan, shared by all
// of them, and sqrt(x) for the halves; usable is set on the lanes with 2^-27
// <= x < 1, the others compute on a stand-in.
[[gnu::always_inline]] inline void form_direct_powers(const Powlog_exponents* plan, const Lanes& vx,
                                                      Powers4* powers, Dd4* root,
                                                      Lane_ints* usable) {
  *usable = (vx >= 0x1p-27) & (vx < 1.0);
  powers->x = or_half(*usable, vx);
  *root = Dd4{broadcast(0.0), broadcast(0.0)};
  if (plan->powers != 0 || plan->any_half) {
    powers->needed = plan->powers;
    form_powers4(*powers);
    if (plan->any_half) {
      // sqrt(x) = s + (x - s^2)/(2s) in double-double; x - s^2 is exact.
      Lanes s;
      for (unsigned l = 0; l < lanes::LANES; ++l) s[l] = __builtin_sqrt(powers->x[l]);
      const Dd4 s2 = powlog_core::two_square(s);
      *root = powlog_core::fast_two_sum(s, ((powers->x - s2.hi) - s2.lo) / (2.0 * s));
    }
  }
}

[[gnu::always_inline]] inline void planned_pow4_body(const Powlog_exponents* plan, const double* x,
                                                     double* out) {
  const Lanes vx = lanes::load(x);
  // The half-integer exponents share their partial powers; the others take
  // the exp and log route one by one.
  Powers4 powers;
  Dd4 root;
  Lane_ints usable;
  form_direct_powers(plan, vx, &powers, &root, &usable);
  const std::size_t count = plan->count;
  // The lanes to take from the scalar function, looked at one by one only
  // when some lane of some exponent needs it; that rare case forms the
  // powers' masks again rather than keep one per exponent on every call.
  Lane_ints any_off = {0, 0, 0, 0};
  for (std::size_t g = 0; g < count; ++g) {
    if (plan->whole[g] < 0) continue;
    Lanes result;
    Lane_ints off;
    half_integer_pow4(powers, root, usable, plan->whole[g], plan->half[g], &off, &result);
    any_off |= off;
    lanes::store(out + lanes::LANES * g, result);
  }
  if (lanes_of(any_off) != 0) {
    // The rare lanes off the common path: the branches of the scalar function.
    for (std::size_t g = 0; g < count; ++g) {
      if (plan->whole[g] < 0) continue;
      Lanes result;
      Lane_ints off;
      half_integer_pow4(powers, root, usable, plan->whole[g], plan->half[g], &off, &result);
      for (unsigned l = 0; l < lanes::LANES; ++l) {
        if (off[l] != 0) out[lanes::LANES * g + l] = powlog_pow(vx[l], plan->y[g]);
      }
    }
  }
  if (plan->any_other) {
    for (std::size_t g = 0; g < count; ++g) {
      if (plan->whole[g] < 0) exp_log_pow4(x, plan->y[g], out + lanes::LANES * g);
    }
  }
}

KELVO_CLONES_AVX512 void planned_pow4(const Powlog_exponents* plan, const double* x, double* out) {
  planned_pow4_body(plan, x, out);
}

[[gnu::always_inline]] inline void log4_body(const double* x, double* out) {
  const Lanes vx = lanes::load(x);
  constexpr double INF = std::numeric_limits<double>::infinity();
  // Lanes off the common path compute on 0.5 and take the scalar function.
  const Lane_ints normal = (vx >= 0x1p-1022) & (vx < INF);
  const Dd4 L = log_dd4(or_half(normal, vx));
  lanes::store(out, L.hi + L.lo);
  for (unsigned l = 0, off = 0xfu & ~lanes_of(normal); off != 0; ++l, off >>= 1) {
    if ((off & 1u) != 0) out[l] = powlog_log(vx[l]);
  }
}

KELVO_CLONES_AVX512 void log4(const double* x, double* out) {
  log4_body(x, out);
}

}  // namespace

void powlog_plan(const double* y, std::size_t count, Powlog_exponents* plan) {
  plan->y = y;
  plan->count = count < Powlog_exponents::MOST ? count : Powlog_exponents::MOST;
  plan->powers = 0;
  plan->any_half = false;
  plan->any_other = false;
  for (std::size_t g = 0; g < plan->count; ++g) {
    int n = 0;
    int half = 0;
    if (half_integer_exponent(y[g], &n, &half)) {
      plan->whole[g] = static_cast<signed char>(n);
      plan->half[g] = static_cast<signed char>(half);
      if (n > 0) plan->powers |= std::uint64_t{1} << n;
      if (half != 0) plan->any_half = true;
    } else {
      plan->whole[g] = -1;
      plan->half[g] = 0;
      plan->any_other = true;
    }
  }
  plan->powers = closed_powers(plan->powers);
}

// The clones stay inside this file: a multiversioned function with external
// linkage is not resolved alike by every compiler.
void powlog_pow4_planned(const Powlog_exponents& plan, const double* x, double* out) {
  planned_pow4(&plan, x, out);
}

void powlog_pow4(const double* x, double y, double* out) {
  Powlog_exponents plan;
  powlog_plan(&y, 1, &plan);
  powlog_pow4_planned(plan, x, out);
}

void powlog_pow4_each(const double* x, const double* y, std::size_t count, double* out) {
  for (std::size_t first = 0; first < count; first += Powlog_exponents::MOST) {
    Powlog_exponents plan;
    powlog_plan(y + first, count - first, &plan);
    powlog_pow4_planned(plan, x, out + lanes::LANES * first);
  }
}

void powlog_log4(const double* x, double* out) { log4(x, out); }

namespace powlog_detail {

std::uint64_t direct_lanes(const Powlog_exponents& plan, const double* x) {
  Powers4 powers;
  Dd4 root;
  Lane_ints usable;
  form_direct_powers(&plan, lanes::load(x), &powers, &root, &usable);
  std::uint64_t kept = 0;
  for (std::size_t g = 0; g < plan.count; ++g) {
    if (plan.whole[g] < 0) continue;
    Lanes result;
    Lane_ints off;
    half_integer_pow4(powers, root, usable, plan.whole[g], plan.half[g], &off, &result);
    kept |= static_cast<std::uint64_t>(0xfu & ~lanes_of(off)) << (lanes::LANES * g);
  }
  return kept;
}

}  // namespace powlog_detail
