// The kelvo input file of a digest: its leading comment, type entry, samples
// and one entry per enzyme with its count table.
#include "tools/digest/DIGESTFILE.hpp"

#include "tools/formats/KELVOFILE.hpp"

namespace digest {

// Builds the text of the input file in memory: the head once, then one entry per enzyme appended
// to the same string, which the caller may write out and clear between entries. Samples are
// matched by position, so the counts must come in the order of the names given to the head.
std::string file_head(const std::string& command, const std::string& input, const std::string& version,
                      const std::vector<std::string>& names, std::size_t columns, std::size_t number_enzymes,
                      bool circular, bool fragments, const std::string& notes) {
  const std::size_t n = names.size();
  const char* kind = fragments ? "fragment" : "site";
  std::string out;
  // The comment opened here stays open until the line on r; number_enzymes counts the entries that
  // follow, not the enzymes asked for.
  out += "/* kelvo input: restriction-" + std::string(kind) + " data of " + std::to_string(number_enzymes) +
         " enzyme" + (number_enzymes == 1 ? "" : "s") + " in " + std::to_string(n) + " aligned sequences.\n";
  out += "   Made by: " + command + "\n";
  out += "   Input: " + formats::in_comment(input) + ", " + std::to_string(n) + " sequences of " +
         std::to_string(columns) + " columns, " + (circular ? "circular" : "linear") + ".\n";
  out += "   Enzymes: " + formats::in_comment(version) + ".\n";
  out += notes;
  if (fragments) {
    out += "   Fragments: the cuts on both strands cut each sequence into fragments; two samples\n"
           "         share a fragment when both of its ends are at the same alignment columns.\n";
  } else {
    out += "   Sites: the recognition sequence on either strand, placed at the alignment column\n"
           "         of its leftmost base; two samples share a site at the same column.\n";
  }
  // By this rule GTYRAC has r = 4 + 1/2 + 1/2 = 5.
  out += "   r: bases of the recognition sequence; a two-fold letter (R Y S W K M) counts 1/2,\n"
         "         a three-fold letter (B D H V) log4(4/3), N nothing. */\n";
  formats::append_type(out, fragments ? RESTRICTION_FRAGMENT : RESTRICTION_SITE);
  formats::append_samples(out, names, formats::Layout{});
  return out;
}

// Only appends and never reads what out holds, so an emptied string works as well.
void append_entry(std::string& out, const enzymes::Enzyme& enzyme, const enzymes::Counts& counts) {
  formats::append_entry(out, enzyme.name + " " + enzyme.site,
                        enzymes::r_text(enzymes::r_value(enzyme.site)), counts.per_sample,
                        counts.shared, formats::Layout{});
}

}  // namespace digest
