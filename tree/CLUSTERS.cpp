// The opening checks, the working copy of the distances and the square
// matrix that UPGMA and neighbor joining share.
#include "tree/CLUSTERS.hpp"

#include <cstdlib>

namespace clusters {

// Returns 0 when the input can be used, 1 to 5 for the argument that failed and 11 when memory is
// short. Nothing is built or kept here. `where` is handed on to each report, so that it carries
// the location passed in.
int open_builder(const Builder_texts& texts, const Btbrnlist* brnlist, std::uint16_t number_otus,
                 const Utmtx* dst, std::size_t per_cluster_bytes, std::source_location where) {
  const unsigned n = number_otus;
  const unsigned number_branchs = 2 * n - 3;
  // The product still fits 32 unsigned bits at the largest 16-bit count: 65535 * 65534 =
  // 4294770690.
  const unsigned number_comparisons = n * (n - 1) / 2;
  if (brnlist == nullptr) {
    file_line_error(texts.module, where);
    return 1;
  }
  kassert(brnlist->size == number_branchs, "brnlist->size == number_branchs", where);
  if (brnlist->ptr_brns == nullptr) {
    file_line_error(texts.module, where);
    return 2;
  }
  if (number_otus < 3) {
    file_line_error(texts.module, where);
    return 3;
  }
  if (dst == nullptr) {
    file_line_error(texts.module, where);
    return 4;
  }
  kassert(dst->size == number_comparisons, "dst->size == number_comparisons", where);
  kassert(dst->size_vector == number_otus, "dst->size_vector == number_otus", where);
  if (dst->data == nullptr) {
    file_line_error(texts.module, where);
    return 5;
  }

  // A negative distance draws a warning but does not stop the run; copy_distances sets it to 0 in
  // the copy.
  for (std::size_t k = 0; k < number_comparisons; ++k) {
    if (dst->data[k] < 0.0) run_time_warning(texts.negative_detected);
  }

  // n leaves and n - 1 joins: 4 leaves make 7 nodes.
  const std::size_t number_nodes = 2 * static_cast<std::size_t>(n) - 1;
  const std::size_t size_heap = number_nodes * sizeof(Btnode) +
                                number_comparisons * sizeof(double) + n * per_cluster_bytes;
  if (!trial_allocation(size_heap)) {
    memory_overflow();
    return 11;
  }
  return 0;
}

// Blocks that are large enough in all three capacities are kept with their old contents; otherwise
// all three are replaced by zeroed ones. On failure nothing stays allocated.
bool Square::reserve(std::size_t n, std::size_t extra_rows, std::size_t doubles,
                     std::size_t indices) {
  const std::size_t stride = stride_of(n);
  const std::size_t block_size = stride * (n + extra_rows) + doubles;
  if (block_size > block_capacity_ || n > live_capacity_ || indices > indices_capacity_) {
    release();
    block_ = static_cast<double*>(std::calloc(block_size, sizeof(double)));
    live_ = static_cast<std::size_t*>(std::calloc(n, sizeof(std::size_t)));
    // calloc may return null for a count of 0, which the check below would take for a failure.
    indices_ = static_cast<std::int64_t*>(std::calloc(indices == 0 ? 1 : indices,
                                                      sizeof(std::int64_t)));
    if (block_ == nullptr || live_ == nullptr || indices_ == nullptr) {
      release();
      return false;
    }
    block_capacity_ = block_size;
    live_capacity_ = n;
    indices_capacity_ = indices;
  }
  // Set on reuse too: a smaller n can change the stride and with it the place where the extra
  // doubles begin.
  stride_ = stride;
  doubles_ = block_ + stride * (n + extra_rows);
  return true;
}

void Square::release() {
  std::free(block_);
  std::free(live_);
  std::free(indices_);
  // Null pointers and zero capacities make a second release harmless and force the next reserve to
  // allocate.
  block_ = nullptr;
  live_ = nullptr;
  indices_ = nullptr;
  doubles_ = nullptr;
  block_capacity_ = 0;
  live_capacity_ = 0;
  indices_capacity_ = 0;
}

void copy_distances(const Builder_texts& texts, const Utmtx* dst, std::size_t n, Square* square,
                    double* tmpdst) {
  const std::size_t stride = square != nullptr ? square->stride() : 0;
  double* M = square != nullptr ? square->matrix() : nullptr;
  // k runs through the upper triangle row by row: for n = 4, (0,1), (0,2), (0,3), (1,2), (1,3),
  // (2,3) are 0 to 5.
  for (std::size_t i = 0, k = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j, ++k) {
      double value = dst->data[k];
      if (value < 0.0) {
        run_time_warning(texts.negative_converted);
        value = 0.0;
      } else if (value == SATURATED) {
        run_time_warning(texts.too_large);
      }
      if (M != nullptr) {
        M[i * stride + j] = value;
        M[j * stride + i] = value;
      } else {
        tmpdst[k] = value;
      }
    }
  }
  if (M == nullptr) return;
  std::size_t* live = square->live();
  for (std::size_t a = 0; a < n; ++a) {
    double* row = M + a * stride;
    // Ordered comparisons with NaN are false, so a search for a smaller value passes over the
    // padding.
    for (std::size_t c = n; c < stride; ++c) row[c] = std::numeric_limits<double>::quiet_NaN();
    row[a] = 0.0;
    live[a] = a;
  }
}

}  // namespace clusters
