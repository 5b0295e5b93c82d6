// kelvo-sites' PHYLIP reader on arbitrary bytes, in each layout: a matrix it
// accepts has one score of 0, 1 or ? per site for each sample, and its counts
// give an input file that kelvo reads as it was meant.
#include <cstdint>

#include "tests/fuzz/sites_check.hpp"
#include "tools/sites/ENZYMEMAP.hpp"
#include "tools/sites/PHYLIPSITES.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (sites::Layout layout : {sites::Layout::EITHER, sites::Layout::SEQUENTIAL, sites::Layout::INTERLEAVED}) {
    std::FILE* in = fuzz_support::stream(data, size);
    sites::Scorematrix matrix;
    std::string error;
    const int result = sites::read_phylip_sites(in, layout, matrix, error);
    std::fclose(in);
    if (result != 0) {
      if (result != 1 || error.empty()) std::abort();
      continue;
    }
    if (matrix.samples.size() != matrix.scores.size() || matrix.places.size() != matrix.samples.size()) {
      std::abort();
    }
    for (const std::string& scores : matrix.scores) {
      if (scores.size() != matrix.number_sites) std::abort();
      if (scores.find_first_not_of("01?") != std::string::npos) std::abort();
    }
    sites::Sitetable table;
    if (sites::tally_sites(matrix, sites::one_enzyme("6", 6.0, matrix.number_sites), true, table, error) != 0) continue;
    sites::drop_empty_enzymes(table);
    if (!table.enzymes.empty()) fuzz_support::check_sites(table);
  }
  return 0;
}
