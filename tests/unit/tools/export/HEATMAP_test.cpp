// The heat map: its scale, the order of its rows and columns, saturated cells
// apart from the scale, and, where Chromium is installed, the colours that a
// browser actually paints in the cells.
#include "tools/export/HEATMAP.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "records/RECORDS.hpp"
#include "support/rendering.hpp"

using namespace exporting;

namespace {

TEST(Heatmap, ScaleRunsFromPaleYellowToDarkRed) {
  const struct { double value, top; const char* colour; } cases[] = {
      {0.0, 0.5, "#ffffcc"}, {0.25, 0.5, "#fd8d3c"}, {0.5, 0.5, "#800026"},
      {0.125, 0.5, "#fec684"}, {1.0, 0.5, "#800026"}, {-1.0, 0.5, "#ffffcc"},
      {0.0, 0.0, "#ffffcc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(heat_colour(c.value, c.top), c.colour);
  }
}

// Samples 0..3 in pair order; the pair (2, 3) saturated, (0, 3) the largest.
const std::vector<std::string> NAMES = {"a0", "b1 & <x>", "c2", "d3"};
const std::vector<double> VALUES = {0.1, 0.2, 0.3, 0.15, 0.25, SATURATED};

std::vector<std::size_t> label_positions(const std::string& svg, const std::vector<std::string>& labels) {
  std::vector<std::size_t> at;
  for (const std::string& label : labels) at.push_back(svg.find(">" + label + "</text>"));
  return at;
}

TEST(Heatmap, RowsFollowTheGivenOrderAndSaturatedCellsStandApart) {
  const std::string svg = write_heatmap(NAMES, VALUES, {2, 0, 3, 1}, "Restriction site data");
  // Row labels come first, in the order given; names are escaped for XML.
  const std::vector<std::size_t> at = label_positions(svg, {"c2", "a0", "d3", "b1 &amp; &lt;x&gt;"});
  for (std::size_t k = 0; k < at.size(); ++k) {
    ASSERT_NE(at[k], std::string::npos);
    if (k > 0) {
      EXPECT_LT(at[k - 1], at[k]);
    }
  }
  // The saturated pair in both of its cells, in grey and outside the scale.
  std::size_t grey = 0;
  for (std::size_t k = svg.find(SATURATED_COLOUR); k != std::string::npos; k = svg.find(SATURATED_COLOUR, k + 1)) ++grey;
  EXPECT_EQ(grey, 2u + 1u) << "two cells and the legend's swatch";
  EXPECT_NE(svg.find(">saturated</text>"), std::string::npos);
  EXPECT_NE(svg.find("fill=\"#808080\"><title>c2 / d3: saturated</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>b1 &amp; &lt;x&gt; / d3: 0.25</title>"), std::string::npos);
  // The largest value that could be estimated tops the scale.
  EXPECT_NE(svg.find("fill=\"#800026\"><title>a0 / d3: 0.3</title></rect>"), std::string::npos);
  EXPECT_NE(svg.find(">0.3</text>"), std::string::npos);
  EXPECT_EQ(svg.find("1.79"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  // Without saturated cells there is no grey at all; an empty order is the file's.
  const std::string plain = write_heatmap(NAMES, {0.1, 0.2, 0.3, 0.15, 0.25, 0.05}, {}, "t");
  EXPECT_EQ(plain.find(SATURATED_COLOUR), std::string::npos);
  const std::vector<std::size_t> in_order = label_positions(plain, {"a0", "b1 &amp; &lt;x&gt;", "c2", "d3"});
  EXPECT_TRUE(std::is_sorted(in_order.begin(), in_order.end()));
}

// The cell of row r, column c in the picture's pixels.
rendering::Rgb cell_colour(const rendering::Picture& picture, const Heatlayout& layout, unsigned r, unsigned c) {
  const auto x = static_cast<unsigned>(layout.left + layout.cell * (c + 0.5));
  const auto y = static_cast<unsigned>(layout.top + layout.cell * (r + 0.5));
  return picture.at(x, y);
}

TEST(Heatmap, ChromiumPaintsTheScaleAndTheSaturatedGrey) {
  const std::string chromium = rendering::find_chromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
#ifndef KELVO_HAVE_ZLIB
  GTEST_SKIP() << "built without zlib, the PNG cannot be read";
#endif
  const rendering::fs::path dir = rendering::scratch();
  ASSERT_FALSE(dir.empty());
  for (const std::size_t n : {4u, 100u}) {
    SCOPED_TRACE(n);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < n; ++k) names.push_back(std::string("s").append(std::to_string(k)));
    // Value i + j over the pairs, the pair (1, 3) saturated; the top is 2n - 3.
    std::vector<double> values;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) values.push_back(i == 1 && j == 3 ? SATURATED : double(i + j));
    }
    const double top = double(2 * n - 3);
    const std::string svg = write_heatmap(names, values, {}, "test");
    const Heatlayout layout = heatmap_layout(names);
    const std::string name = "heat" + std::to_string(n) + ".svg";
    rendering::write_text_file((dir / name).string(), svg);
    if (rendering::have_xmllint()) {
      EXPECT_TRUE(rendering::xml_well_formed((dir / name).string()));
    }
    const unsigned width = std::max(static_cast<unsigned>(std::ceil(layout.width)), 800u);
    const unsigned height = std::max(static_cast<unsigned>(std::ceil(layout.height)), 600u);
    const rendering::Picture picture = rendering::render(chromium, dir, name, width, height);
    ASSERT_TRUE(picture.decoded) << "no PNG from Chromium, or it could not be decoded";
    ASSERT_EQ(picture.width, width);
    const auto expect_cell = [&](unsigned r, unsigned c, const std::string& colour) {
      SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c) + " " + colour);
      const rendering::Rgb got = cell_colour(picture, layout, r, c);
      EXPECT_TRUE(rendering::near(got, rendering::parse_colour(colour)))
          << got[0] << " " << got[1] << " " << got[2];
    };
    const auto last = static_cast<unsigned>(n - 1);
    expect_cell(0, 0, heat_colour(0.0, top));          // the diagonal
    expect_cell(2, 0, heat_colour(2.0, top));
    expect_cell(last - 1, last, heat_colour(top, top)); // the largest value, at the far corner
    expect_cell(last, last - 1, heat_colour(top, top));
    expect_cell(1, 3, SATURATED_COLOUR);
    expect_cell(3, 1, SATURATED_COLOUR);
    // Left of the matrix, beside the first row's label, the page is white.
    EXPECT_TRUE(rendering::near(picture.at(2, static_cast<unsigned>(layout.top) + 2), {255, 255, 255}));
  }
  rendering::fs::remove_all(dir);
}

}  // namespace
