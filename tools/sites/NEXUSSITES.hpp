// The reader of NEXUS files of restriction sites: a DATA or CHARACTERS block
// of DATATYPE=RESTRICTION (states 0 and 1, MISSING and GAP as the FORMAT
// declares them, "?" and "-" by default), or the restriction part of
// DATATYPE=mixed(restriction:1-40, ...) as MrBayes writes it, sequential or
// interleaved, a TAXA block when there is one, and the CHARSETs of SETS,
// ASSUMPTIONS, MRBAYES and PAUP blocks.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/sites/ENZYMEMAP.hpp"
#include "tools/sites/SITECOUNT.hpp"

namespace sites {

struct Nexusfile {
  Scorematrix matrix;             // missing and gap scores as '?'
  std::vector<Charset> charsets;  // in the order of the file
  std::vector<std::string> notes; // what was read otherwise than as given
};

// Reads the whole file: 0, or 1 with the refusal, and its line, in `error`.
int read_nexus_sites(std::FILE* in, Nexusfile& file, std::string& error);

}  // namespace sites
