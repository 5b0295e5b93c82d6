// The one writer of kelvo input files in each program's layout: the compact
// tables of kelvo-sites and kelvo-digest, the columns of kelvo-gendata lined
// up or wrapped, and the samples list on one line or broken after a comma.
#include "tools/formats/KELVOFILE.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(KelvoFile, EntryInEachLayout) {
  const std::vector<std::uint32_t> per_sample = {12, 9, 100};
  const std::vector<std::uint32_t> shared = {8, 7, 9};
  formats::Layout columns;
  columns.table = formats::Table_style::COLUMNS;
  columns.blank_before_entry = true;
  columns.kind = "fragment";
  struct Row {
    const char* name;
    formats::Layout layout;
    const char* text;
  } rows[] = {
      {"compact", formats::Layout{}, "@R EcoRI GAATTC\n#R = 6\n  12 9 100\n  8 7\n  9\n"},
      {"columns", columns,
       "\n@R EcoRI GAATTC\n#R = 6\n/* fragments in samples 1 to 3 */\n   12    9  100\n"
       "/* shared fragments: one row per sample i, for the pairs (i,i+1) to (i,3) */\n"
       "         8    7\n              9\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string out;
    formats::append_entry(out, "EcoRI GAATTC", "6", per_sample, shared, row.layout);
    EXPECT_EQ(out, row.text);
  }
  // 16-bit counts give the same text as 32-bit ones.
  const std::vector<std::uint16_t> narrow = {12, 9, 100}, narrow_shared = {8, 7, 9};
  std::string out;
  formats::append_entry(out, "EcoRI GAATTC", "6", narrow, narrow_shared, formats::Layout{});
  EXPECT_EQ(out, rows[0].text);
}

// A table wider than a line wraps each row before 78 columns instead of
// lining the pairs up.
TEST(KelvoFile, WideColumnsWrap) {
  formats::Layout layout;
  layout.table = formats::Table_style::COLUMNS;
  const std::size_t n = 30;   // width 3 ("10" + 1): 19 numbers a line
  const std::vector<std::uint32_t> per_sample(n, 10);
  const std::vector<std::uint32_t> shared(n * (n - 1) / 2, 1);
  std::string out;
  formats::append_entry(out, "x", "4", per_sample, shared, layout);
  std::size_t start = 0, longest = 0, lines = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
    if (out[start] != '/') longest = std::max(longest, end - start);
  }
  EXPECT_EQ(longest, 19u * 4u);
  EXPECT_EQ(lines, 2u + 2u + 2u + (n - 1) + 10u);   // title, r, comments, per-sample lines, rows 1-10 wrap once
}

TEST(KelvoFile, SamplesListWrapsAfterAComma) {
  const std::vector<std::string> names = {std::string(40, 'a'), std::string(30, 'b'), std::string(20, 'c')};
  formats::Layout wrapped;
  wrapped.wrap_samples = 78;
  std::string one_line, broken;
  formats::append_samples(one_line, names, formats::Layout{});
  formats::append_samples(broken, names, wrapped);
  EXPECT_EQ(one_line, "#S = (" + names[0] + "," + names[1] + "," + names[2] + ")\n");
  EXPECT_EQ(broken, "#S = (" + names[0] + "," + names[1] + ",\n" + names[2] + ")\n");
}

}  // namespace
