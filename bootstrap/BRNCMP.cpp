// The counting of the bootstrap test: every branch of the data's tree whose OTU
// partition recurs among a replicate tree's branches gains one. Partitions are
// stored in a normal form, so equal divisions of the OTUs are equal bytes.
#include "bootstrap/BRNCMP.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

// A plain linear walk of the second list that the first equal block ends.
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

// The same answers from a hash table of the second list's partitions: a
// branch's count rises exactly when some block of the second list equals its
// own byte for byte, which is what the linear search finds. The table belongs
// to the thread and is kept from call to call.
class Partition_index {
 public:
  Partition_index() = default;
  Partition_index(const Partition_index&) = delete;
  Partition_index& operator=(const Partition_index&) = delete;
  ~Partition_index() { std::free(slots_); }

  // False when the table cannot have room for the list; the caller then
  // walks the list.
  bool build(const Btbrnlist* list, unsigned number_branchs, unsigned size_partition) {
    std::size_t size = 16;
    while (size < 2 * static_cast<std::size_t>(number_branchs)) size *= 2;
    if (size > capacity_) {
      std::free(slots_);
      slots_ = static_cast<std::uint32_t*>(std::malloc(size * sizeof(std::uint32_t)));
      capacity_ = slots_ == nullptr ? 0 : size;
      if (slots_ == nullptr) return false;
    }
    mask_ = size - 1;
    for (std::size_t s = 0; s < size; ++s) slots_[s] = EMPTY;
    list_ = list;
    size_partition_ = size_partition;
    for (unsigned k = 0; k < number_branchs; ++k) {
      std::size_t s = hash(list->ptr_brns[k].vptr_partition) & mask_;
      while (slots_[s] != EMPTY) s = (s + 1) & mask_;
      slots_[s] = k;
    }
    return true;
  }

  bool contains(const void* partition) const {
    for (std::size_t s = hash(partition) & mask_; slots_[s] != EMPTY; s = (s + 1) & mask_) {
      if (std::memcmp(partition, list_->ptr_brns[slots_[s]].vptr_partition, size_partition_) == 0) {
        return true;
      }
    }
    return false;
  }

 private:
  static constexpr std::uint32_t EMPTY = 0xFFFFFFFFu;

  std::size_t hash(const void* partition) const {
    const auto* bytes = static_cast<const unsigned char*>(partition);
    std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
    for (unsigned b = 0; b < size_partition_; ++b) {
      h = (h ^ bytes[b]) * 0x100000001B3ull;
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
  }

  std::uint32_t* slots_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t mask_ = 0;
  const Btbrnlist* list_ = nullptr;
  unsigned size_partition_ = 0;
};

thread_local Partition_index partition_index;

}  // namespace

int brncmp(Btbrnlist* branchlist1, const Btbrnlist* branchlist2, unsigned number_branchs,
           unsigned size_partition) {
  return brncmp(branchlist1, branchlist2, number_branchs, size_partition, Branch_search::INDEX);
}

int brncmp(Btbrnlist* branchlist1, const Btbrnlist* branchlist2, unsigned number_branchs,
           unsigned size_partition, Branch_search search) {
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

  Partition_index& index = partition_index;
  const bool indexed = search == Branch_search::INDEX &&
                       index.build(branchlist2, number_branchs, size_partition);
  for (unsigned i = 0; i < number_branchs; ++i) {
    Btbrn& branch = branchlist1->ptr_brns[i];
    if (indexed ? index.contains(branch.vptr_partition)
                : recurs(branch, branchlist2, number_branchs, size_partition)) {
      branch.bootstrap = static_cast<std::uint16_t>(branch.bootstrap + 1);
    }
  }
  return 0;
}
