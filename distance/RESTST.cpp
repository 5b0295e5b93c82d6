// Genetic distances from restriction-site data: for every pair of samples an
// iterative estimate of the proportion P of differing nucleotides pooled over
// the weighted enzymes, corrected into substitutions per site by Jukes and
// Cantor, with the standard error from the information sum at the final P.
// pow and log are our own (POWLOG), so that the bits are the same on every
// processor. This file holds the entry checks and the reference estimator,
// pair by pair as the estimate is written; restst runs the four-lane form
// beside it (RESTST_LANES), which gives the same bits, and falls back on this
// one when the lanes' working tables are refused.
#include "distance/RESTST.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "distance/POWLOG.hpp"
#include "distance/RESTST_DETAIL.hpp"
#include "records/MESSAGE.hpp"

namespace {

constexpr const char* MODULE = "RESTST";

}  // namespace

namespace restst_detail {

int overflow_end() {
  run_time_error("\r restst: floating point overflow\n");
  return RUN_ENDS;
}

int too_many_shared_end() {
  run_time_error("\r restst: # of shared fragments > # of fragments\n");
  return RUN_ENDS;
}

void no_shared_site_warning(unsigned i, unsigned j) {
  char text[128];
  std::snprintf(text, sizeof text,
                "\r restst: samples %u and %u share no restriction site; "
                "the distance cannot be estimated\n",
                i + 1, j + 1);
  run_time_warning(text);
}

int iteration_end() {
  run_time_error("\r restst: beyond the maximum limit of iteration\n");
  return RUN_ENDS;
}

double start_of(const Sites& s) {
  const double inverse_r = 1.0 / s.r;
  double P = 1.0 - powlog_pow(static_cast<double>(2 * s.m_ij) / static_cast<double>(s.m_i + s.m_j),
                              inverse_r);
  if (P < FLOOR) P = FLOOR;
  return P;
}

namespace {

// Distinct r values whose power the standard error of a pair keeps.
constexpr std::size_t KEPT_POWERS = 8;

// The standard error for 0 < P < 0.75 (the caller saturates P >= 0.75).
// Enzymes without a site in the pair add exactly nothing to invar; they are
// skipped so that (1 - S) rounding to 0 for a tiny P cannot turn their zero
// term into 0/0. S depends on the enzyme only through r, and the enzymes of
// one site length share one r: each distinct r is raised once per pair (the
// first KEPT_POWERS of them; the others each time), which changes no bit.
double standard_error(const Relist* rslist, const Tvcdata* wgt_re, std::size_t i, std::size_t j,
                      std::size_t k_pair, double P) {
  double kept_r[KEPT_POWERS];
  double kept_S[KEPT_POWERS];
  std::size_t number_kept = 0;
  double invar = 0.0;
  for (std::size_t k = 0; k < rslist->size; ++k) {
    const unsigned w = wgt_re->data[k];
    if (w == 0) continue;
    const Sites s = sites_of(rslist->data[k], i, j, k_pair);
    if (s.m_i + s.m_j == 0) continue;
    std::size_t c = 0;
    while (c < number_kept && !(kept_r[c] == s.r)) ++c;
    double S = 0.0;
    if (c < number_kept) {
      S = kept_S[c];
    } else {
      S = powlog_pow(1.0 - P, s.r);
      if (number_kept < KEPT_POWERS) {
        kept_r[number_kept] = s.r;
        kept_S[number_kept++] = S;
      }
    }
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

void final_values(const Relist* rslist, const Tvcdata* wgt_re, std::size_t i, std::size_t j,
                  std::size_t k_pair, double P, Boolean bvar, double* distance, double* stderror) {
  // P = 0.75 exactly would take the logarithm of 0 and divide by 0 in the
  // standard error: it is saturated like every P beyond it.
  if (P >= 0.75) {
    *distance = SATURATED;
    if (bvar == TRUE) {
      run_time_error("\r restst: floating point overflow\n");
      *stderror = SATURATED;
    }
    return;
  }
  *distance = P > 0.0 ? -0.75 * powlog_log(1.0 - P / 0.75) : 0.0;
  if (bvar == TRUE) {
    *stderror = P > 0.0 ? standard_error(rslist, wgt_re, i, j, k_pair, P) : 0.0;
  }
}

Pair_estimate estimate_pair(const Relist* rslist, std::uint16_t number_samples,
                            const Tvcdata* wgt_re, unsigned i, unsigned j, Boolean bvar) {
  Pair_estimate estimate;
  const std::size_t k_pair = pair_index(i, j, number_samples);

  // Counts that no pair can have end the run, whichever enzyme holds them.
  for (std::size_t k = 0; k < rslist->size; ++k) {
    if (wgt_re->data[k] == 0) continue;
    if (too_many_shared(sites_of(rslist->data[k], i, j, k_pair))) {
      estimate.status = too_many_shared_end();
      return estimate;
    }
  }
  // The start enzyme: the first weighted one of which the pair shares a site.
  // One that shares none would start the iteration at P = 1, where it cannot
  // move, though the pooled estimate may be well defined.
  for (std::size_t k = 0; k < rslist->size; ++k) {
    if (wgt_re->data[k] == 0) continue;
    if (rslist->data[k].shared_fragment[k_pair] == 0) continue;
    estimate.start_enzyme = static_cast<int>(k);
    break;
  }
  if (estimate.start_enzyme < 0) {
    // Nothing shared to estimate from: the pair gets the saturated value, and
    // the distance run says which pair it is.
    if (bvar == TRUE) {
      no_shared_site_warning(i, j);
      estimate.stderror = SATURATED;
    }
    estimate.distance = SATURATED;
    return estimate;
  }

  double P =
      start_of(sites_of(rslist->data[static_cast<std::size_t>(estimate.start_enzyme)], i, j, k_pair));
  estimate.start = P;

  unsigned iteration = 0;
  for (;;) {
    if (iteration == MAXIMUM_ITERATION) {
      estimate.status = iteration_end();
      return estimate;
    }
    // P is the same for every enzyme of the pass; the start enzyme is weighted,
    // so the pass always reaches this test.
    if (!(0.0 < P && P < 1.0)) {
      estimate.status = overflow_end();
      return estimate;
    }
    double nume = 0.0;
    double denom = 0.0;
    for (std::size_t k = 0; k < rslist->size; ++k) {
      const unsigned w = wgt_re->data[k];
      if (w == 0) continue;
      const Sites s = sites_of(rslist->data[k], i, j, k_pair);
      const double mhat = static_cast<double>(s.m_i + s.m_j) / 2.0;
      const double coef = powlog_pow(1.0 - P, s.r);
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

  final_values(rslist, wgt_re, i, j, k_pair, P, bvar, &estimate.distance, &estimate.stderror);
  return estimate;
}

}  // namespace restst_detail

int restst(const Relist* rslist, std::uint16_t number_samples, const Tvcdata* wgt_re, Utmtx* dst,
           Utmtx* stddst) {
  return restst_detail::restst_with(restst_detail::Estimator::LANES, rslist, number_samples, wgt_re,
                                    dst, stddst);
}

namespace restst_detail {

int restst_with(Estimator estimator, const Relist* rslist, std::uint16_t number_samples,
                const Tvcdata* wgt_re, Utmtx* dst, Utmtx* stddst) {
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
      return RUN_ENDS;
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

  if (estimator != Estimator::REFERENCE) {
    switch (estimate_lanes(rslist, number_samples, wgt_re, dst, stddst,
                           estimator == Estimator::LANES)) {
      case Lanes_result::ESTIMATED: return 0;
      case Lanes_result::RUN_ENDS: return RUN_ENDS;
      case Lanes_result::REFUSED: break;
    }
  }
  // The reference form, and without its working tables the same estimate:
  // pair by pair.
  const Boolean bvar = stddst != nullptr ? TRUE : FALSE;
  for (unsigned i = 0; i + 1 < n; ++i) {
    for (unsigned j = i + 1; j < n; ++j) {
      const Pair_estimate estimate = estimate_pair(rslist, number_samples, wgt_re, i, j, bvar);
      if (estimate.status != 0) return estimate.status;
      const std::size_t k_pair = pair_index(i, j, n);
      dst->data[k_pair] = estimate.distance;
      if (bvar == TRUE) stddst->data[k_pair] = estimate.stderror;
    }
  }
  return 0;
}

}  // namespace restst_detail
