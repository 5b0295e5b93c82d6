// The kelvo input file of a digest: its leading comment, type entry, samples
// and one entry per enzyme with its count table.
#include "tools/digest/DIGESTFILE.hpp"

#include <charconv>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "records/MESSAGE.hpp"

namespace digest {

namespace {

// One shell word of the command as it can be typed again; "*/" is broken up
// ("*''/" is still "*/" to the shell) so that it cannot close the header.
std::string shell_word(const std::string& arg) {
  bool plain = !arg.empty();
  for (char c : arg) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_=.,+:/", c) != nullptr)) plain = false;
  }
  if (plain) return arg;
  std::string word = "'";
  for (char c : arg) {
    if (c == '\'') word += "'\\''";
    else word += c;
    if (c == '*') word += "''";
  }
  return word + "'";
}

}  // namespace

std::string command_line(const char* program, int argc, char** argv) {
  std::string line = program;
  std::size_t column = 12 + line.size();   // after "   Made by: "
  for (int a = 1; a < argc; ++a) {
    const std::string word = shell_word(argv[a]);
    if (column + 1 + word.size() > 78) {
      line += " \\\n       ";
      column = 7;
    } else {
      line += ' ';
      ++column;
    }
    line += word;
    column += word.size();
  }
  return line;
}

std::string in_comment(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r') out += ' ';
    else if (c == '/' && !out.empty() && out.back() == '*') out += " /";
    else out += c;
  }
  return out;
}

std::string file_head(const std::string& command, const std::string& input, const std::string& version,
                      const std::vector<std::string>& names, std::size_t columns, std::size_t number_enzymes,
                      bool circular, bool fragments, const std::string& notes) {
  const std::size_t n = names.size();
  const char* kind = fragments ? "fragment" : "site";
  std::string out;
  out += "/* kelvo input: restriction-" + std::string(kind) + " data of " + std::to_string(number_enzymes) +
         " enzyme" + (number_enzymes == 1 ? "" : "s") + " in " + std::to_string(n) + " aligned sequences.\n";
  out += "   Made by: " + command + "\n";
  out += "   Input: " + in_comment(input) + ", " + std::to_string(n) + " sequences of " +
         std::to_string(columns) + " columns, " + (circular ? "circular" : "linear") + ".\n";
  out += "   Enzymes: " + in_comment(version) + ".\n";
  out += notes;
  if (fragments) {
    out += "   Fragments: the cuts on both strands cut each sequence into fragments; two samples\n"
           "         share a fragment when both of its ends are at the same alignment columns.\n";
  } else {
    out += "   Sites: the recognition sequence on either strand, placed at the alignment column\n"
           "         of its leftmost base; two samples share a site at the same column.\n";
  }
  out += "   r: bases of the recognition sequence; a two-fold letter (R Y S W K M) counts 1/2,\n"
         "         a three-fold letter (B D H V) log4(4/3), N nothing. */\n";
  out += fragments ? "?T = (F)\n" : "?T = (S)\n";
  out += "#S = (";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    out += names[i];
  }
  out += ")\n";
  return out;
}

// The counts are written straight into the text; row i holds the pairs
// (i, i+1) ... (i, n-1), which follow each other in pair order.
void append_entry(std::string& out, const Enzyme& enzyme, const Counts& counts) {
  const std::size_t n = counts.per_sample.size();
  out += "@R " + enzyme.name + " " + enzyme.site + "\n";
  out += "#R = " + r_text(r_value(enzyme.site)) + "\n";
  // The exact length: the digits, a space before each number and one more
  // at the start of each line, and the line ends.
  auto digits = [](std::uint32_t v) {
    std::size_t d = 1;
    for (; v >= 10; v /= 10) ++d;
    return d;
  };
  std::size_t size = (n + 2) + counts.shared.size() + 2 * (n - 1);
  for (std::uint32_t v : counts.per_sample) size += digits(v);
  for (std::uint32_t v : counts.shared) size += digits(v);
  if (out.capacity() < out.size() + size) out.reserve(2 * (out.size() + size));
  const std::size_t at = out.size();
  out.resize(at + size);
  char* p = out.data() + at;
  char* const limit = out.data() + out.size();
  for (std::size_t i = 0; i < n; ++i) {
    *p++ = ' ';
    if (i == 0) *p++ = ' ';
    p = std::to_chars(p, limit, counts.per_sample[i]).ptr;
  }
  *p++ = '\n';
  const std::uint32_t* shared = counts.shared.data();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      *p++ = ' ';
      if (j == i + 1) *p++ = ' ';
      p = std::to_chars(p, limit, *shared++).ptr;
    }
    *p++ = '\n';
  }
  kassert(p == limit, "p == limit");
}

}  // namespace digest
