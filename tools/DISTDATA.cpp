// The distances of an input file, read and estimated exactly as a kelvo run
// does it: the pre-scan, the checks of its numbers, the run's storage, the
// loader, the equal weights and the estimator of the data's type; for the leaf
// order, kelvo's UPGMA tree of those distances.
#include "tools/DISTDATA.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "distance/RESTFG.hpp"
#include "distance/RESTST.hpp"
#include "input/GETNUM.hpp"
#include "input/PREPRE.hpp"
#include "records/PREPMM.hpp"
#include "records/SETEWGT.hpp"
#include "tools/TREEFILE.hpp"
#include "tree/UPGMA.hpp"

namespace {

// getnum writes type_data only for a valid "?T" entry.
constexpr Datatype TYPE_UNTOUCHED = static_cast<Datatype>(0xFFFF);

// The loader echoes every enzyme's title to the standard output, where the
// caller's result goes: while it reads, the standard output leads nowhere.
class Quiet_stdout {
  int saved_ = -1;

 public:
  Quiet_stdout() {
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0) return;
    saved_ = ::dup(STDOUT_FILENO);
    if (saved_ >= 0) ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~Quiet_stdout() {
    std::fflush(stdout);
    if (saved_ < 0) return;
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  Quiet_stdout(const Quiet_stdout&) = delete;
  Quiet_stdout& operator=(const Quiet_stdout&) = delete;
};

struct Runstorage {  // the records a kelvo run owns
  Btbrnlist brnlist1, brnlist2;
  Relist relist;
  Otulist otulist;
  Tvcdata wgt_re;
  Utmtx dst, dstmtx;
  bool allocated = false;
  ~Runstorage() {
    if (allocated) finmm(&brnlist1, &brnlist2, &relist, &otulist, &wgt_re, &dst, &dstmtx);
  }
};

// The leaf order of the UPGMA tree in brnlist, as kelvo-tree draws upgma.tre.
std::vector<unsigned> leaf_order_of(const Btbrnlist& brnlist, unsigned n) {
  Treefile tree;
  tree.number_otus = n;
  for (unsigned k = 0; k < brnlist.size; ++k) {
    const Btbrn& brn = brnlist.ptr_brns[k];
    tree.branches.push_back(Treebranch{brn.nodeid1, brn.nodeid2, brn.length, brn.bootstrap, 0});
  }
  std::vector<unsigned> order;
  for (unsigned leaf : leaf_order(root_tree(tree, Rooting::UPGMA))) order.push_back(leaf - 1);
  return order;
}

}  // namespace

int estimate_file(const char* infile, const Distrequest& request, Distdata& data) {
  Datatype type_data = TYPE_UNTOUCHED;
  std::uint16_t number_restriction_enzymes = 0;
  std::uint16_t number_samples = 0;
  std::uint16_t size_sample_names = 0;
  if (getnum(infile, &type_data, &number_restriction_enzymes, &number_samples,
             &size_sample_names) != 0) {
    std::fputs("\r kelvoata:(getnum) fail to obtain parameters from the file\n", stderr);
    return 1;
  }
  if (number_restriction_enzymes == 0) {
    std::fputs("\r kelvo: no restriction enzyme data are registered\n", stderr);
    return 1;
  }
  if (number_samples < 2) {
    std::fputs("\r kelvo: less than 2 samples\n", stderr);
    return 1;
  }
  if (type_data == TYPE_UNTOUCHED) {
    std::fputs("\r kelvo: no valid type of data (?T) is registered\n", stderr);
    return 1;
  }
  const unsigned n = number_samples;
  Runstorage run;
  const auto size_partition = static_cast<std::uint16_t>((n - 1) / CHARBIT + 1);
  if (prepmm(&run.brnlist1, &run.brnlist2, &run.relist, &run.otulist, number_restriction_enzymes,
             number_samples, size_sample_names, size_partition, &run.wgt_re, &run.dst,
             &run.dstmtx) != 0) {
    std::fputs("\r kelvo:(prepmm) fail to allocate memory\n", stderr);
    return 1;
  }
  run.allocated = true;
  int loaded = 0;
  {
    const Quiet_stdout quiet;
    loaded = prepre(infile, &run.relist, &run.otulist, number_restriction_enzymes, number_samples,
                    size_sample_names);
  }
  if (loaded != 0) {
    std::fputs("\r kelvo:(prepgn) fail to register data\n", stderr);
    return 1;
  }
  if (stewgt(number_restriction_enzymes, &run.wgt_re) != 0) {
    std::fputs("\r kelvo:(stewgt) fail to weight the restriction enzyme data equally\n", stderr);
    return 1;
  }
  const bool with_stderrors = request.stderrors && type_data == RESTRICTION_SITE;
  if (type_data == RESTRICTION_SITE) {
    if (restst(&run.relist, number_samples, &run.wgt_re, &run.dst,
               with_stderrors ? &run.dstmtx : nullptr) != 0) {
      std::fputs("\r kelvo:(restst) fail to estimate distances\n", stderr);
      return 1;
    }
  } else if (restfg(&run.relist, number_samples, &run.wgt_re, &run.dst) != 0) {
    std::fputs("\r kelvo:(restfg) fail to estimate distances\n", stderr);
    return 1;
  }
  data.type_data = type_data;
  data.names.assign(run.otulist.name, run.otulist.name + n);
  data.distances.assign(run.dst.data, run.dst.data + run.dst.size);
  data.stderrors.clear();
  if (with_stderrors) data.stderrors.assign(run.dstmtx.data, run.dstmtx.data + run.dstmtx.size);
  data.upgma_order.clear();
  if (request.upgma_order) {
    if (n < 3) {
      data.upgma_order = {0, 1};
    } else if (upgma(&run.brnlist1, number_samples, &run.dst) != 0) {
      std::fputs("\r kelvo:(upgma) fail to construct UPGMA tree\n", stderr);
      return 1;
    } else {
      data.upgma_order = leaf_order_of(run.brnlist1, n);
    }
  }
  return 0;
}
