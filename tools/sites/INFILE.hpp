// Writes a kelvo input file from a scored table.
#pragma once

#include <string>

#include "records/RECORDS.hpp"
#include "tools/sites/SITETABLE.hpp"

namespace sites {

// The whole file: a comment, the type entry, the sample list and one "@R"
// entry per enzyme with its r value and count table: the per-sample counts on
// one line, then the shared counts of the pairs (1,2) ... (1,n) on the next,
// (2,3) ... (2,n) on the one after, and so on.
std::string write_input_file(const Sitetable& table, Datatype type_data);

}  // namespace sites
