// Reads a table of scored restriction sites or fragments, one row per site
// with 1 or 0 for each sample, and counts per enzyme the sites of each sample
// and the sites shared by each pair of samples.
#include "tools/SITETABLE.hpp"

#include <cstdlib>
#include <map>

#include "records/RECORDS.hpp"

namespace {

// kelvo holds counts, numbers of samples and enzymes and the names' storage
// in 16 bits.
constexpr unsigned long LIMIT16 = 65535;

// kelvo collects the characters of an r value in a buffer of 132.
constexpr std::size_t R_TEXT_LIMIT = 131;

// One cell with its quotes already removed. The quoted flag keeps the difference between an empty
// cell and a written "", which blank_row needs.
struct Cell {
  std::string text;
  bool quoted = false;
};

std::string where(unsigned row) { return "row " + std::to_string(row) + ": "; }

// Both numbers count from 1, so callers holding a zero-based cell index add 1 first.
std::string where(unsigned row, std::size_t column) {
  return "row " + std::to_string(row) + ", column " + std::to_string(column) + ": ";
}

std::string quote(const std::string& text) { return "\"" + text + "\""; }

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // Text of blanks alone has no first character to keep, and substr would throw on npos.
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Changes only the ASCII letters, whatever the locale; bytes of UTF-8 text stay as they are.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Splits one line into cells. A cell that begins with a double quote runs to
// the closing quote, with "" for a quote inside; the separator may stand in it.
int split(const std::string& line, char separator, unsigned row, std::vector<Cell>& cells,
          std::string& error) {
  cells.clear();
  std::size_t k = 0;
  while (true) {
    Cell cell;
    // A quote opens a quoted cell only as the very first character; after a leading space it is
    // ordinary text.
    if (k < line.size() && line[k] == '"') {
      cell.quoted = true;
      ++k;
      while (true) {
        if (k >= line.size()) {
          error = where(row, cells.size() + 1) +
                  "a quoted cell is not closed on its line; a line break cannot stand in a name";
          return 1;
        }
        if (line[k] == '"') {
          // Inside quotes, a doubled quote stands for one: "a""b" gives a"b, and the cell goes on.
          if (k + 1 < line.size() && line[k + 1] == '"') {
            cell.text += '"';
            k += 2;
            continue;
          }
          ++k;
          break;
        }
        cell.text += line[k++];
      }
      // After the closing quote only the separator or the end of the line may follow; even a space
      // is refused.
      if (k < line.size() && line[k] != separator) {
        error = where(row, cells.size() + 1) + "text after the closing quote of a cell";
        return 1;
      }
    } else {
      while (k < line.size() && line[k] != separator) cell.text += line[k++];
    }
    cells.push_back(cell);
    // The end is tested before the separator is skipped, so a trailing separator yields one more,
    // empty cell: "1,0," gives three cells.
    if (k >= line.size()) return 0;
    ++k;  // the separator
  }
}

// Recognises rows such as ",,," that hold separators but no content. A quoted cell counts as
// content even when it is empty.
bool blank_row(const std::vector<Cell>& cells) {
  for (const Cell& cell : cells) {
    if (cell.quoted || !trimmed(cell.text).empty()) return false;
  }
  return true;
}

// What a name must not hold to reach kelvo unchanged, or an empty text.
std::string line_break_or_zero(const std::string& name) {
  for (char c : name) {
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return "a line break";
    if (c == '\0') return "a zero byte";
  }
  return "";
}

// Row and column serve only the message. The name is tested untrimmed, so blanks around it are
// part of the name.
int check_sample(const std::string& name, unsigned row, std::size_t column, std::string& error) {
  std::string fault;
  if (name.empty()) fault = "is empty";
  else if (name.find(',') != std::string::npos) fault = "holds a comma, which separates the names";
  else if (name.find(')') != std::string::npos) fault = "holds a closing bracket, which ends the names";
  else if (!line_break_or_zero(name).empty()) fault = "holds " + line_break_or_zero(name);
  if (fault.empty()) return 0;
  error = where(row, column) + "the sample name " + quote(name) + " " + fault +
          "; the kelvo input file cannot carry it";
  return 1;
}

// Commas and brackets are allowed here, unlike in sample names; what is refused is a marker
// anywhere in the name, as in "Eco#R1".
int check_enzyme(const std::string& name, unsigned row, std::string& error) {
  std::string fault;
  if (name.empty()) {
    fault = "is empty";
  } else if (!line_break_or_zero(name).empty()) {
    fault = "holds " + line_break_or_zero(name);
  } else {
    for (const char* marker : {"#S", "#R", "@R", "?T", "/*"}) {
      if (name.find(marker) != std::string::npos) {
        fault = std::string("holds \"") + marker + "\", which the kelvo input file reads as " +
                (marker[0] == '/' ? "the start of a comment" : "a marker");
        break;
      }
    }
  }
  if (fault.empty()) return 0;
  error = where(row, 1) + "the enzyme name " + quote(name) + " " + fault;
  return 1;
}

// An r value as kelvo reads it: digits with at most one decimal point, no
// sign and no exponent, and above zero.
int read_r(const std::string& text, unsigned row, double& r, std::string& error) {
  // One digit on either side of the point is enough: "4.5", ".5" and "5." pass, while "." has no
  // digit and "1.2.3" has two points. A foreign character forces both conditions to fail and ends
  // the scan.
  bool digit = false;
  int points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') digit = true;
    else if (c == '.') ++points;
    else { digit = false; points = 2; break; }
  }
  if (!digit || points > 1 || text.size() > R_TEXT_LIMIT) {
    error = where(row, 2) + "the r value " + quote(text) +
            " is not a number of bases such as 6 or 4.5";
    return 1;
  }
  // At most 131 characters without an exponent stay well within the range of a double, so only a
  // value of zero, such as "0.0", can fail the next test.
  r = std::strtod(text.c_str(), nullptr);
  if (!(r > 0.0)) {
    error = where(row, 2) + "the r value " + quote(text) + " is not above 0";
    return 1;
  }
  return 0;
}

}  // namespace

// Fills the table in one pass: the first line with content is the header and fixes the separator
// and the samples, and each later row adds to the counts of its enzyme. Enzymes stand in order of
// first appearance, and rows of one enzyme need not be adjacent. Returns 0, or 1 with error set;
// the table may then be partly filled and must not be used.
int read_site_table(std::FILE* in, Sitetable& table, std::string& error) {
  table = Sitetable{};
  std::map<std::string, std::size_t> enzyme_index;
  std::vector<Cell> cells;
  std::vector<std::size_t> present;
  char separator = ',';
  bool header = false;
  unsigned row = 0;
  std::string line;
  bool at_end = false;
  while (!at_end) {
    line.clear();
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    // A last line without a line end is still processed; at_end then stops the loop after it. An
    // empty rest after the final line end is no row.
    if (c == EOF) {
      if (std::ferror(in)) {
        error = "the table cannot be read";
        return 1;
      }
      at_end = true;
      if (line.empty()) break;
    }
    // Counted before comments and empty lines are skipped, so row numbers in messages match the
    // line numbers of a text editor.
    ++row;
    // Tables saved with CR LF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string content = trimmed(line);
    // A first cell that really begins with # can be written in quotes, as the line then begins
    // with a quote.
    if (content.empty() || content[0] == '#') continue;

    if (!header) {
      // One tab in the header makes the whole table tab-separated, and commas are then plain text
      // in the cells.
      separator = line.find('\t') != std::string::npos ? '\t' : ',';
      if (split(line, separator, row, cells, error) != 0) return 1;
      if (cells.size() < 2 || lower(trimmed(cells[0].text)) != "enzyme" ||
          lower(trimmed(cells[1].text)) != "r") {
        error = where(row) + "the header row must begin with the columns \"enzyme\" and \"r\"";
        return 1;
      }
      std::map<std::string, std::size_t> seen;
      unsigned long storage = 0;
      for (std::size_t k = 2; k < cells.size(); ++k) {
        const std::string& name = cells[k].text;
        if (check_sample(name, row, k + 1, error) != 0) return 1;
        // Names are compared exactly, so "A" and "a" are two samples. The map holds zero-based
        // cell indexes, hence the 1 added for the message.
        if (seen.count(name) != 0) {
          error = where(row, k + 1) + "the sample name " + quote(name) +
                  " stands already in column " + std::to_string(seen[name] + 1);
          return 1;
        }
        seen[name] = k;
        // Each name takes one byte beyond its length: "ab" and "cde" come to 3 + 4 = 7.
        storage += name.size() + 1;
        table.samples.push_back(name);
      }
      if (table.samples.size() < 2) {
        error = where(row) + "the header names " + std::to_string(table.samples.size()) +
                " sample(s); a distance needs at least 2";
        return 1;
      }
      if (storage > LIMIT16) {
        error = where(row) + "the sample names take " + std::to_string(storage) +
                " bytes, more than the 65535 that kelvo holds";
        return 1;
      }
      header = true;
      continue;
    }

    if (split(line, separator, row, cells, error) != 0) return 1;
    // Tested before the number of columns, so a row of bare separators is skipped whatever its
    // length.
    if (blank_row(cells)) continue;
    const std::size_t n = table.samples.size();
    if (cells.size() != n + 2) {
      error = where(row) + "the row has " + std::to_string(cells.size()) +
              " columns, the header " + std::to_string(n + 2);
      return 1;
    }
    const std::string& name = cells[0].text;
    if (check_enzyme(name, row, error) != 0) return 1;
    const std::string r_text = trimmed(cells[1].text);
    double r = 0.0;
    if (read_r(r_text, row, r, error) != 0) return 1;
    // Collects the zero-based indexes of the samples that have the site, in ascending order; the
    // pair loop below relies on that order.
    present.clear();
    for (std::size_t k = 0; k < n; ++k) {
      const std::string value = trimmed(cells[k + 2].text);
      if (value == "1") {
        present.push_back(k);
      } else if (value != "0") {
        error = where(row, k + 3) + "the value " + quote(value) + " for sample " +
                quote(table.samples[k]) + " is neither 1 (present) nor 0 (absent)";
        return 1;
      }
    }

    auto found = enzyme_index.find(name);
    if (found == enzyme_index.end()) {
      // Checked before adding, so exactly 65535 enzymes are still accepted.
      if (table.enzymes.size() == LIMIT16) {
        error = where(row, 1) + "more than 65535 enzymes, more than kelvo holds";
        return 1;
      }
      Enzyme enzyme;
      enzyme.name = name;
      enzyme.r_text = r_text;
      enzyme.r = r;
      // The first row and the r text as written are kept for the message when a later row of this
      // enzyme disagrees.
      enzyme.row = row;
      enzyme.fragment.assign(n, 0);
      // One count for each unordered pair of samples: 4 samples give 4 * 3 / 2 = 6.
      enzyme.shared_fragment.assign(n * (n - 1) / 2, 0);
      // The size before push_back is the index the new enzyme is about to get, so the two steps
      // must stay in this order.
      found = enzyme_index.emplace(name, table.enzymes.size()).first;
      table.enzymes.push_back(std::move(enzyme));
    }
    // The reference is taken only after a possible push_back, which may move the elements. The map
    // holds indexes rather than pointers for the same reason.
    Enzyme& enzyme = table.enzymes[found->second];
    // Values are compared, not texts, so "4" and "4.0" agree.
    if (r != enzyme.r) {
      error = where(row, 2) + "the r value " + r_text + " of enzyme " + quote(name) +
              " differs from its r value " + enzyme.r_text + " in row " +
              std::to_string(enzyme.row);
      return 1;
    }
    // The limit on rows covers the counts below too: a row adds at most 1 to each sample and pair,
    // so none of them can exceed sites.
    if (++enzyme.sites > LIMIT16) {
      error = where(row) + "enzyme " + quote(name) +
              " has more than 65535 rows, more than a count of kelvo holds";
      return 1;
    }
    // A row 1,0,1,1 gives present = 0, 2, 3: these three samples gain a site each, and the pairs
    // 0-2, 0-3 and 2-3 a shared one. A row of zeros raises only sites.
    for (std::size_t a = 0; a < present.size(); ++a) {
      ++enzyme.fragment[present[a]];
      for (std::size_t b = a + 1; b < present.size(); ++b) {
        ++enzyme.shared_fragment[pair_index(present[a], present[b], n)];
      }
    }
  }
  // Reached with an empty input or one that holds only comments and blank lines.
  if (!header) {
    error = "the table has no header row \"enzyme\", \"r\", sample names";
    return 1;
  }
  if (table.enzymes.empty()) {
    error = "the table has no rows of sites";
    return 1;
  }
  return 0;
}
