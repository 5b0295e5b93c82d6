// The pre-scan of the input data file and the entry readers that the loader
// shares with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "input/TEXTIN.hpp"
#include "records/RECORDS.hpp"

// The largest numbers the 16-bit records hold exactly: n(n - 1) pair products
// must fit 16 bits, so at most 256 samples.
constexpr unsigned long long MAX_SAMPLES = 256;
constexpr unsigned long long MAX_SIZE_SAMPLE_NAMES = 65535;
constexpr unsigned long long MAX_RESTRICTION_ENZYMES = 65535;

// The read block of both passes over the input file, in bytes.
constexpr std::size_t SIZE_READ_BUFFER = 1 << 18;
// The reader's block when the large one cannot be had.
constexpr std::size_t SIZE_SMALL_BLOCK = 4096;

// getnum: 0 success; 1-4 an out-parameter missing; 11 the file cannot be
// opened; 12 it cannot be read (a directory, a read error); 15 the samples entry is unreadable; 16 more than MAX_SAMPLES samples;
// 17 the names need more than MAX_SIZE_SAMPLE_NAMES bytes; 18 more than
// MAX_RESTRICTION_ENZYMES enzymes; 19 a sample name or an enzyme's title
// holds a NUL byte. The limits are judged on the last samples
// entry, the one the pre-scan keeps.
int getnum(const char* infile, Datatype* type_data, std::uint16_t* number_restriction_enzymes,
           std::uint16_t* number_samples, std::uint16_t* size_sample_names);

// Value of a samples entry, the file positioned just after "#S": 0 a number,
// positive the names' storage size of a list, negative a failure. A number of
// samples beyond 16 bits is stored as 65535, never wrapped, so that it stays
// beyond every limit.
int getn(std::FILE* filein, std::uint16_t* number);
int getn(Textin& in, std::uint16_t* number);

// Value of a type entry, the file positioned just after "?T".
int gett(Datatype* type_data, std::FILE* filein);
int gett(Datatype* type_data, Textin& in);

// Called just after "/*": 0 once "*/" is read, 1 when the file ends first.
int endcom(std::FILE* filein);
int endcom(Textin& in);

// The readers taking a stream read it through a block of one byte, so that
// the stream is left exactly after what they read; the passes over the whole
// file read through a large block.

// The readers of "#S", "?T" and "#R" share these steps.

// Skips to the first "=" after a marker, honouring comments; "/=" counts as
// the "=". 0 once it is read, -2 a comment open at the end of the file, -3 the
// end of the file.
int skip_to_equal(Textin& in);

// After an "=": skips white space and comments and leaves in *c the first other
// character (EOF included). 0 then; 1 a "/" not followed by "*" (the character
// after it is consumed); 2 a comment open at the end of the file.
int skip_blank(Textin& in, int* c);

// Space, tab, line feed, carriage return, vertical tab, form feed.
constexpr bool is_white(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The characters a name list drops: line feed, carriage return, vertical tab,
// form feed.
constexpr bool is_line_break(int c) { return c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
