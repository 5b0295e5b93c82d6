// Reads restriction-site data in PHYLIP's layout: the sites of each sample
// either all together (sequential) or in blocks of lines, the first block
// with the names (interleaved).
#include "tools/sites/PHYLIPSITES.hpp"

#include <vector>

namespace sites {

namespace {

// PHYLIP's names fill a field of 10 characters.
constexpr std::size_t NAME_FIELD = 10;

// More sites or samples than this cannot come from a real file of scores.
constexpr unsigned long LARGEST = 100000000;

using Line = Textline;

std::string at(const Line& line) { return "line " + std::to_string(line.number) + ": "; }

std::string at(const Line& line, std::size_t column) {
  return "line " + std::to_string(line.number) + ", column " + std::to_string(column + 1) + ": ";
}

bool blank_line(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

int read_lines(std::FILE* in, std::vector<Line>& lines, std::string& error) {
  if (read_text_lines(in, lines)) return 0;
  error = "the file cannot be read";
  return 1;
}

bool number(const std::string& word, unsigned long& value) {
  if (word.empty() || word.size() > 18) return false;  // within 64 bits; the limits follow
  value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return true;
}

int read_header(const Line& line, unsigned long& samples, unsigned long& sites, std::string& error) {
  std::vector<std::string> words;
  std::size_t k = 0;
  while ((k = line.text.find_first_not_of(" \t", k)) != std::string::npos) {
    const std::size_t end = line.text.find_first_of(" \t", k);
    words.push_back(line.text.substr(k, end == std::string::npos ? std::string::npos : end - k));
    k = end;
  }
  unsigned long enzymes = 0;
  if (words.size() < 2 || words.size() > 3 || !number(words[0], samples) ||
      !number(words[1], sites) || (words.size() == 3 && !number(words[2], enzymes))) {
    error = at(line) + "the first line must give the number of samples and the number of sites, "
            "and may give the number of enzymes; found " + quote(line.text);
    return 1;
  }
  if (samples < 2 || sites < 1) {
    error = at(line) + "a file of " + std::to_string(samples) + " samples and " +
            std::to_string(sites) + " sites; a distance needs at least 2 samples and 1 site";
    return 1;
  }
  if (samples > LARGEST || sites > LARGEST) {
    error = at(line) + "a file of " + std::to_string(samples) + " samples and " +
            std::to_string(sites) + " sites; kelvo-sites reads at most " + std::to_string(LARGEST) +
            " of each";
    return 1;
  }
  return 0;
}

// The scores on `line` from `from` on, appended to `scores`.
int add_scores(const Line& line, std::size_t from, std::string& scores, std::string& error) {
  for (std::size_t k = from; k < line.text.size(); ++k) {
    const char c = line.text[k];
    if (c == ' ' || c == '\t') continue;
    if (c == '+' || c == '1') scores += '1';
    else if (c == '-' || c == '0') scores += '0';
    else if (c == '?') scores += '?';
    else {
      error = at(line, k) + quote(std::string(1, c)) +
              " is not the score of a site: + or 1 present, - or 0 absent, ? unknown";
      return 1;
    }
  }
  return 0;
}

void take_name(const Line& line, Scorematrix& matrix) {
  matrix.samples.push_back(trimmed(line.text.substr(0, NAME_FIELD)));
  matrix.places.push_back(at(line));
  matrix.scores.emplace_back();
}

std::string too_many(const Line& line, const Scorematrix& matrix, std::size_t k) {
  return at(line) + "sample " + quote(matrix.samples[k]) + " has " +
         std::to_string(matrix.scores[k].size()) + " sites here, the first line gives " +
         std::to_string(matrix.number_sites);
}

int read_sequential(const std::vector<Line>& lines, std::size_t first, std::size_t samples,
                    Scorematrix& matrix, std::string& error) {
  std::size_t k = first;
  for (std::size_t sample = 0; sample < samples; ++sample) {
    while (k < lines.size() && blank_line(lines[k].text)) ++k;
    if (k == lines.size()) {
      error = "the file ends after " + std::to_string(sample) + " of the " +
              std::to_string(samples) + " samples";
      return 1;
    }
    take_name(lines[k], matrix);
    std::string& scores = matrix.scores.back();
    if (add_scores(lines[k], NAME_FIELD, scores, error) != 0) return 1;
    ++k;
    while (scores.size() < matrix.number_sites) {
      if (k == lines.size()) {
        error = "the file ends after " + std::to_string(scores.size()) + " of the " +
                std::to_string(matrix.number_sites) + " sites of sample " + quote(matrix.samples.back());
        return 1;
      }
      if (add_scores(lines[k], 0, scores, error) != 0) return 1;
      ++k;
    }
    if (scores.size() > matrix.number_sites) {
      error = too_many(lines[k - 1], matrix, sample);
      return 1;
    }
  }
  for (; k < lines.size(); ++k) {
    if (!blank_line(lines[k].text)) {
      error = at(lines[k]) + "text after the sites of the " + std::to_string(samples) + " samples";
      return 1;
    }
  }
  return 0;
}

int read_interleaved(const std::vector<Line>& lines, std::size_t first, std::size_t samples,
                     Scorematrix& matrix, std::string& error) {
  std::size_t k = first;
  bool complete = false;
  for (bool names = true; !complete; names = false) {
    complete = true;
    for (std::size_t sample = 0; sample < samples; ++sample) {
      while (k < lines.size() && blank_line(lines[k].text)) ++k;
      if (k == lines.size()) {
        error = names ? "the file ends after " + std::to_string(sample) + " of the " +
                            std::to_string(samples) + " samples"
                      : "the file ends after " + std::to_string(matrix.scores[sample].size()) +
                            " of the " + std::to_string(matrix.number_sites) +
                            " sites of sample " + quote(matrix.samples[sample]);
        return 1;
      }
      if (names) take_name(lines[k], matrix);
      std::string& scores = matrix.scores[sample];
      if (add_scores(lines[k], names ? NAME_FIELD : 0, scores, error) != 0) return 1;
      if (scores.size() > matrix.number_sites) {
        error = too_many(lines[k], matrix, sample);
        return 1;
      }
      if (scores.size() < matrix.number_sites) complete = false;
      ++k;
    }
  }
  for (; k < lines.size(); ++k) {
    if (!blank_line(lines[k].text)) {
      error = at(lines[k]) + "text after the sites of the " + std::to_string(samples) + " samples";
      return 1;
    }
  }
  return 0;
}

}  // namespace

int read_phylip_sites(std::FILE* in, Layout layout, Scorematrix& matrix, std::string& error) {
  matrix = Scorematrix{};
  std::vector<Line> lines;
  if (read_lines(in, lines, error) != 0) return 1;
  std::size_t first = 0;
  while (first < lines.size() && blank_line(lines[first].text)) ++first;
  if (first == lines.size()) {
    error = "the file is empty";
    return 1;
  }
  unsigned long samples = 0, sites = 0;
  if (read_header(lines[first], samples, sites, error) != 0) return 1;
  Scorematrix empty;
  empty.number_sites = sites;
  if (layout == Layout::SEQUENTIAL) {
    matrix = empty;
    return read_sequential(lines, first + 1, samples, matrix, error);
  }
  if (layout == Layout::INTERLEAVED) {
    matrix = empty;
    return read_interleaved(lines, first + 1, samples, matrix, error);
  }
  Scorematrix sequential = empty, interleaved = empty;
  std::string sequential_error, interleaved_error;
  const bool as_sequential = read_sequential(lines, first + 1, samples, sequential, sequential_error) == 0;
  const bool as_interleaved =
      read_interleaved(lines, first + 1, samples, interleaved, interleaved_error) == 0;
  if (as_sequential && as_interleaved) {
    if (sequential.samples != interleaved.samples || sequential.scores != interleaved.scores) {
      error = "the file reads both as sequential and as interleaved, with different scores; "
              "give --sequential or --interleaved";
      return 1;
    }
    matrix = std::move(sequential);
    return 0;
  }
  if (as_sequential) matrix = std::move(sequential);
  if (as_interleaved) matrix = std::move(interleaved);
  if (as_sequential || as_interleaved) return 0;
  error = "read as sequential: " + sequential_error + "; read as interleaved: " + interleaved_error;
  return 1;
}

}  // namespace sites
