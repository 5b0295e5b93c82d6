// The distances of an input file for the companions: kelvo's own pre-scan,
// loader and estimators, the very doubles that kelvo.dst prints to four
// decimals, with the samples' names and, on request, the leaf order of kelvo's
// UPGMA tree of them.
#pragma once

#include <string>
#include <vector>

#include "records/RECORDS.hpp"
#include "tools/formats/DISTMATRIX.hpp"

namespace exporting {

struct Distdata {
  Datatype type_data = RESTRICTION_SITE;
  std::vector<std::string> names;     // sample i (from 0) is names[i], as loaded
  std::vector<double> distances;      // pair order, n(n - 1)/2 of them
  std::vector<double> stderrors;      // site data with standard errors asked: pair order
  std::vector<unsigned> upgma_order;  // tree order asked: sample indices from 0, leaf by leaf
};

struct Distrequest {
  bool stderrors = false;    // also the standard errors (site data only)
  bool upgma_order = false;  // also the leaf order of the UPGMA tree
};

// Reads `infile` as kelvo does and estimates its distances. 0, or 1 after
// kelvo's own messages for a file it cannot use (the estimators end the
// program with status 1 themselves on data that make an estimate impossible,
// as they do in kelvo). The loader's progress lines are not shown: the
// standard output belongs to the caller's result.
int estimate_file(const char* infile, const Distrequest& request, Distdata& data);

}  // namespace exporting
