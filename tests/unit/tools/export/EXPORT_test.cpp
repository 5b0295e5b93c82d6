// kelvo-export's formats: the values written are the estimator's doubles to
// the last bit, names a format cannot carry and saturated cells are refused
// with the reason, and the options put the replacement in their place.
#include "tools/export/EXPORT.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "support/tools_test_util.hpp"

using namespace exporting;

namespace {

// Runs write_export over data from two sources, files put through the estimator by loaded and
// three samples built by hand, and checks the text it returns. Numbers are checked by taking the
// output apart with split, reading each field with read_double and comparing it with the stored
// double by same_bits. The other tests look for fragments of the output or of the refusal, and
// then change the options to show that the way out named in the message works. Cells are stored
// once per pair, so pair_index with the smaller sample first links the output to the data.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::string field;
  // getline gives no empty field after a final separator: "a\nb\n" yields two lines, not three.
  // The line counts checked below rely on this.
  std::istringstream in(text);
  while (std::getline(in, field, separator)) out.push_back(field);
  return out;
}

// A number that is the whole text, as a reader's strtod takes it.
double read_double(const std::string& text) {
  char* end = nullptr;
  // strtod stops at the first character it cannot use, so an end short of the terminator means
  // that something trails the number.
  const double value = std::strtod(text.c_str(), &end);
  EXPECT_EQ(*end, '\0') << "not a number: " << text;
  return value;
}

// Compares the bytes because == would take 0.0 and -0.0 for equal.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

Distdata loaded(const std::string& name) {
  Distdata data;
  Distrequest request;
  request.stderrors = true;
  request.upgma_order = true;
  // EXPECT and not ASSERT, as a fatal assertion returns without a value and so cannot stand in a
  // function that returns one.
  EXPECT_EQ(estimate_file(name.c_str(), request, data), 0) << name;
  return data;
}

// For exports that should succeed: a refusal is recorded as a failure with its message, and the
// caller still gets the text.
std::string exported(const Exportoptions& options, const Distdata& data) {
  std::string text, error;
  EXPECT_EQ(write_export(options, data, text, error), 0) << error;
  return text;
}

// Three samples by hand: A-B 0.25, A-C saturated, B-C 0.5.
Distdata three_samples(std::vector<std::string> names, double ac = SATURATED) {
  Distdata data;
  data.names = std::move(names);
  // Pair order is (0,1), (0,2), (1,2), so the middle value belongs to A and C. The standard errors
  // follow the same order.
  data.distances = {0.25, ac, 0.5};
  data.stderrors = {0.125, ac, 0.0625};
  return data;
}

// Site data (distances and standard errors) and fragment data: every cell of
// the square, the lower triangle and the long table reads back as the double
// that the estimator stored, bit for bit.
TEST(Export, CellsReadBackAsTheEstimatorsDoubles) {
  for (const std::string& file :
       {fixture("names_edge.dat"), std::string(KELVO_SOURCE_DIR) + "/examples/fragment.dat"}) {
    SCOPED_TRACE(file);
    const Distdata data = loaded(file);
    const std::size_t n = data.names.size();
    for (const bool se : {false, true}) {
      // Standard errors are compared for restriction site data only; fragment data goes through
      // the distances alone.
      if (se && data.type_data != RESTRICTION_SITE) continue;
      SCOPED_TRACE(se ? "standard errors" : "distances");
      const std::vector<double>& values = se ? data.stderrors : data.distances;
      // The output is square but only pairs with i < j are stored, so the indices are swapped
      // below the diagonal, and the diagonal itself is 0.
      auto expected = [&](std::size_t i, std::size_t j) {
        return i == j ? 0.0 : values[i < j ? pair_index(i, j, n) : pair_index(j, i, n)];
      };
      Exportoptions options;
      options.stderrors = se;
      options.numbers = true;          // the long names of fragment.dat
      options.format = Format::PHYLIP;
      std::vector<std::string> lines = split(exported(options, data), '\n');
      ASSERT_EQ(lines.size(), n + 1);
      EXPECT_EQ(lines[0], std::to_string(n));
      for (std::size_t i = 0; i < n; ++i) {
        // A row starts with the name padded to 10 characters and one blank; the cells begin at
        // offset 11.
        const std::vector<std::string> fields = split(lines[i + 1].substr(11), ' ');
        ASSERT_EQ(fields.size(), n);
        for (std::size_t j = 0; j < n; ++j) EXPECT_TRUE(same_bits(read_double(fields[j]), expected(i, j)));
      }
      options.format = Format::MEGA;
      lines = split(exported(options, data), '\n');
      // The first sample has no cells below the diagonal, so there are n - 1 rows and row i holds
      // i cells. With n = 4 the file has 3 + 1 + 4 + 1 + 3 = 12 lines, and the rows start at index
      // 4 + 4 + 1 = 9.
      ASSERT_EQ(lines.size(), 3 + 1 + n + 1 + (n - 1));
      for (std::size_t i = 1; i < n; ++i) {
        const std::vector<std::string> fields = split(lines[4 + n + 1 + i - 1], ' ');
        ASSERT_EQ(fields.size(), i);
        for (std::size_t j = 0; j < i; ++j) EXPECT_TRUE(same_bits(read_double(fields[j]), expected(i, j)));
      }
    }
    // Fresh options, so the long table is written without asking for standard errors; site data
    // gets their column all the same.
    Exportoptions options;
    options.format = Format::LONG;
    const std::vector<std::string> lines = split(exported(options, data), '\n');
    // A heading and one line per pair: 7 lines for 4 samples.
    ASSERT_EQ(lines.size(), 1 + n * (n - 1) / 2);
    for (std::size_t k = 1; k < lines.size(); ++k) {
      const std::vector<std::string> fields = split(lines[k], '\t');
      // The first two columns number the samples from 1, while pair_index counts from 0.
      const std::size_t i = std::stoul(fields[0]) - 1, j = std::stoul(fields[1]) - 1;
      ASSERT_LT(i, j);
      EXPECT_TRUE(same_bits(read_double(fields[4]), data.distances[pair_index(i, j, n)]));
      ASSERT_EQ(fields.size(), data.type_data == RESTRICTION_SITE ? 6u : 5u);
      if (fields.size() == 6) {
        EXPECT_TRUE(same_bits(read_double(fields[5]), data.stderrors[pair_index(i, j, n)]));
      }
    }
  }
}

TEST(Export, NamesAreTrimmedOrNumbered) {
  const Distdata data = three_samples({" Alpha", "Beta gamma ", "\tC"});
  // Blanks and tabs go from both ends, while the blank inside "Beta gamma" stays; turning it into
  // _ is left to the formats that need it.
  EXPECT_EQ(export_names(data, false), (std::vector<std::string>{"Alpha", "Beta gamma", "C"}));
  EXPECT_EQ(export_names(data, true), (std::vector<std::string>{"1", "2", "3"}));
}

// Names each format cannot carry unchanged, and names at the edge that it can.
TEST(Export, NamesAFormatCannotCarryAreRefused) {
  // The matrix formats identify a sample by its written name, so clashes are judged after the
  // change: "A B" and "A_B" both become A_B. The long table has sample numbers as well and
  // therefore accepts equal and empty names.
  const struct {
    Format format;
    bool csv;
    std::vector<std::string> names;
    const char* refusal;        // nullptr: accepted
    const char* written;        // accepted: a text the output holds
  } cases[] = {
      {Format::PHYLIP, false, {"Abcdefghij", "B", "C"}, nullptr, "\nAbcdefghij 0 0.25 "},
      {Format::PHYLIP, false, {"Ab cd'ef\"g", "B", "C"}, nullptr, "\nAb_cd'ef\"g 0 "},
      {Format::PHYLIP, false, {"Abcdefghijk", "B", "C"}, "longer than the 10 characters of a phylip name; use phylip-relaxed", nullptr},
      {Format::PHYLIP, false, {"A", "B", "A"}, "samples 1 and 3 are both written as \"A         \"", nullptr},
      {Format::PHYLIP, false, {"A", "B:1", "C"}, "holds \":\", which the trees", nullptr},
      {Format::PHYLIP, false, {"A", "  ", "C"}, "sample 2 has no name", nullptr},
      {Format::PHYLIP_RELAXED, false, {"A long name", "B", "C"}, nullptr, "\nA_long_name 0 0.25 "},
      {Format::PHYLIP_RELAXED, false, {"A B", "A_B", "C"}, "samples 1 and 2 are both written as \"A_B\" with its blanks as _", nullptr},
      {Format::PHYLIP_RELAXED, false, {"A", "(B)", "C"}, "holds \"(\"", nullptr},
      {Format::MEGA, false, {"A b", "B", "C"}, nullptr, "\n#A_b\n"},
      {Format::MEGA, false, {"A", "B[2]", "C"}, "MEGA reads as a comment bracket", nullptr},
      {Format::LSMAT, false, {"A\tx", "B", "C"}, "holds a tab", nullptr},
      {Format::LSMAT, false, {"A b", "B", "B"}, "samples 2 and 3 are both written as \"B\"", nullptr},
      {Format::LSMAT, true, {"O'Brien", "B", "C"}, nullptr, ",O'Brien,B,C\n"},
      {Format::LSMAT, true, {"say \"hi\"", "B", "C"}, "holds \"\"\", which a comma-separated reader", nullptr},
      {Format::NEXUS, false, {"A", "A", "C"}, "both written as \"A\"", nullptr},
      {Format::NEXUS, false, {"O'Brien", "a_b", "C d"}, nullptr, "    'O''Brien'\n    'a_b'\n    'C_d'\n"},
      {Format::LONG, false, {"A", "A", ""}, nullptr, "1\t2\tA\tA\t0.25\t0.125\n"},
      {Format::LONG, false, {"A", "B\tb", "C"}, "holds a tab", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names[0] + "|" + c.names[1] + "|" + c.names[2]);
    Exportoptions options;
    options.format = c.format;
    options.csv = c.csv;
    // A and C are saturated in the sample data. Without a replacement value the matrix formats
    // would refuse for that reason, and no case could show that its names are accepted.
    options.saturation = formats::Saturation::VALUE;
    options.saturated_value = 9.0;
    const Distdata data = three_samples(c.names);
    std::string text, error;
    const int status = write_export(options, data, text, error);
    if (c.refusal != nullptr) {
      EXPECT_EQ(status, 1);
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      EXPECT_NE(error.find("--numbers"), std::string::npos) << error;
      EXPECT_EQ(text, "");
      // The names become 1, 2 and 3, which every format can carry, so the same data must now pass.
      options.numbers = true;   // the suggestion works
      EXPECT_EQ(write_export(options, data, text, error), 0) << error;
    } else {
      EXPECT_EQ(status, 0) << error;
      EXPECT_NE(text.find(c.written), std::string::npos) << text;
    }
  }
}

// A saturated cell: refused in every matrix format with the pair's names,
// written as VALUE, as NEXUS's missing symbol, or in the long table as inf.
TEST(Export, SaturatedCellsUnderEachOption) {
  const Distdata data = three_samples({"A", "B", "C"});
  for (const Format format : {Format::PHYLIP, Format::PHYLIP_RELAXED, Format::NEXUS, Format::MEGA,
                              Format::LSMAT}) {
    for (const bool se : {false, true}) {
      // Gives each pair of format and se a number of its own: the last bit is se, the rest the
      // format.
      SCOPED_TRACE(static_cast<int>(format) * 2 + se);
      Exportoptions options;
      options.format = format;
      options.stderrors = se;
      std::string text, error;
      EXPECT_EQ(write_export(options, data, text, error), 1);
      EXPECT_NE(error.find(std::string("1 pair has a saturated ") + (se ? "standard error" : "distance")),
                std::string::npos) << error;
      EXPECT_NE(error.find("\n  A and C\n"), std::string::npos) << error;
      EXPECT_NE(error.find("--saturated VALUE"), std::string::npos);
      // Both sides are truth values: the hint about missing must appear for NEXUS and must not
      // appear for the others.
      EXPECT_EQ(error.find("--saturated missing") != std::string::npos, format == Format::NEXUS);
      options.saturation = formats::Saturation::VALUE;
      options.saturated_value = 12.5;
      ASSERT_EQ(write_export(options, data, text, error), 0) << error;
      EXPECT_NE(text.find("12.5"), std::string::npos) << text;
      // 1.79 are the first digits of the largest double, the marker for saturation, which must not
      // reach the output as if it were a distance.
      EXPECT_EQ(text.find("1.79"), std::string::npos) << text;
    }
  }
  Exportoptions options;
  options.format = Format::NEXUS;
  options.saturation = formats::Saturation::MISSING;
  // With the lower triangle, row C holds its cells for A, B and itself: ? for the saturated pair,
  // then 0.5 and 0.
  options.lower_triangle = true;
  EXPECT_NE(exported(options, data).find("FORMAT TRIANGLE=LOWER DIAGONAL LABELS=LEFT MISSING=?;\n"
                                         "  MATRIX\n    A 0\n    B 0.25 0\n    C ? 0.5 0\n  ;\n"),
            std::string::npos)
      << exported(options, data);
  options.format = Format::LONG;
  // REFUSE does not stop the long table, which writes inf in both columns; with VALUE, the
  // replacement goes into both as well.
  options.saturation = formats::Saturation::REFUSE;
  EXPECT_NE(exported(options, data).find("\n1\t3\tA\tC\tinf\tinf\n"), std::string::npos);
  options.saturation = formats::Saturation::VALUE;
  options.saturated_value = 3.0;
  EXPECT_NE(exported(options, data).find("\n1\t3\tA\tC\t3\t3\n"), std::string::npos);
  // The refusal names every saturated pair, in pair order.
  Distdata two = three_samples({"A", "B", "C"});
  // Index 2 is the pair B and C, so now two pairs are saturated and the message takes its plural
  // form.
  two.distances[2] = SATURATED;
  options.format = Format::LSMAT;
  options.saturation = formats::Saturation::REFUSE;
  std::string text, error;
  EXPECT_EQ(write_export(options, two, text, error), 1);
  EXPECT_NE(error.find("2 pairs have a saturated distance"), std::string::npos) << error;
  EXPECT_NE(error.find("\n  A and C\n  B and C\n"), std::string::npos) << error;
}

TEST(Export, UpgmaOrderPutsTheGroupsTogether) {
  // east1, west1, east2, west2 in the file: the groups are samples 0, 2 and 1, 3.
  const Distdata data = loaded(fixture("interleaved.dat"));
  ASSERT_EQ(data.upgma_order.size(), 4u);
  std::vector<unsigned> position(4);
  // Inverts the order: upgma_order[k] is the sample at place k, position[s] the place of sample s.
  // An order of 1, 3, 0, 2 gives samples 0 and 2 the places 2 and 3, which are neighbours.
  for (unsigned k = 0; k < 4; ++k) position[data.upgma_order[k]] = k;
  // The casts come before the subtraction, as an unsigned difference would wrap around instead of
  // going negative. Either group may come first.
  EXPECT_EQ(std::abs(static_cast<int>(position[0]) - static_cast<int>(position[2])), 1);
  EXPECT_EQ(std::abs(static_cast<int>(position[1]) - static_cast<int>(position[3])), 1);
  // The first two samples, from different groups, are a saturated pair, so the order has to come
  // out right with such distances present.
  EXPECT_TRUE(formats::is_saturated(data.distances[pair_index(0, 1, 4)]));
}

}  // namespace
