// Writes the kelvo input file of a scored table: type entry, sample list and
// one enzyme entry with its count table per enzyme.
#include "tools/sites/INFILE.hpp"

#include "tools/formats/KELVOFILE.hpp"

namespace sites {

std::string write_input_file(const Sitetable& table, Datatype type_data) {
  const std::size_t n = table.samples.size();
  const formats::Layout layout;
  std::string out;
  out += "/* written by kelvo-sites: " + std::to_string(n) + " samples, " +
         std::to_string(table.enzymes.size()) + " enzymes, restriction " +
         (type_data == RESTRICTION_SITE ? "sites" : "fragments") + " */\n";
  formats::append_type(out, type_data);
  formats::append_samples(out, table.samples, layout);
  for (const Enzymetally& enzyme : table.enzymes) {
    formats::append_entry(out, enzyme.name, enzyme.r_text, std::span<const std::uint16_t>(enzyme.fragment),
                          std::span<const std::uint16_t>(enzyme.shared_fragment), layout);
  }
  return out;
}

}  // namespace sites
