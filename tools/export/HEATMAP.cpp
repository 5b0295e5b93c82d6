// Draws a distance matrix as a heat map: one square cell per pair of samples,
// its colour read off a sequential scale, rows and columns in a given order
// (the leaf order of a tree puts related samples next to each other).
#include "tools/export/HEATMAP.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "records/RECORDS.hpp"
#include "tools/export/DISTDATA.hpp"
#include "tools/picture/SVG.hpp"

namespace exporting {

namespace {

constexpr double MARGIN = 20.0;
constexpr double TITLE_AREA = 24.0;
constexpr double LEGEND_GAP = 30.0;
constexpr double LEGEND_BAR = 16.0;
constexpr double LEGEND_FONT = 11.0;

struct Rgb {
  double r, g, b;
};
constexpr Rgb STOPS[3] = {{255, 255, 204}, {253, 141, 60}, {128, 0, 38}};

std::string px(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// Up to 64 samples get cells of 16 px with 11 px names, more get 8 px and 7 px,
// so that 256 samples still fit a screen of about two thousand pixels.
double cell_of(std::size_t n) { return n <= 64 ? 16.0 : 8.0; }
double font_of(std::size_t n) { return n <= 64 ? 11.0 : 7.0; }

double name_width(const std::vector<std::string>& names) {
  std::size_t longest = 0;
  for (const std::string& name : names) longest = std::max(longest, name.size());
  return static_cast<double>(longest) * 0.6 * font_of(names.size()) + 6.0;
}

std::string tick_label(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4g", value);
  return buffer;
}

}  // namespace

std::string heat_colour(double value, double top) {
  double t = top > 0.0 ? value / top : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const std::size_t low = t < 0.5 ? 0 : 1;
  const double f = (t - 0.5 * static_cast<double>(low)) * 2.0;
  const Rgb& a = STOPS[low];
  const Rgb& b = STOPS[low + 1];
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x",
                static_cast<unsigned>(a.r + (b.r - a.r) * f + 0.5),
                static_cast<unsigned>(a.g + (b.g - a.g) * f + 0.5),
                static_cast<unsigned>(a.b + (b.b - a.b) * f + 0.5));
  return buffer;
}

Heatlayout heatmap_layout(const std::vector<std::string>& names) {
  const std::size_t n = names.size();
  Heatlayout layout;
  layout.cell = cell_of(n);
  const double labels = name_width(names);
  layout.left = MARGIN + labels;
  layout.top = MARGIN + TITLE_AREA + labels;
  const double side = layout.cell * static_cast<double>(n);
  const double legend_height = std::max(side, 160.0);
  // The legend: the bar, its tick labels of up to ten characters, and the
  // saturated entry's label beside a swatch below it.
  layout.width =
      layout.left + side + LEGEND_GAP + LEGEND_BAR + 6.0 + 0.6 * LEGEND_FONT * 12.0 + MARGIN;
  layout.height = layout.top + std::max(side, legend_height + 40.0) + MARGIN;
  return layout;
}

namespace {

// The text goes out in blocks of about this size, so that the picture of a
// matrix of thousands of samples is never held whole.
constexpr std::size_t BLOCK = 1 << 16;

template <class Emit>
void heatmap_text(const std::vector<std::string>& names, const std::vector<double>& values,
                  const std::vector<unsigned>& order, const std::string& title, Emit emit) {
  const std::size_t n = names.size();
  std::vector<unsigned> rows = order;
  if (rows.size() != n) {
    rows.clear();
    for (std::size_t k = 0; k < n; ++k) rows.push_back(static_cast<unsigned>(k));
  }
  double top = 0.0;
  bool any_saturated = false;
  for (const double v : values) {
    if (formats::is_saturated(v)) {
      any_saturated = true;
    } else {
      top = std::max(top, v);
    }
  }
  const Heatlayout layout = heatmap_layout(names);
  const double cell = layout.cell;
  const double font = font_of(n);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + px(layout.width) +
         "\" height=\"" + px(layout.height) + "\" viewBox=\"0 0 " + px(layout.width) + " " +
         px(layout.height) + "\" font-family=\"monospace\">\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  out += "<text x=\"" + px(MARGIN) + "\" y=\"" + px(MARGIN + 14.0) + "\" font-size=\"14.00\">" +
         picture::xml_text(title) + "</text>\n";

  // Row names at the left, right-aligned; column names above, read upwards.
  out += "<g font-size=\"" + px(font) + "\" fill=\"#000000\" xml:space=\"preserve\">\n";
  for (std::size_t r = 0; r < n; ++r) {
    const double middle = layout.top + cell * (static_cast<double>(r) + 0.5) + font / 3.0;
    out += "<text x=\"" + px(layout.left - 4.0) + "\" y=\"" + px(middle) +
           "\" text-anchor=\"end\">" + picture::xml_text(names[rows[r]]) + "</text>\n";
    if (out.size() >= BLOCK) {
      emit(out);
      out.clear();
    }
  }
  for (std::size_t c = 0; c < n; ++c) {
    const double x = layout.left + cell * (static_cast<double>(c) + 0.5) + font / 3.0;
    const double y = layout.top - 4.0;
    out += "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\" transform=\"rotate(-90 " + px(x) + " " +
           px(y) + ")\">" + picture::xml_text(names[rows[c]]) + "</text>\n";
    if (out.size() >= BLOCK) {
      emit(out);
      out.clear();
    }
  }
  out += "</g>\n";

  // The cells, row by row.
  out += "<g stroke=\"none\">\n";
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < n; ++c) {
      const unsigned i = rows[r], j = rows[c];
      const double v = i == j ? 0.0 : values[i < j ? pair_index(i, j, n) : pair_index(j, i, n)];
      const bool saturated = formats::is_saturated(v);
      out += "<rect x=\"" + px(layout.left + cell * static_cast<double>(c)) + "\" y=\"" +
             px(layout.top + cell * static_cast<double>(r)) + "\" width=\"" + px(cell) +
             "\" height=\"" + px(cell) + "\" fill=\"" +
             (saturated ? std::string(SATURATED_COLOUR) : heat_colour(v, top)) + "\"><title>" +
             picture::xml_text(names[i]) + " / " + picture::xml_text(names[j]) + ": " +
             (saturated ? std::string("saturated") : formats::shortest_text(v)) + "</title></rect>\n";
      if (out.size() >= BLOCK) {
        emit(out);
        out.clear();
      }
    }
  }
  out += "</g>\n";

  // The scale: a bar from 0 at the bottom to the largest estimated value at
  // the top, three ticks, and the saturated entry below it.
  const double side = cell * static_cast<double>(n);
  const double bar_x = layout.left + side + LEGEND_GAP;
  const double bar_height = std::max(side, 160.0);
  out += "<defs><linearGradient id=\"scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
  for (int s = 0; s < 3; ++s) {
    out +=
        "<stop offset=\"" + px(0.5 * s) + "\" stop-color=\"" + heat_colour(0.5 * s, 1.0) + "\"/>";
  }
  out += "</linearGradient></defs>\n";
  out += "<rect x=\"" + px(bar_x) + "\" y=\"" + px(layout.top) + "\" width=\"" + px(LEGEND_BAR) +
         "\" height=\"" + px(bar_height) +
         "\" fill=\"url(#scale)\" stroke=\"#000000\" stroke-width=\"0.5\"/>\n";
  out += "<g font-size=\"" + px(LEGEND_FONT) + "\" fill=\"#000000\">\n";
  for (int s = 0; s < 3; ++s) {
    const double y = layout.top + bar_height * (1.0 - 0.5 * s);
    out += "<path d=\"M" + px(bar_x + LEGEND_BAR) + " " + px(y) + "h4\" stroke=\"#000000\"/>";
    out += "<text x=\"" + px(bar_x + LEGEND_BAR + 6.0) + "\" y=\"" + px(y + LEGEND_FONT / 3.0) +
           "\">" + tick_label(top * 0.5 * s) + "</text>\n";
  }
  if (any_saturated) {
    const double y = layout.top + bar_height + 16.0;
    out += "<rect x=\"" + px(bar_x) + "\" y=\"" + px(y) + "\" width=\"" + px(LEGEND_BAR) +
           "\" height=\"" + px(LEGEND_BAR) + "\" fill=\"" + SATURATED_COLOUR + "\"/>";
    out += "<text x=\"" + px(bar_x + LEGEND_BAR + 6.0) + "\" y=\"" + px(y + 12.0) +
           "\">saturated</text>\n";
  }
  out += "</g>\n</svg>\n";
  emit(out);
}

}  // namespace

std::string write_heatmap(const std::vector<std::string>& names, const std::vector<double>& values,
                          const std::vector<unsigned>& order, const std::string& title) {
  std::string text;
  heatmap_text(names, values, order, title, [&text](std::string_view piece) { text += piece; });
  return text;
}

void write_heatmap(std::FILE* out, const std::vector<std::string>& names,
                   const std::vector<double>& values, const std::vector<unsigned>& order,
                   const std::string& title) {
  heatmap_text(names, values, order, title,
               [out](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), out); });
}

}  // namespace exporting
