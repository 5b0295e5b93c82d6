// What every reader of kelvo-sites shares: the checks of names and r values
// against what kelvo's input file can carry, the limits of its 16-bit counts,
// and the totals of one site's presences into an enzyme's count tables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sites {

// What a table tells of one enzyme: its name and r value as given, and the
// sites counted into its count tables (not a restriction enzyme's definition,
// which is enzymes::Enzyme: kelvo-sites knows no recognition sequence).
struct Enzymetally {
  std::string name;
  std::string r_text;                          // as the table gives it
  double r = 0.0;
  unsigned row = 0;                            // row (or line) of its first site
  unsigned long sites = 0;                     // sites counted
  unsigned long dropped = 0;                   // sites left out for missing scores
  std::vector<std::uint16_t> fragment;         // per sample
  std::vector<std::uint16_t> shared_fragment;  // per pair, in pair order
  bool keep_scores = false;                    // keep each counted site's scores below
  std::vector<std::string> scores;             // per site counted: '1' or '0' per sample
};

struct Sitetable {
  std::vector<std::string> samples;
  std::vector<Enzymetally> enzymes;                 // in the order of first appearance
  bool keep_scores = false;                    // the enzymes keep their sites' scores
};

// kelvo holds counts, numbers of samples and enzymes and the names' storage
// in 16 bits.
constexpr unsigned long LIMIT16 = 65535;

// The words a spreadsheet puts where a score is not known.
bool missing_score(const std::string& text);

// Blanks (spaces and tabs) taken off both ends.
std::string trimmed(const std::string& text);

// A line of a text file, without its line end, and its number from 1.
struct Textline {
  std::string text;
  unsigned number = 0;
};

// The lines of a file as saved, one at a time, so that a reader holds what
// it keeps of a line and not the file: a UTF-8 byte-order mark dropped, LF,
// CR LF and CR all line ends.
class Linereader {
 public:
  explicit Linereader(std::FILE* in) : in_(in) {}
  // The next line; false at the end of the file, or when it cannot be read
  // (then failed()).
  bool next(Textline& line);
  bool failed() const { return failed_; }

 private:
  bool fill();

  std::FILE* in_;
  std::vector<char> block_;
  std::size_t at_ = 0;
  bool started_ = false;
  bool failed_ = false;
  unsigned number_ = 0;
};

// The lines of a whole file as saved, as a Linereader gives them. false when
// the file cannot be read.
bool read_text_lines(std::FILE* in, std::vector<Textline>& lines);

// The text in double quotes, for a message: bytes that are not UTF-8 and
// control characters shown as \xHH.
std::string quote(const std::string& text);

// "is not UTF-8 (byte 0xe9); ... give --encoding ...", or an empty text.
std::string encoding_fault(const std::string& name);

// The fault of a sample or enzyme name that the input file cannot carry
// unchanged ("is empty", "is not UTF-8 ...", "holds a comma, ..."), or an
// empty text.
std::string sample_name_fault(const std::string& name);
std::string enzyme_name_fault(const std::string& name);

// An r value as kelvo reads it: digits with at most one decimal point, no
// sign and no exponent, above zero. The fault ("is not a number ...") or an
// empty text.
std::string r_value_fault(const std::string& text, double& r);

// Sets the samples of the table: names that the input file can carry, no
// two equal, at least 2, and at most 65535 bytes with a terminating zero
// each. `places[k]` says where name k stands ("row 1, column 3: "), `place`
// where the list stands. 0, or 1 with the refusal in `error`.
int set_samples(Sitetable& table, const std::vector<std::string>& names,
                const std::vector<std::string>& places, const std::string& place,
                std::string& error);

// A new enzyme with empty count tables, unless the table holds 65535 already
// (then false).
bool add_enzyme(Sitetable& table, const std::string& name, const std::string& r_text, double r,
                unsigned row);

// Counts one site of an enzyme present in the samples `present` (indices
// from 0, ascending), and keeps its scores when the enzyme keeps them; false
// when the enzyme would pass 65535 sites.
bool count_site(Enzymetally& enzyme, std::size_t number_samples, const std::vector<std::size_t>& present);

// The enzymes that kept at least one site; the others are left out of the
// input file, which could not estimate from them.
void drop_empty_enzymes(Sitetable& table);

// The scores of a PHYLIP or NEXUS file: one text per sample with one
// character per site, '1' present, '0' absent, '?' missing.
struct Scorematrix {
  std::vector<std::string> samples;
  std::vector<std::string> places;   // where each name stands: "line 3: "
  std::vector<std::string> scores;
  std::size_t number_sites = 0;
};

// The sites of one enzyme, indices from 0 into the scores.
struct Sitegroup {
  std::string name;
  std::string r_text;
  double r = 0.0;
  std::vector<std::size_t> sites;
};

// The count tables of the enzymes from the scores. A missing score is
// refused, naming its sample and site (from 1), unless `drop_missing`
// leaves out every site that holds one; each enzyme records how many it lost.
int tally_sites(const Scorematrix& matrix, const std::vector<Sitegroup>& groups,
                bool drop_missing, Sitetable& table, std::string& error, bool keep_scores = false);

}  // namespace sites
