// The kelvo input file that kelvo-digest writes through the one writer of
// them (formats/KELVOFILE): a leading comment with the command, the input and
// the enzyme table's version, the type entry, the samples, and one entry per
// enzyme titled with its name and site.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/enzymes/DIGEST.hpp"
#include "tools/enzymes/ENZTABLE.hpp"

namespace digest {

// The comment, the type entry and the samples list. `notes` are lines of
// the comment (each "   Label: ...\n", free of "*/") after the enzymes.
std::string file_head(const std::string& command, const std::string& input, const std::string& version,
                      const std::vector<std::string>& names, std::size_t columns, std::size_t number_enzymes,
                      bool circular, bool fragments, const std::string& notes = "");

// One enzyme's entry: "@R name site", its r value, and its count table:
// each sample's count on one line, then a line per sample i with the shared
// counts of the pairs (i, i+1) ... (i, n-1).
void append_entry(std::string& out, const enzymes::Enzyme& enzyme, const enzymes::Counts& counts);

}  // namespace digest
