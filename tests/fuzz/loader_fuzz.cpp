// The pre-scan and then the loader on arbitrary bytes, with the storage sized
// as the driver sizes it. The loader must stay inside the records it is given:
// the sanitizers catch any access past a block, and a successful load must
// leave every sample a name that ends inside the names block.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "input/GETNUM.hpp"
#include "input/PREPRE.hpp"
#include "records/PREPMM.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

// Every name pointer lies in the names block and its zero byte too.
bool names_inside(const Otulist& otulist, std::size_t size_block) {
  const char* block = otulist.name[0];
  for (std::size_t i = 0; i < otulist.size; ++i) {
    const char* name = otulist.name[i];
    if (name == nullptr || name < block || name >= block + size_block) return false;
    if (std::memchr(name, '\0', static_cast<std::size_t>(block + size_block - name)) == nullptr) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* path = fuzz_support::input_file(data, size);
  Datatype type_data = RESTRICTION_SITE;
  std::uint16_t enzymes = 0;
  std::uint16_t samples = 0;
  std::uint16_t size_names = 0;
  if (getnum(path, &type_data, &enzymes, &samples, &size_names) != 0) return 0;
  // The driver goes on only with an enzyme and two samples.
  if (enzymes == 0 || samples < 2) return 0;
  const auto number_branchs = static_cast<std::uint16_t>(2 * samples - 3);
  const auto size_partition = static_cast<std::uint16_t>((samples - 1) / CHARBIT + 1);

  Btbrnlist brnlist1;
  Btbrnlist brnlist2;
  Relist relist;
  Otulist otulist;
  Tvcdata wgt_re;
  Utmtx dst;
  Utmtx dstmtx;
  if (prepmm(&brnlist1, &brnlist2, &relist, &otulist, enzymes, samples, size_names,
             size_partition, &wgt_re, &dst, &dstmtx) != 0) {
    return 0;
  }
  if (brnlist1.size != number_branchs) std::abort();
  const int result = prepre(path, &relist, &otulist, enzymes, samples, size_names);
  if (result == 0) {
    std::size_t digits = 1;
    for (unsigned v = samples; v >= 10; v /= 10) ++digits;
    const std::size_t size_block =
        size_names != 0 ? size_names : static_cast<std::size_t>(samples) * (digits + 1);
    if (!names_inside(otulist, size_block)) std::abort();
  } else if (result < 21 || result > 28) {
    std::abort();  // the argument checks cannot fail on records prepmm made
  }
  finmm(&brnlist1, &brnlist2, &relist, &otulist, &wgt_re, &dst, &dstmtx);
  return 0;
}
