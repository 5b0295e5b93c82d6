// The reader of scored site tables: a header "enzyme", "r", sample names, then
// one row per restriction site (or fragment) with 1 or 0 for its presence in
// each sample. It totals the rows into kelvo's count tables.
#pragma once

#include <cstdio>
#include <string>

#include "tools/sites/SITECOUNT.hpp"

namespace sites {

struct Tableoptions {
  char delimiter = '\0';       // ',', '\t' or ';'; '\0': found from the header row
  bool drop_missing = false;   // leave out the rows with a missing score
  bool keep_scores = false;    // the enzymes keep each row's scores
};

// Reads a table as a spreadsheet saves it: an optional UTF-8 byte-order mark,
// LF, CR LF or CR line ends, cells separated by the first comma, tab or
// semicolon of the header row (unless the options name one), blanks around
// every cell, and columns that are empty in every row. Refuses, with the row
// and column in `error`, anything that the kelvo input file could not carry
// unchanged. Returns 0 or 1.
int read_site_table(std::FILE* in, const Tableoptions& options, Sitetable& table,
                    std::string& error);
int read_site_table(std::FILE* in, Sitetable& table, std::string& error);

}  // namespace sites
