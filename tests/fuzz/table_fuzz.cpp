// kelvo-sites' table reader on arbitrary bytes, with and without
// --drop-missing and with each delimiter: it must end, and every table it
// accepts must give counts and an input file that kelvo reads as it was meant.
#include <cstdint>

#include "tests/fuzz/sites_check.hpp"
#include "tools/sites/SITETABLE.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (int variant = 0; variant < 3; ++variant) {
    sites::Tableoptions options;
    options.drop_missing = variant == 1;
    options.delimiter = variant == 2 ? ';' : '\0';
    std::FILE* in = fuzz_support::stream(data, size);
    sites::Sitetable table;
    std::string error;
    const int result = sites::read_site_table(in, options, table, error);
    std::fclose(in);
    if (result != 0) {
      if (result != 1 || error.empty()) std::abort();
      continue;
    }
    sites::drop_empty_enzymes(table);
    if (!table.enzymes.empty()) fuzz_support::check_sites(table);
  }
  return 0;
}
