// Appends one matrix block to an open text stream: a title line and the lower
// triangle of the matrix in blocks of seven columns, samples numbered from 1.
#include "distance/PRNUTMTX.hpp"

#include <cstddef>

#include "records/MESSAGE.hpp"

namespace {

constexpr const char* MODULE = "PRNUTMTX";
constexpr std::size_t COLUMNS_PER_BLOCK = 7;

}  // namespace

int prnutmtx(const char* title, std::FILE* fileout, const Utmtx* matrix) {
  if (fileout == nullptr) {
    file_line_error(MODULE);
    return 1;
  }
  if (matrix == nullptr) {
    file_line_error(MODULE);
    return 2;
  }
  const std::size_t number = matrix->size_vector;
  const std::size_t number_comparisons = matrix->size;
  kassert(number_comparisons == (number * number - number) / 2,
          "number_comparisons == (number*number-number)/2");
  if (matrix->data == nullptr) {
    file_line_error(MODULE);
    return 3;
  }

  std::fprintf(fileout, "\n matrix: %s\n", title != nullptr ? title : "");
  // One sample has no pair to show either.
  if (number < 2) {
    std::fputs("       no data available\n", fileout);
    return 0;
  }
  // Column c and row s are sample numbers from 1; the cell of row s, column c
  // (c < s) holds pair (c - 1, s - 1) in sample indices.
  const std::size_t number_blocks = (number - 2) / COLUMNS_PER_BLOCK + 1;
  for (std::size_t b = 0; b < number_blocks; ++b) {
    const std::size_t first = COLUMNS_PER_BLOCK * b + 1;
    const std::size_t last =
        first + COLUMNS_PER_BLOCK - 1 < number - 1 ? first + COLUMNS_PER_BLOCK - 1 : number - 1;
    std::fputs("\n      ", fileout);
    for (std::size_t c = first; c <= last; ++c) std::fprintf(fileout, " %9u", static_cast<unsigned>(c));
    std::fputs("\n", fileout);
    for (std::size_t s = first + 1; s <= number; ++s) {
      std::fprintf(fileout, "%6u", static_cast<unsigned>(s));
      for (std::size_t c = first; c <= last && c < s; ++c) {
        std::fprintf(fileout, " %9.4f", matrix->data[pair_index(c - 1, s - 1, number)]);
      }
      std::fputs("\n", fileout);
    }
  }
  return 0;
}
