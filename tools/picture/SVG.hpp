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

// A label of the picture where the drawing put it: a broken branch's length
// or a node's support, by node id.
struct Svglabel {
  unsigned id = 0;
  double x = 0.0, y = 0.0;
};

// The same picture drawn: where every node and label stands, not its text,
// which `write` makes element by element as it goes out, so that the text
// of a tree of 10^6 samples is never held whole. The tree and the names it
// was drawn from stay the caller's and must outlive the writing.
struct Svgpicture {
  bool drawn = false;            // not when the branches add up to more than a double holds
  bool spread = false;           // a row for every node
  const formats::Rootedtree* tree = nullptr;
  const std::vector<std::string>* names = nullptr;
  formats::Support support = formats::Support::PERCENT;
  std::vector<unsigned> order;   // the nodes in pre-order, parents before children
  std::vector<double> at_x;      // by node id, pixels from the left
  std::vector<double> row;       // by node id, rows of `pitch` pixels from the top
  double pitch = 0.0;
  std::vector<Svglabel> lengths, supports;   // in the order of the text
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
