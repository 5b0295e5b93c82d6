// The reader of scored site tables: a header "enzyme", "r", sample names, then
// one row per restriction site (or fragment) with 1 or 0 for its presence in
// each sample. It totals the rows into kelvo's count tables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Enzyme {
  std::string name;
  std::string r_text;                          // as the table gives it
  double r = 0.0;
  unsigned row = 0;                            // row of its first site
  unsigned long sites = 0;                     // rows of this enzyme
  std::vector<std::uint16_t> fragment;         // per sample
  std::vector<std::uint16_t> shared_fragment;  // per pair, in pair order
};

struct Sitetable {
  std::vector<std::string> samples;
  std::vector<Enzyme> enzymes;                 // in the order of first appearance
};

// Reads a comma- or tab-separated table (the header row decides: a tab in it
// makes the table tab-separated). Refuses, with the row and column in
// `error`, anything that the kelvo input file could not carry unchanged.
// Returns 0 or 1.
int read_site_table(std::FILE* in, Sitetable& table, std::string& error);
