// The distance matrix of an input file in the formats that other programs of
// the field read: PHYLIP (strict and relaxed), NEXUS, MEGA, a labelled square
// matrix (tab- or comma-separated), a long table of pairs and a heat map.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/export/DISTDATA.hpp"
#include "tools/formats/DISTMATRIX.hpp"

// kelvo-export's room; its namespace is not named export, a keyword.
namespace exporting {

enum class Format { PHYLIP, PHYLIP_RELAXED, NEXUS, MEGA, LSMAT, LONG, SVG };

// The format of a command-line name ("phylip", "phylip-relaxed", ...).
bool format_from_name(const std::string& name, Format& format);

// Besides what every matrix takes (--se, --numbers, --saturated):
struct Exportoptions : formats::Matrixoptions {
  Format format = Format::PHYLIP;
  bool lower_triangle = false;   // --triangle lower (nexus)
  bool csv = false;              // --csv (lsmat)
  bool input_order = false;      // --input-order (svg)
};

// The name a format writes for sample k (from 0): its number from 1 with
// --numbers, otherwise the loaded name without the blanks around it, which a
// name list takes from its layout ("#S = (Alpha, Beta)").
std::vector<std::string> export_names(const Distdata& data, bool numbers);

// The whole output: 0 with `text`, or 1 with a one-line (for saturated cells,
// several-line) explanation in `error` when the format cannot carry the names
// or the values unchanged.
int write_export(const Exportoptions& options, const Distdata& data, std::string& text,
                 std::string& error);

// The heat map (--format svg) written to `out` as it is made, its text never
// held whole; the same bytes as write_export's.
void write_export_heatmap(const Exportoptions& options, const Distdata& data, std::FILE* out);

}  // namespace exporting
