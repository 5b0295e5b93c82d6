// What the tests of the PHYLIP and NEXUS readers share: the counts of the
// small fixture files, worked out by hand, and the path from a matrix to the
// input file that kelvo-sites writes.
#pragma once

#include <string>
#include <vector>

#include "tools/sites/ENZYMEMAP.hpp"
#include "tools/sites/INFILE.hpp"
#include "tools_test_util.hpp"

// seq.phy, interleaved.phy, interleaved.nex and sequential.nex hold the same
// 12 sites of 4 samples, sites 1-5 of EcoRI and 6-12 of Taq I:
//   Mus mus  11010 0110100
//   Beta     10010 0111000
//   Gamma    ?1110 0101001
//   Delta    01011 1100011
// Without site 1, EcoRI finds sites 2 1 3 3 times; Mus mus and Beta share
// site 4, Mus mus and Gamma sites 2 and 4, and so on.
inline const char* const BY_ENZYME =
    "/* written by kelvo-sites: 4 samples, 2 enzymes, restriction sites */\n"
    "?T = (S)\n"
    "#S = (Mus mus,Beta,Gamma,Delta)\n"
    "@R EcoRI\n"
    "#R = 6\n"
    "  2 1 3 3\n"
    "  1 2 2\n"
    "  1 1\n"
    "  2\n"
    "@R Taq I\n"
    "#R = 4\n"
    "  3 3 3 4\n"
    "  2 1 1\n"
    "  2 1\n"
    "  2\n";

// All 11 sites left as one enzyme: the sums of the two.
inline const char* const ONE_ENZYME =
    "/* written by kelvo-sites: 4 samples, 1 enzymes, restriction sites */\n"
    "?T = (S)\n"
    "#S = (Mus mus,Beta,Gamma,Delta)\n"
    "@R all sites\n"
    "#R = 6\n"
    "  5 4 6 7\n"
    "  3 3 3\n"
    "  3 2\n"
    "  4\n";

inline std::vector<sites::Mapline> load_map(const std::string& name) {
  std::vector<sites::Mapline> lines;
  std::string error;
  std::FILE* in = std::fopen(fixture(name).c_str(), "r");
  if (in == nullptr || sites::read_enzyme_map(in, lines, error) != 0) ADD_FAILURE() << name << ": " << error;
  if (in != nullptr) std::fclose(in);
  return lines;
}

// The input file of a matrix whose sites go to `groups`, or the refusal.
inline std::string input_file_of(const sites::Scorematrix& matrix, const std::vector<sites::Sitegroup>& groups,
                                 bool drop_missing) {
  sites::Sitetable table;
  std::string error;
  if (sites::tally_sites(matrix, groups, drop_missing, table, error) != 0) return "refused: " + error;
  sites::drop_empty_enzymes(table);
  return sites::write_input_file(table, RESTRICTION_SITE);
}
