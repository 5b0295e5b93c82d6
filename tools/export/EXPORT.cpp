// Writes the distances (or standard errors) of an input file with the samples'
// names in the matrix formats of other programs. Every value is written as the
// shortest text that reads back as the same double, so nothing of the estimate
// is lost; a name or a value that a format cannot carry unchanged is refused
// with the reason, never altered behind the user's back.
#include "tools/export/EXPORT.hpp"

#include <map>

#include "tools/export/HEATMAP.hpp"
#include "tools/formats/MATRIXNAMES.hpp"

namespace exporting {

namespace {

// The standard error case is tested first, so a --se run gets the same title whatever the data
// type. Both the MEGA header and the heat map take their title from here.
const char* matrix_title(const Exportoptions& options, const Distdata& data) {
  if (options.stderrors) return "Standard error";
  return data.type_data == RESTRICTION_SITE ? "Restriction site data" : "Restriction fragment data";
}

// The names are checked after their blanks have become underscores, in the form the file will
// carry, while saturated_cells gets them as given for its message. `text` is assigned only once
// the output is complete, so a refusal leaves it as it was.
int write_nexus(const Exportoptions& options, const std::vector<double>& values,
                const std::vector<std::string>& given, std::string& text, std::string& error) {
  std::vector<std::string> names;
  for (const std::string& name : given) names.push_back(formats::blanks_as_underscores(name));
  if (!formats::names_usable(names, " with its blanks as _", formats::NUMBERS_REMEDY, error)) return 1;
  if (!formats::saturated_cells(options, options.format == Format::NEXUS, values, given, error)) return 1;
  const std::size_t n = names.size();
  const std::string ntax = std::to_string(n);
  std::string out = "#NEXUS\n\nBEGIN TAXA;\n  DIMENSIONS NTAX=" + ntax + ";\n  TAXLABELS\n";
  for (const std::string& name : names) out += "    " + formats::nexus_word(name) + "\n";
  out += "  ;\nEND;\n\nBEGIN DISTANCES;\n  DIMENSIONS NTAX=" + ntax + ";\n  FORMAT TRIANGLE=";
  out += options.lower_triangle ? "LOWER" : "BOTH";
  out += " DIAGONAL LABELS=LEFT";
  // The symbol declared here has to stay the same as the "?" handed to value_text below, or a
  // reader would not recognise the missing cells.
  if (options.saturation == formats::Saturation::MISSING) out += " MISSING=?";
  out += ";\n  MATRIX\n";
  for (std::size_t i = 0; i < n; ++i) {
    out += "    " + formats::nexus_word(names[i]);
    // The lower triangle keeps its diagonal, as the DIAGONAL keyword above announces: with three
    // samples the rows hold 1, 2 and 3 values, against 3 in each row for BOTH.
    const std::size_t columns = options.lower_triangle ? i + 1 : n;
    for (std::size_t j = 0; j < columns; ++j) {
      out += ' ';
      out += formats::value_text(options, formats::cell(values, n, i, j), "?");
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
  if (!formats::names_without(names, "[]", "MEGA reads as a comment bracket", formats::NUMBERS_REMEDY, error)) return 1;
  // The brackets were sought in the names as given; the usability check below needs the rewritten
  // labels, since those are what the file holds.
  std::vector<std::string> labels;
  for (const std::string& name : names) labels.push_back(formats::underscored(name));
  if (!formats::names_usable(labels, " with its blanks as _", formats::NUMBERS_REMEDY, error)) return 1;
  if (!formats::saturated_cells(options, options.format == Format::NEXUS, values, names, error)) return 1;
  const std::size_t n = names.size();
  std::string out = "#mega\n!Title ";
  out += matrix_title(options, data);
  out += ";\n!Format DataType=Distance DataFormat=LowerLeft NTaxa=" + std::to_string(n) + ";\n\n";
  for (const std::string& label : labels) out += "#" + label + "\n";
  out += '\n';
  // The first sample has nothing left of the diagonal, so the rows start with the second: four
  // samples give rows of 1, 2 and 3 values, six in all. The rows carry no names, so their order
  // must stay that of the "#" labels above.
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (j > 0) out += ' ';
      // The text for a missing cell is empty because parse_command accepts --saturated missing for
      // nexus only.
      out += formats::value_text(options, formats::cell(values, n, i, j), "");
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
  // The delimiter is sought in the names as given, before any rewriting. The result is kept until
  // the test below, whose || skips names_usable after a refusal, so the first reason stands in
  // `error`.
  const bool names_clean =
      options.csv ? formats::names_without(given, ",\"", "a comma-separated reader takes as syntax", formats::NUMBERS_REMEDY, error)
                  : formats::names_without(given, "\t", "separates the columns", formats::NUMBERS_REMEDY, error);
  std::vector<std::string> names;
  for (const std::string& name : given) names.push_back(formats::blanks_as_underscores(name));
  if (!names_clean || !formats::names_usable(names, " with its blanks as _", formats::NUMBERS_REMEDY, error)) return 1;
  if (!formats::saturated_cells(options, options.format == Format::NEXUS, values, given, error)) return 1;
  std::string out;
  // Each name follows a delimiter, so the header opens with an empty corner cell above the column
  // of row names.
  for (const std::string& name : names) out += delimiter + name;
  out += '\n';
  text = out + formats::square_rows(options, values, names, delimiter);
  return 0;
}

// One line per pair in pair order: the samples' numbers and names, the
// distance and, for site data, the standard error; a saturated value is inf.
int write_long(const Exportoptions& options, const Distdata& data,
               const std::vector<std::string>& given, std::string& text, std::string& error) {
  // Neither names_usable nor saturated_cells is called here: the numbers in the first two columns
  // tell the samples apart even when names are equal, and a saturated value is no ground for
  // refusal.
  if (!formats::names_without(given, "\t", "separates the columns", formats::NUMBERS_REMEDY, error)) return 1;
  std::vector<std::string> names;
  for (const std::string& name : given) names.push_back(formats::blanks_as_underscores(name));
  // estimate_file fills the standard errors only when they are asked for and the data are site
  // data, so an empty vector means a table of five columns instead of six.
  const bool with_se = !data.stderrors.empty();
  std::string out = with_se ? "sample1\tsample2\tname1\tname2\tdistance\tstderror\n"
                            : "sample1\tsample2\tname1\tname2\tdistance\n";
  const std::size_t n = names.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      // Each pair is stored once, with the smaller index first, and both vectors are in pair
      // order, so one index serves both. Four samples give 6 lines.
      const std::size_t k = pair_index(i, j, n);
      out += std::to_string(i + 1) + "\t" + std::to_string(j + 1) + "\t" + names[i] + "\t" +
             names[j] + "\t" + formats::value_text(options, data.distances[k], "inf");
      if (with_se) {
        out += '\t';
        out += formats::value_text(options, data.stderrors[k], "inf");
      }
      out += '\n';
    }
  }
  text = out;
  return 0;
}

}  // namespace

// The name must match exactly; an unknown one returns false and leaves `format` untouched.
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
  return formats::matrix_names(data.names, numbers);
}

int write_export(const Exportoptions& options, const Distdata& data, std::string& text,
                 std::string& error) {
  const std::vector<std::string> names = export_names(data, options.numbers);
  // A caller that sets `stderrors` must have them in `data`: estimate_file leaves the vector empty
  // for fragment data, and the heat map indexes it unchecked. The long table ignores this choice
  // and reads both vectors itself.
  const std::vector<double>& values = options.stderrors ? data.stderrors : data.distances;
  switch (options.format) {
    case Format::PHYLIP:
    case Format::PHYLIP_RELAXED:
      return formats::write_phylip_matrix(options, options.format == Format::PHYLIP_RELAXED, values, names, text, error);
    case Format::NEXUS:
      return write_nexus(options, values, names, text, error);
    case Format::MEGA:
      return write_mega(options, data, values, names, text, error);
    case Format::LSMAT:
      return write_lsmat(options, values, names, text, error);
    case Format::LONG:
      return write_long(options, data, names, text, error);
    case Format::SVG:
      // An empty order makes the heat map fall back to the order of the file. The order only
      // places rows and columns; `values` stays in pair order.
      text = write_heatmap(names, values,
                           options.input_order ? std::vector<unsigned>{} : data.upgma_order,
                           matrix_title(options, data));
      return 0;
  }
  // Every format returns inside the switch, so only a value outside the enumeration gets here, and
  // it fails without setting `error`.
  return 1;
}

// The arguments must stay those of the SVG case in write_export, or the two outputs would differ.
// Nothing is returned: a failed write shows only in the state of `out`, which the caller has to
// check.
void write_export_heatmap(const Exportoptions& options, const Distdata& data, std::FILE* out) {
  const std::vector<double>& values = options.stderrors ? data.stderrors : data.distances;
  write_heatmap(out, export_names(data, options.numbers), values,
                options.input_order ? std::vector<unsigned>{} : data.upgma_order,
                matrix_title(options, data));
}

}  // namespace exporting
