// Records for the distance tests: enzymes, weights and matrices owned by the
// test, linked the way the run's storage links them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "records/RECORDS.hpp"

struct Enzyme {
  double r;
  std::vector<std::uint16_t> fragment;  // per sample
  std::vector<std::uint16_t> shared;    // per pair, in pair order
};

class Enzyme_data {
  std::vector<Enzyme> enzymes_;
  std::vector<Redata> redata_;
  std::vector<std::uint16_t> weights_;

 public:
  Relist relist;
  Tvcdata wgt_re;

  // Every weight 1 when weights is empty.
  explicit Enzyme_data(std::vector<Enzyme> enzymes, std::vector<std::uint16_t> weights = {})
      : enzymes_(std::move(enzymes)), weights_(std::move(weights)) {
    if (weights_.empty()) weights_.assign(enzymes_.size(), 1);
    for (Enzyme& e : enzymes_) redata_.push_back({e.r, e.fragment.data(), e.shared.data()});
    relist.size = static_cast<std::uint16_t>(redata_.size());
    relist.data = redata_.data();
    wgt_re.size = static_cast<std::uint16_t>(weights_.size());
    wgt_re.data = weights_.data();
  }
  Enzyme_data(const Enzyme_data&) = delete;
  Enzyme_data& operator=(const Enzyme_data&) = delete;
};

// A matrix over n samples, every cell preset to a value no estimate gives.
class Matrix {
  std::vector<double> cells_;

 public:
  Utmtx utmtx;
  explicit Matrix(std::uint16_t n, double preset = -1.0)
      : cells_(static_cast<std::size_t>(n) * (n > 0 ? n - 1 : 0) / 2 + 1, preset) {
    utmtx.size = static_cast<std::uint16_t>(static_cast<std::size_t>(n) * (n > 0 ? n - 1 : 0) / 2);
    utmtx.size_vector = n;
    utmtx.data = cells_.data();
  }
  double operator[](std::size_t k) const { return cells_[k]; }
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;
};

// The worked example: three samples, enzyme A (r = 6) and enzyme B (r = 4).
inline std::vector<Enzyme> worked_example() {
  return {{6.0, {10, 8, 9}, {7, 6, 5}}, {4.0, {20, 22, 18}, {17, 15, 14}}};
}

// A regular expression that matches exactly the given text and nothing around
// it, for death tests that check a message byte for byte.
inline std::string exactly(const std::string& text) {
  static const std::string special = R"(\^$.|?*+()[]{})";
  std::string pattern = "^";
  for (char c : text) {
    if (special.find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

inline std::string run_time_error_text(const std::string& text) {
  return "\n Run-Time Error: " + text + "\n";
}

// Whether text is exactly one File/Line error of the module, at any line.
inline bool is_file_line(const std::string& text, const std::string& module) {
  const std::string head = "\n Run-Time Error: File(" + module + ") Line(";
  const std::string tail = ")\n";
  if (text.size() <= head.size() + tail.size()) return false;
  if (text.compare(0, head.size(), head) != 0) return false;
  if (text.compare(text.size() - tail.size(), tail.size(), tail) != 0) return false;
  for (std::size_t k = head.size(); k < text.size() - tail.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
  }
  return true;
}
