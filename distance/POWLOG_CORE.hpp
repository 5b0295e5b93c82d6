// The arithmetic that the scalar pow and log (POWLOG) and their four-lane
// forms (POWLOG_LANES) share, written once over the value type V: double for
// the scalar functions, lanes::Lanes for four values side by side. Both forms
// instantiate the same templates, so each lane runs exactly the operations of
// the scalar function, in the same order and grouping, and rounds alike.
//
// Products are exact through Veltkamp's splitting and Dekker's product, sums
// through Knuth's two-sum; every helper is inlined, so that no vector crosses
// a call.
#pragma once

#include <bit>
#include <cstdint>

#include "records/LANES.hpp"

namespace powlog_core {

// A value hi + lo with |lo| at most half an ulp of hi.
template <class V>
struct Dd {
  V hi;
  V lo;
};

// x in every lane of V.
template <class V>
V splat(double x);
template <>
[[gnu::always_inline]] inline double splat<double>(double x) {
  return x;
}
template <>
[[gnu::always_inline]] inline lanes::Lanes splat<lanes::Lanes>(double x) {
  return lanes::broadcast(x);
}

// a + b exactly, for any a and b.
template <class V>
[[gnu::always_inline]] inline Dd<V> two_sum(const V& a, const V& b) {
  const V s = a + b;
  const V bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly, when |a| >= |b| or a = 0.
template <class V>
[[gnu::always_inline]] inline Dd<V> fast_two_sum(const V& a, const V& b) {
  const V s = a + b;
  return {s, b - (s - a)};
}

// a = hi + lo with hi and lo of at most 26 significant bits (|a| < 2^995).
template <class V>
[[gnu::always_inline]] inline Dd<V> split(const V& a) {
  const V t = 134217729.0 * a;  // 2^27 + 1
  const V hi = t - (t - a);
  return {hi, a - hi};
}

// a * b exactly, as long as nothing underflows.
template <class V>
[[gnu::always_inline]] inline Dd<V> two_prod(const V& a, const V& b) {
  const V p = a * b;
  const Dd<V> as = split(a);
  const Dd<V> bs = split(b);
  return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

// a * a exactly, as long as nothing underflows.
template <class V>
[[gnu::always_inline]] inline Dd<V> two_square(const V& a) {
  const V p = a * a;
  const Dd<V> as = split(a);
  return {p, ((as.hi * as.hi - p) + 2.0 * as.hi * as.lo) + as.lo * as.lo};
}

// The double-double products of the direct powers, not renormalised.
template <class V>
[[gnu::always_inline]] inline Dd<V> dd_square(const Dd<V>& a) {
  Dd<V> p = two_square(a.hi);
  p.lo += 2.0 * a.hi * a.lo;
  return p;
}

template <class V>
[[gnu::always_inline]] inline Dd<V> dd_times(const Dd<V>& a, const V& b) {
  Dd<V> p = two_prod(a.hi, b);
  p.lo += a.lo * b;
  return p;
}

template <class V>
[[gnu::always_inline]] inline Dd<V> dd_product(const Dd<V>& a, const Dd<V>& b) {
  Dd<V> p = two_prod(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return p;
}

// The bits of a double and back, for one value or four.
[[gnu::always_inline]] inline std::uint64_t bits_of(double x) {
  return std::bit_cast<std::uint64_t>(x);
}
[[gnu::always_inline]] inline double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }
[[gnu::always_inline]] inline lanes::Lane_bits bits_of(const lanes::Lanes& x) {
  return std::bit_cast<lanes::Lane_bits>(x);
}
[[gnu::always_inline]] inline lanes::Lanes from_bits(const lanes::Lane_bits& b) {
  return std::bit_cast<lanes::Lanes>(b);
}

constexpr std::uint64_t MANTISSA = (std::uint64_t{1} << 52) - 1;

// ln 2 = LN2_HI + LN2_LO with LN2_HI of 42 bits, so that e LN2_HI is exact for
// every exponent e; ln2/128 = LN2_BY_N_HI + LN2_BY_N_LO with the high part of
// 35 bits, so that q LN2_BY_N_HI is exact for |q| < 2^18.
constexpr double LN2_HI = 0x1.62e42fefa3800p-1;
constexpr double LN2_LO = 0x1.ef35793c76730p-45;
constexpr double LN2_BY_N_HI = 0x1.62e42fefc0000p-8;
constexpr double LN2_BY_N_LO = -0x1.c610ca86c3899p-44;
constexpr double N_BY_LN2 = 0x1.71547652b82fep+7;
// Added to t 128/ln2, it leaves the nearest integer k in the low bits: the
// sum lies in [2^52, 2^53), where the doubles are the integers.
constexpr double SHIFT = 0x1.8p52;

// ln x in double-double from its reduction x = 2^e m, m in [0.708984375,
// 1.41796875), with the table row of m: r = m c - 1 exactly (m = m_hi + m_lo
// with m_hi of 33 bits and m_lo of 20, c of 20 bits; m_hi c lies within 2^-7
// of 1, so subtracting 1 is exact), then ln x = e ln2 - ln c + log1p(r) with
// log1p(r) = r - r^2/2 + r^3/3 - ...: r^2/2 in double-double, the rest (below
// 2^-17 of r) in double, up to r^11.
template <class V>
[[gnu::always_inline]] inline Dd<V> log_reduced(const V& m, const V& c, const V& neg_log_hi,
                                                const V& neg_log_lo, const V& ed) {
  const V m_hi = from_bits(bits_of(m) & ~((std::uint64_t{1} << 20) - 1));
  const V m_lo = m - m_hi;
  const Dd<V> r = two_sum(m_hi * c - 1.0, m_lo * c);

  Dd<V> square = two_square(r.hi);
  square.lo += 2.0 * r.hi * r.lo;
  // In pairs of terms (Estrin's scheme), for a shorter chain of dependent
  // operations.
  const V x1 = r.hi;
  const V x2 = square.hi;
  const V x4 = x2 * x2;
  const V p01 = 1.0 / 3.0 + x1 * (-1.0 / 4.0);
  const V p23 = 1.0 / 5.0 + x1 * (-1.0 / 6.0);
  const V p45 = 1.0 / 7.0 + x1 * (-1.0 / 8.0);
  const V p67 = 1.0 / 9.0 + x1 * (-1.0 / 10.0);
  const double p8 = 1.0 / 11.0;
  const V tail = (x2 * x1) * ((p01 + x2 * p23) + x4 * ((p45 + x2 * p67) + x4 * p8));
  Dd<V> log1p = fast_two_sum(r.hi, -0.5 * square.hi);
  log1p.lo += r.lo + (-0.5 * square.lo) + tail;

  // e ln2 - ln c, then the sum of the three.
  Dd<V> base = two_sum(ed * LN2_HI, neg_log_hi);
  base.lo += ed * LN2_LO + neg_log_lo;
  const Dd<V> sum = two_sum(base.hi, log1p.hi);
  return fast_two_sum(sum.hi, sum.lo + base.lo + log1p.lo);
}

// t = y ln x in double-double, normalised.
template <class V>
[[gnu::always_inline]] inline Dd<V> times_log(const V& y, const Dd<V>& L) {
  Dd<V> t = two_prod(y, L.hi);
  t.lo += y * L.lo;
  return fast_two_sum(t.hi, t.lo);
}

// The reduction of exp t: t = (128 q + j) ln2/128 + u, |u| <= ln2/256 (and a
// hair), k = 128 q + j = t 128/ln2 rounded to the nearest integer (|k| <
// 2^18), read from the low bits of shifted; kd = k. ex = exp(u) = 1 + u +
// u^2/2 + u^3/6 + ...: u^2/2 in double-double, the rest (below 2^-25) in
// double, up to u^7.
template <class V>
struct Exp_reduced {
  V shifted;
  V kd;
  Dd<V> ex;
};

template <class V>
[[gnu::always_inline]] inline Exp_reduced<V> exp_reduced(const Dd<V>& t) {
  const V shifted = t.hi * N_BY_LN2 + SHIFT;
  const V kd = shifted - SHIFT;
  // k LN2_BY_N_HI is exact.
  const Dd<V> d = two_sum(t.hi, -(kd * LN2_BY_N_HI));
  const Dd<V> u = two_sum(d.hi, d.lo + (t.lo - kd * LN2_BY_N_LO));

  Dd<V> half = two_square(u.hi);
  half.lo += 2.0 * u.hi * u.lo;
  half.hi *= 0.5;
  half.lo *= 0.5;
  const V v = u.hi;
  const V v2 = 2.0 * half.hi;
  const V tail = (half.hi * v) * ((1.0 / 3.0 + v * (1.0 / 12.0)) +
                                  v2 * ((1.0 / 60.0 + v * (1.0 / 360.0)) + v2 * (1.0 / 2520.0)));
  Dd<V> s = fast_two_sum(u.hi, half.hi);
  s.lo += u.lo + half.lo + tail;
  Dd<V> ex = fast_two_sum(splat<V>(1.0), s.hi);
  ex.lo += s.lo;
  return {shifted, kd, ex};
}

// R = 2^(j/128) exp(u) from the table's p = 2^(j/128): a value in [0.99,
// 2.01), normalised; the result is R 2^q.
template <class V>
[[gnu::always_inline]] inline Dd<V> exp_reconstructed(const V& p_hi, const V& p_lo,
                                                      const Dd<V>& ex) {
  Dd<V> product = two_prod(p_hi, ex.hi);
  product.lo += p_hi * ex.lo + p_lo * ex.hi;
  return fast_two_sum(product.hi, product.lo);
}

}  // namespace powlog_core
