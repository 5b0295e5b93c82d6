// Restriction enzymes for digests: the bundled table, users' tables in
// kelvo-digest's own format or REBASE's emboss_e format, the listing, the
// look-up by name and the r value of a recognition sequence.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace enzymes {

enum class Availability { UNKNOWN, COMMERCIAL, NOT_COMMERCIAL };

struct Enzyme {
  std::string name;
  std::string site;           // upper-case IUPAC letters, 5' to 3'
  int number_cuts = 0;        // pairs of strand cuts: 0 (not known), 1 or 2
  int cut[4] = {0, 0, 0, 0};  // c1 c2 c3 c4: the top strand is cut after base c1 of the
                              // site (its first base is 1; 0 just before it), the bottom
                              // strand after base c2 on the same count; c3 c4 the second pair
  Availability availability = Availability::UNKNOWN;
};

constexpr std::size_t MAXIMUM_SITE = 32;   // longest recognition sequence handled

// Bit b of a letter's mask: base b (A, C, G, T) is allowed there; 0 for a
// letter that is not an IUPAC code. Upper case only.
unsigned letter_mask(char letter);

// log4(4/3), what a three-fold letter (B D H V) tells of a site.
constexpr double THREE_FOLD = 0.20751874963942190927;

// Bases of information in a recognition sequence: an A, C, G or T counts 1,
// a two-fold letter (R Y S W K M) 1/2, a three-fold letter log4(4/3), N
// nothing, added from the left. -1 for a letter outside that set.
double r_value(const std::string& site);

// The shortest decimal text without exponent that reads back as the value,
// the form of an r value in kelvo's input files.
std::string r_text(double r);

// The table compiled into the programs (tools/enzymes/ENZYMES.cpp) and its version.
const std::vector<Enzyme>& bundled_table();
const char* bundled_version();

// Case-insensitive; null when the table has no such enzyme.
const Enzyme* find_enzyme(const std::vector<Enzyme>& table, const std::string& name);

// Reads a table: kelvo-digest's own format (the listing below) or REBASE's
// emboss_e format, told apart by the first entry. Refuses, with the line in
// `error`, entries that are malformed, names twice, sites of letters other
// than IUPAC codes or longer than MAXIMUM_SITE. Returns 0 or 1. The first
// comment that names a version (REBASE's "REBASE version 205", or the title
// of a listing) goes to `version`, when given.
int read_enzyme_table(std::FILE* in, std::vector<Enzyme>& table, std::string& error,
                      std::string* version = nullptr);

// The table in the own format, one enzyme a line, each with its r value in a
// comment; `title` lines go first as comments.
void write_enzyme_table(std::FILE* out, const std::vector<Enzyme>& table,
                        const std::vector<std::string>& title);

// "1/5", "13/12", "-10/-15,23/18" or "-" for cuts not known.
std::string cut_text(const Enzyme& enzyme);

}  // namespace enzymes
