// The loader: reads the input data file a second time into the records.
#pragma once

#include <cstdint>
#include <cstdio>

#include "records/RECORDS.hpp"

int prepre(const char* infile, Relist* relist, Otulist* otulist,
           std::uint16_t number_restriction_enzymes, std::uint16_t number_samples,
           std::uint16_t size_sample_names);

// The sample names of a list entry, the file positioned just after "#S".
int getns(std::FILE* filein, Otulist* otulist, std::uint16_t size_sample_names);

// Names the samples by their numbers 1, 2, ..., n.
int rgsns(Otulist* otulist);
