// Draws a tree as a rectangular phylogram in SVG: horizontal edges drawn to
// scale from the root at the left, vertical lines joining the children of
// each inner node, the names at the tips and a scale bar below.
#include "tools/picture/SVG.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

namespace picture {

namespace {

// Layout in pixels. Rows of 16 px with 12 px text stay legible from 3 up to
// a few hundred samples; the picture grows downwards with the samples.
constexpr double MARGIN = 20.0;
constexpr double ROOT_STUB = 10.0;
constexpr double TREE_WIDTH = 600.0;
constexpr double ROW = 16.0;
constexpr double NAME_FONT = 12.0;
constexpr double SUPPORT_FONT = 10.0;
constexpr double CHAR_WIDTH = 0.6 * NAME_FONT;   // monospace advance
constexpr double SCALE_AREA = 40.0;
constexpr double SUPPORT_CHAR = 0.6 * SUPPORT_FONT;
// A branch that cannot be drawn to scale gets this many pixels, broken in
// the middle, with its length written above it.
constexpr double BREAK_WIDTH = 64.0;
constexpr double BREAK_GAP = 6.0;
// Where a label may not stand: around every line, name and label, with this
// much space kept free.
constexpr double CLEARANCE = 1.0;
// The spread layout, when a label finds no room in the compact one: a row
// for every node, 14 px apart (28 px a sample, not quite twice the 16), and a
// broken branch's length written in its gap, INLINE_PAD from either stroke,
// with BREAK_STUB px of line at least on either side.
constexpr double SPREAD_ROW = 14.0;
constexpr double INLINE_PAD = 5.0;
constexpr double BREAK_STUB = 12.0;

std::string px(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

void append_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Length of a valid UTF-8 sequence at `k` (2 to 4 bytes), or 0.
std::size_t utf8_sequence(const std::string& s, std::size_t k) {
  const unsigned char lead = static_cast<unsigned char>(s[k]);
  std::size_t length = 0;
  unsigned code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) { length = 2; code = lead & 0x1Fu; }
  else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; code = lead & 0x0Fu; }
  else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; code = lead & 0x07u; }
  else return 0;
  if (k + length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[k + i]);
    if ((c & 0xC0) != 0x80) return 0;
    code = (code << 6) | (c & 0x3Fu);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
  if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}

// Characters shown for a name, for the width of the picture.
std::size_t shown_characters(const std::string& name) {
  std::size_t count = 0;
  for (std::size_t k = 0; k < name.size();) {
    const std::size_t length = utf8_sequence(name, k);
    k += length == 0 ? 1 : length;
    ++count;
  }
  return count;
}

// An axis-aligned box of the picture, for the labels that must stand clear
// of the lines, the names and each other.
struct Box {
  double left, top, right, bottom;
  bool meets(const Box& other) const {
    return left < other.right + CLEARANCE && other.left < right + CLEARANCE &&
           top < other.bottom + CLEARANCE && other.top < bottom + CLEARANCE;
  }
};

// The box of a text of `characters` monospace characters from `x` on the
// baseline `y`: ascent 0.8 and descent 0.25 of the font size for names.
Box text_box(double x, double y, std::size_t characters, double font) {
  return {x, y - 0.8 * font, x + static_cast<double>(characters) * 0.6 * font, y + 0.25 * font};
}

// Labels hold digits, points, signs and the letters of "e", "inf" and
// "nan": no descenders, and no ascent above the digits'.
Box label_box(double x, double y, std::size_t characters) {
  return {x, y - 0.75 * SUPPORT_FONT, x + static_cast<double>(characters) * SUPPORT_CHAR,
          y + 0.05 * SUPPORT_FONT};
}

struct Occupied {
  std::vector<Box> boxes;
  double width = 0.0, height = 0.0;

  bool free(const Box& box) const {
    if (box.left < 0.0 || box.top < 0.0 || box.right > width || box.bottom > height) return false;
    for (const Box& other : boxes) {
      if (box.meets(other)) return false;
    }
    return true;
  }
  void horizontal(double x1, double x2, double y) {
    boxes.push_back({std::min(x1, x2) - 0.75, y - 0.75, std::max(x1, x2) + 0.75, y + 0.75});
  }
  void vertical(double x, double y1, double y2) {
    boxes.push_back({x - 0.75, std::min(y1, y2) - 0.75, x + 0.75, std::max(y1, y2) + 0.75});
  }
};

// The text of a length that is not drawn to scale.
std::string length_text(double length) {
  if (std::isnan(length)) return "nan";
  if (std::isinf(length)) return length < 0.0 ? "-inf" : "inf";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3g", length);
  return buffer;
}

}  // namespace

std::string xml_text(const std::string& name) {
  std::string out;
  for (std::size_t k = 0; k < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[k]);
    if (c >= 0x80) {
      const std::size_t length = utf8_sequence(name, k);
      if (length != 0) {
        out.append(name, k, length);
        k += length;
      } else {
        append_utf8(out, c);
        ++k;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (c < 0x20 && c != '\t') append_utf8(out, 0xFFFD);
        else if (c == 0x7F) append_utf8(out, 0xFFFD);
        else out += static_cast<char>(c);
        break;
    }
    ++k;
  }
  return out;
}

double scale_bar_length(double span) {
  if (!(span > 0.0)) return 0.0;
  const double target = span / 4.0;
  double power = std::pow(10.0, std::floor(std::log10(target)));
  // log10 may land just beside a power of ten.
  if (power > target) power /= 10.0;
  if (power * 10.0 <= target) power *= 10.0;
  for (double nice : {5.0, 2.0, 1.0}) {
    if (nice * power <= target) return nice * power;
  }
  return power;
}

std::string scale_bar_label(double span) {
  const double length = scale_bar_length(span);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6g", length);
  return std::string(buffer) + " substitutions per site";
}

namespace {

// Where a drawing puts every node: x in units of the longest edge drawn to
// scale (so that large lengths do not overflow on the way) plus the pixels
// of the broken branches above the node, y in rows, and what the picture
// measures. Node ids index every vector.
struct Geometry {
  bool spread = false;
  std::vector<unsigned> order;   // pre-order, parents before children
  double unit = 1.0;
  std::vector<double> x, pixels, y, px_x;
  double pitch = ROW, rows = 0.0, span = 0.0, scale = 0.0;
  double leftmost = 0.0, rightmost = 0.0, left = MARGIN + ROOT_STUB;
  double width = 0.0, height = 0.0;

  double at_x(unsigned id) const { return left + px_x[id] - leftmost; }
  double at_y(double value) const { return MARGIN + pitch / 2.0 + value * pitch; }
};

// Pre-order of the nodes, parents before children, without recursion.
std::vector<unsigned> preorder(const formats::Rootedtree& tree) {
  std::vector<unsigned> order;
  order.reserve(tree.nodes.size());
  std::vector<unsigned> stack = {tree.root};
  while (!stack.empty()) {
    const unsigned id = stack.back();
    stack.pop_back();
    order.push_back(id);
    const formats::Treenode& node = tree.nodes[id];
    if (node.left != 0) {
      stack.push_back(node.right);
      stack.push_back(node.left);
    }
  }
  return order;
}

bool broken(const formats::Rootedtree& tree, unsigned id) {
  return id != tree.root && formats::saturated_length(tree.nodes[id].length);
}

// Spread, a broken branch is as long as its length's text in the gap needs.
double break_width(const formats::Rootedtree& tree, unsigned id, bool spread) {
  if (!spread) return BREAK_WIDTH;
  const double text = static_cast<double>(length_text(tree.nodes[id].length).size()) * SUPPORT_CHAR;
  return std::max(BREAK_WIDTH, text + 2.0 * INLINE_PAD + 2.0 * BREAK_STUB);
}

double break_gap(const formats::Rootedtree& tree, unsigned id, bool spread) {
  if (!spread) return BREAK_GAP;
  return static_cast<double>(length_text(tree.nodes[id].length).size()) * SUPPORT_CHAR + 2.0 * INLINE_PAD;
}

// Rows: compact, a leaf gets the next row and an inner node stands midway
// between its children; spread, in order, without recursion: down the left
// children, then the node, then its right subtree.
void assign_rows(const formats::Rootedtree& tree, Geometry& g) {
  double row = 0.0;
  if (!g.spread) {
    for (unsigned id : g.order) {
      if (tree.nodes[id].left == 0) g.y[id] = row++;
    }
    for (auto it = g.order.rbegin(); it != g.order.rend(); ++it) {
      const formats::Treenode& node = tree.nodes[*it];
      if (node.left != 0) g.y[*it] = (g.y[node.left] + g.y[node.right]) / 2.0;
    }
    return;
  }
  std::vector<unsigned> path;
  unsigned at = tree.root;
  while (at != 0 || !path.empty()) {
    while (at != 0) {
      path.push_back(at);
      at = tree.nodes[at].left;
    }
    at = path.back();
    path.pop_back();
    g.y[at] = row++;
    at = tree.nodes[at].right;
  }
}

// A name stands right of its leaf, or right of its parent when a negative
// length puts the leaf to the left, so that no line runs through it.
double name_x(const formats::Rootedtree& tree, const Geometry& g, unsigned id) {
  const unsigned parent = tree.nodes[id].parent;
  return std::max(g.at_x(id), id == tree.root ? g.at_x(id) : g.at_x(parent)) + 6.0;
}

// Every node's place and the picture's size; false when the lengths span
// more than a double holds.
bool place_nodes(const formats::Rootedtree& tree, const std::vector<std::string>& names, Geometry& g) {
  const std::size_t count = tree.nodes.size();
  g.order = preorder(tree);
  double unit = 0.0;
  for (unsigned id : g.order) {
    if (id != tree.root && !broken(tree, id)) unit = std::max(unit, std::fabs(tree.nodes[id].length));
  }
  g.unit = unit == 0.0 ? 1.0 : unit;
  g.x.assign(count, 0.0);
  g.pixels.assign(count, 0.0);
  g.y.assign(count, 0.0);
  for (unsigned id : g.order) {
    if (id == tree.root) continue;
    const unsigned parent = tree.nodes[id].parent;
    g.x[id] = g.x[parent] + (broken(tree, id) ? 0.0 : tree.nodes[id].length / g.unit);
    g.pixels[id] = g.pixels[parent] + (broken(tree, id) ? break_width(tree, id, g.spread) : 0.0);
  }
  assign_rows(tree, g);
  g.pitch = g.spread ? SPREAD_ROW : ROW;
  g.rows = g.spread ? 2.0 * tree.number_otus - 1.0 : static_cast<double>(tree.number_otus);
  double low = 0.0;
  double high = 0.0;
  for (unsigned id : g.order) {
    low = std::min(low, g.x[id]);
    high = std::max(high, g.x[id]);
  }
  // Every length zero still needs a scale to draw on.
  const double units = high - low > 0.0 ? high - low : 1.0;
  g.span = units * g.unit;
  if (!std::isfinite(g.span)) return false;
  g.scale = TREE_WIDTH / units;
  // Positions in pixels, the leftmost at 0.
  g.px_x.assign(count, 0.0);
  for (unsigned id : g.order) {
    g.px_x[id] = g.x[id] * g.scale + g.pixels[id];
    g.leftmost = std::min(g.leftmost, g.px_x[id]);
    g.rightmost = std::max(g.rightmost, g.px_x[id]);
  }
  double names_right = g.left + g.rightmost - g.leftmost;
  for (unsigned id : g.order) {
    if (tree.nodes[id].left == 0) {
      names_right = std::max(names_right, name_x(tree, g, id) +
                                              static_cast<double>(shown_characters(names[id - 1])) * CHAR_WIDTH);
    }
  }
  g.width = std::ceil(names_right + MARGIN);
  g.height = std::ceil(MARGIN + g.rows * g.pitch + SCALE_AREA + MARGIN);
  return true;
}

// What is drawn so far, as SVG text by group, and where it stands.
struct Canvas {
  Occupied occupied;
  std::string lines, tips, broken_labels, supports;
  std::vector<unsigned> broken_ids;
  double labels_right = 0.0;
  bool complete = true;

  void horizontal(double x1, double x2, double at) {
    lines += "<path d=\"M" + px(x1) + " " + px(at) + "H" + px(x2) + "\"/>\n";
    occupied.horizontal(x1, x2, at);
  }

  // Labels are placed where they meet nothing drawn or placed before them:
  // the first free place among those offered, or none.
  bool place(const std::string& text, const std::vector<std::pair<double, double>>& starts, std::string& out) {
    for (const auto& [lx, ly] : starts) {
      const Box box = label_box(lx, ly, text.size());
      if (!occupied.free(box)) continue;
      occupied.boxes.push_back(box);
      out += "<text x=\"" + px(lx) + "\" y=\"" + px(ly) + "\">" + text + "</text>\n";
      return true;
    }
    return false;
  }

  // From a start on a row to the right, past everything the label meets, to
  // the first free place: there is always one.
  void slide(const std::string& text, double lx, double ly, std::string& out) {
    for (;;) {
      const Box box = label_box(lx, ly, text.size());
      double past = -std::numeric_limits<double>::infinity();
      for (const Box& other : occupied.boxes) {
        if (box.meets(other)) past = std::max(past, other.right);
      }
      if (past == -std::numeric_limits<double>::infinity() && box.left >= 0.0 && box.top >= 0.0) {
        occupied.boxes.push_back(box);
        labels_right = std::max(labels_right, box.right);
        out += "<text x=\"" + px(lx) + "\" y=\"" + px(ly) + "\">" + text + "</text>\n";
        return;
      }
      // Each step passes a box for good, so the steps end.
      lx = std::max(lx, past + CLEARANCE) + 0.01;
    }
  }
};

// The root's stub, every branch (a broken one in two pieces with a gap in
// the middle and a slanted stroke on either side of it: it is not drawn to
// scale) and the vertical line joining each inner node's children.
void draw_branches(const formats::Rootedtree& tree, const Geometry& g, Canvas& c) {
  const double root_x = g.at_x(tree.root);
  c.horizontal(root_x - ROOT_STUB, root_x, g.at_y(g.y[tree.root]));
  for (unsigned id : g.order) {
    const formats::Treenode& node = tree.nodes[id];
    if (id != tree.root) {
      const double from = g.at_x(node.parent);
      const double to = g.at_x(id);
      const double at = g.at_y(g.y[id]);
      if (broken(tree, id)) {
        const double middle = (from + to) / 2.0;
        const double gap = break_gap(tree, id, g.spread);
        c.horizontal(from, middle - gap / 2.0, at);
        c.horizontal(middle + gap / 2.0, to, at);
        for (double side : {-gap / 2.0, gap / 2.0}) {
          const double bx = middle + side;
          c.lines += "<path d=\"M" + px(bx - 1.5) + " " + px(at + 3.0) + "L" + px(bx + 1.5) + " " +
                     px(at - 3.0) + "\"/>\n";
          c.occupied.boxes.push_back({bx - 2.25, at - 3.75, bx + 2.25, at + 3.75});
        }
        c.broken_ids.push_back(id);
      } else {
        c.horizontal(from, to, at);
      }
    }
    if (node.left != 0) {
      c.lines += "<path d=\"M" + px(g.at_x(id)) + " " + px(g.at_y(g.y[node.left])) + "V" +
                 px(g.at_y(g.y[node.right])) + "\"/>\n";
      c.occupied.vertical(g.at_x(id), g.at_y(g.y[node.left]), g.at_y(g.y[node.right]));
    }
  }
}

void draw_names(const formats::Rootedtree& tree, const std::vector<std::string>& names, const Geometry& g, Canvas& c) {
  for (unsigned id : g.order) {
    if (tree.nodes[id].left != 0) continue;
    const double nx = name_x(tree, g, id);
    const double ny = g.at_y(g.y[id]) + NAME_FONT / 3.0;
    c.tips += "<text x=\"" + px(nx) + "\" y=\"" + px(ny) + "\">" + xml_text(names[id - 1]) + "</text>\n";
    c.occupied.boxes.push_back(text_box(nx, ny, shown_characters(names[id - 1]), NAME_FONT));
  }
}

// The length of a broken branch above the gap, or below it; spread, in the
// gap or slid to the right.
void label_broken_branches(const formats::Rootedtree& tree, const Geometry& g, Canvas& c) {
  for (unsigned id : c.broken_ids) {
    const std::string text = length_text(tree.nodes[id].length);
    const double w = static_cast<double>(text.size()) * SUPPORT_CHAR;
    const double middle = (g.at_x(tree.nodes[id].parent) + g.at_x(id)) / 2.0;
    const double at = g.at_y(g.y[id]);
    if (g.spread) {
      if (!c.place(text, {{middle - w / 2.0, at + 3.5}}, c.broken_labels)) {
        c.slide(text, middle - w / 2.0, at + 3.5, c.broken_labels);
      }
    } else if (!c.place(text, {{middle - w / 2.0, at - 5.5}, {middle - w / 2.0, at + 12.5}},
                        c.broken_labels)) {
      c.complete = false;
    }
  }
}

// A support value right of its node between the branches to the children,
// or above or below the node's own branch, as near the node as there is
// room.
void label_supports(const formats::Rootedtree& tree, formats::Support support, const Geometry& g, Canvas& c) {
  if (tree.number_replications == 0 && tree.labels.empty()) return;
  for (unsigned id : g.order) {
    const formats::Treenode& node = tree.nodes[id];
    if (id == tree.root || node.left == 0) continue;
    // A Newick file's labels stand as they were read; a tree file's are its counts.
    const std::string text = tree.labels.empty()
                                 ? formats::support_label(node.bootstrap, tree.number_replications, support)
                                 : xml_text(tree.labels[id]);
    if (text.empty()) continue;
    const double w = static_cast<double>(text.size()) * SUPPORT_CHAR;
    const double nx = g.at_x(id);
    const double ny = g.at_y(g.y[id]);
    if (g.spread) {
      c.slide(text, nx + 3.0, ny + 3.5, c.supports);
      continue;
    }
    std::vector<std::pair<double, double>> starts = {{nx + 3.0, ny + 3.5}};
    // Along the node's own branch, never past its parent, so that a label
    // is read as the node's; at most 64 places, 2 px apart.
    const double from = std::min(nx, g.at_x(node.parent));
    int places = 0;
    for (double right = nx - 3.0; right - w >= from + 1.0 && places < 64; right -= 2.0, ++places) {
      starts.push_back({right - w, ny - 3.0});
      starts.push_back({right - w, ny + 10.5});
    }
    if (!c.place(text, starts, c.supports)) c.complete = false;
  }
}

// The scale bar below the tree: where it stands, its end and its label.
struct Scalebar {
  double y = 0.0, end = 0.0;
  std::string label;
};

Scalebar scale_bar(const Geometry& g) {
  Scalebar bar;
  bar.y = MARGIN + g.rows * g.pitch + SCALE_AREA / 2.0;
  bar.end = g.left + scale_bar_length(g.span) / g.unit * g.scale;
  bar.label = scale_bar_label(g.span);
  return bar;
}

// The text of the picture, handed to `emit` piece by piece in its order.
template <class Emit>
void svg_text(const Svgpicture& p, Emit emit) {
  emit("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  emit("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + px(p.width) +
       "\" height=\"" + px(p.height) + "\" viewBox=\"0 0 " + px(p.width) + " " + px(p.height) +
       "\" font-family=\"monospace\">\n");
  emit("<rect x=\"0\" y=\"0\" width=\"" + px(p.width) + "\" height=\"" + px(p.height) +
       "\" fill=\"#ffffff\"/>\n");
  emit("<g stroke=\"#000000\" stroke-width=\"1.5\" fill=\"none\" stroke-linecap=\"square\">\n");
  emit(p.lines);
  emit("</g>\n");
  emit("<g font-size=\"" + px(NAME_FONT) + "\" fill=\"#000000\" xml:space=\"preserve\">\n");
  emit(p.tips);
  emit("</g>\n");
  if (!p.broken_labels.empty()) {
    emit("<g class=\"lengths\" font-size=\"" + px(SUPPORT_FONT) + "\" fill=\"#000000\">\n");
    emit(p.broken_labels);
    emit("</g>\n");
  }
  if (!p.supports.empty()) {
    emit("<g class=\"support\" font-size=\"" + px(SUPPORT_FONT) + "\" fill=\"#404040\">\n");
    emit(p.supports);
    emit("</g>\n");
  }
  const double left = p.left;
  const Scalebar bar{p.bar_y, p.bar_end, p.bar_label};
  std::string out = "<g stroke=\"#000000\" stroke-width=\"1.5\" fill=\"none\">\n";
  out += "<path d=\"M" + px(left) + " " + px(bar.y) + "H" + px(bar.end) + "\"/>\n";
  out += "<path d=\"M" + px(left) + " " + px(bar.y - 4.0) + "V" + px(bar.y + 4.0) + "M" +
         px(bar.end) + " " + px(bar.y - 4.0) + "V" + px(bar.y + 4.0) + "\"/>\n";
  out += "</g>\n";
  out += "<text x=\"" + px(left) + "\" y=\"" + px(bar.y + 16.0) + "\" font-size=\"" +
         px(SUPPORT_FONT) + "\" fill=\"#000000\">" + bar.label + "</text>\n";
  out += "</svg>\n";
  emit(out);
}

// One drawing of the tree. Compact: one row of ROW pixels per sample, an
// inner node midway between its children, as the picture has always been
// drawn; `complete` tells whether every label found a free place. Spread:
// every node a row of its own, in order left subtree, node, right subtree,
// SPREAD_ROW pixels apart. No line but the node's own branch runs along an
// inner node's row (the lines of its subtrees keep to their own rows, those
// of its ancestors cross it left of it), so its support stands right of the
// node, moved further right only past what a negative branch put there; and
// the length of a broken branch stands in the branch's own gap.
bool draw(const formats::Rootedtree& tree, const std::vector<std::string>& names,
          formats::Support support, bool spread, Svgpicture& picture, bool& complete) {
  complete = true;
  picture = Svgpicture{};
  Geometry g;
  g.spread = spread;
  if (!place_nodes(tree, names, g)) return false;
  Canvas c;
  // Spread, a label moved right may widen the picture.
  c.occupied.width = spread ? std::numeric_limits<double>::infinity() : g.width;
  c.occupied.height = g.height;
  draw_branches(tree, g, c);
  draw_names(tree, names, g, c);
  const Scalebar bar = scale_bar(g);
  c.occupied.boxes.push_back({g.left - 1.0, bar.y - 5.0, bar.end + 1.0, bar.y + 5.0});
  c.occupied.boxes.push_back(text_box(g.left, bar.y + 16.0, bar.label.size(), SUPPORT_FONT));
  label_broken_branches(tree, g, c);
  label_supports(tree, support, g, c);
  complete = c.complete;
  picture.drawn = true;
  picture.width = spread ? std::max(g.width, std::ceil(c.labels_right + MARGIN)) : g.width;
  picture.height = g.height;
  picture.left = g.left;
  picture.bar_y = bar.y;
  picture.bar_end = bar.end;
  picture.bar_label = bar.label;
  picture.lines = std::move(c.lines);
  picture.tips = std::move(c.tips);
  picture.broken_labels = std::move(c.broken_labels);
  picture.supports = std::move(c.supports);
  return true;
}

}  // namespace

void Svgpicture::write(std::FILE* out) const {
  if (!drawn) return;
  svg_text(*this, [out](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), out); });
}

std::string Svgpicture::text() const {
  std::string text;
  if (drawn) svg_text(*this, [&text](std::string_view piece) { text += piece; });
  return text;
}

Svgpicture draw_svg(const formats::Rootedtree& tree, const std::vector<std::string>& names,
                    formats::Support support) {
  Svgpicture picture;
  bool complete = true;
  if (!draw(tree, names, support, false, picture, complete) || complete) return picture;
  // The compact drawing is let go as the spread one is made.
  draw(tree, names, support, true, picture, complete);
  return picture;
}

std::string write_svg(const formats::Rootedtree& tree, const std::vector<std::string>& names,
                      formats::Support support) {
  return draw_svg(tree, names, support).text();
}

}  // namespace picture
