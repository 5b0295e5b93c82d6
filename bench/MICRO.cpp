// kelvo-micro: Google Benchmark timings of the work inside one bootstrap cycle
// (the site estimator, the two tree builders and the branch comparison) on
// simulated site data, in records allocated by prepmm as a run allocates them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/GENSEQ.hpp"
#include "bootstrap/BRNCMP.hpp"
#include "bootstrap/RSMPLC.hpp"
#include "distance/RESTST.hpp"
#include "records/PREPMM.hpp"
#include "records/RECORDS.hpp"
#include "tree/NJT.hpp"
#include "tree/UPGMA.hpp"

namespace {

// The records of one run on simulated data: n samples, K enzymes, every
// weight 1, the data's distances in dst; failure_ says why they could not be
// made (empty when they are ready).
class Run_data {
 public:
  Run_data(std::uint16_t n, std::uint16_t k) : n_(n), k_(k) {
    size_partition_ = static_cast<std::uint16_t>((n - 1) / CHARBIT + 1);
    const std::string data_set = " for n = " + std::to_string(n) + ", K = " + std::to_string(k);
    if (prepmm(&brnlist1_, &brnlist2_, &relist_, &otulist_, k, n, 0, size_partition_, &wgt_re_,
               &dst_, &dstmtx_) != 0) {
      failure_ = "prepmm failed" + data_set;
      return;
    }
    allocated_ = true;
    if (!fill(n, k)) {
      failure_ = "too few estimable enzymes" + data_set;
      return;
    }
    for (std::uint16_t e = 0; e < k; ++e) wgt_re_.data[e] = 1;
    if (restst(&relist_, n, &wgt_re_, &dst_, nullptr) != 0) failure_ = "restst failed" + data_set;
  }
  ~Run_data() {
    if (allocated_) finmm(&brnlist1_, &brnlist2_, &relist_, &otulist_, &wgt_re_, &dst_, &dstmtx_);
  }
  Run_data(const Run_data&) = delete;
  Run_data& operator=(const Run_data&) = delete;

  std::uint16_t n_, k_, size_partition_ = 0;
  Btbrnlist brnlist1_, brnlist2_;
  Relist relist_;
  Otulist otulist_;
  Tvcdata wgt_re_;
  Utmtx dst_, dstmtx_;
  std::string failure_;

 private:
  bool allocated_ = false;

  // The same simulation as kelvo-gendata with its default settings: the
  // estimable enzymes of the table, in its order, until K are found; false
  // when the table has fewer.
  bool fill(std::uint16_t n, std::uint16_t k) {
    gendata::Random tree_random(gendata::stream_seed(1, 0));
    gendata::Random root_random(gendata::stream_seed(1, 1));
    gendata::Random mutation_random(gendata::stream_seed(1, 2));
    const gendata::Tree tree = gendata::random_tree(n, gendata::Tree_model::YULE, 0.01, tree_random);
    std::vector<const gendata::Enzyme*> offered;
    for (const gendata::Enzyme& enzyme : gendata::enzyme_table()) offered.push_back(&enzyme);
    const auto found = gendata::find_sites(
        gendata::evolve(tree, gendata::random_sequence(16569, root_random), mutation_random), offered);
    std::uint16_t filled = 0;
    for (std::size_t e = 0; e < offered.size(); ++e) {
      const gendata::Enzyme& enzyme = *offered[e];
      if (filled == k) break;
      const gendata::Counts counts = gendata::site_counts(found[e]);
      if (!gendata::estimability(counts, n, "site").empty()) continue;
      Redata& data = relist_.data[filled++];
      data.number_bases = gendata::r_value(enzyme.site);
      for (std::size_t i = 0; i < counts.per_sample.size(); ++i) {
        data.fragment[i] = static_cast<std::uint16_t>(counts.per_sample[i]);
      }
      for (std::size_t p = 0; p < counts.shared.size(); ++p) {
        data.shared_fragment[p] = static_cast<std::uint16_t>(counts.shared[p]);
      }
    }
    return filled >= k;
  }
};

// One data set per (n, K), made on first use and kept for the whole program.
// Null, with the benchmark skipped, when it could not be made.
Run_data* data_for(benchmark::State& state, std::uint16_t n, std::uint16_t k) {
  static std::map<std::pair<int, int>, std::unique_ptr<Run_data>> cache;
  auto& slot = cache[{n, k}];
  if (!slot) slot = std::make_unique<Run_data>(n, k);
  if (!slot->failure_.empty()) {
    state.SkipWithError(slot->failure_.c_str());
    return nullptr;
  }
  return slot.get();
}

std::uint16_t arg16(const benchmark::State& state, std::size_t i) {
  return static_cast<std::uint16_t>(state.range(i));
}

void BM_restst(benchmark::State& state) {
  Run_data* data = data_for(state, arg16(state, 0), arg16(state, 1));
  if (data == nullptr) return;
  Run_data& d = *data;
  for (auto _ : state) {
    if (restst(&d.relist_, d.n_, &d.wgt_re_, &d.dstmtx_, nullptr) != 0) state.SkipWithError("restst");
    benchmark::DoNotOptimize(d.dstmtx_.data);
    benchmark::ClobberMemory();
  }
  state.counters["pairs"] = static_cast<double>(d.dst_.size);
}

// As a bootstrap cycle calls it: the weights of a replicate, drawn with
// replacement (about 63% of the enzymes weighted, some more than once).
void replicate(benchmark::State& state, restst_detail::Estimator estimator) {
  Run_data* data = data_for(state, arg16(state, 0), arg16(state, 1));
  if (data == nullptr) return;
  Run_data& d = *data;
  std::vector<std::uint16_t> weights(d.k_, 0);
  std::int16_t idum = -4321;
  Tvcdata wgt_re{d.k_, weights.data(), nullptr};
  if (rsmplc(&idum, d.k_, &wgt_re) != 0) state.SkipWithError("rsmplc");
  for (auto _ : state) {
    if (restst_detail::restst_with(estimator, &d.relist_, d.n_, &wgt_re, &d.dstmtx_, nullptr) != 0) {
      state.SkipWithError("restst");
    }
    benchmark::ClobberMemory();
  }
}

// As restst runs it: the widest lanes of the processor.
void BM_restst_replicate(benchmark::State& state) { replicate(state, restst_detail::Estimator::LANES); }

// Four lanes whatever the processor: what the eight lanes of AVX-512 gain.
void BM_restst_replicate_four_lanes(benchmark::State& state) {
  replicate(state, restst_detail::Estimator::FOUR_LANES);
}

void BM_restst_stderror(benchmark::State& state) {
  Run_data* data = data_for(state, arg16(state, 0), arg16(state, 1));
  if (data == nullptr) return;
  Run_data& d = *data;
  for (auto _ : state) {
    if (restst(&d.relist_, d.n_, &d.wgt_re_, &d.dst_, &d.dstmtx_) != 0) state.SkipWithError("restst");
    benchmark::ClobberMemory();
  }
}

void BM_upgma(benchmark::State& state) {
  Run_data* data = data_for(state, arg16(state, 0), 20);
  if (data == nullptr) return;
  Run_data& d = *data;
  for (auto _ : state) {
    if (upgma(&d.brnlist2_, d.n_, &d.dst_) != 0) state.SkipWithError("upgma");
    benchmark::ClobberMemory();
  }
}

void BM_njt(benchmark::State& state) {
  Run_data* data = data_for(state, arg16(state, 0), 20);
  if (data == nullptr) return;
  Run_data& d = *data;
  for (auto _ : state) {
    if (njt(&d.brnlist2_, d.n_, &d.dst_) != 0) state.SkipWithError("njt");
    benchmark::ClobberMemory();
  }
}

// The data's UPGMA tree against its NJ tree: two different trees, so that the
// comparison searches as it does for a replicate.
void BM_brncmp(benchmark::State& state) {
  Run_data* data = data_for(state, arg16(state, 0), 20);
  if (data == nullptr) return;
  Run_data& d = *data;
  if (upgma(&d.brnlist1_, d.n_, &d.dst_) != 0 || njt(&d.brnlist2_, d.n_, &d.dst_) != 0) {
    state.SkipWithError("tree");
    return;
  }
  const unsigned branches = 2u * d.n_ - 3u;
  for (auto _ : state) {
    if (brncmp(&d.brnlist1_, &d.brnlist2_, branches, d.size_partition_) != 0) {
      state.SkipWithError("brncmp");
    }
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_restst)->ArgsProduct({{256}, {20, 50, 100}})->Args({50, 20})->Args({100, 50})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_restst_replicate)->ArgsProduct({{256}, {20, 100}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_restst_replicate_four_lanes)->Args({256, 20})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_restst_stderror)->Args({256, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_upgma)->Arg(50)->Arg(100)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_njt)->Arg(50)->Arg(100)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_brncmp)->Arg(50)->Arg(100)->Arg(256)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
