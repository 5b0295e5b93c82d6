// The one writer of kelvo input files: the command in the leading comment,
// the type entry, the samples and the enzymes' entries with their count
// tables, in the layout of the program that writes them.
#include "tools/formats/KELVOFILE.hpp"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "records/MESSAGE.hpp"

namespace formats {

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

std::size_t digits(std::uint32_t v) {
  std::size_t d = 1;
  for (; v >= 10; v /= 10) ++d;
  return d;
}

// The counts written straight into the text at their exact length: the
// digits, a blank before each number and one more at the start of each line,
// and the line ends. Row i holds the pairs (i, i+1) ... (i, n-1), which
// follow each other in pair order.
template <class Count>
void append_compact(std::string& out, std::span<const Count> per_sample, std::span<const Count> shared) {
  const std::size_t n = per_sample.size();
  std::size_t size = (n + 2) + shared.size() + 2 * (n - 1);
  for (Count v : per_sample) size += digits(v);
  for (Count v : shared) size += digits(v);
  if (out.capacity() < out.size() + size) out.reserve(2 * (out.size() + size));
  const std::size_t at = out.size();
  out.resize(at + size);
  char* p = out.data() + at;
  char* const limit = out.data() + out.size();
  for (std::size_t i = 0; i < n; ++i) {
    *p++ = ' ';
    if (i == 0) *p++ = ' ';
    p = std::to_chars(p, limit, per_sample[i]).ptr;
  }
  *p++ = '\n';
  const Count* pair = shared.data();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      *p++ = ' ';
      if (j == i + 1) *p++ = ' ';
      p = std::to_chars(p, limit, *pair++).ptr;
    }
    *p++ = '\n';
  }
  kassert(p == limit, "p == limit");
}

// " %*u": the count right-aligned in `width`, after one blank.
void append_padded(std::string& out, std::uint32_t value, std::size_t width) {
  out += ' ';
  const std::size_t d = digits(value);
  if (d < width) out.append(width - d, ' ');
  char text[16];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

template <class Count>
void append_columns(std::string& out, std::span<const Count> per_sample, std::span<const Count> shared,
                    const char* kind) {
  const std::size_t n = per_sample.size();
  std::uint32_t largest = 0;
  for (Count c : per_sample) largest = c > largest ? c : largest;
  const std::size_t width = digits(largest) + 1;
  const std::size_t per_line = 78 / (width + 1);
  // Small tables line the pairs up under the second sample of each pair.
  const bool aligned = n <= per_line;

  out += "/* " + std::string(kind) + "s in samples 1 to " + std::to_string(n) + " */\n";
  for (std::size_t i = 0; i < n; ++i) {
    append_padded(out, per_sample[i], width);
    if ((i + 1) % per_line == 0 || i + 1 == n) out += '\n';
  }
  out += "/* shared " + std::string(kind) + "s: one row per sample i, for the pairs (i,i+1) to (i," +
         std::to_string(n) + ") */\n";
  std::size_t k = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (aligned) out.append((i + 1) * (width + 1), ' ');
    for (std::size_t j = i + 1, column = 0; j < n; ++j, ++k, ++column) {
      if (!aligned && column > 0 && column % per_line == 0) out += '\n';
      append_padded(out, shared[k], width);
    }
    out += '\n';
  }
}

template <class Count>
void append_any(std::string& out, const std::string& title, const std::string& r_text,
                std::span<const Count> per_sample, std::span<const Count> shared, const Layout& layout) {
  if (layout.blank_before_entry) out += '\n';
  out += "@R " + title + "\n";
  out += "#R = " + r_text + "\n";
  if (layout.table == Table_style::COLUMNS) append_columns(out, per_sample, shared, layout.kind);
  else append_compact(out, per_sample, shared);
}

}  // namespace

std::string command_line(const char* program, int argc, char** argv, std::size_t width) {
  std::string line = program;
  std::size_t column = 12 + line.size();   // after "   Made by: "
  for (int a = 1; a < argc; ++a) {
    const std::string word = shell_word(argv[a]);
    if (column + 1 + word.size() > width) {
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

void append_type(std::string& out, Datatype type_data) {
  out += type_data == RESTRICTION_SITE ? "?T = (S)\n" : "?T = (F)\n";
}

void append_samples(std::string& out, const std::vector<std::string>& names, const Layout& layout) {
  if (layout.wrap_samples == 0) {
    out += "#S = (";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ',';
      out += names[i];
    }
    out += ")\n";
    return;
  }
  std::string line = "#S = (";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string item = names[i] + (i + 1 < names.size() ? "," : ")");
    if (line.size() + item.size() > layout.wrap_samples && line.back() == ',') {
      out += line + "\n";
      line.clear();
    }
    line += item;
  }
  out += line + "\n";
}

void append_entry(std::string& out, const std::string& title, const std::string& r_text,
                  std::span<const std::uint32_t> per_sample, std::span<const std::uint32_t> shared,
                  const Layout& layout) {
  append_any(out, title, r_text, per_sample, shared, layout);
}

void append_entry(std::string& out, const std::string& title, const std::string& r_text,
                  std::span<const std::uint16_t> per_sample, std::span<const std::uint16_t> shared,
                  const Layout& layout) {
  append_any(out, title, r_text, per_sample, shared, layout);
}

}  // namespace formats
