// What the fuzz targets of kelvo-sites' readers check on every table they
// accept: counts that a set of sites can give, and an input file that
// kelvo's own pre-scan reads with the same numbers of samples and enzymes and
// the same names' storage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/GETNUM.hpp"
#include "records/RECORDS.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tools/sites/INFILE.hpp"

namespace fuzz_support {

inline void check_sites(const sites::Sitetable& table) {
  const std::size_t n = table.samples.size();
  if (n < 2) std::abort();
  unsigned long storage = 0;
  for (const std::string& name : table.samples) storage += name.size() + 1;
  if (storage > 65535) std::abort();
  if (table.enzymes.empty() || table.enzymes.size() > 65535) std::abort();
  for (const sites::Enzymetally& enzyme : table.enzymes) {
    if (enzyme.fragment.size() != n || enzyme.shared_fragment.size() != n * (n - 1) / 2) std::abort();
    for (std::size_t i = 0; i < n; ++i) {
      if (enzyme.fragment[i] > enzyme.sites) std::abort();
      for (std::size_t j = i + 1; j < n; ++j) {
        const std::uint16_t shared = enzyme.shared_fragment[pair_index(i, j, n)];
        if (shared > enzyme.fragment[i] || shared > enzyme.fragment[j]) std::abort();
      }
    }
  }
  const std::string text = sites::write_input_file(table, RESTRICTION_SITE);
  const char* path = input_file(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), "written.dat");
  Datatype type_data = RESTRICTION_FRAGMENT;
  std::uint16_t enzymes = 0, samples = 0, size_names = 0;
  const int result = getnum(path, &type_data, &enzymes, &samples, &size_names);
  if (result == 16 && n > MAX_SAMPLES) return;  // kelvo itself refuses so many samples
  if (result != 0 || type_data != RESTRICTION_SITE || enzymes != table.enzymes.size() ||
      samples != n || size_names != storage) {
    std::abort();
  }
}

}  // namespace fuzz_support
