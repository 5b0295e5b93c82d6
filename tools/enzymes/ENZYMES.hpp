// The bundled enzyme table: every enzyme of REBASE's emboss files as Debian's
// python3-biopython ships them, written into tools/enzymes/ENZYMES.cpp by
// tools/enzymes/make_table.py.
#pragma once

#include <cstddef>

namespace enzymes {

struct Bundled_enzyme {
  const char* name;
  const char* site;      // IUPAC letters, 5' to 3'
  int number_cuts;       // pairs of strand cuts: 0 (not known), 1 or 2
  int cut[4];            // c1 c2 c3 c4 as in REBASE's emboss files
  bool commercial;       // sold by at least one supplier
};

extern const char* const BUNDLED_VERSION;
extern const char* const BUNDLED_CITATION;
extern const char* const BUNDLED_NOTICE;
extern const Bundled_enzyme BUNDLED_ENZYMES[];
extern const std::size_t BUNDLED_COUNT;

// The enzymes of the table that cut only DNA with a modified base.
struct Modified_base_enzyme {
  const char* name;
  const char* needs;     // the base, as "a 5-methylcytosine"
};

extern const Modified_base_enzyme MODIFIED_BASE_ENZYMES[];
extern const std::size_t MODIFIED_BASE_COUNT;

}  // namespace enzymes
