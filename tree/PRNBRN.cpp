// Writes one tree file: the line of counts, one line per OTU with its name, and
// one line per branch with its node numbers, length and bootstrap count, all
// straight from the records in their order.
#include "tree/PRNBRN.hpp"

#include "records/MESSAGE.hpp"

namespace {
constexpr const char* MODULE = "PRNBRN";
}

int prnbrn(const Btbrnlist* branchlist, std::FILE* fileout, const Otulist* otulist,
           unsigned number_replications, unsigned number_otus) {
  const unsigned number_branchs = 2 * number_otus - 3;
  if (branchlist == nullptr) {
    file_line_error(MODULE);
    return 1;
  }
  kassert(branchlist->size == number_branchs, "branchlist->size == number_branchs");
  if (branchlist->ptr_brns == nullptr) {
    file_line_error(MODULE);
    return 2;
  }
  if (fileout == nullptr) {
    file_line_error(MODULE);
    return 3;
  }
  if (otulist == nullptr) {
    file_line_error(MODULE);
    return 4;
  }
  kassert(otulist->size == number_otus, "otulist->size == number_otus");
  if (otulist->name == nullptr) {
    file_line_error(MODULE);
    return 5;
  }
  for (unsigned k = 0; k < number_otus; ++k) {
    if (otulist->name[k] == nullptr) {
      file_line_error(MODULE);
      return 6;
    }
  }
  if (number_otus == 0) {
    run_time_warning("\r prnbrn: no otu available\n");
    return 0;
  }
  if (number_otus == 1) {
    run_time_warning("\r prnbrn; no branch available\n");
    return 0;
  }

  // The outcome of the writes is not examined: a failing stream changes no result.
  std::fprintf(fileout, "%u otus  %u replications\n", number_otus, number_replications);
  for (unsigned k = 0; k < number_otus; ++k) {
    std::fprintf(fileout, "%u %-32s\n", k + 1, otulist->name[k]);
  }
  for (unsigned b = 0; b < number_branchs; ++b) {
    const Btbrn& brn = branchlist->ptr_brns[b];
    std::fprintf(fileout, "%u and %u  %f  %u\n", static_cast<unsigned>(brn.nodeid1),
                 static_cast<unsigned>(brn.nodeid2), brn.length,
                 static_cast<unsigned>(brn.bootstrap));
  }
  return 0;
}
