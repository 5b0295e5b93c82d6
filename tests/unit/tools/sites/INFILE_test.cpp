// The kelvo input file written from a scored table, byte for byte.
#include "tools/sites/INFILE.hpp"

#include <gtest/gtest.h>

#include "support/tools_test_util.hpp"

using namespace sites;

namespace {

Sitetable load_table(const std::string& name) {
  Sitetable table;
  std::string error;
  std::FILE* in = std::fopen(fixture(name).c_str(), "r");
  if (in == nullptr || read_site_table(in, table, error) != 0) ADD_FAILURE() << name << ": " << error;
  if (in != nullptr) std::fclose(in);
  return table;
}

// The table of example3.csv gives the counts of the three-sample example.
TEST(InputFile, WritesTypeNamesAndCountTables) {
  EXPECT_EQ(write_input_file(load_table("example3.csv"), RESTRICTION_SITE),
            "/* written by kelvo-sites: 3 samples, 2 enzymes, restriction sites */\n"
            "?T = (S)\n"
            "#S = (Alpha,Beta,Gamma)\n"
            "@R first enzyme\n"
            "#R = 6\n"
            "  10 12 11\n"
            "  8 7\n"
            "  9\n"
            "@R second enzyme\n"
            "#R = 4\n"
            "  20 18 21\n"
            "  15 16\n"
            "  14\n");
}

// Names pass unchanged, the r value as the table wrote it.
TEST(InputFile, FragmentsAndNamesAsGiven) {
  EXPECT_EQ(write_input_file(load_table("mixed.tsv"), RESTRICTION_FRAGMENT),
            "/* written by kelvo-sites: 4 samples, 2 enzymes, restriction fragments */\n"
            "?T = (F)\n"
            "#S = (Mus musculus,Rattus,x \"y\",OTU 4)\n"
            "@R HaeIII\n"
            "#R = 4.5\n"
            "  2 1 1 2\n"
            "  1 1 2\n"
            "  0 1\n"
            "  1\n"
            "@R Taq I\n"
            "#R = 4\n"
            "  1 2 2 1\n"
            "  1 1 0\n"
            "  2 1\n"
            "  1\n");
}

}  // namespace
