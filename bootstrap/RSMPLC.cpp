// Resampling of the restriction enzymes with replacement: K draws from the K
// enzymes, each enzyme's weight becoming the number of times it was drawn.
#include "bootstrap/RSMPLC.hpp"

#include "bootstrap/RAN1.hpp"
#include "records/MESSAGE.hpp"

namespace {
constexpr const char* MODULE = "RSMPLC";
}

int rsmplc(std::int16_t* idum, std::uint16_t number_restriction_enzymes, Tvcdata* wgt_re) {
  if (wgt_re == nullptr) {
    file_line_error(MODULE);
    return 2;
  }
  kassert(wgt_re->size == number_restriction_enzymes,
          "wgt_re->size == number_restriction_enzymes");
  if (wgt_re->data == nullptr) {
    file_line_error(MODULE);
    return 3;
  }
  if (number_restriction_enzymes == 0) {
    run_time_warning("\r rsmplc: no restriction enzyme data available\n");
    return 0;
  }

  const unsigned number_re = number_restriction_enzymes;
  const float total_number_re = static_cast<float>(number_restriction_enzymes);
  for (unsigned e = 0; e < number_re; ++e) wgt_re->data[e] = 0;
  for (unsigned draw = 0; draw < number_re; ++draw) {
    const float u = ran1(idum);
    if (u == RAN1_FAILED) return RUN_ENDS;  // ran1 has said why
    // The product is exact in double precision; truncation toward zero. A draw
    // of exactly 1.0 gives K, which the modulo sends to enzyme 0.
    auto re = static_cast<unsigned>(static_cast<double>(u) * static_cast<double>(total_number_re));
    re = re % number_re;
    ++wgt_re->data[re];
  }
  return 0;
}
