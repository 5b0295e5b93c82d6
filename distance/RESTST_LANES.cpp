// The lane form of the site estimator: the pairs of restst iterated four at
// a time in SIMD lanes (the later passes eight at a time where the processor
// has AVX-512), with the bits, messages and ends of the run of the reference
// form in RESTST, and the lanes' inner loops built for the wider instructions
// a processor may have (KELVO_CLONES_AVX512, KELVO_WIDE).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
//     distinct r value of the weighted enzymes, for four pairs at once;
//   - the numerators w_k r_k (mhat - m_ij) and w_k r_k mhat of a pair do not
//     change between its passes: they are formed for a whole block of pairs
//     at once, four pairs side by side, with the pairs' start enzymes and
//     their shared-sites tests;
//   - the start value and the first pass's denominators depend only on the
//     start enzyme and its counts m_i + m_j and m_ij, which most pairs share
//     with others: they are kept per such start key for the whole call.
// The pairs of a block make their passes together: the first pass of every
// pair of the block, four neighbouring pairs side by side, then each later
// pass over the pairs still unsettled, four of them side by side, every lane
// with a pow of its own (eight pairs side by side where the processor has
// AVX-512, whose divisions of eight lanes take the time of four). A pass of a pair depends on nothing but the pair, so
// the order in which the pairs make their passes changes no bit. nume and
// denom of a lane add their terms one by one in enzyme order. The pairs are
// finished (distance, standard error, messages, ends of the run) in blocks,
// strictly in pair order.

constexpr std::size_t BLOCK = 256;        // pairs iterated before they are finished in order
constexpr std::size_t MOST_LANES = 8;     // the widest lanes of a pass
constexpr std::size_t MEMO_SLOTS = 1024;  // open addressing; a power of two
constexpr std::size_t MEMO_ENTRIES = MEMO_SLOTS / 2;
constexpr std::size_t MEMO_GROUPS = 8;    // r values that a kept first pass holds
constexpr std::size_t MEMO_STRIDE = 1 + 2 * MEMO_GROUPS;
constexpr std::uint32_t NO_ENTRY = 0xffffffffu;
// A row of the block's tables, padded so that the numerators of one pair do
// not all fall into one set of the cache, and so that the four lanes of the
// last pairs of a block read and write inside it.
constexpr std::size_t BLOCK_STRIDE = BLOCK + 8;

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
    const std::size_t doubles = 2 * w + 3 * w * MOST_LANES + 2 * BLOCK_STRIDE +
                                MEMO_ENTRIES * MEMO_STRIDE + 4 * w * BLOCK_STRIDE;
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
    coef = group_r + w;
    d1 = coef + w * MOST_LANES;
    d2 = d1 + w * MOST_LANES;
    block_P = d2 + w * MOST_LANES;
    block_distance = block_P + BLOCK_STRIDE;
    memo_values = block_distance + BLOCK_STRIDE;
    block_a = memo_values + MEMO_ENTRIES * MEMO_STRIDE;
    block_b = block_a + w * BLOCK_STRIDE;
    first_d1 = block_b + w * BLOCK_STRIDE;
    first_d2 = first_d1 + w * BLOCK_STRIDE;
    return true;
  }

  Weighted* weighted() const { return weighted_; }
  Memo_slot* memo() const { return memo_; }

  double* wr = nullptr;           // w_k * r_k, per weighted enzyme
  double* group_r = nullptr;      // the distinct r values, in order of first use
  double* coef = nullptr;         // [r value][lane]: (1 - P)^r of the lanes' pass
  double* d1 = nullptr;           // [r value][lane]: (1 - coef)(2 - coef)
  double* d2 = nullptr;           // [r value][lane]: 2 - coef
  double* block_P = nullptr;      // P of each pair of the block, at last its final P
  double* block_distance = nullptr;  // its distance, when no standard error is wanted
  double* memo_values = nullptr;  // per kept first pass: P, d1 per r value, d2 per r value
  double* block_a = nullptr;      // [enzyme][pair]: w_k r_k (mhat - m_ij) of each pair of the block
  double* block_b = nullptr;      // [enzyme][pair]: w_k r_k mhat
  double* first_d1 = nullptr;     // [r value][pair]: d1 of each pair's first pass
  double* first_d2 = nullptr;     // [r value][pair]: d2 of each pair's first pass
  std::uint32_t block_start[BLOCK] = {};       // its start enzyme, or the number weighted
  std::uint32_t block_impossible[BLOCK] = {};  // not 0 when some enzyme holds impossible counts
  std::uint32_t block_entry[BLOCK] = {};       // its kept first pass, or NO_ENTRY
  std::uint32_t unsettled[2][BLOCK] = {};      // the pairs of this pass and of the next, in order
  std::uint32_t computed[BLOCK] = {};          // the pairs whose first pass takes a pow
  unsigned char block_settled[BLOCK_STRIDE] = {};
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
  bool wide;                   // the later passes run in eight lanes
  Powlog_exponents plan;
};

// coef = (1 - P)^r of every r value for the four lanes of base = 1 - P.
void powers(const Call& call, const double* group_r, const double* base, double* coef) {
  if (call.planned) {
    powlog_pow4_planned(call.plan, base, coef);
  } else {
    powlog_pow4_each(base, group_r, call.number_groups, coef);
  }
}

// d1 = (1 - c)(2 - c) and d2 = 2 - c of every r value from coef, four lanes
// at once.
[[gnu::always_inline]] inline void lane_denominators(const double* coef, std::size_t number_groups,
                                                    double* d1, double* d2) {
  for (std::size_t g = 0; g < number_groups; ++g) {
    const Lanes c = lanes::load(coef + g * LANES);
    lanes::store(d1 + g * LANES, (1.0 - c) * (2.0 - c));
    lanes::store(d2 + g * LANES, 2.0 - c);
  }
}

// The end of a pass of four lanes: P = P1 nume / denom, and bit l set where
// lane l's pair has settled (P moved less than the tolerance, or came to 0).
[[gnu::always_inline]] inline unsigned lane_update(const Lanes& P1, const Lanes& vnume,
                                                   const Lanes& vdenom, Lanes* P) {
  const Lanes next = P1 * vnume / vdenom;
  const Lanes step = next - P1;
  const Lanes distance = step < 0.0 ? -step : step;  // fabs, NaN kept
  const Masks settled = (distance < TOLERANCE) | (next == 0.0);
  *P = next;
  return lanes::mask_bits(settled);
}

// The first pass of the pairs 0 .. end - 1 of a block, four neighbouring
// pairs at a time, each with the denominators of its own first pass in
// first_d1 and first_d2 ([r value][pair]); P ([pair]) goes from the start
// value to the pass's value, and settled[q] tells whether pair q settled.
// The lanes past a pair that makes no pass compute on what the tables hold,
// never read.
[[gnu::always_inline]] inline void first_pass_body(const Weighted* weighted,
                                                   std::size_t number_weighted,
                                                   const double* block_a, const double* block_b,
                                                   const double* first_d1, const double* first_d2,
                                                   std::size_t end, double* P,
                                                   unsigned char* settled) {
  for (std::size_t q = 0; q < end; q += LANES) {
    Lanes vnume = lanes::broadcast(0.0);
    Lanes vdenom = lanes::broadcast(0.0);
    for (std::size_t w = 0; w < number_weighted; ++w) {
      const std::size_t g = weighted[w].group;
      const Lanes va = lanes::load(block_a + w * BLOCK_STRIDE + q);
      const Lanes vb = lanes::load(block_b + w * BLOCK_STRIDE + q);
      const Lanes v1 = lanes::load(first_d1 + g * BLOCK_STRIDE + q);
      const Lanes v2 = lanes::load(first_d2 + g * BLOCK_STRIDE + q);
      vnume += va / v1;
      vdenom += vb / v2;
    }
    Lanes next;
    const unsigned bits = lane_update(lanes::load(P + q), vnume, vdenom, &next);
    lanes::store(P + q, next);
    for (std::size_t l = 0; l < LANES; ++l) settled[q + l] = static_cast<unsigned char>(bits >> l & 1u);
  }
}

// Each clone is a thin entry point around an inline body: clang refuses, in a
// function built for AVX2, a call of a lane helper that returns a vector.
KELVO_CLONES_AVX512 void first_pass(const Weighted* weighted, std::size_t number_weighted,
                             const double* block_a, const double* block_b, const double* first_d1,
                             const double* first_d2, std::size_t end, double* P,
                             unsigned char* settled) {
  first_pass_body(weighted, number_weighted, block_a, block_b, first_d1, first_d2, end, P, settled);
}

#if defined(KELVO_WIDE)
// first_pass in eight lanes, whose divisions bound it.
KELVO_WIDE_TARGET void first_pass8(const Weighted* weighted, std::size_t number_weighted,
                                   const double* block_a, const double* block_b,
                                   const double* first_d1, const double* first_d2,
                                   std::size_t end, double* P, unsigned char* settled) {
  using lanes::Wide;
  constexpr std::size_t N = lanes::WIDE_LANES;
  const auto load = [](const double* p) {
    Wide v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  for (std::size_t q = 0; q < end; q += N) {
    Wide vnume = load(P + q) * 0.0;
    Wide vdenom = vnume;
    for (std::size_t w = 0; w < number_weighted; ++w) {
      const std::size_t g = weighted[w].group;
      vnume += load(block_a + w * BLOCK_STRIDE + q) / load(first_d1 + g * BLOCK_STRIDE + q);
      vdenom += load(block_b + w * BLOCK_STRIDE + q) / load(first_d2 + g * BLOCK_STRIDE + q);
    }
    const Wide P1 = load(P + q);
    const Wide next = P1 * vnume / vdenom;
    const Wide step = next - P1;
    const Wide distance = step < 0.0 ? -step : step;  // fabs, NaN kept
    const auto done = (distance < TOLERANCE) | (next == 0.0);
    std::memcpy(P + q, &next, sizeof next);
    for (std::size_t l = 0; l < N; ++l) settled[q + l] = static_cast<unsigned char>(done[l] != 0);
  }
}
#endif

// Tables that a later pass reads and writes.
struct Pass_tables {
  const Call* call;
  const Weighted* weighted;
  const double* group_r;
  const double* block_a;
  const double* block_b;
  double* coef;
  double* d1;
  double* d2;
  double* coef_high;  // the powers of lanes 4 to 7 in eight lanes
};

// A later pass of the pairs list[0 .. count - 1] of a block, four of them at
// a time, each lane with the pow at its own P: as first_pass, the lanes
// beyond the list repeating its last pair, whose results they do not store.
[[gnu::always_inline]] inline void later_pass_body(const Pass_tables& t, const std::uint32_t* list,
                                                   std::size_t count, double* P,
                                                   unsigned char* settled) {
  const std::size_t number_weighted = t.call->number_weighted;
  for (std::size_t c = 0; c < count; c += LANES) {
    std::size_t q[LANES];
    for (std::size_t l = 0; l < LANES; ++l) q[l] = list[c + l < count ? c + l : count - 1];
    const Lanes P1 = {P[q[0]], P[q[1]], P[q[2]], P[q[3]]};
    // base = 1 - P, stored at once, as the pow loads it: a vector load of
    // four separate stores would wait for them.
    alignas(32) double base[LANES];
    lanes::store(base, 1.0 - P1);
    powers(*t.call, t.group_r, base, t.coef);
    lane_denominators(t.coef, t.call->number_groups, t.d1, t.d2);
    Lanes vnume = lanes::broadcast(0.0);
    Lanes vdenom = lanes::broadcast(0.0);
    for (std::size_t w = 0; w < number_weighted; ++w) {
      const std::size_t g = t.weighted[w].group;
      const double* a = t.block_a + w * BLOCK_STRIDE;
      const double* b = t.block_b + w * BLOCK_STRIDE;
      const Lanes va = {a[q[0]], a[q[1]], a[q[2]], a[q[3]]};
      const Lanes vb = {b[q[0]], b[q[1]], b[q[2]], b[q[3]]};
      const Lanes v1 = lanes::load(t.d1 + g * LANES);
      const Lanes v2 = lanes::load(t.d2 + g * LANES);
      vnume += va / v1;
      vdenom += vb / v2;
    }
    Lanes next;
    const unsigned bits = lane_update(P1, vnume, vdenom, &next);
    const std::size_t filled = count - c < LANES ? count - c : LANES;
    for (std::size_t l = 0; l < filled; ++l) {
      P[q[l]] = next[l];
      settled[q[l]] = static_cast<unsigned char>(bits >> l & 1u);
    }
  }
}

KELVO_CLONES_AVX512 void later_pass(const Pass_tables* t, const std::uint32_t* list, std::size_t count,
                             double* P, unsigned char* settled) {
  later_pass_body(*t, list, count, P, settled);
}

#if defined(KELVO_WIDE)
// later_pass in eight lanes: each pass of a lane takes its powers from the
// four-lane pow, four lanes at a time (eight lanes would gain nothing there),
// and its quotients eight lanes at a time, the divisions that bound the
// pass.
KELVO_WIDE_TARGET void later_pass8(const Pass_tables* tables, const std::uint32_t* list,
                                   std::size_t count, double* P, unsigned char* settled) {
  using lanes::Wide;
  constexpr std::size_t N = lanes::WIDE_LANES;
  const Pass_tables& t = *tables;
  const Call& call = *t.call;
  const std::size_t number_weighted = call.number_weighted;
  const std::size_t number_groups = call.number_groups;
  const Weighted* weighted = t.weighted;
  for (std::size_t c = 0; c < count; c += N) {
    const std::size_t filled = count - c < N ? count - c : N;
    std::size_t q[N];
    for (std::size_t l = 0; l < N; ++l) q[l] = list[c + (l < filled ? l : filled - 1)];
    Wide P1;
    for (std::size_t l = 0; l < N; ++l) P1[l] = P[q[l]];
    alignas(64) double base[N];
    const Wide complement = 1.0 - P1;
    std::memcpy(base, &complement, sizeof base);
    powers(call, t.group_r, base, t.coef);
    // With no pair in lanes 4 to 7 their denominators are never read.
    if (filled > LANES) powers(call, t.group_r, base + LANES, t.coef_high);
    for (std::size_t g = 0; g < number_groups; ++g) {
      const Lanes low = lanes::load(t.coef + g * LANES);
      const Lanes high = lanes::load(t.coef_high + g * LANES);
      const Wide coef = __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
      const Wide v1 = (1.0 - coef) * (2.0 - coef);
      const Wide v2 = 2.0 - coef;
      std::memcpy(t.d1 + g * N, &v1, sizeof v1);
      std::memcpy(t.d2 + g * N, &v2, sizeof v2);
    }
    Wide vnume = P1 * 0.0;
    Wide vdenom = vnume;
    for (std::size_t w = 0; w < number_weighted; ++w) {
      const std::size_t g = weighted[w].group;
      const double* a = t.block_a + w * BLOCK_STRIDE;
      const double* b = t.block_b + w * BLOCK_STRIDE;
      Wide va;
      Wide vb;
      for (std::size_t l = 0; l < N; ++l) va[l] = a[q[l]];
      for (std::size_t l = 0; l < N; ++l) vb[l] = b[q[l]];
      Wide v1;
      Wide v2;
      std::memcpy(&v1, t.d1 + g * N, sizeof v1);
      std::memcpy(&v2, t.d2 + g * N, sizeof v2);
      vnume += va / v1;
      vdenom += vb / v2;
    }
    const Wide next = P1 * vnume / vdenom;
    const Wide step = next - P1;
    const Wide distance = step < 0.0 ? -step : step;  // fabs, NaN kept
    const auto done = (distance < TOLERANCE) | (next == 0.0);
    for (std::size_t l = 0; l < filled; ++l) {
      P[q[l]] = next[l];
      settled[q[l]] = static_cast<unsigned char>(done[l] != 0);
    }
  }
}
#endif

// The first passes that take a pow, four pairs list[0 .. count - 1] at a
// time: each one's denominators into first_d1 and first_d2, or into its kept
// first pass (memo entry) when it has one.
[[gnu::always_inline]] inline void first_denominators_body(
    const Pass_tables& t, const std::uint32_t* list, std::size_t count, const double* P,
    const std::uint32_t* block_entry, double* memo_values, double* first_d1, double* first_d2) {
  const std::size_t number_groups = t.call->number_groups;
  for (std::size_t c = 0; c < count; c += LANES) {
    std::size_t q[LANES];
    for (std::size_t l = 0; l < LANES; ++l) q[l] = list[c + l < count ? c + l : count - 1];
    const Lanes P1 = {P[q[0]], P[q[1]], P[q[2]], P[q[3]]};
    alignas(32) double base[LANES];
    lanes::store(base, 1.0 - P1);
    powers(*t.call, t.group_r, base, t.coef);
    lane_denominators(t.coef, number_groups, t.d1, t.d2);
    const std::size_t filled = count - c < LANES ? count - c : LANES;
    for (std::size_t l = 0; l < filled; ++l) {
      const std::uint32_t entry = block_entry[q[l]];
      if (entry != NO_ENTRY) {
        double* kept = memo_values + static_cast<std::size_t>(entry) * MEMO_STRIDE;
        for (std::size_t g = 0; g < number_groups; ++g) {
          kept[1 + g] = t.d1[g * LANES + l];
          kept[1 + MEMO_GROUPS + g] = t.d2[g * LANES + l];
        }
      } else {
        for (std::size_t g = 0; g < number_groups; ++g) {
          first_d1[g * BLOCK_STRIDE + q[l]] = t.d1[g * LANES + l];
          first_d2[g * BLOCK_STRIDE + q[l]] = t.d2[g * LANES + l];
        }
      }
    }
  }
}

KELVO_CLONES_AVX512 void first_denominators(const Pass_tables* t, const std::uint32_t* list,
                                     std::size_t count, const double* P,
                                     const std::uint32_t* block_entry, double* memo_values,
                                     double* first_d1, double* first_d2) {
  first_denominators_body(*t, list, count, P, block_entry, memo_values, first_d1, first_d2);
}

std::uint64_t start_key(std::size_t start_w, unsigned start_sum, unsigned start_shared) {
  return (static_cast<std::uint64_t>(start_w) << 40) |
         (static_cast<std::uint64_t>(start_sum) << 20) | start_shared;
}

// The entry of the first pass kept for a start key, or NO_ENTRY with *slot
// where to keep it.
std::uint32_t find_first_pass(const Workspace& ws, std::uint64_t key, std::size_t* slot) {
  std::size_t s = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & (MEMO_SLOTS - 1);
  for (;;) {
    const Memo_slot& m = ws.memo()[s];
    if (m.generation != ws.generation) break;
    if (m.key == key) return m.entry;
    s = (s + 1) & (MEMO_SLOTS - 1);
  }
  *slot = s;
  return NO_ENTRY;
}

// A new entry for a start key in the free slot, or NO_ENTRY when the entries
// are all taken.
std::uint32_t keep_first_pass(Workspace& ws, std::uint64_t key, std::size_t slot) {
  if (ws.memo_used == MEMO_ENTRIES) return NO_ENTRY;
  Memo_slot& m = ws.memo()[slot];
  m.generation = ws.generation;
  m.key = key;
  m.entry = static_cast<std::uint32_t>(ws.memo_used++);
  return m.entry;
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

KELVO_CLONES_AVX512 void block_numerators(const Weighted* weighted, std::size_t number_weighted,
                                   const unsigned* block_i, const unsigned* block_j,
                                   std::size_t k0, std::size_t count, const double* wr,
                                   double* block_a, double* block_b, std::uint32_t* block_start,
                                   std::uint32_t* block_impossible) {
  block_numerators_body(weighted, number_weighted, block_i, block_j, k0, count, wr, block_a,
                        block_b, block_start, block_impossible);
}

#if defined(KELVO_WIDE)
// block_numerators eight pairs at a time where eight neighbouring pairs have
// the same sample i, the counts as exact doubles and their tests in the
// lanes of the doubles (start counts the enzymes before the first of which
// a pair shares a site, as long as it has found none); the rest of each such
// row of pairs as block_numerators takes it.
KELVO_WIDE_TARGET void block_numerators8(const Weighted* weighted, std::size_t number_weighted,
                                         const unsigned* block_i, const unsigned* block_j,
                                         std::size_t k0, std::size_t count, const double* wr,
                                         double* block_a, double* block_b,
                                         std::uint32_t* block_start,
                                         std::uint32_t* block_impossible) {
  using lanes::Wide;
  constexpr std::size_t N = lanes::WIDE_LANES;
  typedef std::uint16_t Stored8 __attribute__((vector_size(N * sizeof(std::uint16_t))));
  typedef std::int32_t Counts8 __attribute__((vector_size(N * sizeof(std::int32_t))));
  typedef long long Masks8 __attribute__((vector_size(N * sizeof(long long))));
  std::size_t q = 0;
  while (q < count) {
    const std::size_t i = block_i[q];
    const std::size_t j = block_j[q];
    if (q + N <= count && block_i[q + N - 1] == i) {
      Masks8 impossible = {};
      Masks8 unfound = impossible - 1;
      Masks8 start = {};
      for (std::size_t w = 0; w < number_weighted; ++w) {
        const std::uint16_t* fragment = weighted[w].fragment;
        Stored8 stored_j;
        Stored8 stored_ij;
        std::memcpy(&stored_j, fragment + j, sizeof stored_j);
        std::memcpy(&stored_ij, weighted[w].shared_fragment + k0 + q, sizeof stored_ij);
        const double count_i = fragment[i];
        const Wide m_i = {count_i, count_i, count_i, count_i, count_i, count_i, count_i, count_i};
        const Wide m_j = __builtin_convertvector(__builtin_convertvector(stored_j, Counts8), Wide);
        const Wide m_ij = __builtin_convertvector(__builtin_convertvector(stored_ij, Counts8), Wide);
        // m_i + m_j is exact in double, as the integer sum converted.
        const Wide mhat = (m_i + m_j) / 2.0;
        const Wide a = wr[w] * (mhat - m_ij);
        const Wide b = wr[w] * mhat;
        std::memcpy(block_a + w * BLOCK_STRIDE + q, &a, sizeof a);
        std::memcpy(block_b + w * BLOCK_STRIDE + q, &b, sizeof b);
        impossible |= (m_ij > m_i) | (m_ij > m_j);
        unfound &= m_ij == 0.0;
        start -= unfound;
      }
      for (std::size_t l = 0; l < N; ++l) {
        block_start[q + l] = static_cast<std::uint32_t>(start[l]);
        block_impossible[q + l] = static_cast<std::uint32_t>(impossible[l] != 0);
      }
      q += N;
      continue;
    }
    std::size_t end = q + 1;
    while (end < count && block_i[end] == i) ++end;
    block_numerators_body(weighted, number_weighted, block_i + q, block_j + q, k0 + q, end - q, wr,
                          block_a + q, block_b + q, block_start + q, block_impossible + q);
    q = end;
  }
}
#endif

// Iterates the pairs of one block and leaves each one's state and final P.
// Only the pairs up to the first that ends the run are needed: the finishing
// sweep stops there.
class Block_iteration {
 public:
  Block_iteration(const Call& call, Workspace& ws, std::size_t count)
      : call_(call), ws_(ws), count_(count) {}

  void run() {
    const std::size_t k0 = pair_index(ws_.block_i[0], ws_.block_j[0], call_.n);
#if defined(KELVO_WIDE)
    if (call_.wide) {
      block_numerators8(ws_.weighted(), call_.number_weighted, ws_.block_i, ws_.block_j, k0,
                        count_, ws_.wr, ws_.block_a, ws_.block_b, ws_.block_start,
                        ws_.block_impossible);
    } else {
      block_numerators(ws_.weighted(), call_.number_weighted, ws_.block_i, ws_.block_j, k0, count_,
                       ws_.wr, ws_.block_a, ws_.block_b, ws_.block_start, ws_.block_impossible);
    }
#else
    block_numerators(ws_.weighted(), call_.number_weighted, ws_.block_i, ws_.block_j, k0, count_,
                     ws_.wr, ws_.block_a, ws_.block_b, ws_.block_start, ws_.block_impossible);
#endif
    const Pass_tables tables = {&call_,   ws_.weighted(), ws_.group_r, ws_.block_a,
                                ws_.block_b, ws_.coef,      ws_.d1,      ws_.d2,
                                ws_.coef + call_.number_weighted * LANES};
    std::size_t end = 0;  // the pairs 0 .. end - 1 were started
    const std::size_t computed = start_pairs(&end);
    if (computed > 0) {
      first_denominators(&tables, ws_.computed, computed, ws_.block_P, ws_.block_entry,
                         ws_.memo_values, ws_.first_d1, ws_.first_d2);
    }
    std::uint32_t* list = ws_.unsettled[0];
    std::size_t unsettled = 0;
    for (std::size_t q = 0; q < end; ++q) {
      if (ws_.block_state[q] != SETTLED) continue;  // ended, or without a start
      const std::uint32_t entry = ws_.block_entry[q];
      if (entry != NO_ENTRY) {
        const double* kept = ws_.memo_values + static_cast<std::size_t>(entry) * MEMO_STRIDE;
        for (std::size_t g = 0; g < call_.number_groups; ++g) {
          ws_.first_d1[g * BLOCK_STRIDE + q] = kept[1 + g];
          ws_.first_d2[g * BLOCK_STRIDE + q] = kept[1 + MEMO_GROUPS + g];
        }
      }
      list[unsettled++] = static_cast<std::uint32_t>(q);
    }
    if (unsettled == 0) return;
#if defined(KELVO_WIDE)
    if (call_.wide) {
      first_pass8(ws_.weighted(), call_.number_weighted, ws_.block_a, ws_.block_b, ws_.first_d1,
                  ws_.first_d2, end, ws_.block_P, ws_.block_settled);
    } else {
      first_pass(ws_.weighted(), call_.number_weighted, ws_.block_a, ws_.block_b, ws_.first_d1,
                 ws_.first_d2, end, ws_.block_P, ws_.block_settled);
    }
#else
    first_pass(ws_.weighted(), call_.number_weighted, ws_.block_a, ws_.block_b, ws_.first_d1,
               ws_.first_d2, end, ws_.block_P, ws_.block_settled);
#endif
    for (unsigned iteration = 1;; ++iteration) {
      std::uint32_t* next = ws_.unsettled[iteration & 1u];
      unsettled = next_pass(list, unsettled, iteration, next);
      if (unsettled == 0) return;
      list = next;
#if defined(KELVO_WIDE)
      if (call_.wide) {
        later_pass8(&tables, list, unsettled, ws_.block_P, ws_.block_settled);
        continue;
      }
#endif
      later_pass(&tables, list, unsettled, ws_.block_P, ws_.block_settled);
    }
  }

 private:
  // The start of every pair of the block in order, up to the first that ends
  // the run: its state (SETTLED for a pair that makes its first pass), its
  // start P in block_P and its kept first pass. Pairs without a start enzyme
  // are left to the finishing sweep. Returns how many pairs' first passes
  // take a pow (listed in computed), and in *end the pairs started.
  std::size_t start_pairs(std::size_t* end) {
    std::size_t computed = 0;
    const std::size_t number_weighted = call_.number_weighted;
    const Weighted* weighted = ws_.weighted();
    for (std::size_t q = 0; q < count_; ++q) {
      *end = q + 1;
      if (ws_.block_impossible[q] != 0) {
        ws_.block_state[q] = SHARED_END;
        return computed;
      }
      const std::size_t start_w = ws_.block_start[q];
      if (start_w == number_weighted) {
        ws_.block_state[q] = NO_START;
        continue;
      }
      const std::size_t i = ws_.block_i[q];
      const std::size_t j = ws_.block_j[q];
      const std::size_t k_pair = pair_index(i, j, call_.n);
      const Weighted& s = weighted[start_w];
      const Sites start = {ws_.group_r[s.group], s.fragment[i], s.fragment[j],
                           s.shared_fragment[k_pair]};
      std::uint32_t entry = NO_ENTRY;
      double P = 0.0;
      bool takes_pow = false;
      if (call_.memo_on) {
        const std::uint64_t key = start_key(start_w, start.m_i + start.m_j, start.m_ij);
        std::size_t slot = 0;
        entry = find_first_pass(ws_, key, &slot);
        if (entry != NO_ENTRY) {
          P = ws_.memo_values[static_cast<std::size_t>(entry) * MEMO_STRIDE];
        } else {
          // The first pair of its key: its first pass will be kept.
          P = start_of(start);
          entry = keep_first_pass(ws_, key, slot);
          if (entry != NO_ENTRY) ws_.memo_values[static_cast<std::size_t>(entry) * MEMO_STRIDE] = P;
          takes_pow = true;
        }
      } else {
        P = start_of(start);
        takes_pow = true;
      }
      // The tests at the start of the first pass.
      if (!(0.0 < P && P < 1.0)) {
        ws_.block_state[q] = OVERFLOW_END;
        return computed;
      }
      if (takes_pow) ws_.computed[computed++] = static_cast<std::uint32_t>(q);
      ws_.block_P[q] = P;
      ws_.block_entry[q] = entry;
      ws_.block_state[q] = SETTLED;
    }
    return computed;
  }

  // After the pass iteration - 1 of the pairs list[0 .. count - 1]: the
  // settled ones are done, and the others, up to the first that ends the
  // run at the start of pass iteration, go into next, in order. Returns how
  // many did.
  std::size_t next_pass(const std::uint32_t* list, std::size_t count, unsigned iteration,
                        std::uint32_t* next) {
    std::size_t unsettled = 0;
    for (std::size_t c = 0; c < count; ++c) {
      const std::uint32_t q = list[c];
      if (ws_.block_settled[q] != 0) continue;
      if (iteration == MAXIMUM_ITERATION) {
        ws_.block_state[q] = ITERATION_END;
        break;
      }
      const double P = ws_.block_P[q];
      if (!(0.0 < P && P < 1.0)) {
        ws_.block_state[q] = OVERFLOW_END;
        break;
      }
      next[unsettled++] = q;
    }
    return unsettled;
  }

  const Call& call_;
  Workspace& ws_;
  std::size_t count_;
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

KELVO_CLONES_AVX512 void log_arguments(const double* P, const std::size_t* waiting, std::size_t filled,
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
                            const Tvcdata* wgt_re, Utmtx* dst, Utmtx* stddst, bool wide) {
  Workspace& ws = workspace;
  Call call{};
  if (!prepare_call(rslist, number_samples, wgt_re, ws, &call)) return Lanes_result::REFUSED;
#if defined(KELVO_WIDE)
  call.wide = wide && lanes::wide_lanes();
#else
  (void)wide;
#endif
  if (estimate_all(rslist, number_samples, wgt_re, dst, stddst, call, ws) != 0) {
    return Lanes_result::RUN_ENDS;
  }
  return Lanes_result::ESTIMATED;
}

}  // namespace restst_detail
