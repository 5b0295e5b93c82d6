// Reads restriction-site data in PHYLIP's layout: the sites of each sample
// either all together (sequential) or in blocks of lines, the first block
// with the names (interleaved). The file is read a line at a time, once,
// whatever the layout: a file of unknown layout goes through both readings
// together, which share their scores for as long as they take every line
// alike, and the interleaved one keeps its own at two bits a score once they
// part, so that neither the file's text nor two full readings are held.
#include "tools/sites/PHYLIPSITES.hpp"

#include <optional>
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

// The scores of one sample of the interleaved reading, two bits each, so
// that it costs a quarter of the sequential one while both are held.
class Packedscores {
 public:
  Packedscores() = default;
  explicit Packedscores(const std::string& scores) {
    for (char score : scores) *this += score;
  }

  Packedscores& operator+=(char score) {
    const unsigned code = score == '0' ? 0U : score == '1' ? 1U : 2U;
    if (size_ % 4 == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<unsigned char>(bytes_.back() | code << (2 * (size_ % 4)));
    ++size_;
    return *this;
  }

  std::size_t size() const { return size_; }

  char operator[](std::size_t k) const {
    return "01?"[(static_cast<unsigned>(bytes_[k / 4]) >> (2 * (k % 4))) & 3U];
  }

  bool operator==(const std::string& scores) const {
    if (scores.size() != size_) return false;
    for (std::size_t k = 0; k < size_; ++k) {
      if ((*this)[k] != scores[k]) return false;
    }
    return true;
  }

  std::string unpacked() const {
    std::string scores(size_, '0');
    for (std::size_t k = 0; k < size_; ++k) scores[k] = (*this)[k];
    return scores;
  }

 private:
  std::vector<unsigned char> bytes_;
  std::size_t size_ = 0;
};

// The scores on `line` from `from` on, appended to `scores`.
template <class Scores>
int add_scores(const Line& line, std::size_t from, Scores& scores, std::string& error) {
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
}

std::string too_many(const Line& line, const Scorematrix& matrix, std::size_t k, std::size_t sites) {
  return at(line) + "sample " + quote(matrix.samples[k]) + " has " + std::to_string(sites) +
         " sites here, the first line gives " + std::to_string(matrix.number_sites);
}

// The sequential reading: each sample's name line, then the lines of its
// sites until it has them all.
class Sequential {
 public:
  Sequential(Scorematrix& matrix, std::size_t samples) : matrix_(matrix), samples_(samples) {}

  // Takes the next line of the file: 0, or 1 with the refusal in `error`.
  int line(const Line& line, std::string& error) {
    if (state_ == AFTER) {
      if (blank_line(line.text)) return 0;
      error = at(line) + "text after the sites of the " + std::to_string(samples_) + " samples";
      return 1;
    }
    if (state_ == NAME) {
      if (blank_line(line.text)) return 0;
      take_name(line, matrix_);
      matrix_.scores.emplace_back();
    }
    std::string& scores = matrix_.scores.back();
    if (add_scores(line, state_ == NAME ? NAME_FIELD : 0, scores, error) != 0) return 1;
    if (scores.size() < matrix_.number_sites) {
      state_ = CONTINUE;
      return 0;
    }
    if (scores.size() > matrix_.number_sites) {
      error = too_many(line, matrix_, sample_, scores.size());
      return 1;
    }
    // What the scores' growth reserved beyond them is given back.
    scores.shrink_to_fit();
    ++sample_;
    state_ = sample_ == samples_ ? AFTER : NAME;
    return 0;
  }

  // At the end of the file: 0, or 1 with the refusal in `error`.
  int end(std::string& error) const {
    if (state_ == NAME) {
      error = "the file ends after " + std::to_string(sample_) + " of the " + std::to_string(samples_) +
              " samples";
      return 1;
    }
    if (state_ == CONTINUE) {
      error = "the file ends after " + std::to_string(matrix_.scores.back().size()) + " of the " +
              std::to_string(matrix_.number_sites) + " sites of sample " + quote(matrix_.samples.back());
      return 1;
    }
    return 0;
  }

  // The sample under way has more sites to come than its name line gave.
  bool continuing() const { return state_ == CONTINUE; }

 private:
  enum State { NAME, CONTINUE, AFTER };

  Scorematrix& matrix_;
  std::size_t samples_;
  std::size_t sample_ = 0;
  State state_ = NAME;
};

// The interleaved reading: one line per sample in each block, the first
// block with the names, until a block leaves every sample complete. Its
// scores go into `matrix` at the end.
class Interleaved {
 public:
  Interleaved(Scorematrix& matrix, std::size_t samples) : matrix_(matrix), samples_(samples) {}

  // Goes on from the sequential reading of the first block's name lines in
  // `named`, every sample complete but the last.
  Interleaved(Scorematrix& matrix, std::size_t samples, const Scorematrix& named)
      : matrix_(matrix), samples_(samples) {
    matrix_.samples = named.samples;
    matrix_.places = named.places;
    for (const std::string& sample : named.scores) scores_.emplace_back(sample);
    sample_ = scores_.size() - 1;
    complete_ = false;
    next_sample();
  }

  int line(const Line& line, std::string& error) {
    if (after_) {
      if (blank_line(line.text)) return 0;
      error = at(line) + "text after the sites of the " + std::to_string(samples_) + " samples";
      return 1;
    }
    if (blank_line(line.text)) return 0;
    if (names_) {
      take_name(line, matrix_);
      scores_.emplace_back();
    }
    Packedscores& scores = scores_[sample_];
    if (add_scores(line, names_ ? NAME_FIELD : 0, scores, error) != 0) return 1;
    if (scores.size() > matrix_.number_sites) {
      error = too_many(line, matrix_, sample_, scores.size());
      return 1;
    }
    if (scores.size() < matrix_.number_sites) complete_ = false;
    next_sample();
    return 0;
  }

  // At the end of the file, whether the reading is complete: 0, or 1 with
  // the refusal in `error`.
  int complete(std::string& error) const {
    if (after_) return 0;
    error = names_ ? "the file ends after " + std::to_string(sample_) + " of the " +
                         std::to_string(samples_) + " samples"
                   : "the file ends after " + std::to_string(scores_[sample_].size()) + " of the " +
                         std::to_string(matrix_.number_sites) + " sites of sample " +
                         quote(matrix_.samples[sample_]);
    return 1;
  }

  // At the end of the file: 0 with the scores in the matrix, or 1 with the
  // refusal in `error`.
  int end(std::string& error) {
    if (complete(error) != 0) return 1;
    for (Packedscores& scores : scores_) {
      matrix_.scores.push_back(scores.unpacked());
      scores = Packedscores{};
    }
    return 0;
  }

  // The sequential reading gave the same samples and scores; once complete.
  bool same_as(const Scorematrix& sequential) const {
    if (sequential.samples != matrix_.samples) return false;
    for (std::size_t k = 0; k < scores_.size(); ++k) {
      if (!(scores_[k] == sequential.scores[k])) return false;
    }
    return true;
  }

 private:
  void next_sample() {
    if (++sample_ < samples_) return;
    if (complete_) {
      after_ = true;
      return;
    }
    sample_ = 0;
    names_ = false;
    complete_ = true;
  }

  Scorematrix& matrix_;
  std::vector<Packedscores> scores_;
  std::size_t samples_;
  std::size_t sample_ = 0;
  bool names_ = true;
  bool complete_ = true;
  bool after_ = false;
};

// Refuses the file for `refusal`, once the rest of it is read: a file that
// cannot be read is refused for that, wherever it fails.
int refuse(Linereader& reader, const std::string& refusal, std::string& error) {
  Line line;
  while (reader.next(line)) {
  }
  error = reader.failed() ? "the file cannot be read" : refusal;
  return 1;
}

template <class Reading>
int read_layout(Linereader& reader, Reading& reading, std::string& error) {
  Line line;
  std::string refusal;
  while (reader.next(line)) {
    if (reading.line(line, refusal) != 0) return refuse(reader, refusal, error);
  }
  if (reader.failed()) {
    error = "the file cannot be read";
    return 1;
  }
  return reading.end(error);
}

std::string neither(const std::string& sequential_error, const std::string& interleaved_error) {
  return "read as sequential: " + sequential_error + "; read as interleaved: " + interleaved_error;
}

// Both readings at once. While every sample's sites come on its name line
// they take the same lines to the same samples, and one matrix serves both;
// the first sample that goes on past its name line parts them.
int read_either(Linereader& reader, std::size_t samples, Scorematrix& matrix, std::string& error) {
  Scorematrix interleaved;
  interleaved.number_sites = matrix.number_sites;
  Sequential as_sequential(matrix, samples);
  std::optional<Interleaved> as_interleaved;  // once the readings part
  bool parted = false, sequential_fits = true, interleaved_fits = true;
  std::string sequential_error, interleaved_error;
  Line line;
  while (reader.next(line)) {
    if (!parted) {
      // The interleaved reading would refuse this line in the same words.
      if (as_sequential.line(line, sequential_error) != 0) {
        return refuse(reader, neither(sequential_error, sequential_error), error);
      }
      if (as_sequential.continuing()) {
        as_interleaved.emplace(interleaved, samples, matrix);
        parted = true;
      }
      continue;
    }
    if (sequential_fits && as_sequential.line(line, sequential_error) != 0) {
      sequential_fits = false;
      matrix = Scorematrix{};
    }
    if (interleaved_fits && as_interleaved->line(line, interleaved_error) != 0) {
      interleaved_fits = false;
      as_interleaved.reset();
      interleaved = Scorematrix{};
    }
    if (!sequential_fits && !interleaved_fits) {
      return refuse(reader, neither(sequential_error, interleaved_error), error);
    }
  }
  if (reader.failed()) {
    error = "the file cannot be read";
    return 1;
  }
  if (!parted) {
    if (as_sequential.end(sequential_error) == 0) return 0;
    error = neither(sequential_error, sequential_error);
    return 1;
  }
  if (sequential_fits && as_sequential.end(sequential_error) != 0) sequential_fits = false;
  if (interleaved_fits && as_interleaved->complete(interleaved_error) != 0) interleaved_fits = false;
  if (sequential_fits && interleaved_fits) {
    if (!as_interleaved->same_as(matrix)) {
      error = "the file reads both as sequential and as interleaved, with different scores; "
              "give --sequential or --interleaved";
      return 1;
    }
    return 0;
  }
  if (sequential_fits) return 0;
  if (interleaved_fits) {
    as_interleaved->end(interleaved_error);
    matrix = std::move(interleaved);
    return 0;
  }
  error = neither(sequential_error, interleaved_error);
  return 1;
}

}  // namespace

int read_phylip_sites(std::FILE* in, Layout layout, Scorematrix& matrix, std::string& error) {
  matrix = Scorematrix{};
  Linereader reader(in);
  Line line;
  bool more = false;
  while ((more = reader.next(line)) && blank_line(line.text)) {
  }
  if (!more) {
    error = reader.failed() ? "the file cannot be read" : "the file is empty";
    return 1;
  }
  unsigned long samples = 0, sites = 0;
  std::string refusal;
  if (read_header(line, samples, sites, refusal) != 0) return refuse(reader, refusal, error);
  Scorematrix read;
  read.number_sites = sites;
  int status = 0;
  if (layout == Layout::SEQUENTIAL) {
    Sequential reading(read, samples);
    status = read_layout(reader, reading, error);
  } else if (layout == Layout::INTERLEAVED) {
    Interleaved reading(read, samples);
    status = read_layout(reader, reading, error);
  } else {
    status = read_either(reader, samples, read, error);
  }
  if (status == 0) matrix = std::move(read);
  return status;
}

}  // namespace sites
