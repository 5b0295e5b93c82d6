// Writes the kelvo input file of a scored table: type entry, sample list and
// one enzyme entry with its count table per enzyme.
#include "tools/sites/INFILE.hpp"

std::string write_input_file(const Sitetable& table, Datatype type_data) {
  const std::size_t n = table.samples.size();
  std::string out;
  out += "/* written by kelvo-sites: " + std::to_string(n) + " samples, " +
         std::to_string(table.enzymes.size()) + " enzymes, restriction " +
         (type_data == RESTRICTION_SITE ? "sites" : "fragments") + " */\n";
  out += type_data == RESTRICTION_SITE ? "?T = (S)\n" : "?T = (F)\n";
  out += "#S = (";
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0) out += ',';
    out += table.samples[k];
  }
  out += ")\n";
  for (const Enzyme& enzyme : table.enzymes) {
    out += "@R " + enzyme.name + "\n";
    out += "#R = " + enzyme.r_text + "\n";
    for (std::size_t k = 0; k < n; ++k) {
      out += k == 0 ? "  " : " ";
      out += std::to_string(enzyme.fragment[k]);
    }
    out += '\n';
    // Row i holds the pairs (i, i+1) ... (i, n-1), which follow each other
    // in pair order.
    std::size_t index = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j, ++index) {
        out += j == i + 1 ? "  " : " ";
        out += std::to_string(enzyme.shared_fragment[index]);
      }
      out += '\n';
    }
  }
  return out;
}
