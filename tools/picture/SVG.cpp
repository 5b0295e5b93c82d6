// Draws a tree as a rectangular phylogram in SVG: horizontal edges drawn to
// scale from the root at the left, vertical lines joining the children of
// each inner node, the names at the tips and a scale bar below.
#include "tools/picture/SVG.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>

#include "tools/picture/BOXINDEX.hpp"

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
  std::vector<double> x, pixels, y;
  std::vector<double> px_x;      // from the picture's left side, once placed
  double pitch = ROW, rows = 0.0, span = 0.0, scale = 0.0;
  double leftmost = 0.0, rightmost = 0.0, left = MARGIN + ROOT_STUB;
  double width = 0.0, height = 0.0;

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
double name_x(const formats::Rootedtree& tree, const std::vector<double>& at_x, unsigned id) {
  const unsigned parent = tree.nodes[id].parent;
  return std::max(at_x[id], id == tree.root ? at_x[id] : at_x[parent]) + 6.0;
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
  for (unsigned id : g.order) g.px_x[id] = g.left + g.px_x[id] - g.leftmost;
  // The lengths' units are not needed to draw.
  std::vector<double>().swap(g.x);
  std::vector<double>().swap(g.pixels);
  double names_right = g.left + g.rightmost - g.leftmost;
  for (unsigned id : g.order) {
    if (tree.nodes[id].left == 0) {
      names_right = std::max(names_right, name_x(tree, g.px_x, id) +
                                              static_cast<double>(shown_characters(names[id - 1])) * CHAR_WIDTH);
    }
  }
  g.width = std::ceil(names_right + MARGIN);
  g.height = std::ceil(MARGIN + g.rows * g.pitch + SCALE_AREA + MARGIN);
  return true;
}

double at_y(const Svgpicture& p, unsigned id) { return MARGIN + p.pitch / 2.0 + p.row[id] * p.pitch; }

// The text out in pieces of about 64 KB, to a stream or to a string.
class Sink {
 public:
  Sink(std::FILE* file, std::string* text) : file_(file), text_(text) {}
  ~Sink() { flush(); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  template <class... Pieces>
  void put(const Pieces&... pieces) {
    (buffer_.append(std::string_view(pieces)), ...);
    if (buffer_.size() >= 65536) flush();
  }
  void flush() {
    if (file_ != nullptr) std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    if (text_ != nullptr) text_->append(buffer_);
    buffer_.clear();
  }

 private:
  std::FILE* file_;
  std::string* text_;
  std::string buffer_;
};

// The boxes where no label may stand, around the lines and names.
Box horizontal_box(double x1, double x2, double y) {
  return {std::min(x1, x2) - 0.75, y - 0.75, std::max(x1, x2) + 0.75, y + 0.75};
}
Box stroke_box(double bx, double at) { return {bx - 2.25, at - 3.75, bx + 2.25, at + 3.75}; }
Box vertical_box(double x, double y1, double y2) {
  return {x - 0.75, std::min(y1, y2) - 0.75, x + 0.75, std::max(y1, y2) + 0.75};
}

// The lines and names drawn as text...
struct Textpen {
  Sink& sink;
  void begin(unsigned) {}
  void horizontal(double x1, double x2, double at) {
    sink.put("<path d=\"M", px(x1), " ", px(at), "H", px(x2), "\"/>\n");
  }
  void stroke(double bx, double at) {
    sink.put("<path d=\"M", px(bx - 1.5), " ", px(at + 3.0), "L", px(bx + 1.5), " ", px(at - 3.0), "\"/>\n");
  }
  void vertical(double x, double y1, double y2) {
    sink.put("<path d=\"M", px(x), " ", px(y1), "V", px(y2), "\"/>\n");
  }
  void broken(unsigned) {}
  void name(double nx, double ny, const std::string& name) {
    sink.put("<text x=\"", px(nx), "\" y=\"", px(ny), "\">", xml_text(name), "</text>\n");
  }
};

// ... or as the boxes where no label may stand, listed by a key that finds
// each again: a node's id and the element's place among the node's own
// (NAME_ELEMENT its name's).
constexpr unsigned ELEMENTS = 8;
constexpr unsigned NAME_ELEMENT = ELEMENTS - 1;

struct Boxpen {
  Boxindex& boxes;
  std::vector<unsigned>& broken_ids;
  bool held;
  std::uint32_t key = 0;
  void begin(unsigned id) { key = static_cast<std::uint32_t>(id * ELEMENTS); }
  void add(std::uint32_t element, const Box& box) {
    if (held) boxes.add(box);
    else boxes.add_drawn(element, box);
  }
  void horizontal(double x1, double x2, double y) { add(key++, horizontal_box(x1, x2, y)); }
  void stroke(double bx, double at) { add(key++, stroke_box(bx, at)); }
  void vertical(double x, double y1, double y2) { add(key++, vertical_box(x, y1, y2)); }
  void broken(unsigned id) { broken_ids.push_back(id); }
  void name(double nx, double ny, const std::string& name) {
    add(key - key % ELEMENTS + NAME_ELEMENT, text_box(nx, ny, shown_characters(name), NAME_FONT));
  }
};

// The box of one element again, from the same numbers.
struct Pickpen {
  unsigned wanted;
  unsigned at = 0;
  Box box{};
  void begin(unsigned) {}
  void horizontal(double x1, double x2, double y) {
    if (at++ == wanted) box = horizontal_box(x1, x2, y);
  }
  void stroke(double bx, double y) {
    if (at++ == wanted) box = stroke_box(bx, y);
  }
  void vertical(double x, double y1, double y2) {
    if (at++ == wanted) box = vertical_box(x, y1, y2);
  }
  void broken(unsigned) {}
  void name(double nx, double ny, const std::string& name) {
    box = text_box(nx, ny, shown_characters(name), NAME_FONT);
  }
};

// A node's own lines: the root's stub, or the branch above the node (a
// broken one in two pieces with a gap in the middle and a slanted stroke on
// either side of it: it is not drawn to scale); and the vertical line
// joining an inner node's children.
template <class Pen>
void draw_node(const formats::Rootedtree& tree, const Svgpicture& p, unsigned id, Pen& pen) {
  pen.begin(id);
  const formats::Treenode& node = tree.nodes[id];
  if (id == tree.root) {
    const double root_x = p.at_x[tree.root];
    pen.horizontal(root_x - ROOT_STUB, root_x, at_y(p, tree.root));
  } else {
    const double from = p.at_x[node.parent];
    const double to = p.at_x[id];
    const double at = at_y(p, id);
    if (broken(tree, id)) {
      const double middle = (from + to) / 2.0;
      const double gap = break_gap(tree, id, p.spread);
      pen.horizontal(from, middle - gap / 2.0, at);
      pen.horizontal(middle + gap / 2.0, to, at);
      for (double side : {-gap / 2.0, gap / 2.0}) pen.stroke(middle + side, at);
      pen.broken(id);
    } else {
      pen.horizontal(from, to, at);
    }
  }
  if (node.left != 0) pen.vertical(p.at_x[id], at_y(p, node.left), at_y(p, node.right));
}

template <class Pen>
void draw_name(const formats::Rootedtree& tree, const std::vector<std::string>& names, const Svgpicture& p,
               unsigned id, Pen& pen) {
  pen.begin(id);
  pen.name(name_x(tree, p.at_x, id), at_y(p, id) + NAME_FONT / 3.0, names[id - 1]);
}

// Every node's lines in pre-order, the root's stub first.
template <class Pen>
void draw_branches(const formats::Rootedtree& tree, const Svgpicture& p, Pen& pen) {
  for (unsigned id : p.order) draw_node(tree, p, id, pen);
}

template <class Pen>
void draw_names(const formats::Rootedtree& tree, const std::vector<std::string>& names, const Svgpicture& p,
                Pen& pen) {
  for (unsigned id : p.order) {
    if (tree.nodes[id].left == 0) draw_name(tree, names, p, id, pen);
  }
}

// What a key of a Boxpen stands for.
struct Drawing {
  const formats::Rootedtree& tree;
  const std::vector<std::string>& names;
  const Svgpicture& p;
};

Box drawn_box(const void* context, std::uint32_t key) {
  const Drawing& d = *static_cast<const Drawing*>(context);
  Pickpen pen{key % ELEMENTS};
  if (key % ELEMENTS == NAME_ELEMENT) draw_name(d.tree, d.names, d.p, key / ELEMENTS, pen);
  else draw_node(d.tree, d.p, key / ELEMENTS, pen);
  return pen.box;
}

// A node's support as it is shown: a Newick file's label as it was read, a
// tree file's count; empty for none.
std::string support_text(const formats::Rootedtree& tree, formats::Support support, unsigned id) {
  return tree.labels.empty() ? formats::support_label(tree.nodes[id].bootstrap, tree.number_replications, support)
                             : xml_text(tree.labels[id]);
}

// What is drawn so far, as boxes, and where the labels stand.
struct Canvas {
  Boxindex occupied;
  double width = 0.0, height = 0.0;
  std::vector<unsigned> broken_ids;
  std::vector<Svglabel> lengths, supports;
  std::vector<std::pair<double, double>> starts;
  double labels_right = 0.0;

  Canvas(double picture_height, const Drawing& drawing) : occupied(picture_height, drawn_box, &drawing) {}

  bool free(const Box& box) const {
    if (box.left < 0.0 || box.top < 0.0 || box.right > width || box.bottom > height) return false;
    return !occupied.meets_any(box);
  }

  // Labels are placed where they meet nothing drawn or placed before them:
  // the first free place among the `starts` offered, or none.
  bool place(unsigned id, std::size_t characters, std::vector<Svglabel>& out) {
    for (const auto& [lx, ly] : starts) {
      const Box box = label_box(lx, ly, characters);
      if (!free(box)) continue;
      occupied.add(box);
      out.push_back({id, lx, ly});
      return true;
    }
    return false;
  }

  // From a start on a row to the right, past everything the label meets, to
  // the first free place: there is always one.
  void slide(unsigned id, std::size_t characters, double lx, double ly, std::vector<Svglabel>& out) {
    for (;;) {
      const Box box = label_box(lx, ly, characters);
      const double past = occupied.furthest_right_met(box);
      if (past == -std::numeric_limits<double>::infinity() && box.left >= 0.0 && box.top >= 0.0) {
        occupied.add(box);
        labels_right = std::max(labels_right, box.right);
        out.push_back({id, lx, ly});
        return;
      }
      // Each step passes a box for good, so the steps end.
      lx = std::max(lx, past + CLEARANCE) + 0.01;
    }
  }
};

// The length of a broken branch above the gap, or below it; spread, in the
// gap or slid to the right. false when one finds no place.
bool label_broken_branches(const formats::Rootedtree& tree, const Svgpicture& p, Canvas& c) {
  for (unsigned id : c.broken_ids) {
    const std::size_t characters = length_text(tree.nodes[id].length).size();
    const double w = static_cast<double>(characters) * SUPPORT_CHAR;
    const double middle = (p.at_x[tree.nodes[id].parent] + p.at_x[id]) / 2.0;
    const double at = at_y(p, id);
    if (p.spread) {
      c.starts = {{middle - w / 2.0, at + 3.5}};
      if (!c.place(id, characters, c.lengths)) c.slide(id, characters, middle - w / 2.0, at + 3.5, c.lengths);
      continue;
    }
    c.starts = {{middle - w / 2.0, at - 5.5}, {middle - w / 2.0, at + 12.5}};
    if (!c.place(id, characters, c.lengths)) return false;
  }
  return true;
}

// A support value right of its node between the branches to the children,
// or above or below the node's own branch, as near the node as there is
// room. false when one finds no place.
bool label_supports(const formats::Rootedtree& tree, const Svgpicture& p, Canvas& c) {
  if (tree.number_replications == 0 && tree.labels.empty()) return true;
  for (unsigned id : p.order) {
    const formats::Treenode& node = tree.nodes[id];
    if (id == tree.root || node.left == 0) continue;
    const std::size_t characters = support_text(tree, p.support, id).size();
    if (characters == 0) continue;
    const double w = static_cast<double>(characters) * SUPPORT_CHAR;
    const double nx = p.at_x[id];
    const double ny = at_y(p, id);
    if (p.spread) {
      c.slide(id, characters, nx + 3.0, ny + 3.5, c.supports);
      continue;
    }
    c.starts.clear();
    c.starts.push_back({nx + 3.0, ny + 3.5});
    // Along the node's own branch, never past its parent, so that a label
    // is read as the node's; at most 64 places, 2 px apart.
    const double from = std::min(nx, p.at_x[node.parent]);
    int places = 0;
    for (double right = nx - 3.0; right - w >= from + 1.0 && places < 64; right -= 2.0, ++places) {
      c.starts.push_back({right - w, ny - 3.0});
      c.starts.push_back({right - w, ny + 10.5});
    }
    if (!c.place(id, characters, c.supports)) return false;
  }
  return true;
}

// The text of the picture, element by element in its order.
void svg_text(const Svgpicture& p, Sink& sink) {
  const formats::Rootedtree& tree = *p.tree;
  sink.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  sink.put("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"", px(p.width), "\" height=\"",
           px(p.height), "\" viewBox=\"0 0 ", px(p.width), " ", px(p.height), "\" font-family=\"monospace\">\n");
  sink.put("<rect x=\"0\" y=\"0\" width=\"", px(p.width), "\" height=\"", px(p.height), "\" fill=\"#ffffff\"/>\n");
  Textpen pen{sink};
  sink.put("<g stroke=\"#000000\" stroke-width=\"1.5\" fill=\"none\" stroke-linecap=\"square\">\n");
  draw_branches(tree, p, pen);
  sink.put("</g>\n");
  sink.put("<g font-size=\"", px(NAME_FONT), "\" fill=\"#000000\" xml:space=\"preserve\">\n");
  draw_names(tree, *p.names, p, pen);
  sink.put("</g>\n");
  if (!p.lengths.empty()) {
    sink.put("<g class=\"lengths\" font-size=\"", px(SUPPORT_FONT), "\" fill=\"#000000\">\n");
    for (const Svglabel& label : p.lengths) {
      sink.put("<text x=\"", px(label.x), "\" y=\"", px(label.y), "\">", length_text(tree.nodes[label.id].length),
               "</text>\n");
    }
    sink.put("</g>\n");
  }
  if (!p.supports.empty()) {
    sink.put("<g class=\"support\" font-size=\"", px(SUPPORT_FONT), "\" fill=\"#404040\">\n");
    for (const Svglabel& label : p.supports) {
      sink.put("<text x=\"", px(label.x), "\" y=\"", px(label.y), "\">", support_text(tree, p.support, label.id),
               "</text>\n");
    }
    sink.put("</g>\n");
  }
  sink.put("<g stroke=\"#000000\" stroke-width=\"1.5\" fill=\"none\">\n");
  sink.put("<path d=\"M", px(p.left), " ", px(p.bar_y), "H", px(p.bar_end), "\"/>\n");
  sink.put("<path d=\"M", px(p.left), " ", px(p.bar_y - 4.0), "V", px(p.bar_y + 4.0), "M", px(p.bar_end), " ",
           px(p.bar_y - 4.0), "V", px(p.bar_y + 4.0), "\"/>\n");
  sink.put("</g>\n");
  sink.put("<text x=\"", px(p.left), "\" y=\"", px(p.bar_y + 16.0), "\" font-size=\"", px(SUPPORT_FONT),
           "\" fill=\"#000000\">", p.bar_label, "</text>\n");
  sink.put("</svg>\n");
}

// One drawing of the tree. Compact: one row of ROW pixels per sample, an
// inner node midway between its children, as the picture has always been
// drawn; `complete` tells whether every label found a free place (the
// drawing stops at the first that finds none). Spread: every node a row of
// its own, in order left subtree, node, right subtree, SPREAD_ROW pixels
// apart. No line but the node's own branch runs along an inner node's row
// (the lines of its subtrees keep to their own rows, those of its ancestors
// cross it left of it), so its support stands right of the node, moved
// further right only past what a negative branch put there; and the length
// of a broken branch stands in the branch's own gap.
bool draw(const formats::Rootedtree& tree, const std::vector<std::string>& names, formats::Support support,
          bool spread, Svgpicture& picture, bool& complete) {
  complete = true;
  picture = Svgpicture{};
  Geometry g;
  g.spread = spread;
  if (!place_nodes(tree, names, g)) return false;
  Svgpicture& p = picture;
  p.tree = &tree;
  p.names = &names;
  p.support = support;
  p.spread = spread;
  p.order = std::move(g.order);
  p.at_x = std::move(g.px_x);
  p.row = std::move(g.y);
  p.pitch = g.pitch;
  const Drawing drawing{tree, names, p};
  Canvas c(g.height, drawing);
  // Spread, a label moved right may widen the picture.
  c.width = spread ? std::numeric_limits<double>::infinity() : g.width;
  c.height = g.height;
  // Beyond the keys there are, every box is held.
  Boxpen pen{c.occupied, c.broken_ids, tree.nodes.size() > Boxindex::DRAWN_KEYS / ELEMENTS};
  draw_branches(tree, p, pen);
  draw_names(tree, names, p, pen);
  p.bar_y = MARGIN + g.rows * g.pitch + SCALE_AREA / 2.0;
  p.bar_end = g.left + scale_bar_length(g.span) / g.unit * g.scale;
  p.bar_label = scale_bar_label(g.span);
  c.occupied.add({g.left - 1.0, p.bar_y - 5.0, p.bar_end + 1.0, p.bar_y + 5.0});
  c.occupied.add(text_box(g.left, p.bar_y + 16.0, p.bar_label.size(), SUPPORT_FONT));
  c.occupied.index_tall();
  if (!label_broken_branches(tree, p, c) || !label_supports(tree, p, c)) {
    complete = false;
    return true;
  }
  p.drawn = true;
  p.width = spread ? std::max(g.width, std::ceil(c.labels_right + MARGIN)) : g.width;
  p.height = g.height;
  p.left = g.left;
  p.lengths = std::move(c.lengths);
  p.supports = std::move(c.supports);
  return true;
}

}  // namespace

void Svgpicture::write(std::FILE* out) const {
  if (!drawn) return;
  Sink sink(out, nullptr);
  svg_text(*this, sink);
}

std::string Svgpicture::text() const {
  std::string text;
  if (drawn) {
    Sink sink(nullptr, &text);
    svg_text(*this, sink);
  }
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
