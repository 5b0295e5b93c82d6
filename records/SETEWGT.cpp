// Gives every restriction enzyme the weight 1, as the distance run needs and
// as the run restores after the bootstrap cycles.
#include "records/SETEWGT.hpp"

#include "records/MESSAGE.hpp"

namespace {
constexpr const char* MODULE = "SETEWGT";
}

int stewgt(std::uint16_t number, Tvcdata* wgt) {
  if (wgt == nullptr) {
    file_line_error(MODULE);
    return 2;
  }
  kassert(wgt->size == number, "wgt->size == number");
  if (wgt->data == nullptr) {
    file_line_error(MODULE);
    return 3;
  }
  if (number == 0) {
    run_time_warning("\r stewgt: no restriction enzyme data available\n");
    wgt->size = 0;
    return 0;
  }
  wgt->size = number;
  for (unsigned e = 0; e < number; ++e) wgt->data[e] = 1;
  return 0;
}
