// Distance matrices as other programs read them: the values' text, the
// saturated cells and PHYLIP's square matrix. A name or a value that a format
// cannot carry unchanged is refused with the reason, never altered behind the
// user's back.
#include "tools/formats/DISTMATRIX.hpp"

#include <charconv>

#include "records/RECORDS.hpp"
#include "tools/formats/MATRIXNAMES.hpp"

namespace formats {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

const std::string NUMBERS_REMEDY = "use --numbers for the sample numbers";

// The negated comparison is deliberate: a NaN compares false with everything, so it counts as
// saturated along with SATURATED itself and infinity, and value_text never prints it as a number.
bool is_saturated(double value) { return !(value < SATURATED); }

std::string shortest_text(double value) {
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // the conversion cannot run out of room. to_chars writes no terminating NUL, which is why the
  // length comes from result.ptr.
  char buffer[64];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::vector<std::string> matrix_names(const std::vector<std::string>& loaded, bool numbers) {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < loaded.size(); ++k) {
    if (numbers) {
      names.push_back(std::to_string(k + 1));
      continue;
    }
    const std::string& name = loaded[k];
    // Both scans stop where begin meets end, so a name of blanks alone becomes an empty string.
    // Blanks inside a name stay: " Beta 2 " gives "Beta 2".
    std::size_t begin = 0, end = name.size();
    while (begin < end && is_blank(name[begin])) ++begin;
    while (end > begin && is_blank(name[end - 1])) --end;
    names.push_back(name.substr(begin, end - begin));
  }
  return names;
}

// pair_index is called with the smaller index first, so cell(values, n, 2, 0) reads the same entry
// as cell(values, n, 0, 2). The diagonal is answered before any lookup.
double cell(const std::vector<double>& values, std::size_t n, std::size_t i, std::size_t j) {
  if (i == j) return 0.0;
  return i < j ? values[pair_index(i, j, n)] : values[pair_index(j, i, n)];
}

bool saturated_cells(const Matrixoptions& options, bool offer_missing, const std::vector<double>& values,
                     const std::vector<std::string>& names, std::string& error) {
  std::string pairs;
  std::size_t count = 0;
  const std::size_t n = names.size();
  // Only i < j is visited, so a pair is counted and named once although a square matrix writes it
  // twice.
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (!is_saturated(values[pair_index(i, j, n)])) continue;
      ++count;
      pairs += "  " + names[i] + " and " + names[j] + "\n";
    }
  }
  // With VALUE or MISSING the cells may be written however many were found, and `error` is left as
  // it was.
  if (count == 0 || options.saturation != Saturation::REFUSE) return true;
  const char* what = options.stderrors ? "standard error" : "distance";
  error = std::to_string(count) + (count == 1 ? " pair has" : " pairs have") + " a saturated " +
          what + " (the largest finite double: too far apart to be estimated), which no " +
          "common reader of a distance matrix takes safely:\n" + pairs +
          "give --saturated VALUE to write VALUE in their place";
  if (offer_missing) error += ", or --saturated missing";
  return false;
}

// REFUSE has no text of its own here and falls through to `missing`, so under it saturated_cells
// has to pass before this is called. The user's replacement is written without a second saturation
// test.
std::string value_text(const Matrixoptions& options, double value, const char* missing) {
  if (!is_saturated(value)) return shortest_text(value);
  if (options.saturation == Saturation::VALUE) return shortest_text(options.saturated_value);
  return missing;
}

std::string square_rows(const Matrixoptions& options, const std::vector<double>& values,
                        const std::vector<std::string>& labels, const std::string& separator) {
  std::string out;
  const std::size_t n = labels.size();
  for (std::size_t i = 0; i < n; ++i) {
    out += labels[i];
    // The diagonal is included, so n labels give n values a row: for A and B at 0.5 with a space
    // between, "A 0 0.5" and "B 0.5 0".
    for (std::size_t j = 0; j < n; ++j) {
      out += separator;
      out += value_text(options, cell(values, n, i, j), "");
    }
    out += '\n';
  }
  return out;
}

int write_phylip_matrix(const Matrixoptions& options, bool relaxed, const std::vector<double>& values,
                        const std::vector<std::string>& names, std::string& text, std::string& error) {
  std::vector<std::string> labels;
  if (phylip_labels(names, relaxed, "use phylip-relaxed for whole names, or --numbers for the sample numbers",
                    NUMBERS_REMEDY, labels, error) != 0) {
    return 1;
  }
  // The refusal lists `names`, not the labels made for the rows. `text` is assigned only after
  // both checks, so a refusal leaves it untouched.
  if (!saturated_cells(options, false, values, names, error)) return 1;
  text = std::to_string(names.size()) + "\n" + square_rows(options, values, labels, " ");
  return 0;
}

}  // namespace formats
