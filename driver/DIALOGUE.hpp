// The start of a run: the options, the input file confirmed by the user, the
// seed, the checks of the file's numbers and the sizes of the tree records.
#pragma once

#include <cstdint>

#include "driver/RUNSET.hpp"

// Returned by dialogue when the run goes on; any other value is the exit status.
constexpr int GO_ON = -1;

// The whole start of a run, from the usage text to the sizes.
int dialogue(int argc, char** argv, Runset* run);

// Its steps that need no console, for the companions that read a file as kelvo
// does. The pre-scan of run->infile: 0, or 1 after kelvo's failure line; the
// type counts only when this file set it.
int prescan(Runset* run);
// Files that no stage could use end here, before anything is allocated:
// GO_ON, or 1 after the failure line.
int check_numbers(const Runset& run);
// The sizes of the tree records, 2n - 3 branches and the bytes of a partition.
void derive_sizes(Runset* run);

// The options from argv[1] on, up to the first argument without a leading "-";
// that word and what follows it are kept in run->plain_word and run->ignored
// when anything follows it. -h, --help and --version end the parsing.
void parse_options(int argc, char** argv, Runset* run);

// The argument after "-r" or "-s" standing alone is their value when it is a
// number: one sign at most, then digits only.
bool is_number(const char* text);

// The version of kelvo and its companions, "1.0.0".
const char* kelvo_version();

// The value of "-r": a whole number from 0 to 65535 written in digits alone
// (leading zeros allowed), or -1 for anything else.
long replications_value(const char* text);

// A number of an option or of the seed line: decimal, leading white space and
// one sign allowed, 0 without digits, reduced to its low 16 bits.
std::uint16_t option_unsigned(const char* text);
std::int16_t option_signed(const char* text);
