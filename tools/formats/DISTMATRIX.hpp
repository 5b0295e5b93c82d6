// Distance matrices as other programs read them: each value the shortest
// text that reads back as the same double, the saturated cells named and
// refused unless the user gives a value for them, and PHYLIP's square matrix
// with its names strict or relaxed. kelvo-export and kelvo-replicates both
// write their matrices through it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace formats {

// A distance or standard error that could not be estimated: the largest finite
// double the estimators store for it, or anything beyond it.
bool is_saturated(double value);

// The shortest decimal text that reads back as the same double.
std::string shortest_text(double value);

// What a saturated cell becomes: refused, a number of the user's, or (NEXUS)
// the matrix's missing symbol.
enum class Saturation { REFUSE, VALUE, MISSING };

struct Matrixoptions {
  bool stderrors = false;  // the values are standard errors, not distances
  bool numbers = false;    // the sample numbers as names
  Saturation saturation = Saturation::REFUSE;
  double saturated_value = 0.0;  // with Saturation::VALUE
};

// What every refusal of a name suggests instead.
extern const std::string NUMBERS_REMEDY;

// The name a matrix writes for sample k (from 0): its number from 1 with
// `numbers`, otherwise the loaded name without the blanks around it, which a
// name list takes from its layout ("#S = (Alpha, Beta)").
std::vector<std::string> matrix_names(const std::vector<std::string>& loaded, bool numbers);

// The matrix read with the diagonal: 0 on it, the pair's value elsewhere
// (`values` in pair order, n samples).
double cell(const std::vector<double>& values, std::size_t n, std::size_t i, std::size_t j);

// Every saturated cell is named; without a replacement they are refused, the
// refusal offering "--saturated missing" where the format has a missing
// symbol. true when the cells can be written.
bool saturated_cells(const Matrixoptions& options, bool offer_missing, const std::vector<double>& values,
                     const std::vector<std::string>& names, std::string& error);

// The text of one cell: its shortest text, or for a saturated one the user's
// value or `missing`.
std::string value_text(const Matrixoptions& options, double value, const char* missing);

// Each row's label, then `separator` and the cell before every value.
std::string square_rows(const Matrixoptions& options, const std::vector<double>& values,
                        const std::vector<std::string>& labels, const std::string& separator);

// PHYLIP's square matrix: the number of samples, then each row's name in a
// field of ten characters (strict) or whole (relaxed), then its values.
// 0 with `text`, or 1 with the refusal in `error`.
int write_phylip_matrix(const Matrixoptions& options, bool relaxed, const std::vector<double>& values,
                        const std::vector<std::string>& names, std::string& text, std::string& error);

}  // namespace formats
