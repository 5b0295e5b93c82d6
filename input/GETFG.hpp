// One restriction enzyme's data: its r value and its count table.
#pragma once

#include <cstdint>
#include <cstdio>

#include "records/RECORDS.hpp"

// The r value, the file positioned just after "#R".
int getnr(std::FILE* filein, double* number);

// The n(n+1)/2 numbers of one count table into fg.
int getfg(std::FILE* filein, Otulist* otulist, std::uint16_t* fg, std::uint16_t number_samples,
          std::uint16_t size_sample_names);

// Copies a count table into the enzyme's record.
int trnfg(Redata* redata, const std::uint16_t* fg, std::uint16_t number_samples);
