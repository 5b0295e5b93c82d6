// Draws a tree as a rectangular phylogram in SVG: horizontal edges drawn to
// scale from the root at the left, vertical lines joining the children of
// each inner node, the names at the tips and a scale bar below.
#include "tools/SVG.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

std::string write_svg(const Rootedtree& tree, const std::vector<std::string>& names,
                      Support support) {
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
  // Distance from the root, and rows: a leaf gets the next row, an inner node
  // stands midway between its children.
  // Positions are summed in units of the longest edge, so that saturated
  // lengths near the largest double do not overflow on the way.
  double unit = 0.0;
  for (unsigned id : order) {
    if (id != tree.root) unit = std::max(unit, std::fabs(tree.nodes[id].length));
  }
  if (unit == 0.0) unit = 1.0;
  std::vector<double> x(count, 0.0);
  std::vector<double> y(count, 0.0);
  for (unsigned id : order) {
    if (id != tree.root) x[id] = x[tree.nodes[id].parent] + tree.nodes[id].length / unit;
  }
  double row = 0.0;
  for (unsigned id : order) {
    if (tree.nodes[id].left == 0) y[id] = row++;
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const Treenode& node = tree.nodes[*it];
    if (node.left != 0) y[*it] = (y[node.left] + y[node.right]) / 2.0;
  }
  double low = 0.0;
  double high = 0.0;
  std::size_t widest = 0;
  for (unsigned id : order) {
    low = std::min(low, x[id]);
    high = std::max(high, x[id]);
    if (tree.nodes[id].left == 0) widest = std::max(widest, shown_characters(names[id - 1]));
  }
  // Every length zero still needs a scale to draw on.
  const double units = high - low > 0.0 ? high - low : 1.0;
  const double span = units * unit;
  if (!std::isfinite(span)) return "";
  const double scale = TREE_WIDTH / units;
  const double left = MARGIN + ROOT_STUB;
  auto at_x = [&](double value) { return left + (value - low) * scale; };
  auto at_y = [&](double value) { return MARGIN + ROW / 2.0 + value * ROW; };

  const double width =
      std::ceil(left + TREE_WIDTH + 6.0 + static_cast<double>(widest) * CHAR_WIDTH + MARGIN);
  const double height =
      std::ceil(MARGIN + static_cast<double>(tree.number_otus) * ROW + SCALE_AREA + MARGIN);

  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + px(width) +
         "\" height=\"" + px(height) + "\" viewBox=\"0 0 " + px(width) + " " + px(height) +
         "\" font-family=\"monospace\">\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + px(width) + "\" height=\"" + px(height) +
         "\" fill=\"#ffffff\"/>\n";

  out += "<g stroke=\"#000000\" stroke-width=\"1.5\" fill=\"none\" stroke-linecap=\"square\">\n";
  const double root_x = at_x(x[tree.root]);
  out += "<path d=\"M" + px(root_x - ROOT_STUB) + " " + px(at_y(y[tree.root])) + "H" + px(root_x) +
         "\"/>\n";
  for (unsigned id : order) {
    const Treenode& node = tree.nodes[id];
    if (id != tree.root) {
      out += "<path d=\"M" + px(at_x(x[node.parent])) + " " + px(at_y(y[id])) + "H" +
             px(at_x(x[id])) + "\"/>\n";
    }
    if (node.left != 0) {
      out += "<path d=\"M" + px(at_x(x[id])) + " " + px(at_y(y[node.left])) + "V" +
             px(at_y(y[node.right])) + "\"/>\n";
    }
  }
  out += "</g>\n";

  out += "<g font-size=\"" + px(NAME_FONT) + "\" fill=\"#000000\" xml:space=\"preserve\">\n";
  for (unsigned id : order) {
    if (tree.nodes[id].left != 0) continue;
    out += "<text x=\"" + px(at_x(x[id]) + 6.0) + "\" y=\"" + px(at_y(y[id]) + NAME_FONT / 3.0) +
           "\">" + xml_text(names[id - 1]) + "</text>\n";
  }
  out += "</g>\n";

  if (tree.number_replications > 0 || !tree.labels.empty()) {
    out += "<g font-size=\"" + px(SUPPORT_FONT) + "\" fill=\"#404040\" text-anchor=\"end\">\n";
    for (unsigned id : order) {
      const Treenode& node = tree.nodes[id];
      if (id == tree.root || node.left == 0) continue;
      // A Newick file's labels stand as they were read; a tree file's are its counts.
      const std::string label = tree.labels.empty()
                                    ? support_label(node.bootstrap, tree.number_replications, support)
                                    : xml_text(tree.labels[id]);
      if (label.empty()) continue;
      out += "<text x=\"" + px(at_x(x[id]) - 3.0) + "\" y=\"" + px(at_y(y[id]) - 3.0) + "\">" +
             label + "</text>\n";
    }
    out += "</g>\n";
  }

  const double bar = scale_bar_length(span);
  const double bar_y = MARGIN + static_cast<double>(tree.number_otus) * ROW + SCALE_AREA / 2.0;
  out += "<g stroke=\"#000000\" stroke-width=\"1.5\" fill=\"none\">\n";
  const double bar_end = left + bar / unit * scale;
  out += "<path d=\"M" + px(left) + " " + px(bar_y) + "H" + px(bar_end) + "\"/>\n";
  out += "<path d=\"M" + px(left) + " " + px(bar_y - 4.0) + "V" + px(bar_y + 4.0) + "M" +
         px(bar_end) + " " + px(bar_y - 4.0) + "V" + px(bar_y + 4.0) + "\"/>\n";
  out += "</g>\n";
  out += "<text x=\"" + px(left) + "\" y=\"" + px(bar_y + 16.0) + "\" font-size=\"" +
         px(SUPPORT_FONT) + "\" fill=\"#000000\">" + scale_bar_label(span) + "</text>\n";
  out += "</svg>\n";
  return out;
}
