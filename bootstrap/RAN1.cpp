// The portable uniform random number generator of the bootstrap: the three-
// generator ran1 of Numerical Recipes. Two linear congruential generators make
// the numbers, a third picks the slot of a 97-slot shuffle table that is
// returned and refilled. The state lives for the whole process.
#include "bootstrap/RAN1.hpp"

#include "records/MESSAGE.hpp"

namespace {

// Generator k advances as x <- (a_k*x + c_k) mod m_k. Every step is exact in
// signed 32 bits: the largest intermediate, 7141*259199 + 54733, is below 2^31.
constexpr std::int32_t M1 = 259200;
constexpr std::int32_t IA1 = 7141;
constexpr std::int32_t IC1 = 54733;
constexpr std::int32_t M2 = 134456;
constexpr std::int32_t IA2 = 8121;
constexpr std::int32_t IC2 = 28411;
constexpr std::int32_t M3 = 243000;
constexpr std::int32_t IA3 = 4561;
constexpr std::int32_t IC3 = 51349;
constexpr double RM1 = 1.0 / 259200.0;
constexpr double RM2 = 1.0 / 134456.0;
constexpr std::int32_t NUMBER_SLOTS = 97;

static_assert(static_cast<long long>(IA1) * (M1 - 1) + IC1 < (1LL << 31));
static_assert(static_cast<long long>(IA2) * (M2 - 1) + IC2 < (1LL << 31));
static_assert(static_cast<long long>(IA3) * (M3 - 1) + IC3 < (1LL << 31));
static_assert(static_cast<long long>(NUMBER_SLOTS) * (M3 - 1) < (1LL << 31));

// The generator's state, process-wide. Unseeded until the first call.
std::int32_t ix1 = 0;
std::int32_t ix2 = 0;
std::int32_t ix3 = 0;
float r[NUMBER_SLOTS + 1] = {};  // slots 1..97; slot 0 is never used
int iff = 0;

// A table value: formed in double precision from generators 1 and 2, then
// rounded to single precision. A value just below 1 rounds to 1.0.
float table_value() { return static_cast<float>((ix1 + ix2 * RM2) * RM1); }

}  // namespace

float ran1(std::int16_t* idum) {
  if (*idum < 0 || iff == 0) {
    iff = 1;
    // With any 16-bit seed, IC1 - *idum is positive, so % is the true modulo.
    ix1 = (IC1 - *idum) % M1;
    ix1 = (IA1 * ix1 + IC1) % M1;
    ix2 = ix1 % M2;
    ix1 = (IA1 * ix1 + IC1) % M1;
    ix3 = ix1 % M3;
    for (std::int32_t j = 1; j <= NUMBER_SLOTS; ++j) {
      ix1 = (IA1 * ix1 + IC1) % M1;
      ix2 = (IA2 * ix2 + IC2) % M2;
      r[j] = table_value();
    }
    *idum = 1;
  }
  ix1 = (IA1 * ix1 + IC1) % M1;
  ix2 = (IA2 * ix2 + IC2) % M2;
  ix3 = (IA3 * ix3 + IC3) % M3;
  const std::int32_t j = 1 + (NUMBER_SLOTS * ix3) / M3;
  if (j > NUMBER_SLOTS || j < 1) {
    // Cannot happen while 0 <= ix3 < M3; a slot outside the table would be
    // read and written past its end, so the run stops here: the table stays
    // as it is, and the value outside [0, 1] tells the caller.
    run_time_error("\r ran1: Error in ran1\n");
    return RAN1_FAILED;
  }
  const float temp = r[j];
  r[j] = table_value();
  return temp;
}
