// The matrix writer byte for byte against golden files: block splitting at
// 2, 8, 9, 15 and 16 samples, a saturated cell, the worked example's two blocks.
#include "distance/PRNUTMTX.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "distance/RESTST.hpp"
#include "enzyme_data.hpp"

namespace {

// Binary mode keeps the line ends as stored, so the comparison is byte for byte. A file that can't
// be opened has failbit without eofbit, so the expectation fails with the file's name, and the
// caller goes on with an empty string.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KELVO_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(in.good() || in.eof()) << name;
  return text.str();
}

// Everything written to a fresh stream by write(stream).
template <class Write>
std::string written(Write write) {
  std::FILE* stream = std::tmpfile();
  // A text that no test expects, so a refused temporary file shows up as a failed comparison. The
  // callback then never runs.
  if (stream == nullptr) return "tmpfile refused";
  write(stream);
  std::string text;
  // The C library needs a reposition between writing and reading one stream. The rewind also
  // flushes and goes back to the first byte.
  std::rewind(stream);
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text += static_cast<char>(c);
  std::fclose(stream);
  return text;
}

// Cell (c, s) in sample numbers from 1 holds s + c/100, so a golden file shows
// at a glance which pair each cell came from.
void label_cells(Matrix& matrix, std::uint16_t n) {
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      // For example, i = 0 and j = 2 give 3 + 0.01 = 3.01, the cell of samples 1 and 3.
      matrix.utmtx.data[pair_index(i, j, n)] =
          static_cast<double>(j + 1) + static_cast<double>(i + 1) / 100.0;
    }
  }
}

TEST(Prnutmtx, BlocksOfSevenColumns) {
  struct Row {
    std::uint16_t n;
    const char* golden;
  };
  // A matrix of n samples has n - 1 columns, so 8 samples just fill one block of seven and 9 open
  // a second. Likewise 15 fill two blocks and 16 open a third.
  const Row rows[] = {
      {2, "labels_02.txt"}, {8, "labels_08.txt"}, {9, "labels_09.txt"},
      {15, "labels_15.txt"}, {16, "labels_16.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.golden);
    Matrix matrix(row.n);
    label_cells(matrix, row.n);
    // Starts at a value other than 0, so the check below also fails if the writer was never
    // called.
    int status = -1;
    const std::string text = written(
        [&](std::FILE* out) { status = prnutmtx("Restriction site data", out, &matrix.utmtx); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, fixture(row.golden));
  }
}

TEST(Prnutmtx, SaturatedCellPrintsItsWholeIntegerPart) {
  Matrix matrix(3);
  label_cells(matrix, 3);
  // Only the cell of samples 1 and 3 is replaced. The other two keep their labels, 2.01 and 3.02,
  // and show whether the columns beside the wide number still hold.
  matrix.utmtx.data[pair_index(0, 2, 3)] = SATURATED;
  EXPECT_EQ(written([&](std::FILE* out) { prnutmtx("Standard error", out, &matrix.utmtx); }),
            fixture("saturated.txt"));
}

TEST(Prnutmtx, WorkedExampleAsTheDistanceRunAppendsIt) {
  Enzyme_data data(worked_example());
  Matrix dst(3), stddst(3);
  // Asserted, because without a completed run there are no results worth printing below.
  ASSERT_EQ(restst(&data.relist, 3, &data.wgt_re, &dst.utmtx, &stddst.utmtx), 0);
  // Both matrices go to one stream, so the golden file also fixes what stands between the two
  // blocks.
  EXPECT_EQ(written([&](std::FILE* out) {
              prnutmtx("Restriction site data", out, &dst.utmtx);
              prnutmtx("Standard error", out, &stddst.utmtx);
            }),
            fixture("worked_example.txt"));
}

TEST(Prnutmtx, TitleAndMatricesWithoutPairs) {
  struct Row {
    const char* name;
    const char* title;
    std::uint16_t n;
    std::string text;
  };
  // No pairs is not an error: the writer prints its notice and returns 0. A null title prints as
  // an empty one.
  const Row rows[] = {
      {"no sample", "Restriction fragment data", 0,
       "\n matrix: Restriction fragment data\n       no data available\n"},
      {"one sample", "Standard error", 1, "\n matrix: Standard error\n       no data available\n"},
      {"no title", nullptr, 2, "\n matrix: \n\n               1\n     2    2.0100\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Matrix matrix(row.n);
    label_cells(matrix, row.n);
    EXPECT_EQ(written([&](std::FILE* out) { EXPECT_EQ(prnutmtx(row.title, out, &matrix.utmtx), 0); }),
              row.text);
  }
}

TEST(Prnutmtx, ChecksBeforeWriting) {
  Matrix matrix(3);
  label_cells(matrix, 3);
  // A copy of the descriptor, so clearing its pointer leaves the cells of matrix reachable through
  // the original.
  Utmtx no_data = matrix.utmtx;
  no_data.data = nullptr;
  struct Row {
    const char* name;
    bool stream;
    const Utmtx* matrix;
    int status;
  };
  // The first row lacks the matrix as well as the stream. Its status 1 shows that the stream is
  // checked first.
  const Row rows[] = {
      {"no stream", false, nullptr, 1},
      {"no matrix", true, nullptr, 2},
      {"no cells", true, &no_data, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int status = -1;
    std::string message;
    const std::string text = written([&](std::FILE* out) {
      testing::internal::CaptureStderr();
      status = prnutmtx("Standard error", row.stream ? out : nullptr, row.matrix);
      message = testing::internal::GetCapturedStderr();
    });
    EXPECT_EQ(status, row.status);
    EXPECT_TRUE(is_file_line(message, "PRNUTMTX")) << message;
    EXPECT_EQ(text, "");
  }
}

TEST(PrnutmtxDeathTest, SizeIsAsserted) {
  Matrix matrix(3);
  // Three samples have 3 cells, but a size of 4 calls for (16 - 4) / 2 = 6, so the assertion
  // fires.
  matrix.utmtx.size_vector = 4;
  EXPECT_DEATH(
      prnutmtx("Standard error", stdout, &matrix.utmtx),
      "^Assertion failed: number_comparisons == \\(number\\*number-number\\)/2, file PRNUTMTX\\.cpp, "
      "line [0-9]+\n$");
}

}  // namespace
