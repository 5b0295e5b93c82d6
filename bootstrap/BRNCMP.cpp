// The counting of the bootstrap test: every branch of the data's tree whose OTU
// partition recurs among a replicate tree's branches gains one. Partitions are
// stored in a normal form, so equal divisions of the OTUs are equal bytes.
#include "bootstrap/BRNCMP.hpp"

#include <cstring>

#include "records/MESSAGE.hpp"

namespace {

constexpr const char* MODULE = "BRNCMP";

bool has_all_partitions(const Btbrnlist* branchlist, unsigned number_branchs) {
  for (unsigned i = 0; i < number_branchs; ++i) {
    if (branchlist->ptr_brns[i].vptr_partition == nullptr) return false;
  }
  return true;
}

// A plain linear search that the first equal block ends.
bool recurs(const Btbrn& branch, const Btbrnlist* branchlist2, unsigned number_branchs,
            unsigned size_partition) {
  for (unsigned k = 0; k < number_branchs; ++k) {
    if (std::memcmp(branch.vptr_partition, branchlist2->ptr_brns[k].vptr_partition,
                    size_partition) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

int brncmp(Btbrnlist* branchlist1, const Btbrnlist* branchlist2, unsigned number_branchs,
           unsigned size_partition) {
  if (branchlist1 == nullptr) {
    file_line_error(MODULE);
    return 1;
  }
  kassert(branchlist1->size == number_branchs, "branchlist1->size == number_branchs");
  if (branchlist1->ptr_brns == nullptr) {
    file_line_error(MODULE);
    return 2;
  }
  if (!has_all_partitions(branchlist1, number_branchs)) {
    file_line_error(MODULE);
    return 3;
  }
  if (branchlist2 == nullptr) {
    file_line_error(MODULE);
    return 4;
  }
  kassert(branchlist2->size == number_branchs, "branchlist2->size == number_branchs");
  if (branchlist2->ptr_brns == nullptr) {
    file_line_error(MODULE);
    return 5;
  }
  if (!has_all_partitions(branchlist2, number_branchs)) {
    file_line_error(MODULE);
    return 6;
  }
  // With number_branchs = 2n - 3 this is 1 + (n - 1)/8, the partition size.
  kassert(size_partition == (1 + ((number_branchs + 1) / 2) / CHARBIT),
          "size_partition == (1+((number_branchs+1)/2)/CHARBIT)");
  if (number_branchs == 0) {
    run_time_warning("\r brncmp: no branch to compare\n");
    return 0;
  }

  for (unsigned i = 0; i < number_branchs; ++i) {
    Btbrn& branch = branchlist1->ptr_brns[i];
    if (recurs(branch, branchlist2, number_branchs, size_partition)) {
      branch.bootstrap = static_cast<std::uint16_t>(branch.bootstrap + 1);
    }
  }
  return 0;
}
