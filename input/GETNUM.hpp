// The pre-scan of the input data file and the entry readers that the loader
// shares with it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "records/RECORDS.hpp"

int getnum(const char* infile, Datatype* type_data, std::uint16_t* number_restriction_enzymes,
           std::uint16_t* number_samples, std::uint16_t* size_sample_names);

// Value of a samples entry, the file positioned just after "#S".
int getn(std::FILE* filein, std::uint16_t* number);

// Value of a type entry, the file positioned just after "?T".
int gett(Datatype* type_data, std::FILE* filein);

// Called just after "/*": 0 once "*/" is read, 1 when the file ends first.
int endcom(std::FILE* filein);
