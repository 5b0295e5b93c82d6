// Writes the distances (or standard errors) of an input file with the samples'
// names in the matrix formats of other programs. Every value is written as the
// shortest text that reads back as the same double, so nothing of the estimate
// is lost; a name or a value that a format cannot carry unchanged is refused
// with the reason, never altered behind the user's back.
#include "tools/export/EXPORT.hpp"

#include <cmath>
#include <map>

#include "tools/export/HEATMAP.hpp"
#include "tools/formats/MATRIXNAMES.hpp"

namespace {

// What every refusal of a name suggests instead.
const std::string NUMBERS = "use --numbers for the sample numbers";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The matrix read with the diagonal: 0 on it, the pair's value elsewhere.
double cell(const std::vector<double>& values, std::size_t n, std::size_t i, std::size_t j) {
  if (i == j) return 0.0;
  return i < j ? values[pair_index(i, j, n)] : values[pair_index(j, i, n)];
}

// Every saturated cell is named; without a replacement they are refused.
bool saturated_cells(const Exportoptions& options, const std::vector<double>& values,
                     const std::vector<std::string>& names, std::string& error) {
  std::string pairs;
  std::size_t count = 0;
  const std::size_t n = names.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (!is_saturated(values[pair_index(i, j, n)])) continue;
      ++count;
      pairs += "  " + names[i] + " and " + names[j] + "\n";
    }
  }
  if (count == 0 || options.saturation != Saturation::REFUSE) return true;
  const char* what = options.stderrors ? "standard error" : "distance";
  error = std::to_string(count) + (count == 1 ? " pair has" : " pairs have") + " a saturated " +
          what + " (the largest finite double: too far apart to be estimated), which no " +
          "common reader of a distance matrix takes safely:\n" + pairs +
          "give --saturated VALUE to write VALUE in their place";
  if (options.format == Format::NEXUS) error += ", or --saturated missing";
  return false;
}

// The text of one cell under the options.
std::string value_text(const Exportoptions& options, double value, const char* missing) {
  if (!is_saturated(value)) return shortest_text(value);
  if (options.saturation == Saturation::VALUE) return shortest_text(options.saturated_value);
  return missing;
}

const char* matrix_title(const Exportoptions& options, const Distdata& data) {
  if (options.stderrors) return "Standard error";
  return data.type_data == RESTRICTION_SITE ? "Restriction site data" : "Restriction fragment data";
}

std::string square_rows(const Exportoptions& options, const std::vector<double>& values,
                        const std::vector<std::string>& labels, const std::string& separator) {
  std::string out;
  const std::size_t n = labels.size();
  for (std::size_t i = 0; i < n; ++i) {
    out += labels[i];
    for (std::size_t j = 0; j < n; ++j) {
      out += separator;
      out += value_text(options, cell(values, n, i, j), "");
    }
    out += '\n';
  }
  return out;
}

// PHYLIP's square matrix: the number of samples, then each row's name in a
// field of ten characters (strict) or whole (relaxed), then its values.
int write_phylip(const Exportoptions& options, const std::vector<double>& values,
                 const std::vector<std::string>& names, std::string& text, std::string& error) {
  const bool relaxed = options.format == Format::PHYLIP_RELAXED;
  std::vector<std::string> labels;
  if (phylip_labels(names, relaxed, "use phylip-relaxed for whole names, or --numbers for the sample numbers", NUMBERS, labels,
                    error) != 0) {
    return 1;
  }
  if (!saturated_cells(options, values, names, error)) return 1;
  text = std::to_string(names.size()) + "\n" + square_rows(options, values, labels, " ");
  return 0;
}

int write_nexus(const Exportoptions& options, const std::vector<double>& values,
                const std::vector<std::string>& given, std::string& text, std::string& error) {
  std::vector<std::string> names;
  for (const std::string& name : given) names.push_back(blanks_as_underscores(name));
  if (!names_usable(names, " with its blanks as _", NUMBERS, error)) return 1;
  if (!saturated_cells(options, values, given, error)) return 1;
  const std::size_t n = names.size();
  const std::string ntax = std::to_string(n);
  std::string out = "#NEXUS\n\nBEGIN TAXA;\n  DIMENSIONS NTAX=" + ntax + ";\n  TAXLABELS\n";
  for (const std::string& name : names) out += "    " + nexus_word(name) + "\n";
  out += "  ;\nEND;\n\nBEGIN DISTANCES;\n  DIMENSIONS NTAX=" + ntax + ";\n  FORMAT TRIANGLE=";
  out += options.lower_triangle ? "LOWER" : "BOTH";
  out += " DIAGONAL LABELS=LEFT";
  if (options.saturation == Saturation::MISSING) out += " MISSING=?";
  out += ";\n  MATRIX\n";
  for (std::size_t i = 0; i < n; ++i) {
    out += "    " + nexus_word(names[i]);
    const std::size_t columns = options.lower_triangle ? i + 1 : n;
    for (std::size_t j = 0; j < columns; ++j) {
      out += ' ';
      out += value_text(options, cell(values, n, i, j), "?");
    }
    out += '\n';
  }
  out += "  ;\nEND;\n";
  text = out;
  return 0;
}

// MEGA's distance file: the header commands, one "#name" per line, then the
// rows 2 ... n of the lower triangle.
int write_mega(const Exportoptions& options, const Distdata& data,
               const std::vector<double>& values, const std::vector<std::string>& names,
               std::string& text, std::string& error) {
  // Square brackets open and close MEGA's comments.
  if (!names_without(names, "[]", "MEGA reads as a comment bracket", NUMBERS, error)) return 1;
  std::vector<std::string> labels;
  for (const std::string& name : names) labels.push_back(underscored(name));
  if (!names_usable(labels, " with its blanks as _", NUMBERS, error)) return 1;
  if (!saturated_cells(options, values, names, error)) return 1;
  const std::size_t n = names.size();
  std::string out = "#mega\n!Title ";
  out += matrix_title(options, data);
  out += ";\n!Format DataType=Distance DataFormat=LowerLeft NTaxa=" + std::to_string(n) + ";\n\n";
  for (const std::string& label : labels) out += "#" + label + "\n";
  out += '\n';
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (j > 0) out += ' ';
      out += value_text(options, cell(values, n, i, j), "");
    }
    out += '\n';
  }
  text = out;
  return 0;
}

// The labelled square matrix: a header line of the delimiter and the names,
// then each row's name and values.
int write_lsmat(const Exportoptions& options, const std::vector<double>& values,
                const std::vector<std::string>& given, std::string& text, std::string& error) {
  const std::string delimiter = options.csv ? "," : "\t";
  const bool names_clean =
      options.csv ? names_without(given, ",\"", "a comma-separated reader takes as syntax", NUMBERS, error)
                  : names_without(given, "\t", "separates the columns", NUMBERS, error);
  std::vector<std::string> names;
  for (const std::string& name : given) names.push_back(blanks_as_underscores(name));
  if (!names_clean || !names_usable(names, " with its blanks as _", NUMBERS, error)) return 1;
  if (!saturated_cells(options, values, given, error)) return 1;
  std::string out;
  for (const std::string& name : names) out += delimiter + name;
  out += '\n';
  text = out + square_rows(options, values, names, delimiter);
  return 0;
}

// One line per pair in pair order: the samples' numbers and names, the
// distance and, for site data, the standard error; a saturated value is inf.
int write_long(const Exportoptions& options, const Distdata& data,
               const std::vector<std::string>& given, std::string& text, std::string& error) {
  if (!names_without(given, "\t", "separates the columns", NUMBERS, error)) return 1;
  std::vector<std::string> names;
  for (const std::string& name : given) names.push_back(blanks_as_underscores(name));
  const bool with_se = !data.stderrors.empty();
  std::string out = with_se ? "sample1\tsample2\tname1\tname2\tdistance\tstderror\n"
                            : "sample1\tsample2\tname1\tname2\tdistance\n";
  const std::size_t n = names.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const std::size_t k = pair_index(i, j, n);
      out += std::to_string(i + 1) + "\t" + std::to_string(j + 1) + "\t" + names[i] + "\t" +
             names[j] + "\t" + value_text(options, data.distances[k], "inf");
      if (with_se) {
        out += '\t';
        out += value_text(options, data.stderrors[k], "inf");
      }
      out += '\n';
    }
  }
  text = out;
  return 0;
}

}  // namespace

bool format_from_name(const std::string& name, Format& format) {
  static const std::map<std::string, Format> formats = {
      {"phylip", Format::PHYLIP}, {"phylip-relaxed", Format::PHYLIP_RELAXED},
      {"nexus", Format::NEXUS},   {"mega", Format::MEGA},
      {"lsmat", Format::LSMAT},   {"long", Format::LONG},
      {"svg", Format::SVG}};
  const auto found = formats.find(name);
  if (found == formats.end()) return false;
  format = found->second;
  return true;
}

std::vector<std::string> export_names(const Distdata& data, bool numbers) {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < data.names.size(); ++k) {
    if (numbers) {
      names.push_back(std::to_string(k + 1));
      continue;
    }
    const std::string& name = data.names[k];
    std::size_t begin = 0, end = name.size();
    while (begin < end && is_blank(name[begin])) ++begin;
    while (end > begin && is_blank(name[end - 1])) --end;
    names.push_back(name.substr(begin, end - begin));
  }
  return names;
}

int write_export(const Exportoptions& options, const Distdata& data, std::string& text,
                 std::string& error) {
  const std::vector<std::string> names = export_names(data, options.numbers);
  const std::vector<double>& values = options.stderrors ? data.stderrors : data.distances;
  switch (options.format) {
    case Format::PHYLIP:
    case Format::PHYLIP_RELAXED:
      return write_phylip(options, values, names, text, error);
    case Format::NEXUS:
      return write_nexus(options, values, names, text, error);
    case Format::MEGA:
      return write_mega(options, data, values, names, text, error);
    case Format::LSMAT:
      return write_lsmat(options, values, names, text, error);
    case Format::LONG:
      return write_long(options, data, names, text, error);
    case Format::SVG:
      text = write_heatmap(names, values,
                           options.input_order ? std::vector<unsigned>{} : data.upgma_order,
                           matrix_title(options, data));
      return 0;
  }
  return 1;
}
