// Reads a table of scored restriction sites or fragments, one row per site
// with 1 or 0 for each sample, and counts per enzyme the sites of each sample
// and the sites shared by each pair of samples.
#include "tools/sites/SITETABLE.hpp"

#include <algorithm>
#include <map>
#include <vector>

namespace sites {

namespace {

struct Cell {
  std::string text;            // without the blanks around it and its quotes
  std::size_t column = 0;      // in the file, from 1
};

struct Row {
  std::string text;
  unsigned number = 0;         // line in the file, from 1
  std::vector<Cell> cells;
};

// A row of sites refused; the number of columns of a row that has too few or
// too many is only known at the end of the table, when every column that some
// row uses is known.
struct Rowfault {
  unsigned row = 0;
  std::size_t width = 0;       // the row's cells before empty columns are dropped
  bool columns = false;        // the number of columns, not `text`
  std::string text;
};

std::string where(unsigned row) { return "row " + std::to_string(row) + ": "; }

std::string where(unsigned row, std::size_t column) {
  return "row " + std::to_string(row) + ", column " + std::to_string(column) + ": ";
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// Splits one line into cells. A cell whose first character other than a
// blank is a double quote runs to the closing quote, with "" for a quote
// inside; the delimiter may stand in it. Blanks around a cell are dropped.
int split(Row& row, char delimiter, std::string& error) {
  row.cells.clear();
  const std::string& line = row.text;
  std::size_t k = 0;
  while (true) {
    Cell cell;
    cell.column = row.cells.size() + 1;
    while (k < line.size() && line[k] != delimiter && blank(line[k])) ++k;
    if (k < line.size() && line[k] == '"') {
      ++k;
      while (true) {
        if (k >= line.size()) {
          error = where(row.number, cell.column) +
                  "a quoted cell is not closed on its line; a line break cannot stand in a name";
          return 1;
        }
        if (line[k] == '"') {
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
      while (k < line.size() && line[k] != delimiter && blank(line[k])) ++k;
      if (k < line.size() && line[k] != delimiter) {
        error = where(row.number, cell.column) + "text after the closing quote of a cell";
        return 1;
      }
    } else {
      while (k < line.size() && line[k] != delimiter) cell.text += line[k++];
    }
    cell.text = trimmed(cell.text);
    row.cells.push_back(cell);
    if (k >= line.size()) return 0;
    ++k;  // the delimiter
  }
}

bool comment_or_blank(const Row& row) {
  const std::string content = trimmed(row.text);
  return content.empty() || content[0] == '#';
}

bool empty_cells(const Row& row) {
  for (const Cell& cell : row.cells) {
    if (!cell.text.empty()) return false;
  }
  return true;
}

// The first comma, tab or semicolon of the header row outside quotes.
char find_delimiter(const std::string& header) {
  bool quoted = false;
  for (char c : header) {
    if (c == '"') quoted = !quoted;
    else if (!quoted && (c == ',' || c == '\t' || c == ';')) return c;
  }
  return '\0';
}

std::string delimiter_name(char delimiter) {
  return delimiter == '\t' ? "tab" : delimiter == ';' ? "semicolon" : "comma";
}

int read_header(const Row& header, char delimiter, Sitetable& table, std::string& error) {
  const std::vector<Cell>& cells = header.cells;
  if (cells.size() < 2 || lower(cells[0].text) != "enzyme" || lower(cells[1].text) != "r") {
    std::string found;
    for (std::size_t k = 0; k < cells.size() && k < 2; ++k) {
      found += (k == 0 ? "" : ", ") + quote(cells[k].text);
    }
    error = where(header.number) + "the header row must begin with the columns \"enzyme\" and \"r\", "
            "then one column per sample; with the " + delimiter_name(delimiter) +
            " as the delimiter it begins with " + found;
    if (cells.size() < 2) error += " alone";
    return 1;
  }
  std::vector<std::string> names;
  std::vector<std::string> places;
  for (std::size_t k = 2; k < cells.size(); ++k) {
    names.push_back(cells[k].text);
    places.push_back(where(header.number, cells[k].column));
  }
  return set_samples(table, names, places, where(header.number), error);
}

// The columns of a row that every row leaves empty, header included, are
// dropped, as spreadsheets leave them behind a table. That is known only at
// the end of the table, so each row is read as if the columns empty in the
// header were empty everywhere: every row is counted as it is read and none
// is kept. A column that is empty in the header and used by a row is then
// refused at the end, and with it every row that was read in the wrong
// columns; the faults are told in the order they would be if the whole
// table were read first: a line that cannot be split, the header, the rows.
class Tablereader {
 public:
  Tablereader(const Tableoptions& options, Sitetable& table) : options_(options), table_(table) {}

  void take(Textline& line);
  int finish(bool failed, std::string& error);

 private:
  void take_header();
  void take_row();
  bool count_row();
  std::size_t used_before(std::size_t width) const;

  const Tableoptions& options_;
  Sitetable& table_;
  std::string split_fault_;              // a line that cannot be split ends the reading
  bool have_header_ = false;
  Row header_;
  char delimiter_ = '\0';
  std::vector<std::size_t> kept_;        // the header's columns that are not empty
  bool header_read_ = false;             // the header as read from those columns holds
  std::string header_fault_;
  std::vector<bool> used_;               // columns not empty in some row
  std::vector<std::pair<unsigned, std::size_t>> widenings_;  // each row wider than those before it
  std::size_t widest_ = 0;
  bool refused_ = false;
  Rowfault fault_;
  Row row_;
  std::vector<const Cell*> cells_;
  std::map<std::string, std::size_t> enzyme_index_;
  std::vector<std::size_t> present_;
};

void Tablereader::take(Textline& line) {
  if (!split_fault_.empty()) return;
  Row& row = have_header_ ? row_ : header_;
  row.text = std::move(line.text);
  row.number = line.number;
  if (comment_or_blank(row)) return;
  if (!have_header_) {
    have_header_ = true;
    take_header();
  } else {
    take_row();
  }
}

void Tablereader::take_header() {
  delimiter_ = options_.delimiter;
  if (delimiter_ == '\0') delimiter_ = find_delimiter(header_.text);
  if (delimiter_ == '\0') {
    split_fault_ = where(header_.number) + "the header row holds no comma, tab or semicolon between "
                   "its columns; it must begin with the columns \"enzyme\" and \"r\", then one column "
                   "per sample";
    return;
  }
  if (split(header_, delimiter_, split_fault_) != 0) return;
  used_.assign(header_.cells.size(), false);
  Row kept;
  kept.number = header_.number;
  for (std::size_t k = 0; k < header_.cells.size(); ++k) {
    if (header_.cells[k].text.empty()) continue;
    used_[k] = true;
    kept_.push_back(k);
    kept.cells.push_back(header_.cells[k]);
  }
  header_read_ = read_header(kept, delimiter_, table_, header_fault_) == 0;
}

void Tablereader::take_row() {
  if (split(row_, delimiter_, split_fault_) != 0) return;
  if (empty_cells(row_)) return;
  const std::size_t width = row_.cells.size();
  if (width > used_.size()) used_.resize(width, false);
  for (std::size_t k = 0; k < width; ++k) {
    if (!row_.cells[k].text.empty()) used_[k] = true;
  }
  if (!header_read_ || refused_) return;
  if (width > widest_) {
    widest_ = width;
    widenings_.emplace_back(row_.number, width);
  }
  if (!count_row()) refused_ = true;
}

// Checks the row in the header's columns and counts its site; false, with
// the fault, when it is refused.
bool Tablereader::count_row() {
  const std::size_t n = table_.samples.size();
  cells_.clear();
  for (std::size_t k : kept_) {
    if (k < row_.cells.size()) cells_.push_back(&row_.cells[k]);
  }
  fault_ = Rowfault{};
  fault_.row = row_.number;
  if (cells_.size() != n + 2) {
    fault_.columns = true;
    fault_.width = row_.cells.size();
    return false;
  }
  const std::string& name = cells_[0]->text;
  std::string fault = enzyme_name_fault(name);
  if (!fault.empty()) {
    fault_.text = where(row_.number, cells_[0]->column) + "the enzyme name " + quote(name) + " " + fault;
    return false;
  }
  const std::string& r_text = cells_[1]->text;
  double r = 0.0;
  fault = r_value_fault(r_text, r);
  if (!fault.empty()) {
    fault_.text = where(row_.number, cells_[1]->column) + "the r value " + quote(r_text) + " " + fault;
    return false;
  }
  present_.clear();
  bool missing = false;
  for (std::size_t k = 0; k < n; ++k) {
    const Cell& cell = *cells_[k + 2];
    if (cell.text == "1") {
      present_.push_back(k);
    } else if (missing_score(cell.text)) {
      if (!options_.drop_missing) {
        fault_.text = where(row_.number, cell.column) + "the score " + quote(cell.text) +
                      " for sample " + quote(table_.samples[k]) +
                      " is missing; give --drop-missing to leave out every row with a missing score";
        return false;
      }
      missing = true;
    } else if (cell.text != "0") {
      fault_.text = where(row_.number, cell.column) + "the value " + quote(cell.text) +
                    " for sample " + quote(table_.samples[k]) +
                    " is neither 1 (present) nor 0 (absent)";
      return false;
    }
  }

  auto found = enzyme_index_.find(name);
  if (found == enzyme_index_.end()) {
    if (!add_enzyme(table_, name, r_text, r, row_.number)) {
      fault_.text = where(row_.number, cells_[0]->column) + "more than 65535 enzymes, more than kelvo holds";
      return false;
    }
    found = enzyme_index_.emplace(name, table_.enzymes.size() - 1).first;
  }
  Enzymetally& enzyme = table_.enzymes[found->second];
  if (r != enzyme.r) {
    fault_.text = where(row_.number, cells_[1]->column) + "the r value " + r_text + " of enzyme " +
                  quote(name) + " differs from its r value " + enzyme.r_text + " in row " +
                  std::to_string(enzyme.row);
    return false;
  }
  if (missing) {
    ++enzyme.dropped;
  } else if (!count_site(enzyme, n, present_)) {
    fault_.text = where(row_.number) + "enzyme " + quote(name) +
                  " has more than 65535 rows, more than a count of kelvo holds";
    return false;
  }
  return true;
}

// The columns that some row uses among the first `width`.
std::size_t Tablereader::used_before(std::size_t width) const {
  const auto end = used_.begin() + static_cast<std::ptrdiff_t>(std::min(width, used_.size()));
  return static_cast<std::size_t>(std::count(used_.begin(), end, true));
}

int Tablereader::finish(bool failed, std::string& error) {
  if (failed) {
    error = "the table cannot be read";
    return 1;
  }
  if (!split_fault_.empty()) {
    error = split_fault_;
    return 1;
  }
  if (!have_header_) {
    error = "the table has no header row \"enzyme\", \"r\", sample names";
    return 1;
  }
  // A column empty in the header that a row uses stays, and the header
  // read from the columns kept is refused.
  for (std::size_t k = 0; k < header_.cells.size(); ++k) {
    if (!used_[k] || !header_.cells[k].text.empty()) continue;
    Row kept;
    kept.number = header_.number;
    for (std::size_t c = 0; c < header_.cells.size(); ++c) {
      if (used_[c]) kept.cells.push_back(header_.cells[c]);
    }
    // which refuses the empty name or the first two columns that it puts
    // in the header
    read_header(kept, delimiter_, table_, error);
    return 1;
  }
  if (!header_read_) {
    error = header_fault_;
    return 1;
  }
  // A column behind the header that a row uses: the first row that reaches
  // it has more columns than the header, and every row that was counted
  // before it is without consequence.
  const std::size_t n = table_.samples.size();
  auto columns_fault = [&](unsigned row, std::size_t width) {
    error = where(row) + "the row has " + std::to_string(used_before(width)) + " columns, the header " +
            std::to_string(n + 2);
    return 1;
  };
  const std::size_t header_width = header_.cells.size();
  const auto behind = std::find(used_.begin() + static_cast<std::ptrdiff_t>(header_width), used_.end(), true);
  if (behind != used_.end()) {
    const auto first = static_cast<std::size_t>(behind - used_.begin());
    for (const auto& [row, width] : widenings_) {
      if (refused_ && row > fault_.row) break;
      if (width > first) return columns_fault(row, width);
    }
  }
  if (refused_) {
    if (fault_.columns) return columns_fault(fault_.row, fault_.width);
    error = fault_.text;
    return 1;
  }
  if (table_.enzymes.empty()) {
    error = "the table has no rows of sites";
    return 1;
  }
  return 0;
}

}  // namespace

int read_site_table(std::FILE* in, Sitetable& table, std::string& error) {
  return read_site_table(in, Tableoptions{}, table, error);
}

int read_site_table(std::FILE* in, const Tableoptions& options, Sitetable& table,
                    std::string& error) {
  table = Sitetable{};
  table.keep_scores = options.keep_scores;
  Tablereader reader(options, table);
  Linereader lines(in);
  Textline line;
  while (lines.next(line)) reader.take(line);
  return reader.finish(lines.failed(), error);
}

}  // namespace sites
