// kelvo-readtime: wall time of kelvo's own two readings of an input file, the
// pre-scan and the loader, with no listener installed, as kelvo reads it.
//
//   kelvo-readtime FILE.dat [RUNS]
//
// One line per run: "prescan S loader S" in seconds. The loader's progress
// lines go to the standard output as in a run of kelvo; redirect them.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "input/GETNUM.hpp"
#include "input/PREPRE.hpp"
#include "records/PREPMM.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: kelvo-readtime FILE.dat [RUNS]\n", stderr);
    return 2;
  }
  const int runs = argc == 3 ? std::atoi(argv[2]) : 1;
  for (int run = 0; run < runs; ++run) {
    Datatype type_data = RESTRICTION_SITE;
    std::uint16_t enzymes = 0, n = 0, size_names = 0;
    const auto start = std::chrono::steady_clock::now();
    if (getnum(argv[1], &type_data, &enzymes, &n, &size_names) != 0 || n < 2) return 1;
    const auto scanned = std::chrono::steady_clock::now();
    Btbrnlist brnlist1, brnlist2;
    Relist relist;
    Otulist otulist;
    Tvcdata wgt_re;
    Utmtx dst, dstmtx;
    const auto size_partition = static_cast<std::uint16_t>((n - 1) / CHARBIT + 1);
    if (prepmm(&brnlist1, &brnlist2, &relist, &otulist, enzymes, n, size_names, size_partition,
               &wgt_re, &dst, &dstmtx) != 0) {
      return 1;
    }
    const auto allocated = std::chrono::steady_clock::now();
    const int loaded = prepre(argv[1], &relist, &otulist, enzymes, n, size_names);
    const auto done = std::chrono::steady_clock::now();
    finmm(&brnlist1, &brnlist2, &relist, &otulist, &wgt_re, &dst, &dstmtx);
    if (loaded != 0) return 1;
    std::fprintf(stderr, "prescan %.3f loader %.3f\n",
                 std::chrono::duration<double>(scanned - start).count(),
                 std::chrono::duration<double>(done - allocated).count());
  }
  return 0;
}
