// The reader of PHYLIP restriction-site files: a first line "n sites" with an
// optional number of enzymes, then each sample's name in a field of 10
// characters followed by one character per site, "+" or "1" present, "-" or
// "0" absent, "?" unknown, blanks ignored; sequential or interleaved.
#pragma once

#include <cstdio>
#include <string>

#include "tools/sites/SITECOUNT.hpp"

namespace sites {

enum class Layout { EITHER, SEQUENTIAL, INTERLEAVED };

// Reads the whole file, a line at a time, holding its scores and not its
// text. With Layout::EITHER both layouts are tried: the one that fits is
// taken, and a file that fits both differently is refused. 0, or 1 with the
// refusal in `error`.
int read_phylip_sites(std::FILE* in, Layout layout, Scorematrix& matrix, std::string& error);

}  // namespace sites
