// The one writer of kelvo input files: the command in the leading comment,
// the type entry, the samples and one entry per enzyme with its count table.
// kelvo-sites, kelvo-digest and kelvo-gendata all write through it; where
// their files differ, a Layout says how.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "records/RECORDS.hpp"

namespace formats {

enum class Table_style {
  // Each line opens with two blanks, one blank between the numbers: the
  // per-sample counts on one line, then one line per sample i with the
  // shared counts of the pairs (i, i+1) ... (i, n-1).
  COMPACT,
  // A comment line before each part, every number right-aligned in the width
  // of the largest per-sample count; the pairs of small tables lined up
  // under the second sample of each pair, the rows of large ones wrapped
  // before 78 columns.
  COLUMNS,
};

struct Layout {
  Table_style table = Table_style::COMPACT;
  bool blank_before_entry = false;   // an empty line before each "@R"
  std::size_t wrap_samples = 0;      // the samples list broken after a comma before this
                                     // width; 0: the list on one line
  const char* kind = "site";         // what the counts count, for COLUMNS' comments
};

// The command as it can be typed again, one shell word per argument, broken
// between words with the shell's line continuation before `width` columns
// (the first line after "   Made by: "); "*/" never appears in it.
std::string command_line(const char* program, int argc, char** argv, std::size_t width);

// Text for the leading comment: no "*/", no line breaks.
std::string in_comment(const std::string& text);

// "?T = (S)\n" or "?T = (F)\n".
void append_type(std::string& out, Datatype type_data);

// "#S = (a,b,...)\n"; with `wrap_samples` broken after the comma that would
// pass that width, the next name starting its line (a line break belongs to
// no name there).
void append_samples(std::string& out, const std::vector<std::string>& names, const Layout& layout);

// One enzyme's entry: "@R title", "#R = r_text" and its count table,
// `per_sample` for every sample and `shared` per pair in the order (0,1),
// (0,2), ..., (n-2,n-1).
void append_entry(std::string& out, const std::string& title, const std::string& r_text,
                  std::span<const std::uint32_t> per_sample, std::span<const std::uint32_t> shared,
                  const Layout& layout);
void append_entry(std::string& out, const std::string& title, const std::string& r_text,
                  std::span<const std::uint16_t> per_sample, std::span<const std::uint16_t> shared,
                  const Layout& layout);

}  // namespace formats
