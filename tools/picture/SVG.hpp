// A self-contained SVG picture of a tree read from a kelvo tree file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/formats/NWKWRITE.hpp"
#include "tools/formats/TREEREAD.hpp"

namespace picture {

// A name as XML character data: the five special characters escaped, valid
// UTF-8 kept, any other byte taken as the Latin-1 character of its code, and
// control characters, which XML cannot hold, shown as U+FFFD.
std::string xml_text(const std::string& name);

// The length of the scale bar: 1, 2 or 5 times a power of ten, at most a
// quarter of the tree's width, and its label.
double scale_bar_length(double span);
std::string scale_bar_label(double span);

// A rectangular phylogram, root at the left, one row per sample with its name
// at the tip, the support values at the inner nodes and a scale bar in
// substitutions per site. A branch whose length is saturated, infinite or not
// a number is drawn with a fixed width, a break mark and its length written
// by it; the scale is that of the other branches. Labels stand where they
// meet no line, name or other label; when one finds no such place beside its
// node, the tree is drawn spread, a row for every node, where every label has
// one. Empty when the drawn branches add up to more than a double holds.
std::string write_svg(const formats::Rootedtree& tree, const std::vector<std::string>& names,
                      formats::Support support);

// The same picture drawn, its text held in the pieces it was drawn in, to be
// written to a stream without the whole text in memory at once.
struct Svgpicture {
  bool drawn = false;            // not when the branches add up to more than a double holds
  std::string lines, tips, broken_labels, supports;
  double width = 0.0, height = 0.0, left = 0.0;
  double bar_y = 0.0, bar_end = 0.0;
  std::string bar_label;

  // The text, byte for byte that of write_svg; a failed write is the stream's.
  void write(std::FILE* out) const;
  std::string text() const;
};

Svgpicture draw_svg(const formats::Rootedtree& tree, const std::vector<std::string>& names,
                    formats::Support support);

}  // namespace picture
