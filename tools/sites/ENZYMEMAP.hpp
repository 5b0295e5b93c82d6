// The enzyme map of kelvo-sites: which sites of a PHYLIP or NEXUS file belong
// to which enzyme, and the r value of each. One line per enzyme,
// "NAME R COUNT": the last two words are the r value and the number of sites,
// everything before them the name; blank lines and lines beginning with #
// are skipped.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/sites/SITECOUNT.hpp"

namespace sites {

struct Mapline {
  std::string text;             // without the blanks around it
  unsigned line = 0;            // from 1
};

struct Charset {                // a CHARSET of a NEXUS file
  std::string name;
  std::vector<std::size_t> sites;   // indices from 0, ascending
};

// The lines of a map file; 0, or 1 with the refusal in `error`.
int read_enzyme_map(std::FILE* in, std::vector<Mapline>& lines, std::string& error);

// One enzyme of all the sites.
std::vector<Sitegroup> one_enzyme(const std::string& r_text, double r, std::size_t number_sites);

// The map's counts give the sites to the enzymes in order: they must add up
// to the number of sites.
int groups_from_map(const std::vector<Mapline>& lines, std::size_t number_sites,
                    std::vector<Sitegroup>& groups, std::string& error);

// Each CHARSET one enzyme, in their order. Every site must stand in exactly
// one of them. The r values come from the map (lines "NAME R", or
// "NAME R COUNT" with the CHARSET's size), each CHARSET named once, or, with
// no map, from `r_text` for all.
int groups_from_charsets(const std::vector<Charset>& charsets, std::size_t number_sites,
                         const std::vector<Mapline>* lines, const std::string& r_text, double r,
                         std::vector<Sitegroup>& groups, std::string& error);

}  // namespace sites
