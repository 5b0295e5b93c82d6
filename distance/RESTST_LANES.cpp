// The four-lane form of the site estimator: the pairs of restst iterated four
// at a time in SIMD lanes, with the bits, messages and ends of the run of
// the reference form in RESTST, and the lanes' inner loops built for the wider
// instructions a processor may have (KELVO_CLONES).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "distance/POWLOG.hpp"
#include "distance/RESTST.hpp"
#include "distance/RESTST_DETAIL.hpp"
#include "records/LANES.hpp"
#include "records/MESSAGE.hpp"

namespace restst_detail {

namespace {

using lanes::Lanes;
using lanes::LANES;
using lanes::Masks;

// The fast form of the loop over the pairs. Each pair goes through the same
// operations as in estimate_pair, in the same order and grouping; what
// estimate_pair repeats on identical inputs is done once:
//   - coef = (1 - P)^r_k, and with it (1 - coef)(2 - coef) and 2 - coef, is
//     the same value for every enzyme of the same r in a pass: one pow per
//     distinct r value of the weighted enzymes, for the four lanes at once;
//   - the numerators w_k r_k (mhat - m_ij) and w_k r_k mhat of a pair do not
//     change between its passes: they are formed for a whole block of pairs
//     at once, four pairs side by side, with the pairs' start enzymes and
//     their shared-sites tests;
//   - the start value and the first pass's denominators depend only on the
//     start enzyme and its counts m_i + m_j and m_ij, which most pairs share
//     with others: they are kept per such start key for the whole call.
// Four pairs iterate side by side, one per SIMD lane, each with its own P and
// its own number of passes; a lane whose pair has settled takes the next
// pair. nume and denom of a lane add their terms one by one in enzyme order.
// The pairs are finished (distance, standard error, messages, ends of the
// run) in blocks, strictly in pair order.

constexpr std::size_t BLOCK = 256;        // pairs iterated before they are finished in order
constexpr std::size_t MEMO_SLOTS = 1024;  // open addressing; a power of two
constexpr std::size_t MEMO_ENTRIES = MEMO_SLOTS / 2;
constexpr std::size_t MEMO_GROUPS = 8;    // r values that a kept first pass holds
constexpr std::size_t MEMO_STRIDE = 1 + 2 * MEMO_GROUPS;
constexpr std::size_t NO_PAIR = BLOCK;
// A row of the block's numerator tables, padded so that the numerators of
// one pair do not all fall into one set of the cache.
constexpr std::size_t BLOCK_STRIDE = BLOCK + 8;

// What a lane's pass needs: nothing (no pair left), its kept first pass, or
// its own denominators.
enum Pass : unsigned char { NO_PASS, KEPT_PASS, POW_PASS };

// What the iteration left for a pair of the block.
enum Pair_state : unsigned char { SETTLED, NO_START, SHARED_END, OVERFLOW_END, ITERATION_END };

struct Memo_slot {
  std::uint64_t key = 0;
  std::uint32_t generation = 0;  // live when equal to the call's generation
  std::uint32_t entry = 0;
};

struct Weighted {                // a weighted enzyme, in list order
  const std::uint16_t* fragment;
  const std::uint16_t* shared_fragment;
  std::uint32_t group;           // index of its r among the distinct r values
};

// The working tables of one thread, kept from call to call: the bootstrap
// cycles call restst once per replicate on every worker.
class Workspace {
 public:
  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() { release(); }

  // Room for number_weighted enzymes; false when the storage is refused, and
  // the caller then takes the reference.
  bool reserve(std::size_t number_weighted) {
    const std::size_t w = number_weighted == 0 ? 1 : number_weighted;
    if (w <= capacity_) return true;
    release();
    const std::size_t doubles =
        2 * w + 7 * w * LANES + 2 * BLOCK + MEMO_ENTRIES * MEMO_STRIDE + 2 * w * BLOCK_STRIDE;
    doubles_ = static_cast<double*>(std::calloc(doubles, sizeof(double)));
    weighted_ = static_cast<Weighted*>(std::calloc(w, sizeof(Weighted)));
    memo_ = static_cast<Memo_slot*>(std::calloc(MEMO_SLOTS, sizeof(Memo_slot)));
    if (doubles_ == nullptr || weighted_ == nullptr || memo_ == nullptr) {
      release();
      return false;
    }
    capacity_ = w;
    wr = doubles_;
    group_r = wr + w;
    a = group_r + w;
    b = a + w * LANES;
    d1 = b + w * LANES;
    d2 = d1 + w * LANES;
    coef = d2 + w * LANES;
    kept_d1 = coef + w * LANES;
    kept_d2 = kept_d1 + w * LANES;
    block_P = kept_d2 + w * LANES;
    block_distance = block_P + BLOCK;
    memo_values = block_distance + BLOCK;
    block_a = memo_values + MEMO_ENTRIES * MEMO_STRIDE;
    block_b = block_a + w * BLOCK_STRIDE;
    return true;
  }

  Weighted* weighted() const { return weighted_; }
  Memo_slot* memo() const { return memo_; }

  double* wr = nullptr;           // w_k * r_k, per weighted enzyme
  double* group_r = nullptr;      // the distinct r values, in order of first use
  double* a = nullptr;            // [enzyme][lane]: w_k r_k (mhat - m_ij) of the lane's pair
  double* b = nullptr;            // [enzyme][lane]: w_k r_k mhat of the lane's pair
  double* d1 = nullptr;           // [r value][lane]: (1 - coef)(2 - coef) of this pass
  double* d2 = nullptr;           // [r value][lane]: 2 - coef of this pass
  double* coef = nullptr;         // [r value][lane]: (1 - P)^r of this pass
  double* kept_d1 = nullptr;      // [r value][lane]: d1 of a lane's pass without a pow
  double* kept_d2 = nullptr;      // [r value][lane]: d2 of a lane's pass without a pow
  double* block_P = nullptr;      // final P of each pair of the block
  double* block_distance = nullptr;  // its distance, when no standard error is wanted
  double* memo_values = nullptr;  // per kept first pass: P, d1 per r value, d2 per r value
  double* block_a = nullptr;      // [enzyme][pair]: w_k r_k (mhat - m_ij) of each pair of the block
  double* block_b = nullptr;      // [enzyme][pair]: w_k r_k mhat
  std::uint32_t block_start[BLOCK] = {};       // its start enzyme, or the number weighted
  std::uint32_t block_impossible[BLOCK] = {};  // not 0 when some enzyme holds impossible counts
  Pair_state block_state[BLOCK] = {};
  unsigned block_i[BLOCK] = {};
  unsigned block_j[BLOCK] = {};
  std::uint32_t generation = 0;
  std::size_t memo_used = 0;

 private:
  void release() {
    std::free(doubles_);
    std::free(weighted_);
    std::free(memo_);
    doubles_ = nullptr;
    weighted_ = nullptr;
    memo_ = nullptr;
    capacity_ = 0;
  }
  double* doubles_ = nullptr;
  Weighted* weighted_ = nullptr;
  Memo_slot* memo_ = nullptr;
  std::size_t capacity_ = 0;
};

thread_local Workspace workspace;

struct Call {
  std::size_t n;
  std::size_t number_weighted;
  std::size_t number_groups;   // distinct r values among the weighted enzymes
  bool memo_on;                // first passes are kept (few enough r values)
  bool planned;                // the r values fit one plan of the pow
  Powlog_exponents plan;
};

// d1 = (1 - c)(2 - c) and d2 = 2 - c of every r value for the lanes in
// needs_pow; a lane outside it takes those of kept_d1 and kept_d2 (its kept
// first pass, or 1 when it has none). Stored four lanes at once, as
// lane_pass loads them.
[[gnu::always_inline]] inline void lane_denominators(const double* coef, std::size_t number_groups,
                                                    unsigned needs_pow, const double* kept_d1,
                                                    const double* kept_d2, double* d1,
                                                    double* d2) {
  const Masks lane_bit = {1, 2, 4, 8};
  const Masks computed = (lane_bit & static_cast<long long>(needs_pow)) != 0;
  for (std::size_t g = 0; g < number_groups; ++g) {
    const Lanes c = lanes::load(coef + g * LANES);
    const Lanes v1 = (1.0 - c) * (2.0 - c);
    const Lanes v2 = 2.0 - c;
    const Lanes k1 = lanes::load(kept_d1 + g * LANES);
    const Lanes k2 = lanes::load(kept_d2 + g * LANES);
    lanes::store(d1 + g * LANES, computed != 0 ? v1 : k1);
    lanes::store(d2 + g * LANES, computed != 0 ? v2 : k2);
  }
}

// One pass of the four lanes: their denominators into d1 and d2 (see
// lane_denominators), then lane l adds, in enzyme order, the quotients that
// the reference forms for its pair, and takes P = P1 nume / denom
// from its P1 = P[l]. Returns bit l set where the lane's pair has settled (P
// moved less than the tolerance, or came to 0).
[[gnu::always_inline]] inline unsigned lane_pass_body(
    const double* coef, std::size_t number_groups, unsigned needs_pow, const double* kept_d1,
    const double* kept_d2, double* d1, double* d2, const double* a, const double* b,
    const Weighted* weighted, std::size_t number_weighted, double* P) {
  lane_denominators(coef, number_groups, needs_pow, kept_d1, kept_d2, d1, d2);
  Lanes vnume = lanes::broadcast(0.0);
  Lanes vdenom = lanes::broadcast(0.0);
  for (std::size_t w = 0; w < number_weighted; ++w) {
    const std::size_t g = weighted[w].group;
    const Lanes va = lanes::load(a + w * LANES);
    const Lanes vb = lanes::load(b + w * LANES);
    const Lanes v1 = lanes::load(d1 + g * LANES);
    const Lanes v2 = lanes::load(d2 + g * LANES);
    vnume += va / v1;
    vdenom += vb / v2;
  }
  const Lanes P1 = {P[0], P[1], P[2], P[3]};
  const Lanes next = P1 * vnume / vdenom;
  const Lanes step = next - P1;
  const Lanes distance = step < 0.0 ? -step : step;  // fabs, NaN kept
  const Masks settled = (distance < TOLERANCE) | (next == 0.0);
  lanes::store(P, next);
  return lanes::mask_bits(settled);
}

// Each clone is a thin entry point around an inline body: clang refuses, in a
// function built for AVX2, a call of a lane helper that returns a vector.
KELVO_CLONES unsigned lane_pass(const double* coef, std::size_t number_groups, unsigned needs_pow,
                                const double* kept_d1, const double* kept_d2, double* d1,
                                double* d2, const double* a, const double* b,
                                const Weighted* weighted, std::size_t number_weighted, double* P) {
  return lane_pass_body(coef, number_groups, needs_pow, kept_d1, kept_d2, d1, d2, a, b, weighted,
                        number_weighted, P);
}

// base = 1 - P of the lanes in needs_pow, for the pow, and a stand-in in the
// others whose powers the pow forms directly (those of 0.5 would be exact
// powers of two, which it leaves to the scalar function); the P of lane l at
// P[l * stride], read lane by lane, as a lane that has just taken a pair
// stored it. Stored four lanes at once, as the pow loads them: a vector load
// of four separate stores would wait for them.
[[gnu::always_inline]] inline void lane_bases_body(const double* P, std::size_t stride,
                                                   unsigned needs_pow, double* base) {
  Lanes b = lanes::broadcast(0.75);
  for (std::size_t l = 0; l < LANES; ++l) {
    if ((needs_pow >> l & 1u) != 0) b[l] = 1.0 - P[l * stride];
  }
  lanes::store(base, b);
}

KELVO_CLONES void lane_bases(const double* P, std::size_t stride, unsigned needs_pow,
                             double* base) {
  lane_bases_body(P, stride, needs_pow, base);
}

std::uint64_t start_key(std::size_t start_w, unsigned start_sum, unsigned start_shared) {
  return (static_cast<std::uint64_t>(start_w) << 40) |
         (static_cast<std::uint64_t>(start_sum) << 20) | start_shared;
}

// The first pass kept for a start key, or null with *slot where to keep it.
const double* find_first_pass(const Workspace& ws, std::uint64_t key, std::size_t* slot) {
  std::size_t s = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & (MEMO_SLOTS - 1);
  for (;;) {
    const Memo_slot& m = ws.memo()[s];
    if (m.generation != ws.generation) break;
    if (m.key == key) return ws.memo_values + static_cast<std::size_t>(m.entry) * MEMO_STRIDE;
    s = (s + 1) & (MEMO_SLOTS - 1);
  }
  *slot = s;
  return nullptr;
}

// Keeps the first pass of lane l (its start P and this pass's denominators)
// for the pairs of the same start key.
void keep_first_pass(Workspace& ws, const Call& call, std::uint64_t key, double P, std::size_t l) {
  std::size_t slot = 0;
  if (ws.memo_used == MEMO_ENTRIES || find_first_pass(ws, key, &slot) != nullptr) return;
  Memo_slot& m = ws.memo()[slot];
  m.generation = ws.generation;
  m.key = key;
  m.entry = static_cast<std::uint32_t>(ws.memo_used++);
  double* entry = ws.memo_values + static_cast<std::size_t>(m.entry) * MEMO_STRIDE;
  entry[0] = P;
  for (std::size_t g = 0; g < call.number_groups; ++g) {
    entry[1 + g] = ws.d1[g * LANES + l];
    entry[1 + MEMO_GROUPS + g] = ws.d2[g * LANES + l];
  }
}

// Four 32-bit integers, as the counts of four pairs, and the 16-bit counts
// of four neighbouring pairs as they are stored.
typedef std::int32_t Counts __attribute__((vector_size(LANES * sizeof(std::int32_t))));
typedef std::uint16_t Stored_counts __attribute__((vector_size(LANES * sizeof(std::uint16_t))));

// The numerators w_k r_k (mhat - m_ij) and w_k r_k mhat of every weighted
// enzyme for the count pairs of a block, whose pair indices run on from k0,
// into column q of block_a and block_b (row w); with each pair's start enzyme
// (the first weighted one of which it shares a site, or number_weighted) and
// whether some enzyme holds counts that no pair can have. Four pairs of one
// sample i side by side, whose counts lie side by side; the pairs where a
// group of four would cross into the next i one by one.
[[gnu::always_inline]] inline void block_numerators_body(
    const Weighted* weighted, std::size_t number_weighted, const unsigned* block_i,
    const unsigned* block_j, std::size_t k0, std::size_t count, const double* wr, double* block_a,
    double* block_b, std::uint32_t* block_start, std::uint32_t* block_impossible) {
  const std::int32_t none = static_cast<std::int32_t>(number_weighted);
  std::size_t q = 0;
  while (q < count) {
    const std::size_t i = block_i[q];
    const std::size_t j = block_j[q];
    if (q + LANES <= count && block_i[q + LANES - 1] == i) {
      Counts impossible = {0, 0, 0, 0};
      Counts start = {none, none, none, none};
      for (std::size_t w = 0; w < number_weighted; ++w) {
        const std::uint16_t* fragment = weighted[w].fragment;
        Stored_counts stored_j;
        Stored_counts stored_ij;
        std::memcpy(&stored_j, fragment + j, sizeof stored_j);
        std::memcpy(&stored_ij, weighted[w].shared_fragment + k0 + q, sizeof stored_ij);
        const std::int32_t count_i = fragment[i];
        const Counts m_i = {count_i, count_i, count_i, count_i};
        const Counts m_j = __builtin_convertvector(stored_j, Counts);
        const Counts m_ij = __builtin_convertvector(stored_ij, Counts);
        const Lanes mhat = __builtin_convertvector(m_i + m_j, Lanes) / 2.0;
        lanes::store(block_a + w * BLOCK_STRIDE + q,
                     wr[w] * (mhat - __builtin_convertvector(m_ij, Lanes)));
        lanes::store(block_b + w * BLOCK_STRIDE + q, wr[w] * mhat);
        impossible |= (m_ij > m_i) | (m_ij > m_j);
        const std::int32_t here = static_cast<std::int32_t>(w);
        start = ((start == none) & (m_ij != 0)) != 0 ? Counts{here, here, here, here} : start;
      }
      for (std::size_t l = 0; l < LANES; ++l) {
        block_start[q + l] = static_cast<std::uint32_t>(start[l]);
        block_impossible[q + l] = static_cast<std::uint32_t>(impossible[l]);
      }
      q += LANES;
      continue;
    }
    unsigned impossible = 0;
    std::size_t start = number_weighted;
    for (std::size_t w = 0; w < number_weighted; ++w) {
      const unsigned m_i = weighted[w].fragment[i];
      const unsigned m_j = weighted[w].fragment[j];
      const unsigned m_ij = weighted[w].shared_fragment[k0 + q];
      const double mhat = static_cast<double>(m_i + m_j) / 2.0;
      block_a[w * BLOCK_STRIDE + q] = wr[w] * (mhat - static_cast<double>(m_ij));
      block_b[w * BLOCK_STRIDE + q] = wr[w] * mhat;
      impossible |= static_cast<unsigned>(m_ij > m_i) | static_cast<unsigned>(m_ij > m_j);
      if (start == number_weighted && m_ij != 0) start = w;
    }
    block_start[q] = static_cast<std::uint32_t>(start);
    block_impossible[q] = impossible;
    ++q;
  }
}

KELVO_CLONES void block_numerators(const Weighted* weighted, std::size_t number_weighted,
                                   const unsigned* block_i, const unsigned* block_j,
                                   std::size_t k0, std::size_t count, const double* wr,
                                   double* block_a, double* block_b, std::uint32_t* block_start,
                                   std::uint32_t* block_impossible) {
  block_numerators_body(weighted, number_weighted, block_i, block_j, k0, count, wr, block_a,
                        block_b, block_start, block_impossible);
}

struct Lane {                     // its P is kept apart, with those of the other lanes
  std::size_t pair = NO_PAIR;     // index in the block
  unsigned iteration = 0;
  const double* first = nullptr;  // the kept first pass of its start key, if any
  std::uint64_t key = 0;
};

// Iterates the pairs of one block and leaves each one's state and final P.
class Block_iteration {
 public:
  Block_iteration(const Call& call, Workspace& ws, std::size_t count)
      : call_(call), ws_(ws), count_(count) {}

  void run() {
    block_numerators(ws_.weighted(), call_.number_weighted, ws_.block_i, ws_.block_j,
                     pair_index(ws_.block_i[0], ws_.block_j[0], call_.n), count_, ws_.wr,
                     ws_.block_a, ws_.block_b, ws_.block_start, ws_.block_impossible);
    for (std::size_t l = 0; l < LANES; ++l) load(l);
    for (;;) {
      bool any = false;
      unsigned needs_pow = 0;  // bit l: lane l computes its denominators this pass
      for (std::size_t l = 0; l < LANES; ++l) {
        const Pass pass = begin_pass(l);
        if (pass != NO_PASS) any = true;
        if (pass == POW_PASS) needs_pow |= 1u << l;
      }
      if (!any) return;
      powers(needs_pow);
      double start[LANES];
      for (std::size_t l = 0; l < LANES; ++l) start[l] = P_[l];
      const unsigned settled =
          lane_pass(ws_.coef, call_.number_groups, needs_pow, ws_.kept_d1, ws_.kept_d2, ws_.d1,
                    ws_.d2, ws_.a, ws_.b, ws_.weighted(), call_.number_weighted, P_);
      // A first pass is kept for the pairs of the same start key.
      for (std::size_t l = 0; l < LANES; ++l) {
        if ((needs_pow >> l & 1u) == 0) continue;
        const Lane& lane = lanes_[l];
        if (lane.iteration == 0 && call_.memo_on) {
          keep_first_pass(ws_, call_, lane.key, start[l], l);
        }
      }
      for (std::size_t l = 0; l < LANES; ++l) {
        Lane& lane = lanes_[l];
        if (lane.pair == NO_PAIR) continue;
        if ((settled >> l & 1u) != 0) {
          ws_.block_state[lane.pair] = SETTLED;
          ws_.block_P[lane.pair] = P_[l];
          load(l);
        } else {
          lane.iteration += 1;
        }
      }
    }
  }

 private:
  void end_pair(std::size_t l, Pair_state state) {
    ws_.block_state[lanes_[l].pair] = state;
    stopped_ = true;  // the pairs after this one are never needed
  }

  // Gives lane l the next pair of the block that needs an iteration; pairs
  // without a start enzyme and a failing shared-sites test are left to the
  // finishing sweep. An empty lane adds 0/d to its sums, never read.
  void load(std::size_t l) {
    Lane& lane = lanes_[l];
    lane.pair = NO_PAIR;
    while (!stopped_ && next_ < count_) {
      const std::size_t q = next_++;
      if (ws_.block_impossible[q] != 0) {
        lane.pair = q;
        end_pair(l, SHARED_END);
        break;
      }
      const std::size_t start_w = ws_.block_start[q];
      const std::size_t number_weighted = call_.number_weighted;
      if (start_w == number_weighted) {
        ws_.block_state[q] = NO_START;
        continue;
      }
      for (std::size_t w = 0; w < number_weighted; ++w) {
        ws_.a[w * LANES + l] = ws_.block_a[w * BLOCK_STRIDE + q];
        ws_.b[w * LANES + l] = ws_.block_b[w * BLOCK_STRIDE + q];
      }
      const std::size_t i = ws_.block_i[q];
      const std::size_t j = ws_.block_j[q];
      const std::size_t k_pair = pair_index(i, j, call_.n);
      const Weighted* weighted = ws_.weighted();
      const Weighted& s = weighted[start_w];
      const Sites start = {ws_.group_r[s.group], s.fragment[i], s.fragment[j],
                           s.shared_fragment[k_pair]};
      lane.pair = q;
      lane.iteration = 0;
      lane.key = start_key(start_w, start.m_i + start.m_j, start.m_ij);
      std::size_t slot = 0;
      lane.first = call_.memo_on ? find_first_pass(ws_, lane.key, &slot) : nullptr;
      P_[l] = lane.first != nullptr ? lane.first[0] : start_of(start);
      keep_denominators(l, lane.first);
      return;
    }
    lane.pair = NO_PAIR;
    keep_denominators(l, nullptr);
    for (std::size_t w = 0; w < call_.number_weighted; ++w) {
      ws_.a[w * LANES + l] = 0.0;
      ws_.b[w * LANES + l] = 0.0;
    }
  }

  // What lane l takes for its denominators in a pass without a pow of its
  // own: those of its kept first pass, or 1 (a lane without a pair).
  void keep_denominators(std::size_t l, const double* first) {
    for (std::size_t g = 0; g < call_.number_groups; ++g) {
      ws_.kept_d1[g * LANES + l] = first != nullptr ? first[1 + g] : 1.0;
      ws_.kept_d2[g * LANES + l] = first != nullptr ? first[1 + MEMO_GROUPS + g] : 1.0;
    }
  }

  // The tests at the start of lane l's pass. The denominators of a lane without
  // a pair, and of a first pass kept for its start key, were set when it took
  // its pair (keep_denominators); the others come from its pow.
  Pass begin_pass(std::size_t l) {
    Lane& lane = lanes_[l];
    while (lane.pair != NO_PAIR) {
      if (lane.iteration == MAXIMUM_ITERATION) {
        end_pair(l, ITERATION_END);
        load(l);
        continue;
      }
      if (!(0.0 < P_[l] && P_[l] < 1.0)) {
        end_pair(l, OVERFLOW_END);
        load(l);
        continue;
      }
      break;
    }
    if (lane.pair == NO_PAIR) return NO_PASS;
    if (lane.iteration == 0 && lane.first != nullptr) return KEPT_PASS;
    return POW_PASS;
  }

  // coef = (1 - P)^r of every lane in needs_pow and r value, four lanes in
  // one call (the bits of one scalar pow each); a lane outside needs_pow
  // computes on a stand-in base, never read.
  void powers(unsigned needs_pow) {
    if (needs_pow == 0) return;
    alignas(32) double base[LANES];
    lane_bases(P_, 1, needs_pow, base);
    if (call_.planned) {
      powlog_pow4_planned(call_.plan, base, ws_.coef);
    } else {
      powlog_pow4_each(base, ws_.group_r, call_.number_groups, ws_.coef);
    }
  }

  const Call& call_;
  Workspace& ws_;
  std::size_t count_;
  std::size_t next_ = 0;
  bool stopped_ = false;
  Lane lanes_[LANES];
  double P_[LANES] = {};
};

// Sets up the call's tables: the weighted enzymes in list order with w_k r_k
// and their distinct r values. False when the storage is refused.
bool prepare_call(const Relist* rslist, std::size_t n, const Tvcdata* wgt_re, Workspace& ws,
                  Call* call) {
  std::size_t number_weighted = 0;
  for (std::size_t k = 0; k < rslist->size; ++k) {
    if (wgt_re->data[k] != 0) ++number_weighted;
  }
  if (!ws.reserve(number_weighted)) return false;
  call->n = n;
  call->number_weighted = number_weighted;
  call->number_groups = 0;
  std::size_t w = 0;
  for (std::size_t k = 0; k < rslist->size; ++k) {
    const unsigned weight = wgt_re->data[k];
    if (weight == 0) continue;
    const Redata& enzyme = rslist->data[k];
    // Equal r values, positive and finite, are equal bit for bit.
    std::size_t g = 0;
    while (g < call->number_groups && !(ws.group_r[g] == enzyme.number_bases)) ++g;
    if (g == call->number_groups) ws.group_r[call->number_groups++] = enzyme.number_bases;
    ws.weighted()[w] = {enzyme.fragment, enzyme.shared_fragment, static_cast<std::uint32_t>(g)};
    ws.wr[w] = static_cast<double>(weight) * enzyme.number_bases;
    ++w;
  }
  call->memo_on = call->number_groups <= MEMO_GROUPS;
  call->planned = call->number_groups <= Powlog_exponents::MOST;
  if (call->planned) powlog_plan(ws.group_r, call->number_groups, &call->plan);
  ws.memo_used = 0;
  if (++ws.generation == 0) {  // after 2^32 calls: clear the slots once
    for (std::size_t s = 0; s < MEMO_SLOTS; ++s) ws.memo()[s] = Memo_slot{};
    ws.generation = 1;
  }
  return true;
}

// argument = 1 - P/0.75 for the P of the pairs waiting[0 .. filled - 1] (P =
// 0 in the other lanes, whose logarithm is never read), stored at once, as
// the four-lane logarithm loads them: a vector load of four separate stores
// would wait for them.
[[gnu::always_inline]] inline void log_arguments_body(const double* P, const std::size_t* waiting,
                                                      std::size_t filled, double* argument) {
  Lanes p = lanes::broadcast(0.0);
  for (std::size_t l = 0; l < filled; ++l) p[l] = P[waiting[l]];
  const Lanes a = 1.0 - p / 0.75;
  lanes::store(argument, a);
}

KELVO_CLONES void log_arguments(const double* P, const std::size_t* waiting, std::size_t filled,
                                double* argument) {
  log_arguments_body(P, waiting, filled, argument);
}

// The distances of the settled pairs of a block, as final_values gives them
// without standard errors (which print nothing), their logarithms four at a
// time.
void block_distances(Workspace& ws, std::size_t count) {
  std::size_t waiting[LANES];
  std::size_t filled = 0;
  const auto flush = [&]() {
    alignas(32) double argument[LANES];
    log_arguments(ws.block_P, waiting, filled, argument);
    double logarithm[LANES];
    powlog_log4(argument, logarithm);
    for (std::size_t l = 0; l < filled; ++l) ws.block_distance[waiting[l]] = -0.75 * logarithm[l];
    filled = 0;
  };
  for (std::size_t q = 0; q < count; ++q) {
    if (ws.block_state[q] != SETTLED) continue;
    const double P = ws.block_P[q];
    if (P >= 0.75) {
      ws.block_distance[q] = SATURATED;
    } else if (!(P > 0.0)) {
      ws.block_distance[q] = 0.0;
    } else {
      waiting[filled] = q;
      if (++filled == LANES) flush();
    }
  }
  if (filled > 0) flush();
}

// Every pair, block by block; each block is finished in pair order, so that
// messages and ends of the run come exactly where the reference has them:
// 0, or RUN_ENDS after the message of the pair that ends it.
int estimate_all(const Relist* rslist, std::uint16_t number_samples, const Tvcdata* wgt_re,
                 Utmtx* dst, Utmtx* stddst, const Call& call, Workspace& ws) {
  const std::size_t n = number_samples;
  const Boolean bvar = stddst != nullptr ? TRUE : FALSE;
  std::size_t i = 0;
  std::size_t j = 1;
  while (i + 1 < n) {
    std::size_t count = 0;
    for (; count < BLOCK && i + 1 < n; ++count) {
      ws.block_i[count] = static_cast<unsigned>(i);
      ws.block_j[count] = static_cast<unsigned>(j);
      if (++j == n) {
        ++i;
        j = i + 1;
      }
    }
    Block_iteration(call, ws, count).run();
    if (bvar == FALSE) block_distances(ws, count);
    for (std::size_t q = 0; q < count; ++q) {
      const unsigned pi = ws.block_i[q];
      const unsigned pj = ws.block_j[q];
      const std::size_t k_pair = pair_index(pi, pj, n);
      double distance = 0.0;
      double stderror = 0.0;
      switch (ws.block_state[q]) {
        case SHARED_END: return too_many_shared_end();
        case OVERFLOW_END: return overflow_end();
        case ITERATION_END: return iteration_end();
        case NO_START: {
          // The pair shares no site of any weighted enzyme: the rare pair
          // with its own message, as the reference form gives it.
          const Pair_estimate estimate =
              estimate_pair(rslist, number_samples, wgt_re, pi, pj, bvar);
          if (estimate.status != 0) return estimate.status;
          distance = estimate.distance;
          stderror = estimate.stderror;
          break;
        }
        case SETTLED:
          if (bvar == FALSE) {
            distance = ws.block_distance[q];
          } else {
            final_values(rslist, wgt_re, pi, pj, k_pair, ws.block_P[q], bvar, &distance,
                         &stderror);
          }
          break;
      }
      dst->data[k_pair] = distance;
      if (bvar == TRUE) stddst->data[k_pair] = stderror;
    }
  }
  return 0;
}

}  // namespace

Lanes_result estimate_lanes(const Relist* rslist, std::uint16_t number_samples,
                            const Tvcdata* wgt_re, Utmtx* dst, Utmtx* stddst) {
  Workspace& ws = workspace;
  Call call{};
  if (!prepare_call(rslist, number_samples, wgt_re, ws, &call)) return Lanes_result::REFUSED;
  if (estimate_all(rslist, number_samples, wgt_re, dst, stddst, call, ws) != 0) {
    return Lanes_result::RUN_ENDS;
  }
  return Lanes_result::ESTIMATED;
}

}  // namespace restst_detail
