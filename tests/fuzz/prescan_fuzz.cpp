// The pre-scan on arbitrary bytes: it must end, report within the limits of
// the 16-bit records, and touch no storage but its own.
#include <cstdint>
#include <cstdlib>

#include "input/GETNUM.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* path = fuzz_support::input_file(data, size);
  // A value outside the enumeration shows whether a type entry was taken.
  auto type_data = static_cast<Datatype>(0xBEEF);
  std::uint16_t enzymes = 0xBEEF;
  std::uint16_t samples = 0xBEEF;
  std::uint16_t size_names = 0xBEEF;
  const int result = getnum(path, &type_data, &enzymes, &samples, &size_names);
  if (result == 0) {
    // What the driver allocates from must lie within the supported limits,
    // and a name list needs at least one byte per name.
    if (samples > MAX_SAMPLES) std::abort();
    if (size_names != 0 && size_names < samples) std::abort();
  } else if (result != 11 && result != 12 && result != 15 && result != 16 && result != 17 && result != 18 &&
             result != 19) {
    std::abort();  // a result the pre-scan does not document
  }
  if (type_data != RESTRICTION_FRAGMENT && type_data != RESTRICTION_SITE &&
      type_data != static_cast<Datatype>(0xBEEF)) {
    std::abort();
  }
  return 0;
}
