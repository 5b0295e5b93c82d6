// A heat map of a distance matrix as a self-contained SVG picture.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace exporting {

// The colour of a cell: a value from 0 (pale yellow) through orange to `top`
// (dark red), interpolated in sRGB; "#rrggbb".
std::string heat_colour(double value, double top);

// Saturated cells stand apart from the scale in this grey.
constexpr const char* SATURATED_COLOUR = "#808080";

// Layout of the picture, for the tests that look at its pixels.
struct Heatlayout {
  double cell = 0.0;                 // side of one cell in px
  double left = 0.0, top = 0.0;      // corner of the matrix
  double width = 0.0, height = 0.0;  // of the whole picture
};
Heatlayout heatmap_layout(const std::vector<std::string>& names);

// Rows and columns in `order` (sample indices from 0; empty: the file's
// order), the names on both axes, a title, a colour scale from 0 to the
// largest value that could be estimated with its legend, and saturated cells
// in their own grey with a legend entry of their own. Each cell carries its
// two names and its value as a tooltip.
std::string write_heatmap(const std::vector<std::string>& names, const std::vector<double>& values,
                          const std::vector<unsigned>& order, const std::string& title);
// The same text written to `out` as it is made; a failed write is the stream's.
void write_heatmap(std::FILE* out, const std::vector<std::string>& names,
                   const std::vector<double>& values, const std::vector<unsigned>& order,
                   const std::string& title);

}  // namespace exporting
