// Reads a table of scored restriction sites or fragments, one row per site
// with 1 or 0 for each sample, and counts per enzyme the sites of each sample
// and the sites shared by each pair of samples.
#include "tools/sites/SITETABLE.hpp"

#include <map>
#include <vector>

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

// The whole input split into lines at LF, CR LF or a lone CR (the line end
// of older spreadsheets), a UTF-8 byte-order mark taken off the front.
int read_rows(std::FILE* in, std::vector<Row>& rows, std::string& error) {
  std::string text;
  int c;
  while ((c = std::fgetc(in)) != EOF) text.push_back(static_cast<char>(c));
  if (std::ferror(in)) {
    error = "the table cannot be read";
    return 1;
  }
  std::size_t k = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  unsigned number = 1;
  while (k < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", k);
    Row row;
    row.number = number++;
    row.text = text.substr(k, end == std::string::npos ? std::string::npos : end - k);
    rows.push_back(std::move(row));
    if (end == std::string::npos) break;
    k = end + 1;
    if (text[end] == '\r' && k < text.size() && text[k] == '\n') ++k;
  }
  return 0;
}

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

// Drops the columns that are empty in every row, header included, as
// spreadsheets leave them behind a table.
void drop_empty_columns(Row& header, std::vector<Row*>& rows) {
  std::size_t widest = header.cells.size();
  for (const Row* row : rows) widest = std::max(widest, row->cells.size());
  std::vector<bool> used(widest, false);
  auto mark = [&](const Row& row) {
    for (std::size_t k = 0; k < row.cells.size(); ++k) {
      if (!row.cells[k].text.empty()) used[k] = true;
    }
  };
  mark(header);
  for (const Row* row : rows) mark(*row);
  auto keep = [&](Row& row) {
    std::vector<Cell> cells;
    for (std::size_t k = 0; k < row.cells.size(); ++k) {
      if (used[k]) cells.push_back(row.cells[k]);
    }
    row.cells = std::move(cells);
  };
  keep(header);
  for (Row* row : rows) keep(*row);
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

}  // namespace

int read_site_table(std::FILE* in, Sitetable& table, std::string& error) {
  return read_site_table(in, Tableoptions{}, table, error);
}

int read_site_table(std::FILE* in, const Tableoptions& options, Sitetable& table,
                    std::string& error) {
  table = Sitetable{};
  table.keep_scores = options.keep_scores;
  std::vector<Row> lines;
  if (read_rows(in, lines, error) != 0) return 1;
  std::size_t first = 0;
  while (first < lines.size() && comment_or_blank(lines[first])) ++first;
  if (first == lines.size()) {
    error = "the table has no header row \"enzyme\", \"r\", sample names";
    return 1;
  }
  Row& header = lines[first];
  char delimiter = options.delimiter;
  if (delimiter == '\0') delimiter = find_delimiter(header.text);
  if (delimiter == '\0') {
    error = where(header.number) + "the header row holds no comma, tab or semicolon between its "
            "columns; it must begin with the columns \"enzyme\" and \"r\", then one column per sample";
    return 1;
  }
  if (split(header, delimiter, error) != 0) return 1;
  std::vector<Row*> rows;
  for (std::size_t k = first + 1; k < lines.size(); ++k) {
    if (comment_or_blank(lines[k])) continue;
    if (split(lines[k], delimiter, error) != 0) return 1;
    if (!empty_cells(lines[k])) rows.push_back(&lines[k]);
  }
  drop_empty_columns(header, rows);
  if (read_header(header, delimiter, table, error) != 0) return 1;

  std::map<std::string, std::size_t> enzyme_index;
  std::vector<std::size_t> present;
  const std::size_t n = table.samples.size();
  for (const Row* row : rows) {
    const std::vector<Cell>& cells = row->cells;
    if (cells.size() != n + 2) {
      error = where(row->number) + "the row has " + std::to_string(cells.size()) +
              " columns, the header " + std::to_string(n + 2);
      return 1;
    }
    const std::string& name = cells[0].text;
    std::string fault = enzyme_name_fault(name);
    if (!fault.empty()) {
      error = where(row->number, cells[0].column) + "the enzyme name " + quote(name) + " " + fault;
      return 1;
    }
    const std::string& r_text = cells[1].text;
    double r = 0.0;
    fault = r_value_fault(r_text, r);
    if (!fault.empty()) {
      error = where(row->number, cells[1].column) + "the r value " + quote(r_text) + " " + fault;
      return 1;
    }
    present.clear();
    bool missing = false;
    for (std::size_t k = 0; k < n; ++k) {
      const Cell& cell = cells[k + 2];
      if (cell.text == "1") {
        present.push_back(k);
      } else if (missing_score(cell.text)) {
        if (!options.drop_missing) {
          error = where(row->number, cell.column) + "the score " + quote(cell.text) +
                  " for sample " + quote(table.samples[k]) +
                  " is missing; give --drop-missing to leave out every row with a missing score";
          return 1;
        }
        missing = true;
      } else if (cell.text != "0") {
        error = where(row->number, cell.column) + "the value " + quote(cell.text) +
                " for sample " + quote(table.samples[k]) +
                " is neither 1 (present) nor 0 (absent)";
        return 1;
      }
    }

    auto found = enzyme_index.find(name);
    if (found == enzyme_index.end()) {
      if (!add_enzyme(table, name, r_text, r, row->number)) {
        error = where(row->number, cells[0].column) + "more than 65535 enzymes, more than kelvo holds";
        return 1;
      }
      found = enzyme_index.emplace(name, table.enzymes.size() - 1).first;
    }
    Enzymetally& enzyme = table.enzymes[found->second];
    if (r != enzyme.r) {
      error = where(row->number, cells[1].column) + "the r value " + r_text + " of enzyme " +
              quote(name) + " differs from its r value " + enzyme.r_text + " in row " +
              std::to_string(enzyme.row);
      return 1;
    }
    if (missing) {
      ++enzyme.dropped;
    } else if (!count_site(enzyme, n, present)) {
      error = where(row->number) + "enzyme " + quote(name) +
              " has more than 65535 rows, more than a count of kelvo holds";
      return 1;
    }
  }
  if (table.enzymes.empty()) {
    error = "the table has no rows of sites";
    return 1;
  }
  return 0;
}
