// The SVG picture: well-formed XML with every name, support and the scale
// bar, and, where Chromium is installed, a rendering of the expected size
// that is not blank.
#include "tools/picture/SVG.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>


#include "support/rendering.hpp"
#include "support/tools_test_util.hpp"

using namespace picture;

namespace {

namespace fs = std::filesystem;

using rendering::find_chromium;
using rendering::have_xmllint;
using rendering::render;
using rendering::scratch;
using rendering::xml_well_formed;
using Png = rendering::Picture;

void write_file(const std::string& path, const std::string& text) {
  rendering::write_text_file(path, text);
}


// Path elements whose drawing commands include `command` (H or V).
std::size_t paths_with(const std::string& svg, char command) {
  std::size_t count = 0;
  for (std::size_t k = svg.find("<path d=\""); k != std::string::npos; k = svg.find("<path d=\"", k + 1)) {
    const std::size_t end = svg.find('"', k + 9);
    if (svg.substr(k + 9, end - k - 9).find(command) != std::string::npos) ++count;
  }
  return count;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t k = text.find(what); k != std::string::npos; k = text.find(what, k + 1)) ++count;
  return count;
}

// A balanced tree file of n OTUs as kelvo writes it: node ids in join order,
// branch lines in the order root branch, left subtree, right subtree.
// With `short_branches`, every third branch is 0.0001 long, too short to hold
// a label beside it.
std::string balanced_tree(unsigned n, unsigned replications, bool short_branches = false) {
  std::vector<unsigned> left(2 * n, 0), right(2 * n, 0);
  std::vector<unsigned> clusters;
  for (unsigned k = 1; k <= n; ++k) clusters.push_back(k);
  unsigned next = n + 1;
  while (clusters.size() > 2) {
    std::vector<unsigned> joined;
    for (std::size_t k = 0; k + 1 < clusters.size(); k += 2) {
      left[next] = clusters[k];
      right[next] = clusters[k + 1];
      joined.push_back(next++);
    }
    if (clusters.size() % 2 == 1) joined.push_back(clusters.back());
    clusters = joined;
  }
  std::string text = std::to_string(n) + " otus  " + std::to_string(replications) + " replications\n";
  char line[128];
  for (unsigned k = 1; k <= n; ++k) {
    std::snprintf(line, sizeof line, "%u %-32s\n", k, ("taxon_" + std::to_string(k)).c_str());
    text += line;
  }
  std::snprintf(line, sizeof line, "%u and %u  %f  %u\n", clusters[0], clusters[1], 0.02, replications);
  text += line;
  // Depth first: the edge to the left child, everything below it, then the right.
  auto below = [&](auto&& self, unsigned id) -> void {
    if (left[id] == 0) return;
    for (unsigned child : {left[id], right[id]}) {
      const double length = short_branches && child % 3 == 0 ? 0.0001 : 0.001 * (child % 7 + 1);
      std::snprintf(line, sizeof line, "%u and %u  %f  %u\n", id, child, length,
                    replications / 2 + child % 50);
      text += line;
      self(self, child);
    }
  };
  below(below, clusters[0]);
  below(below, clusters[1]);
  return text;
}

// A random tree file of n OTUs: clusters joined two at a time, picked by a
// fixed generator, so that the trees are as lopsided as real NJ trees. With
// `short_inner`, most inner branches are 0.00005 to 0.0005 long, far too short
// to hold a label beside them, and some leaf branches are slightly negative.
std::string random_tree(unsigned n, unsigned replications, unsigned seed, bool short_inner) {
  unsigned long long state = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  auto next = [&](unsigned bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state >> 33) % bound);
  };
  std::vector<unsigned> left(2 * n, 0), right(2 * n, 0);
  std::vector<unsigned> clusters;
  for (unsigned k = 1; k <= n; ++k) clusters.push_back(k);
  unsigned made = n + 1;
  while (clusters.size() > 2) {
    const unsigned a = next(static_cast<unsigned>(clusters.size()));
    unsigned b = next(static_cast<unsigned>(clusters.size()) - 1);
    if (b >= a) ++b;
    left[made] = clusters[a];
    right[made] = clusters[b];
    clusters.erase(clusters.begin() + std::max(a, b));
    clusters.erase(clusters.begin() + std::min(a, b));
    clusters.push_back(made++);
  }
  std::string text = std::to_string(n) + " otus  " + std::to_string(replications) + " replications\n";
  char line[128];
  for (unsigned k = 1; k <= n; ++k) {
    std::snprintf(line, sizeof line, "%u %-32s\n", k, ("sample_" + std::to_string(k)).c_str());
    text += line;
  }
  std::snprintf(line, sizeof line, "%u and %u  %f  %u\n", clusters[0], clusters[1], 0.0004,
                replications - next(replications / 2 + 1));
  text += line;
  std::vector<unsigned> stack = {clusters[1], clusters[0]};
  while (!stack.empty()) {
    const unsigned id = stack.back();
    stack.pop_back();
    if (left[id] == 0) continue;
    for (unsigned child : {left[id], right[id]}) {
      double length = child <= n ? 0.002 + 0.0001 * next(200) : 0.001 + 0.0001 * next(100);
      if (child > n && short_inner && next(10) < 7) length = 0.00005 + 0.00001 * next(45);
      if (child <= n && short_inner && next(20) == 0) length = -0.0001;
      std::snprintf(line, sizeof line, "%u and %u  %f  %u\n", id, child, length,
                    child <= n ? replications : next(replications + 1));
      text += line;
    }
    stack.push_back(right[id]);
    stack.push_back(left[id]);
  }
  return text;
}

formats::Treefile parse(const std::string& text) {
  formats::Treefile tree;
  std::string error;
  EXPECT_EQ(read_text(text, [&](std::FILE* in) { return formats::read_tree_file(in, tree, error); }), 0)
      << error;
  return tree;
}

TEST(Svg, EscapesNamesForXml) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},                 // UTF-8 stays
      {"caf\xE9", "caf\xC3\xA9"},                     // a Latin-1 byte becomes its character
      {"bell\x07", "bell\xEF\xBF\xBD"},               // no control characters in XML
      {"\xE2\x82", "\xC3\xA2\xC2\x82"},               // a cut sequence is read byte by byte
      {"tab\tin", "tab\tin"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(xml_text(name), text);
  }
}

TEST(Svg, ScaleBarIsOneTwoOrFiveTimesAPowerOfTen) {
  const std::pair<double, double> cases[] = {
      {3.0, 0.5}, {4.0, 1.0}, {1.0, 0.2}, {0.2, 0.05}, {0.04, 0.01}, {100.0, 20.0}, {0.0, 0.0}};
  for (const auto& [span, bar] : cases) {
    SCOPED_TRACE(span);
    EXPECT_DOUBLE_EQ(scale_bar_length(span), bar);
  }
  EXPECT_EQ(scale_bar_label(0.2), "0.05 substitutions per site");
}

TEST(Svg, WellFormedWithEveryNameSupportAndScale) {
  struct Case { const char* file; formats::Rooting rooting; std::vector<std::string> shown; };
  const Case cases[] = {
      {"upgma4.tre", formats::Rooting::UPGMA, {">alpha<", ">delta<", ">0.5 substitutions per site<"}},
      {"nj4.tre", formats::Rooting::NJ, {">O&apos;Brien&apos;s_rat<", ">Mus(x)<", ">87<", ">100<"}},
      {"nj5.tre", formats::Rooting::NJ, {"> leading blank<", ">e;f<"}},
      {"upgma9.tre", formats::Rooting::UPGMA, {">s9<", ">66.6<", ">33.3<"}},
  };
  const fs::path dir = scratch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const formats::Treefile file = load_tree(c.file);
    const std::string svg = write_svg(formats::root_tree(file, c.rooting), file.names, formats::Support::PERCENT);
    for (const std::string& text : c.shown) EXPECT_NE(svg.find(text), std::string::npos) << text;
    // Names, the scale label, and a support for each inner node below the root.
    const std::size_t supports = file.number_replications > 0 ? file.number_otus - 2 : 0;
    EXPECT_EQ(occurrences(svg, "<text "), file.number_otus + 1 + supports);
    // Horizontal: every edge, the root's stub and the scale bar; vertical:
    // every inner node and the scale bar's ends.
    EXPECT_EQ(paths_with(svg, 'H'), 2 * file.number_otus);
    EXPECT_EQ(paths_with(svg, 'V'), file.number_otus);
    if (have_xmllint()) {
      const std::string path = (dir / "tree.svg").string();
      write_file(path, svg);
      EXPECT_TRUE(xml_well_formed(path)) << svg;
    }
  }
  fs::remove_all(dir);
}

// Saturated distances give lengths near the largest double; a file may also
// hold inf or nan. None of them is drawn to scale: each gets a broken branch
// with its length written by it, and the scale is that of the other branches.
TEST(Svg, BranchesThatCannotBeDrawnToScale) {
  // kelvo writes the saturated value with "%f", all its 309 digits.
  char saturated[400];
  std::snprintf(saturated, sizeof saturated, "5 and 6  %f  0\n", std::numeric_limits<double>::max());
  const formats::Treefile file = parse(std::string("4 otus  0 replications\n1 a\n2 b\n3 c\n4 d\n") + saturated +
                              "5 and 1  inf  0\n5 and 2  -0.020000  0\n6 and 3  nan  0\n6 and 4  0.050000  0\n");
  const formats::Rootedtree tree = formats::root_tree(file, formats::Rooting::NJ);
  const std::string svg = write_svg(tree, file.names, formats::Support::PERCENT);
  ASSERT_FALSE(svg.empty());
  // The broken branches: the two halves of the root branch, inf and nan.
  for (const char* label : {">8.99e+307<", ">inf<", ">nan<"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
  EXPECT_EQ(occurrences(svg, ">8.99e+307<"), 2u);
  // From -0.02 to 0.05: a scale of 0.01.
  EXPECT_NE(svg.find(">0.01 substitutions per site<"), std::string::npos) << svg;
  // Two slanted strokes (L) beside the gap of each of the four.
  EXPECT_EQ(paths_with(svg, 'L'), 8u);
  for (const char* bad : {"inf\"", "nan\"", "e+"}) {
    const std::size_t k = svg.find(bad);
    EXPECT_TRUE(k == std::string::npos || svg.compare(k, 4, "e+30") == 0) << bad;
  }
  EXPECT_EQ(svg.find("=\"nan"), std::string::npos);
  EXPECT_EQ(svg.find("=\"inf"), std::string::npos);
  EXPECT_EQ(svg.find("=\"-"), std::string::npos) << "nothing drawn left of the picture";
  // The negative branch runs left from node 5; b's name stands right of
  // node 5, clear of its own line.
  const std::string b_text = "\">b</text>";
  const std::size_t at_b = svg.find(b_text);
  ASSERT_NE(at_b, std::string::npos);
  const std::size_t x_at = svg.rfind("<text x=\"", at_b) + 9;
  const double b_x = std::atof(svg.c_str() + x_at);
  double node5_x = 0.0;
  // Node 5's vertical line joins a (row 0) and b (row 1): "M<x> 28.00V44.00".
  const std::size_t v = svg.find(" 28.00V44.00\"");
  ASSERT_NE(v, std::string::npos) << svg;
  node5_x = std::atof(svg.c_str() + svg.rfind("M", v) + 1);
  EXPECT_GE(b_x, node5_x + 6.0);
  if (have_xmllint()) {
    const fs::path dir = scratch();
    write_file((dir / "broken.svg").string(), svg);
    EXPECT_TRUE(xml_well_formed((dir / "broken.svg").string()));
    fs::remove_all(dir);
  }
}

std::size_t dark_pixels(const Png& png, std::size_t from_row, std::size_t to_row) {
  std::size_t count = 0;
  for (std::size_t y = from_row; y < to_row && y < png.height; ++y) {
    for (unsigned x = 0; x < png.width; ++x) count += rendering::dark(png.at(x, static_cast<unsigned>(y))) ? 1 : 0;
  }
  return count;
}

// The support labels of a picture: the group that holds them, and the
// position and text of each.
struct Label { double x, y; std::string text; };

std::string support_group(const std::string& svg) {
  const std::size_t start = svg.find("<g class=\"support\"");
  if (start == std::string::npos) return "";
  return svg.substr(start, svg.find("</g>\n", start) + 5 - start);
}

std::vector<Label> labels_of(const std::string& group) {
  std::vector<Label> labels;
  for (std::size_t k = group.find("<text x=\""); k != std::string::npos; k = group.find("<text x=\"", k + 1)) {
    Label label;
    label.x = std::atof(group.c_str() + k + 9);
    label.y = std::atof(group.c_str() + group.find("y=\"", k) + 3);
    const std::size_t open = group.find('>', k) + 1;
    label.text = group.substr(open, group.find('<', open) - open);
    labels.push_back(label);
  }
  return labels;
}

// Pixels dark in both pictures.
std::size_t common_dark_pixels(const Png& a, const Png& b) {
  std::size_t count = 0;
  for (unsigned y = 0; y < a.height && y < b.height; ++y) {
    for (unsigned x = 0; x < a.width && x < b.width; ++x) {
      count += rendering::dark(a.at(x, y)) && rendering::dark(b.at(x, y)) ? 1 : 0;
    }
  }
  return count;
}

unsigned attribute(const std::string& svg, const std::string& name) {
  const std::size_t k = svg.find(name + "=\"");
  return k == std::string::npos ? 0 : static_cast<unsigned>(std::atof(svg.c_str() + k + name.size() + 2));
}

// The support labels drawn alone and everything else drawn alone share no
// dark pixel: no label touches a line, a name or the scale. Every inner node
// below the root has its label, and no two labels' boxes (10 px digits, 6 px
// apart in a monospace font) meet.
void expect_every_support_clear(const std::string& chromium, const fs::path& dir,
                                const std::string& name, const std::string& svg,
                                std::size_t supports, unsigned window_width, unsigned window_height) {
  const std::string group = support_group(svg);
  const std::vector<Label> labels = labels_of(group);
  EXPECT_EQ(labels.size(), supports);
  for (std::size_t a = 0; a < labels.size(); ++a) {
    for (std::size_t b = a + 1; b < labels.size(); ++b) {
      const Label& p = labels[a];
      const Label& q = labels[b];
      const bool apart = p.x + 6.0 * static_cast<double>(p.text.size()) <= q.x ||
                         q.x + 6.0 * static_cast<double>(q.text.size()) <= p.x ||
                         p.y <= q.y - 8.0 || q.y <= p.y - 8.0;
      EXPECT_TRUE(apart) << p.text << " at " << p.x << "," << p.y << " and " << q.text << " at "
                         << q.x << "," << q.y;
    }
  }
  const std::size_t body = svg.find("<g ");
  std::string rest = svg;
  rest.erase(rest.find(group), group.size());
  write_file((dir / ("rest" + name)).string(), rest);
  write_file((dir / ("labels" + name)).string(), svg.substr(0, body) + group + "</svg>\n");
  const Png without = render(chromium, dir, "rest" + name, window_width, window_height);
  const Png alone = render(chromium, dir, "labels" + name, window_width, window_height);
  ASSERT_TRUE(without.decoded && alone.decoded);
  EXPECT_GT(dark_pixels(alone, 0, window_height), 20u * labels.size()) << "the labels are drawn";
  EXPECT_EQ(common_dark_pixels(without, alone), 0u);
}

// The PNG has the size of the window Chromium was given, and there is ink in the
// rows of the first and of the last samples; a white page of the same size
// has none, which shows that the check can fail.
TEST(Svg, RendersInChromiumFromThreeTo256Samples) {
  const std::string chromium = find_chromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
#ifndef KELVO_HAVE_ZLIB
  GTEST_SKIP() << "built without zlib, the PNG cannot be read";
#endif
  const fs::path dir = scratch();
  ASSERT_FALSE(dir.empty());
  struct Case { unsigned n; bool short_branches; };
  for (const Case& c : {Case{3, false}, Case{40, false}, Case{256, false}, Case{256, true}}) {
    const unsigned n = c.n;
    SCOPED_TRACE(std::to_string(n) + (c.short_branches ? " with short branches" : ""));
    const formats::Treefile file = parse(balanced_tree(n, 100, c.short_branches));
    const std::string svg = write_svg(formats::root_tree(file, formats::Rooting::NJ), file.names, formats::Support::PERCENT);
    const unsigned width = attribute(svg, "width");
    const unsigned height = attribute(svg, "height");
    const std::string name = "tree" + std::to_string(n) + (c.short_branches ? "s" : "") + ".svg";
    write_file((dir / name).string(), svg);
    if (have_xmllint()) {
      EXPECT_TRUE(xml_well_formed((dir / name).string()));
    }
    write_file((dir / ("blank" + name)).string(),
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                   "\" height=\"" + std::to_string(height) + "\"><rect width=\"100%\" "
                   "height=\"100%\" fill=\"#ffffff\"/></svg>\n");
    // Chromium cuts the page of a small window short: the window is at least
    // 800 x 600, the picture in its top left corner.
    const unsigned window_width = std::max(width, 800u), window_height = std::max(height, 600u);
    const Png drawn = render(chromium, dir, name, window_width, window_height);
    const Png blank = render(chromium, dir, "blank" + name, window_width, window_height);
    EXPECT_EQ(drawn.width, window_width);
    EXPECT_EQ(drawn.height, window_height);
    EXPECT_EQ(blank.width, window_width);
    if (!drawn.decoded || !blank.decoded) {
      ADD_FAILURE() << "the PNG could not be decoded";
      continue;
    }
    // Rows from 20 px down; the last sample's row ends above the scale's 40
    // px and the margin of 20.
    const std::size_t first_row = 20, last_row = height - 60;
    EXPECT_GT(dark_pixels(drawn, first_row, first_row + 16), 30u);
    EXPECT_GT(dark_pixels(drawn, last_row - 16, last_row), 30u);
    EXPECT_GT(dark_pixels(drawn, last_row, height), 30u) << "the scale bar";
    EXPECT_EQ(dark_pixels(blank, 0, window_height), 0u);

    expect_every_support_clear(chromium, dir, name, svg, n - 2, window_width, window_height);
  }
  fs::remove_all(dir);
}

// Every support of the Newick output is in the picture, at today's font size,
// clear of every line, name and other label, in a picture at most twice as
// tall per sample as the compact one: on the trees of real data (47 mammals
// of a published mitochondrial alignment, digested with 23 six-base enzymes,
// 100 replications), and on random trees of 3, 47 and 256 samples with most
// inner branches far shorter than a label. A tree whose labels all fit is
// drawn as it always was.
TEST(Svg, EverySupportInThePictureClearOfEveryMark) {
  struct Case { std::string name; formats::Treefile file; formats::Rooting rooting; bool compact; };
  std::vector<Case> cases = {
      {"laurasiatherian_nj", load_tree("laurasiatherian_nj.tre"), formats::Rooting::NJ, true},
      {"laurasiatherian_upgma", load_tree("laurasiatherian_upgma.tre"), formats::Rooting::UPGMA, true},
  };
  for (unsigned n : {3u, 47u, 256u}) {
    for (unsigned seed : {1u, 2u}) {
      cases.push_back({"random" + std::to_string(n) + "_" + std::to_string(seed),
                       parse(random_tree(n, 100, seed, true)), formats::Rooting::NJ, n == 3});
    }
  }
  const std::string chromium = find_chromium();
  const fs::path dir = scratch();
  ASSERT_FALSE(dir.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const formats::Rootedtree tree = formats::root_tree(c.file, c.rooting);
    const std::string svg = write_svg(tree, c.file.names, formats::Support::PERCENT);
    const unsigned n = c.file.number_otus;
    // The texts of the supports, as the Newick output labels the inner nodes.
    std::multiset<std::string> expected, shown;
    for (unsigned id = n + 1; id < tree.root; ++id) {
      expected.insert(formats::support_label(tree.nodes[id].bootstrap, tree.number_replications, formats::Support::PERCENT));
    }
    for (const Label& label : labels_of(support_group(svg))) shown.insert(label.text);
    EXPECT_EQ(shown, expected);
    EXPECT_NE(svg.find("<g class=\"support\" font-size=\"10.00\""), std::string::npos);
    const unsigned height = attribute(svg, "height");
    const unsigned compact_height = 20 + 16 * n + 40 + 20;
    EXPECT_LE(height, 2 * 16 * n + 80);
    EXPECT_EQ(height == compact_height, c.compact) << height;
    const std::string name = c.name + ".svg";
    write_file((dir / name).string(), svg);
    if (have_xmllint()) { EXPECT_TRUE(xml_well_formed((dir / name).string())); }
#ifdef KELVO_HAVE_ZLIB
    if (!chromium.empty()) {
      expect_every_support_clear(chromium, dir, name, svg, n - 2, std::max(attribute(svg, "width"), 800u),
                                 std::max(height, 600u));
    }
#endif
  }
  fs::remove_all(dir);
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed: the pictures were not rendered";
}

// The tree with saturated, infinite, not-a-number and negative lengths, each
// layer drawn alone: the lines, the names and the lengths of the broken
// branches share no dark pixel, so no label touches a line, and the name of
// the leaf with the negative branch stands clear of that branch.
TEST(Svg, BrokenAndNegativeBranchesRenderClearOfTheLabels) {
  const std::string chromium = find_chromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
#ifndef KELVO_HAVE_ZLIB
  GTEST_SKIP() << "built without zlib, the PNG cannot be read";
#endif
  char saturated[400];
  std::snprintf(saturated, sizeof saturated, "5 and 6  %f  0\n", std::numeric_limits<double>::max());
  const formats::Treefile file = parse(std::string("4 otus  0 replications\n1 alpha\n2 beta\n3 gamma\n4 delta\n") +
                              saturated + "5 and 1  inf  0\n5 and 2  -0.030000  0\n6 and 3  nan  0\n"
                              "6 and 4  0.050000  0\n");
  const std::string svg = write_svg(formats::root_tree(file, formats::Rooting::NJ), file.names, formats::Support::PERCENT);
  // The groups in their order: lines, names, lengths, then the scale bar.
  std::vector<std::string> groups;
  for (std::size_t k = svg.find("<g "); k != std::string::npos; k = svg.find("<g ", k + 1)) {
    groups.push_back(svg.substr(k, svg.find("</g>\n", k) + 5 - k));
  }
  ASSERT_GE(groups.size(), 3u);
  ASSERT_NE(groups[2].find(">inf<"), std::string::npos) << groups[2];
  const std::string head = svg.substr(0, svg.find("<g "));
  const fs::path dir = scratch();
  ASSERT_FALSE(dir.empty());
  std::vector<Png> layers;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string name = "layer" + std::to_string(k) + ".svg";
    write_file((dir / name).string(), head + groups[k] + "</svg>\n");
    layers.push_back(render(chromium, dir, name, 800, 600));
    ASSERT_TRUE(layers.back().decoded);
    EXPECT_GT(dark_pixels(layers.back(), 0, 600), 30u) << "layer " << k;
  }
  EXPECT_EQ(common_dark_pixels(layers[0], layers[1]), 0u) << "lines and names";
  EXPECT_EQ(common_dark_pixels(layers[0], layers[2]), 0u) << "lines and lengths";
  EXPECT_EQ(common_dark_pixels(layers[1], layers[2]), 0u) << "names and lengths";
  fs::remove_all(dir);
}

}  // namespace
