// The scored restriction-site matrix for model-based programs: one column per
// site position, 1 present and 0 absent in each sample, the enzymes' columns
// one after the other. NEXUS with DATATYPE=RESTRICTION, a CHARSET per enzyme
// and the MrBayes coding that matches how the columns were chosen, or PHYLIP's
// sequential binary matrix with a partition file per enzyme.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace formats {

struct Matrixenzyme {
  std::string name;
  std::vector<std::string> columns;   // each one character per sample, '1' or '0'
};

struct Sitematrix {
  std::vector<std::string> samples;
  std::vector<Matrixenzyme> enzymes;  // in the order of the kelvo file
};

enum class Matrixformat { NEXUS, PHYLIP };

struct Matrixoptions {
  Matrixformat format = Matrixformat::NEXUS;
  bool relaxed = false;          // PHYLIP names whole, not in 10 characters
  bool variable_only = false;    // leave out the columns alike in every sample
  // Where the columns come from, for the coding: a digest makes a column only
  // where some sample has a site; a table holds the rows someone scored.
  bool from_digest = true;
  std::string made_by;           // "kelvo-digest from aligned.fasta", for the NEXUS comment
  std::string comment;           // more lines for it: what was left out, as in the kelvo file
};

struct Matrixfiles {
  std::string matrix;            // the NEXUS or PHYLIP file
  std::string partitions;        // PHYLIP: the enzymes' CHARSETs as a NEXUS sets block
  std::string notes;             // lines for the standard error stream
};

// Both files and the notes: 0, or 1 with a one-line refusal in `error` (a name
// the format cannot carry, no column left by --variable-only).
int write_site_matrix(const Sitematrix& matrix, const Matrixoptions& options, Matrixfiles& files,
                      std::string& error);

// The notes on the standard error stream, each line after "PROGRAM: ".
void print_notes(const char* program, const std::string& notes);

// The option's word for a format: "nexus" or "phylip"; false for another.
bool matrix_format_from_name(const std::string& name, Matrixformat& format);

}  // namespace formats
