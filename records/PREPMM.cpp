// Allocates, before any data are read, every block that a run needs, and
// releases them at its end. The blocks are zero-filled and allocated in one
// fixed order; each owning pointer is linked as soon as its block exists.
#include "records/PREPMM.hpp"

#include <cstdlib>

#include "records/BLOCK.hpp"
#include "records/MESSAGE.hpp"

namespace {

constexpr const char* MODULE = "PREPMM";

// Decimal digits of n plus one: the bytes of the longest default name with its
// terminating zero.
unsigned size_digit_of(unsigned n) {
  unsigned digits = 1;
  for (unsigned v = n; v >= 10; v /= 10) ++digits;
  return digits + 1;
}

// A block of the storage table, or null after the File/Line error: a refusal
// here ends the run, since the trial allocation has just shown that the whole
// need fits.
template <class T>
T* table_block(std::size_t count, std::source_location where = std::source_location::current()) {
  void* block = std::calloc(count == 0 ? 1 : count, sizeof(T));
  if (block == nullptr) file_line_error(MODULE, where);
  return static_cast<T*>(block);
}

bool link_branch_list(Btbrnlist* brnlist, std::uint16_t number_branchs, unsigned size_partition) {
  Btbrn* branches = table_block<Btbrn>(number_branchs);
  if (branches == nullptr) return false;
  brnlist->size = number_branchs;
  brnlist->ptr_brns = branches;
  auto* partitions =
      table_block<unsigned char>(static_cast<std::size_t>(number_branchs) * size_partition);
  if (partitions == nullptr) return false;
  for (std::size_t i = 0; i < number_branchs; ++i) {
    branches[i].vptr_partition = partitions + i * size_partition;
  }
  if (number_branchs == 0) std::free(partitions);  // no branch to own it
  return true;
}

bool link_matrix(Utmtx* matrix, std::uint16_t number_comparisons, std::uint16_t number_samples) {
  matrix->data = table_block<double>(number_comparisons);
  if (matrix->data == nullptr) return false;
  matrix->size = number_comparisons;
  matrix->size_vector = number_samples;
  return true;
}

}  // namespace

int prepmm(Btbrnlist* brnlist1, Btbrnlist* brnlist2, Relist* relist, Otulist* otulist,
           std::uint16_t number_restriction_enzymes, std::uint16_t number_samples,
           std::uint16_t size_sample_names, std::uint16_t size_partition, Tvcdata* wgt_re,
           Utmtx* dst, Utmtx* dstmtx) {
  if (brnlist1 == nullptr) return 1;
  if (brnlist2 == nullptr) return 2;
  if (relist == nullptr) return 3;
  if (otulist == nullptr) return 4;
  if (size_partition == 0) return 8;
  if (wgt_re == nullptr) return 9;
  if (dst == nullptr) return 10;
  if (dstmtx == nullptr) return 11;
  kassert(size_partition == 1 + (number_samples - 1) / static_cast<int>(CHARBIT),
          "size_partition == 1 + (number_samples-1)/CHARBIT");

  const unsigned n = number_samples;
  const unsigned enzymes = number_restriction_enzymes;
  const auto number_branchs = static_cast<std::uint16_t>(n < 2 ? 0 : 2 * n - 3);
  // The number of pairs is formed from n*n - n in 16 bits: exact up to 256 samples.
  const auto number_comparisons =
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(n * n - n) / 2);
  const std::size_t size_names =
      size_sample_names != 0 ? size_sample_names
                             : static_cast<std::size_t>(n) * size_digit_of(n);

  const std::size_t size_heap =
      2 * (number_branchs * sizeof(Btbrn) + static_cast<std::size_t>(number_branchs) * size_partition) +
      enzymes * sizeof(Redata) +
      enzymes * (n + static_cast<std::size_t>(number_comparisons)) * sizeof(std::uint16_t) +
      n * sizeof(String) + size_names + enzymes * sizeof(std::uint16_t) +
      2 * static_cast<std::size_t>(number_comparisons) * sizeof(double);
  if (!trial_allocation(size_heap)) {
    memory_overflow();
    return 21;
  }

  // A refused block ends the run; what was allocated before stays linked.
  if (!link_branch_list(brnlist1, number_branchs, size_partition)) return RUN_ENDS;
  if (!link_branch_list(brnlist2, number_branchs, size_partition)) return RUN_ENDS;

  relist->data = table_block<Redata>(enzymes);
  if (relist->data == nullptr) return RUN_ENDS;
  relist->size = number_restriction_enzymes;
  for (unsigned k = 0; k < enzymes; ++k) {
    relist->data[k].fragment = table_block<std::uint16_t>(n);
    if (relist->data[k].fragment == nullptr) return RUN_ENDS;
    relist->data[k].shared_fragment = table_block<std::uint16_t>(number_comparisons);
    if (relist->data[k].shared_fragment == nullptr) return RUN_ENDS;
  }

  otulist->name = table_block<String>(n);
  if (otulist->name == nullptr) return RUN_ENDS;
  otulist->size = number_samples;
  otulist->name[0] = table_block<char>(size_names);
  if (otulist->name[0] == nullptr) return RUN_ENDS;

  wgt_re->data = table_block<std::uint16_t>(enzymes);
  if (wgt_re->data == nullptr) return RUN_ENDS;
  wgt_re->size = number_restriction_enzymes;

  if (!link_matrix(dst, number_comparisons, number_samples)) return RUN_ENDS;
  if (!link_matrix(dstmtx, number_comparisons, number_samples)) return RUN_ENDS;
  return 0;
}

namespace {

void release_branch_list(Btbrnlist* brnlist) {
  if (brnlist->ptr_brns != nullptr) {
    std::free(brnlist->ptr_brns[0].vptr_partition);  // the first branch owns the table
    std::free(brnlist->ptr_brns);
    brnlist->ptr_brns = nullptr;
  }
}

}  // namespace

void finmm(Btbrnlist* brnlist1, Btbrnlist* brnlist2, Relist* relist, Otulist* otulist,
           Tvcdata* wgt_re, Utmtx* dst, Utmtx* dstmtx) {
  std::free(dstmtx->data);
  dstmtx->data = nullptr;
  std::free(dst->data);
  dst->data = nullptr;
  std::free(wgt_re->data);
  wgt_re->data = nullptr;
  if (otulist->name != nullptr) {
    std::free(otulist->name[0]);  // the names block
    std::free(otulist->name);
    otulist->name = nullptr;
  }
  if (relist->data != nullptr) {
    for (unsigned k = 0; k < relist->size; ++k) {
      std::free(relist->data[k].fragment);
      std::free(relist->data[k].shared_fragment);
    }
    std::free(relist->data);
    relist->data = nullptr;
  }
  relist->size = 0;
  release_branch_list(brnlist2);
  release_branch_list(brnlist1);
}
