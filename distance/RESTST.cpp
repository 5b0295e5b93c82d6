// Genetic distances from restriction-site data: for every pair of samples an
// iterative estimate of the proportion P of differing nucleotides pooled over
// the weighted enzymes, corrected into substitutions per site by Jukes and
// Cantor, with the standard error from the information sum at the final P.
#include "distance/RESTST.hpp"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "records/MESSAGE.hpp"

namespace {

constexpr const char* MODULE = "RESTST";

constexpr double FLOOR = 0x1p-51;         // lowest start value
constexpr double TOLERANCE = 1e-05;       // stop when P moves less than this
constexpr unsigned MAXIMUM_ITERATION = 10000;

// The counts of one enzyme for one pair, as exact integers.
struct Sites {
  double r;
  unsigned m_i;
  unsigned m_j;
  unsigned m_ij;
};

Sites sites_of(const Redata& enzyme, std::size_t i, std::size_t j, std::size_t k_pair) {
  return {enzyme.number_bases, enzyme.fragment[i], enzyme.fragment[j],
          enzyme.shared_fragment[k_pair]};
}

[[noreturn]] void overflow_end() {
  run_time_error("\r restst: floating point overflow\n");
  fatal_end();
}

// The start value of the iteration from the start enzyme's counts.
double start_value(const Sites& s) {
  if (2 * s.m_ij > s.m_i + s.m_j) {
    run_time_error("\r restst: # of shared fragments > # of fragments\n");
    fatal_end();
  }
  const double inverse_r = 1.0 / s.r;
  double P = 1.0 - std::pow(static_cast<double>(2 * s.m_ij) / static_cast<double>(s.m_i + s.m_j),
                            inverse_r);
  if (P < FLOOR) P = FLOOR;
  return P;
}

// The standard error for 0 < P < 0.75 (the caller saturates P >= 0.75). Enzymes without a site in the pair add exactly nothing
// to invar; they are skipped so that (1 - S) rounding to 0 for a tiny P cannot
// turn their zero term into 0/0.
double standard_error(const Relist* rslist, const Tvcdata* wgt_re, std::size_t i, std::size_t j,
                      std::size_t k_pair, double P) {
  double invar = 0.0;
  for (std::size_t k = 0; k < rslist->size; ++k) {
    const unsigned w = wgt_re->data[k];
    if (w == 0) continue;
    const Sites s = sites_of(rslist->data[k], i, j, k_pair);
    if (s.m_i + s.m_j == 0) continue;
    const double S = std::pow(1.0 - P, s.r);
    invar += static_cast<double>(s.m_i + s.m_j) * (static_cast<double>(w) * s.r * s.r) * S /
             ((2.0 - S) * (1.0 - S));
  }
  const double jukes = 1.0 - P / 0.75;
  const double complement = 1.0 - P;
  invar = invar * (jukes * jukes) / (complement * complement);
  const double v = 1.0 / invar;
  if (0.0 < v && v < SATURATED) return std::sqrt(v);
  if (std::isnan(v)) {
    // Only an r value so large that r*r overflows gets here (inf * 0 in a term).
    run_time_error("\r restst: floating point overflow\n");
    return SATURATED;
  }
  return v;
}

}  // namespace

namespace restst_detail {

Pair_estimate estimate_pair(const Relist* rslist, std::uint16_t number_samples,
                            const Tvcdata* wgt_re, unsigned i, unsigned j, Boolean bvar) {
  Pair_estimate estimate;
  const std::size_t k_pair = pair_index(i, j, number_samples);

  // The start enzyme: the first weighted one with a site in either sample. An
  // enzyme that misses both samples adds nothing to the sums, and as the start
  // enzyme it would make the start value 0/0.
  for (std::size_t k = 0; k < rslist->size; ++k) {
    if (wgt_re->data[k] == 0) continue;
    const Redata& enzyme = rslist->data[k];
    if (enzyme.fragment[i] + enzyme.fragment[j] == 0) continue;
    estimate.start_enzyme = static_cast<int>(k);
    break;
  }
  if (estimate.start_enzyme < 0) {
    // Nothing to estimate from: the pair gets the saturated value, and the
    // distance run says which pair it is.
    if (bvar == TRUE) {
      char text[128];
      std::snprintf(text, sizeof text,
                    "\r restst: no restriction site in samples %u and %u; "
                    "the distance cannot be estimated\n",
                    i + 1, j + 1);
      run_time_warning(text);
      estimate.stderror = SATURATED;
    }
    estimate.distance = SATURATED;
    return estimate;
  }

  double P = start_value(
      sites_of(rslist->data[static_cast<std::size_t>(estimate.start_enzyme)], i, j, k_pair));
  estimate.start = P;

  unsigned iteration = 0;
  for (;;) {
    if (iteration == MAXIMUM_ITERATION) {
      run_time_error("\r restst: beyond the maximum limit of iteration\n");
      fatal_end();
    }
    // P is the same for every enzyme of the pass; the start enzyme is weighted,
    // so the pass always reaches this test.
    if (!(0.0 < P && P < 1.0)) overflow_end();
    double nume = 0.0;
    double denom = 0.0;
    for (std::size_t k = 0; k < rslist->size; ++k) {
      const unsigned w = wgt_re->data[k];
      if (w == 0) continue;
      const Sites s = sites_of(rslist->data[k], i, j, k_pair);
      const double mhat = static_cast<double>(s.m_i + s.m_j) / 2.0;
      const double coef = std::pow(1.0 - P, s.r);
      nume += static_cast<double>(w) * s.r * (mhat - static_cast<double>(s.m_ij)) /
              ((1.0 - coef) * (2.0 - coef));
      denom += static_cast<double>(w) * s.r * mhat / (2.0 - coef);
    }
    const double P1 = P;
    P = P1 * nume / denom;
    ++estimate.updates;
    if (std::fabs(P - P1) < TOLERANCE || P == 0.0) break;
    iteration += 1;
  }
  estimate.P = P;

  // P = 0.75 exactly would take the logarithm of 0 and divide by 0 in the
  // standard error: it is saturated like every P beyond it.
  if (P >= 0.75) {
    estimate.distance = SATURATED;
    if (bvar == TRUE) {
      run_time_error("\r restst: floating point overflow\n");
      estimate.stderror = SATURATED;
    }
    return estimate;
  }
  estimate.distance = P > 0.0 ? -0.75 * std::log(1.0 - P / 0.75) : 0.0;
  if (bvar == TRUE) {
    estimate.stderror = P > 0.0 ? standard_error(rslist, wgt_re, i, j, k_pair, P) : 0.0;
  }
  return estimate;
}

}  // namespace restst_detail

int restst(const Relist* rslist, std::uint16_t number_samples, const Tvcdata* wgt_re, Utmtx* dst,
           Utmtx* stddst) {
  if (number_samples < 2) {
    run_time_error("\r restst: less than two samples\n");
    return 1;
  }
  const std::size_t n = number_samples;
  const std::size_t number_comparisons = n * (n - 1) / 2;
  if (rslist == nullptr) {
    file_line_error(MODULE);
    return 3;
  }
  if (rslist->size > 0 && rslist->data == nullptr) {
    file_line_error(MODULE);
    return 4;
  }
  for (std::size_t k = 0; k < rslist->size; ++k) {
    const Redata& enzyme = rslist->data[k];
    if (!(enzyme.number_bases > 0.0)) {
      run_time_error("\r restst: non psotive value for r\n");
      fatal_end();
    }
    if (enzyme.fragment == nullptr) {
      file_line_error(MODULE);
      return 5;
    }
    if (enzyme.shared_fragment == nullptr) {
      file_line_error(MODULE);
      return 6;
    }
  }
  if (dst == nullptr) {
    file_line_error(MODULE);
    return 7;
  }
  kassert(dst->size == number_comparisons, "dst->size == number_comparisons");
  kassert(dst->size_vector == number_samples, "dst->size_vector == number_samples");

  const Boolean bvar = stddst != nullptr ? TRUE : FALSE;
  for (unsigned i = 0; i + 1 < n; ++i) {
    for (unsigned j = i + 1; j < n; ++j) {
      const restst_detail::Pair_estimate estimate =
          restst_detail::estimate_pair(rslist, number_samples, wgt_re, i, j, bvar);
      const std::size_t k_pair = pair_index(i, j, n);
      dst->data[k_pair] = estimate.distance;
      if (bvar == TRUE) stddst->data[k_pair] = estimate.stderror;
    }
  }
  return 0;
}
