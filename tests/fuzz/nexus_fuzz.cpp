// kelvo-sites' NEXUS reader on arbitrary bytes: a file it accepts has one
// state of 0, 1 or ? per character for each taxon and CHARSETs inside the
// characters, and its counts give an input file that kelvo reads as meant.
#include <cstdint>

#include "tests/fuzz/sites_check.hpp"
#include "tools/sites/NEXUSSITES.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* in = fuzz_support::stream(data, size);
  sites::Nexusfile file;
  std::string error;
  const int result = sites::read_nexus_sites(in, file, error);
  std::fclose(in);
  if (result != 0) {
    if (result != 1 || error.empty()) std::abort();
    return 0;
  }
  const sites::Scorematrix& matrix = file.matrix;
  if (matrix.samples.size() != matrix.scores.size() || matrix.places.size() != matrix.samples.size()) {
    std::abort();
  }
  for (const std::string& scores : matrix.scores) {
    if (scores.size() != matrix.number_sites) std::abort();
    if (scores.find_first_not_of("01?") != std::string::npos) std::abort();
  }
  for (const sites::Charset& charset : file.charsets) {
    for (std::size_t site : charset.sites) {
      if (site >= matrix.number_sites) std::abort();
    }
  }
  std::vector<sites::Sitegroup> groups;
  if (file.charsets.empty()) {
    groups = sites::one_enzyme("6", 6.0, matrix.number_sites);
  } else if (sites::groups_from_charsets(file.charsets, matrix.number_sites, nullptr, "6", 6.0, groups, error) != 0) {
    return 0;
  }
  sites::Sitetable table;
  if (sites::tally_sites(matrix, groups, true, table, error) != 0) return 0;
  sites::drop_empty_enzymes(table);
  if (!table.enzymes.empty()) fuzz_support::check_sites(table);
  return 0;
}
