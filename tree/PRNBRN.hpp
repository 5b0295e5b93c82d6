// Writes one tree file: the counts line, the OTU names, the branch lines.
#pragma once

#include <cstdio>

#include "records/RECORDS.hpp"

int prnbrn(const Btbrnlist* branchlist, std::FILE* fileout, const Otulist* otulist,
           unsigned number_replications, unsigned number_otus);
