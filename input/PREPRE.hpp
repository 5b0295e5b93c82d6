// The loader: reads the input data file a second time into the records.
#pragma once

#include <cstdint>
#include <cstdio>

#include "input/TEXTIN.hpp"
#include "records/RECORDS.hpp"

// 0 success (also with no samples, after a warning); 1-5 a record missing; 21
// the file cannot be opened; 22 no storage for the working table; 23 a count
// table could not be read; 24 an r value could not be read; 25 "#R" without
// "@R"; 26 the sample names could not be read, or no samples entry was met; 27
// a second "@R" before the "#R" of the first; 28 the enzymes read differ from
// the pre-scan's, or the file holds more data entries than the pre-scan counted
// enzymes.
int prepre(const char* infile, Relist* relist, Otulist* otulist,
           std::uint16_t number_restriction_enzymes, std::uint16_t number_samples,
           std::uint16_t size_sample_names);

// The sample names of a list entry, the file positioned just after "#S". 0, or:
// -2 a comment open before the "="; -3 the end of the file before the "="; -4
// the end of the file inside the list; -5 the list does not match the pre-scan
// (number of names, or bytes against size_sample_names); -6 a "/" after the "="
// not followed by "*"; -7 an open comment or the end of the file after the "=";
// -8 another character where "(" should stand.
int getns(std::FILE* filein, Otulist* otulist, std::uint16_t size_sample_names);
int getns(Textin& in, Otulist* otulist, std::uint16_t size_sample_names);

// Names the samples by their numbers 1, 2, ..., n.
int rgsns(Otulist* otulist);
