// Writes the scored site matrix that kelvo's counts are made of, for MrBayes'
// restriction datatype and IQ-TREE's binary models. What a model must know
// of how the columns were chosen (its ascertainment) is stated in the file:
// a column that no sample has cannot arise from a digest, and with
// --variable-only no column alike in every sample is left.
#include "tools/formats/SITEMATRIX.hpp"

#include <cstdio>
#include <map>

#include "tools/formats/MATRIXNAMES.hpp"

namespace formats {

namespace {

const char* const REMEDY = "rename the samples in the input";

struct Kept {
  std::vector<std::size_t> first;    // per enzyme: its first column in the file, from 1
  std::vector<std::size_t> count;    // per enzyme: its columns in the file
  std::vector<std::vector<const std::string*>> columns;
  std::size_t total = 0;
  std::size_t all_present = 0;       // columns present in every sample
  std::size_t all_absent = 0;        // columns absent from every sample
};

Kept keep_columns(const Sitematrix& matrix, bool variable_only) {
  Kept kept;
  for (const Matrixenzyme& enzyme : matrix.enzymes) {
    std::vector<const std::string*> columns;
    for (const std::string& column : enzyme.columns) {
      const bool present = column.find('0') == std::string::npos;
      const bool absent = column.find('1') == std::string::npos;
      if (present) ++kept.all_present;
      if (absent) ++kept.all_absent;
      if (variable_only && (present || absent)) continue;
      columns.push_back(&column);
    }
    kept.first.push_back(kept.total + 1);
    kept.count.push_back(columns.size());
    kept.total += columns.size();
    kept.columns.push_back(std::move(columns));
  }
  return kept;
}

std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The coding that tells MrBayes which columns could not have been written,
// and why, for the comment beside it.
void choose_coding(const Kept& kept, const Matrixoptions& options, std::string& coding, std::string& why) {
  if (options.variable_only) {
    coding = "variable";
    why = "--variable-only left out every column alike in every sample (" +
          plural(kept.all_present, "column", "columns") + " present in every sample" +
          (options.from_digest ? "" : ", " + plural(kept.all_absent, "column", "columns") + " absent from every sample") +
          "), so only variable columns can stand in the matrix";
  } else if (options.from_digest) {
    coding = "noabsencesites";
    why = "a digest makes a column only where some sample has a site, so no column can be absent from every "
          "sample; the columns present in every sample are kept";
  } else if (kept.all_absent == 0) {
    coding = "noabsencesites";
    why = "the table holds no row absent from every sample (its sites were found in the samples), so such a "
          "column is taken as one that cannot arise";
  } else {
    coding = "all";
    why = "the table holds " + plural(kept.all_absent, "row", "rows") +
          " absent from every sample, so every pattern of presence can stand in the matrix";
  }
}

// A name as a NEXUS word that MrBayes reads too: its blanks as "_", which
// NEXUS reads back as blanks, bare unless another character needs quotes.
std::string bare_word(const std::string& name) {
  std::string probe = blanks_as_underscores(name);
  for (char& c : probe) {
    if (c == '_') c = 'x';
  }
  const std::string underscored_name = blanks_as_underscores(name);
  return nexus_word(probe) == probe ? underscored_name : nexus_word(underscored_name);
}

// NEXUS comment text: square brackets would end or nest the comment.
std::string in_brackets(std::string text) {
  for (char& c : text) {
    if (c == '[') c = '(';
    else if (c == ']') c = ')';
  }
  return text;
}

std::string row_of(const Kept& kept, std::size_t sample) {
  std::string row;
  row.reserve(kept.total);
  for (const auto& columns : kept.columns) {
    for (const std::string* column : columns) row += (*column)[sample];
  }
  return row;
}

// The enzymes' CHARSETs, those left with columns; a name written twice alike
// is refused.
int charsets(const Sitematrix& matrix, const Kept& kept, std::string& out, std::string& error) {
  std::map<std::string, std::size_t> seen;
  for (std::size_t e = 0; e < matrix.enzymes.size(); ++e) {
    if (kept.count[e] == 0) continue;
    const std::string word = bare_word(matrix.enzymes[e].name);
    const auto [at, added] = seen.emplace(word, e);
    if (!added) {
      error = "the enzymes \"" + matrix.enzymes[at->second].name + "\" and \"" + matrix.enzymes[e].name +
              "\" are both written as " + word + " with their blanks as _";
      return 1;
    }
    const std::size_t last = kept.first[e] + kept.count[e] - 1;
    out += "  CHARSET ";
    out += word;
    out += " = ";
    out += std::to_string(kept.first[e]);
    if (last != kept.first[e]) {
      out += '-';
      out += std::to_string(last);
    }
    out += ";\n";
  }
  return 0;
}

}  // namespace

void print_notes(const char* program, const std::string& notes) {
  std::size_t k = 0;
  while (k < notes.size()) {
    std::size_t end = notes.find('\n', k);
    if (end == std::string::npos) end = notes.size();
    std::fprintf(stderr, "%s: %s\n", program, notes.substr(k, end - k).c_str());
    k = end + 1;
  }
}

bool matrix_format_from_name(const std::string& name, Matrixformat& format) {
  if (name == "nexus") format = Matrixformat::NEXUS;
  else if (name == "phylip") format = Matrixformat::PHYLIP;
  else return false;
  return true;
}

int write_site_matrix(const Sitematrix& matrix, const Matrixoptions& options, Matrixfiles& files,
                      std::string& error) {
  files = Matrixfiles{};
  const Kept kept = keep_columns(matrix, options.variable_only);
  if (kept.total == 0) {
    error = "every column is alike in every sample; --variable-only leaves no column to write";
    return 1;
  }
  std::string sets;
  if (charsets(matrix, kept, sets, error) != 0) return 1;
  if (options.variable_only) {
    files.notes += "--variable-only: " + plural(kept.all_present, "column", "columns") +
                   " present in every sample left out";
    if (!options.from_digest) files.notes += ", " + plural(kept.all_absent, "column", "columns") + " absent from every sample";
    files.notes += "; " + plural(kept.total, "column", "columns") + " written\n";
    for (std::size_t e = 0; e < matrix.enzymes.size(); ++e) {
      if (kept.count[e] == 0) {
        files.notes += "--variable-only: enzyme \"" + matrix.enzymes[e].name +
                       "\" keeps no column and has no CHARSET\n";
      }
    }
  }
  const std::size_t n = matrix.samples.size();
  std::vector<std::string> names;
  if (options.format == Matrixformat::PHYLIP) {
    if (phylip_labels(matrix.samples, options.relaxed, "give --relaxed for whole names", REMEDY, names, error) != 0) {
      return 1;
    }
    std::string& out = files.matrix;
    out = std::to_string(n) + " " + std::to_string(kept.total) + "\n";
    // A blank after the name field too: readers of relaxed PHYLIP end a name
    // at the first blank, and strict readers skip blanks in the data.
    for (std::size_t i = 0; i < n; ++i) out += names[i] + " " + row_of(kept, i) + "\n";
    files.partitions = "#nexus\nbegin sets;\n" + sets + "end;\n";
    return 0;
  }
  for (const std::string& name : matrix.samples) names.push_back(blanks_as_underscores(name));
  if (!names_usable(names, " with its blanks as _", REMEDY, error)) return 1;
  std::string coding, why;
  choose_coding(kept, options, coding, why);
  std::string& out = files.matrix;
  out = "#NEXUS\n[" + in_brackets(options.made_by) + ": the scored restriction sites, one column per site position, 1 "
        "present and 0 absent, the columns of each enzyme together in the order of the kelvo file.";
  if (!options.comment.empty()) {
    std::string comment = in_brackets(options.comment);
    if (comment.back() == '\n') comment.pop_back();
    out += "\n" + comment;
  }
  out += "]\n\n";
  out += "BEGIN DATA;\n  DIMENSIONS NTAX=" + std::to_string(n) + " NCHAR=" + std::to_string(kept.total) + ";\n";
  out += "  FORMAT DATATYPE=RESTRICTION MISSING=? GAP=-;\n  MATRIX\n";
  for (std::size_t i = 0; i < n; ++i) out += "    " + bare_word(matrix.samples[i]) + " " + row_of(kept, i) + "\n";
  out += "  ;\nEND;\n\nBEGIN SETS;\n" + sets + "END;\n\n";
  out += "BEGIN MRBAYES;\n  [coding=" + coding + ": " + in_brackets(why) + ".]\n";
  out += "  lset coding=" + coding + ";\nEND;\n";
  return 0;
}

}  // namespace formats
