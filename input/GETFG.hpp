// One restriction enzyme's data: its r value and its count table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "input/TEXTIN.hpp"
#include "records/RECORDS.hpp"

// The readers collect the characters of one number in a buffer of this many
// characters, the terminating zero included; a longer number is refused.
constexpr std::size_t SIZE_NUMBER_BUFFER = 132;

// The largest count a record holds.
constexpr unsigned long MAX_COUNT = 65535;

// The r value, the file positioned just after "#R". 0, or: -2 a comment open
// before the "="; -3 the end of the file before the "="; -4 the end of the file
// before the number has ended; -5 the end of the file in the rest of its line;
// -6 more digits and decimal points than the number buffer holds.
int getnr(std::FILE* filein, double* number);
int getnr(Textin& in, double* number);

// The n(n+1)/2 numbers of one count table into fg. 0 the table is complete; -1
// complete, and the file ended with its last number; -2 a "/" at the end of the
// file or an open comment; -3 "#R" or the end of the file after "#"; -4 a samples
// entry inside the table failed; -5 "@R" or the end of the file after "@"; -6
// the end of the file; -8 no samples; -9 a count above MAX_COUNT; -10 a count
// with more digits than the number buffer holds.
int getfg(std::FILE* filein, Otulist* otulist, std::uint16_t* fg, std::uint16_t number_samples,
          std::uint16_t size_sample_names);
int getfg(Textin& in, Otulist* otulist, std::uint16_t* fg, std::uint16_t number_samples,
          std::uint16_t size_sample_names);

// Copies a count table into the enzyme's record.
int trnfg(Redata* redata, const std::uint16_t* fg, std::uint16_t number_samples);
