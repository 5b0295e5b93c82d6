// Genetic distances from restriction-fragment data by the fragment method of
// Nei and Li (1979): per enzyme the proportion F of shared fragments, the fixed
// point G of G = (F (3 - 2G))^(1/4) and the distance -(2/r) ln G, averaged over
// the weighted enzymes with their fragment counts in the pair as weights.
// pow and log are our own (POWLOG), so that the bits are the same on every
// processor.
#include "distance/RESTFG.hpp"

#include <cmath>
#include <cstddef>

#include "distance/POWLOG.hpp"
#include "records/MESSAGE.hpp"

namespace {

constexpr const char* MODULE = "RESTFG";

constexpr double TOLERANCE = 1e-05;
constexpr unsigned MAXIMUM_ITERATION = 10000;

// Data that make the estimate impossible end the run, after their message.
int data_end(const char* text) {
  run_time_error(text);
  return RUN_ENDS;
}

}  // namespace

namespace restfg_detail {

int fixed_point_G(double F, double* G_out, unsigned* number_values) {
  double G1 = powlog_pow(F, 0.25);
  unsigned iteration = 0;
  for (;;) {
    if (iteration == MAXIMUM_ITERATION) {
      return data_end("\r restfg: beyond the maximum limit of iteration\n");
    }
    const double G = powlog_pow(F * (3.0 - 2.0 * G1), 0.25);
    if (std::fabs(G1 - G) < TOLERANCE) {
      *number_values = iteration + 1;
      *G_out = G;
      return 0;
    }
    G1 = G;
    iteration += 1;
  }
}

}  // namespace restfg_detail

int restfg(const Relist* rflist, std::uint16_t number_samples, const Tvcdata* wgt_re, Utmtx* dst) {
  if (number_samples == 0) {
    run_time_error("\r restfg: no samples\n");
    return 1;
  }
  const std::size_t n = number_samples;
  const std::size_t number_comparisons = n * (n - 1) / 2;
  if (rflist == nullptr) {
    file_line_error(MODULE);
    return 2;
  }
  if (rflist->data == nullptr) {
    file_line_error(MODULE);
    return 3;
  }
  for (std::size_t k = 0; k < rflist->size; ++k) {
    const Redata& enzyme = rflist->data[k];
    if (!(enzyme.number_bases > 0.0)) return data_end("=r restfg: negative r value\n");
    if (enzyme.fragment == nullptr) {
      file_line_error(MODULE);
      return 4;
    }
    if (enzyme.shared_fragment == nullptr) {
      file_line_error(MODULE);
      return 5;
    }
  }
  if (dst == nullptr) {
    file_line_error(MODULE);
    return 6;
  }
  kassert(dst->size == number_comparisons, "dst->size == number_comparisons");
  kassert(dst->size_vector == number_samples, "dst->size_vector == number_samples");

  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const std::size_t k_pair = pair_index(i, j, n);
      double nume = 0.0;
      double denom = 0.0;
      for (std::size_t k = 0; k < rflist->size; ++k) {
        const unsigned w = wgt_re->data[k];
        if (w == 0) continue;
        const Redata& enzyme = rflist->data[k];
        const double r = enzyme.number_bases;
        const unsigned m_i = enzyme.fragment[i];
        const unsigned m_j = enzyme.fragment[j];
        const unsigned m_ij = enzyme.shared_fragment[k_pair];
        if (m_ij > m_i || m_ij > m_j) {
          return data_end("\r restfg: the number of shared fragments > the number of fragments\n");
        }
        if (m_i == 0 || m_j == 0) return data_end("\r restfg: no fragment in a sample\n");
        if (m_ij == 0) return data_end("\r restfg: no shared fragment\n");
        // Formed in 64 bits: the product of a pair's count and a weight may
        // pass the range of int.
        const auto weighted_fragments = static_cast<std::uint64_t>(m_i + m_j) * w;
        const double F = static_cast<double>(2 * m_ij) / static_cast<double>(m_i + m_j);
        if (F < 1.0) {
          unsigned number_values = 0;
          double G = 0.0;
          if (restfg_detail::fixed_point_G(F, &G, &number_values) != 0) return RUN_ENDS;
          nume = nume - powlog_log(G) * (static_cast<double>(weighted_fragments) * 2.0) / r;
        }
        denom += static_cast<double>(weighted_fragments);
      }
      // Without a weighted enzyme there is nothing to average: the pair gets
      // the saturated value, like any distance that cannot be computed, and
      // never 0/0.
      dst->data[k_pair] = denom > 0.0 ? nume / denom : SATURATED;
    }
  }
  return 0;
}
