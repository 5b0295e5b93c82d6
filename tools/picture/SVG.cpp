// Draws a tree as a rectangular phylogram in SVG: horizontal edges drawn to
// scale from the root at the left, vertical lines joining the children of
// each inner node, the names at the tips and a scale bar below.
#include "tools/picture/SVG.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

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

// One drawing of the tree. Compact: one row of ROW pixels per sample, an
// inner node midway between its children, as the picture has always been
// drawn; `complete` tells whether every label found a free place. Spread:
// every node a row of its own, in order left subtree, node, right subtree,
// SPREAD_ROW pixels apart. No line but the node's own branch runs along an
// inner node's row (the lines of its subtrees keep to their own rows, those
// of its ancestors cross it left of it), so its support stands right of the
// node, moved further right only past what a negative branch put there; and
// the length of a broken branch stands in the branch's own gap.
std::string draw(const Rootedtree& tree, const std::vector<std::string>& names, Support support,
                 bool spread, bool& complete) {
  complete = true;
  const std::size_t count = tree.nodes.size();
  // Pre-order of the nodes, parents before children, without recursion.
  std::vector<unsigned> order;
  order.reserve(count);
  std::vector<unsigned> stack = {tree.root};
  while (!stack.empty()) {
    const unsigned id = stack.back();
    stack.pop_back();
    order.push_back(id);
    const Treenode& node = tree.nodes[id];
    if (node.left != 0) {
      stack.push_back(node.right);
      stack.push_back(node.left);
    }
  }
  auto broken = [&](unsigned id) { return id != tree.root && saturated_length(tree.nodes[id].length); };
  // Distance from the root in units of the longest edge drawn to scale, so
  // that large lengths do not overflow on the way, and the pixels of the
  // broken branches above each node; rows: a leaf gets the next row, an
  // inner node stands midway between its children.
  double unit = 0.0;
  for (unsigned id : order) {
    if (id != tree.root && !broken(id)) unit = std::max(unit, std::fabs(tree.nodes[id].length));
  }
  if (unit == 0.0) unit = 1.0;
  std::vector<double> x(count, 0.0);
  std::vector<double> pixels(count, 0.0);
  std::vector<double> y(count, 0.0);
  // Spread, a broken branch is as long as its length's text in the gap needs.
  auto break_width = [&](unsigned id) {
    if (!spread) return BREAK_WIDTH;
    const double text = static_cast<double>(length_text(tree.nodes[id].length).size()) * SUPPORT_CHAR;
    return std::max(BREAK_WIDTH, text + 2.0 * INLINE_PAD + 2.0 * BREAK_STUB);
  };
  auto break_gap = [&](unsigned id) {
    if (!spread) return BREAK_GAP;
    return static_cast<double>(length_text(tree.nodes[id].length).size()) * SUPPORT_CHAR +
           2.0 * INLINE_PAD;
  };
  for (unsigned id : order) {
    if (id == tree.root) continue;
    const unsigned parent = tree.nodes[id].parent;
    x[id] = x[parent] + (broken(id) ? 0.0 : tree.nodes[id].length / unit);
    pixels[id] = pixels[parent] + (broken(id) ? break_width(id) : 0.0);
  }
  double row = 0.0;
  if (!spread) {
    for (unsigned id : order) {
      if (tree.nodes[id].left == 0) y[id] = row++;
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const Treenode& node = tree.nodes[*it];
      if (node.left != 0) y[*it] = (y[node.left] + y[node.right]) / 2.0;
    }
  } else {
    // In order, without recursion: down the left children, then the node,
    // then its right subtree.
    std::vector<unsigned> path;
    unsigned at = tree.root;
    while (at != 0 || !path.empty()) {
      while (at != 0) {
        path.push_back(at);
        at = tree.nodes[at].left;
      }
      at = path.back();
      path.pop_back();
      y[at] = row++;
      at = tree.nodes[at].right;
    }
  }
  const double pitch = spread ? SPREAD_ROW : ROW;
  const double rows = spread ? 2.0 * tree.number_otus - 1.0 : static_cast<double>(tree.number_otus);
  double low = 0.0;
  double high = 0.0;
  for (unsigned id : order) {
    low = std::min(low, x[id]);
    high = std::max(high, x[id]);
  }
  // Every length zero still needs a scale to draw on.
  const double units = high - low > 0.0 ? high - low : 1.0;
  const double span = units * unit;
  if (!std::isfinite(span)) return "";
  const double scale = TREE_WIDTH / units;
  // Positions in pixels, the leftmost at 0.
  std::vector<double> px_x(count, 0.0);
  double leftmost = 0.0;
  double rightmost = 0.0;
  for (unsigned id : order) {
    px_x[id] = x[id] * scale + pixels[id];
    leftmost = std::min(leftmost, px_x[id]);
    rightmost = std::max(rightmost, px_x[id]);
  }
  const double left = MARGIN + ROOT_STUB;
  auto at_x = [&](unsigned id) { return left + px_x[id] - leftmost; };
  auto at_y = [&](double value) { return MARGIN + pitch / 2.0 + value * pitch; };
  // A name stands right of its leaf, or right of its parent when a negative
  // length puts the leaf to the left, so that no line runs through it.
  auto name_x = [&](unsigned id) {
    const unsigned parent = tree.nodes[id].parent;
    return std::max(at_x(id), id == tree.root ? at_x(id) : at_x(parent)) + 6.0;
  };
  double names_right = left + rightmost - leftmost;
  for (unsigned id : order) {
    if (tree.nodes[id].left == 0) {
      names_right = std::max(names_right, name_x(id) + static_cast<double>(shown_characters(names[id - 1])) * CHAR_WIDTH);
    }
  }
  double width = std::ceil(names_right + MARGIN);
  const double height = std::ceil(MARGIN + rows * pitch + SCALE_AREA + MARGIN);

  Occupied occupied;
  // Spread, a label moved right may widen the picture.
  occupied.width = spread ? std::numeric_limits<double>::infinity() : width;
  occupied.height = height;
  std::string lines;
  auto horizontal = [&](double x1, double x2, double at) {
    lines += "<path d=\"M" + px(x1) + " " + px(at) + "H" + px(x2) + "\"/>\n";
    occupied.horizontal(x1, x2, at);
  };
  const double root_x = at_x(tree.root);
  horizontal(root_x - ROOT_STUB, root_x, at_y(y[tree.root]));
  std::vector<unsigned> broken_ids;
  for (unsigned id : order) {
    const Treenode& node = tree.nodes[id];
    if (id != tree.root) {
      const double from = at_x(node.parent);
      const double to = at_x(id);
      const double at = at_y(y[id]);
      if (broken(id)) {
        // Two pieces with a gap in the middle and a slanted stroke on either
        // side of it: the branch is not drawn to scale.
        const double middle = (from + to) / 2.0;
        const double gap = break_gap(id);
        horizontal(from, middle - gap / 2.0, at);
        horizontal(middle + gap / 2.0, to, at);
        for (double side : {-gap / 2.0, gap / 2.0}) {
          const double bx = middle + side;
          lines += "<path d=\"M" + px(bx - 1.5) + " " + px(at + 3.0) + "L" + px(bx + 1.5) + " " +
                   px(at - 3.0) + "\"/>\n";
          occupied.boxes.push_back({bx - 2.25, at - 3.75, bx + 2.25, at + 3.75});
        }
        broken_ids.push_back(id);
      } else {
        horizontal(from, to, at);
      }
    }
    if (node.left != 0) {
      lines += "<path d=\"M" + px(at_x(id)) + " " + px(at_y(y[node.left])) + "V" +
               px(at_y(y[node.right])) + "\"/>\n";
      occupied.vertical(at_x(id), at_y(y[node.left]), at_y(y[node.right]));
    }
  }
  std::string tips;
  for (unsigned id : order) {
    if (tree.nodes[id].left != 0) continue;
    const double nx = name_x(id);
    const double ny = at_y(y[id]) + NAME_FONT / 3.0;
    tips += "<text x=\"" + px(nx) + "\" y=\"" + px(ny) + "\">" + xml_text(names[id - 1]) + "</text>\n";
    occupied.boxes.push_back(text_box(nx, ny, shown_characters(names[id - 1]), NAME_FONT));
  }
  const double bar = scale_bar_length(span);
  const double bar_y = MARGIN + rows * pitch + SCALE_AREA / 2.0;
  const double bar_end = left + bar / unit * scale;
  const std::string bar_label = scale_bar_label(span);
  occupied.boxes.push_back({left - 1.0, bar_y - 5.0, bar_end + 1.0, bar_y + 5.0});
  occupied.boxes.push_back(text_box(left, bar_y + 16.0, bar_label.size(), SUPPORT_FONT));

  // Labels are placed where they meet nothing drawn or placed before them:
  // the first free place among those offered, or none.
  auto place = [&](const std::string& text, const std::vector<std::pair<double, double>>& starts,
                   std::string& out) {
    for (const auto& [lx, ly] : starts) {
      const Box box = label_box(lx, ly, text.size());
      if (!occupied.free(box)) continue;
      occupied.boxes.push_back(box);
      out += "<text x=\"" + px(lx) + "\" y=\"" + px(ly) + "\">" + text + "</text>\n";
      return true;
    }
    return false;
  };
  // From a start on a row to the right, past everything the label meets, to
  // the first free place: there is always one.
  double labels_right = 0.0;
  auto slide = [&](const std::string& text, double lx, double ly, std::string& out) {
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
  };
  const double label_width_per_char = SUPPORT_CHAR;
  // The length of a broken branch above the gap, or below it.
  std::string broken_labels;
  for (unsigned id : broken_ids) {
    const std::string text = length_text(tree.nodes[id].length);
    const double w = static_cast<double>(text.size()) * label_width_per_char;
    const double middle = (at_x(tree.nodes[id].parent) + at_x(id)) / 2.0;
    const double at = at_y(y[id]);
    if (spread) {
      if (!place(text, {{middle - w / 2.0, at + 3.5}}, broken_labels)) {
        slide(text, middle - w / 2.0, at + 3.5, broken_labels);
      }
    } else if (!place(text, {{middle - w / 2.0, at - 5.5}, {middle - w / 2.0, at + 12.5}},
                      broken_labels)) {
      complete = false;
    }
  }
  // A support value right of its node between the branches to the
  // children, or above or below the node's own branch, as near the node as
  // there is room.
  std::string supports;
  if (tree.number_replications > 0 || !tree.labels.empty()) {
    for (unsigned id : order) {
      const Treenode& node = tree.nodes[id];
      if (id == tree.root || node.left == 0) continue;
      // A Newick file's labels stand as they were read; a tree file's are its counts.
      const std::string text = tree.labels.empty()
                                   ? support_label(node.bootstrap, tree.number_replications, support)
                                   : xml_text(tree.labels[id]);
      if (text.empty()) continue;
      const double w = static_cast<double>(text.size()) * label_width_per_char;
      const double nx = at_x(id);
      const double ny = at_y(y[id]);
      if (spread) {
        slide(text, nx + 3.0, ny + 3.5, supports);
        continue;
      }
      std::vector<std::pair<double, double>> starts = {{nx + 3.0, ny + 3.5}};
      // Along the node's own branch, never past its parent, so that a label
      // is read as the node's; at most 64 places, 2 px apart.
      const double from = std::min(nx, at_x(node.parent));
      int places = 0;
      for (double right = nx - 3.0; right - w >= from + 1.0 && places < 64; right -= 2.0, ++places) {
        starts.push_back({right - w, ny - 3.0});
        starts.push_back({right - w, ny + 10.5});
      }
      if (!place(text, starts, supports)) complete = false;
    }
  }
  if (spread) width = std::max(width, std::ceil(labels_right + MARGIN));

  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + px(width) +
         "\" height=\"" + px(height) + "\" viewBox=\"0 0 " + px(width) + " " + px(height) +
         "\" font-family=\"monospace\">\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + px(width) + "\" height=\"" + px(height) +
         "\" fill=\"#ffffff\"/>\n";
  out += "<g stroke=\"#000000\" stroke-width=\"1.5\" fill=\"none\" stroke-linecap=\"square\">\n";
  out += lines;
  out += "</g>\n";
  out += "<g font-size=\"" + px(NAME_FONT) + "\" fill=\"#000000\" xml:space=\"preserve\">\n";
  out += tips;
  out += "</g>\n";
  if (!broken_labels.empty()) {
    out += "<g class=\"lengths\" font-size=\"" + px(SUPPORT_FONT) + "\" fill=\"#000000\">\n";
    out += broken_labels;
    out += "</g>\n";
  }
  if (!supports.empty()) {
    out += "<g class=\"support\" font-size=\"" + px(SUPPORT_FONT) + "\" fill=\"#404040\">\n";
    out += supports;
    out += "</g>\n";
  }
  out += "<g stroke=\"#000000\" stroke-width=\"1.5\" fill=\"none\">\n";
  out += "<path d=\"M" + px(left) + " " + px(bar_y) + "H" + px(bar_end) + "\"/>\n";
  out += "<path d=\"M" + px(left) + " " + px(bar_y - 4.0) + "V" + px(bar_y + 4.0) + "M" +
         px(bar_end) + " " + px(bar_y - 4.0) + "V" + px(bar_y + 4.0) + "\"/>\n";
  out += "</g>\n";
  out += "<text x=\"" + px(left) + "\" y=\"" + px(bar_y + 16.0) + "\" font-size=\"" +
         px(SUPPORT_FONT) + "\" fill=\"#000000\">" + bar_label + "</text>\n";
  out += "</svg>\n";
  return out;
}

}  // namespace

std::string write_svg(const Rootedtree& tree, const std::vector<std::string>& names,
                      Support support) {
  bool complete = true;
  std::string compact = draw(tree, names, support, false, complete);
  if (compact.empty() || complete) return compact;
  return draw(tree, names, support, true, complete);
}
