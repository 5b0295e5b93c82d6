// The vector lanes of the fast kernels: four doubles side by side in GCC's
// vector extensions, their integer companions, loads, stores and blends, and
// the one macro that builds a kernel for the wider instructions a processor
// may have. Every fast kernel takes its lane types from here and nowhere else.
//
// On x86-64, KELVO_CLONES asks for an AVX2 clone beside the baseline one,
// chosen at run time; all give the same bits, because every kernel is built
// with -ffp-contract=off and uses only operations that round the same on
// either. Any other processor (aarch64, ...) builds the one portable body,
// which the compiler maps onto the vectors it has, with the same bits again.
// The portable build (KELVO_PORTABLE) builds the baseline alone on x86-64 too,
// so that a test run on any machine exercises what a processor without AVX2
// runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// GCC notes that the ABI of vector arguments changes with AVX; every lane
// helper is inlined into its kernel, so no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

// A function built with KELVO_CLONES is best a thin entry point around an
// always-inline body: clang refuses, in the AVX2 clone, a direct call of a
// helper below that returns a vector.
//
// KELVO_CLONES_AVX512 adds a third clone for processors with AVX-512 (its
// vector-length extension: the same four lanes, with mask registers and
// three-operand logic), for the kernels that gain from it. GCC names that
// level by its architecture, Clang by the feature.
#if defined(KELVO_PORTABLE) || !defined(__x86_64__)
#define KELVO_CLONES
#define KELVO_CLONES_AVX512
#else
#define KELVO_CLONES __attribute__((target_clones("avx2", "default")))
#if defined(__clang__)
#define KELVO_CLONES_AVX512 __attribute__((target_clones("avx512vl", "avx2", "default")))
#else
#define KELVO_CLONES_AVX512 __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
#endif

// KELVO_WIDE: on x86-64 with GCC, a kernel whose divisions bound it may
// have an eight-lane form as well, built for AVX-512 alone
// (KELVO_WIDE_TARGET), where a division of eight lanes takes the time of one
// of four, and taken where the processor has it (lanes::wide_lanes()); each
// lane runs the operations of a four-lane one and rounds alike. Clang
// refuses 512-bit vectors passed by value between its inline helpers in such
// a function, and builds the four-lane clones alone.
#if !defined(KELVO_PORTABLE) && defined(__x86_64__) && !defined(__clang__)
#define KELVO_WIDE 1
#define KELVO_WIDE_TARGET __attribute__((target("arch=x86-64-v4")))
#endif

namespace lanes {

constexpr std::size_t LANES = 4;

typedef double Lanes __attribute__((vector_size(LANES * sizeof(double))));
typedef std::uint64_t Lane_bits __attribute__((vector_size(LANES * sizeof(std::uint64_t))));
typedef std::int64_t Lane_ints __attribute__((vector_size(LANES * sizeof(std::int64_t))));
// What a comparison of two Lanes gives: all ones where it holds, else zero.
typedef long long Masks __attribute__((vector_size(LANES * sizeof(long long))));

[[gnu::always_inline]] inline Lanes load(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void store(double* p, const Lanes& v) { std::memcpy(p, &v, sizeof v); }

[[gnu::always_inline]] inline Lanes broadcast(double x) { return Lanes{x, x, x, x}; }

// Lane by lane: a where mask is set, else b.
[[gnu::always_inline]] inline Lanes blend(const Masks& mask, const Lanes& a, const Lanes& b) {
  return mask != 0 ? a : b;
}

// Loads into an output argument, for the kernels that clang builds as
// processor clones: clang refuses a 256-bit vector returned by value in a
// clone without AVX, inlined or not. A blend there is written as the vector
// conditional mask ? a : b itself.
[[gnu::always_inline]] inline void load(Lanes& v, const double* p) { std::memcpy(&v, p, sizeof v); }

// Four 64-bit integers, as the searches keep the columns of their choices.
[[gnu::always_inline]] inline void load(Lane_ints& v, const std::int64_t* p) {
  std::memcpy(&v, p, sizeof v);
}

[[gnu::always_inline]] inline void store(std::int64_t* p, const Lane_ints& v) {
  std::memcpy(p, &v, sizeof v);
}

// Bit l set where lane l of mask is set.
[[gnu::always_inline]] inline unsigned mask_bits(const Masks& mask) {
  unsigned bits = 0;
  for (unsigned l = 0; l < LANES; ++l) {
    if (mask[l] != 0) bits |= 1u << l;
  }
  return bits;
}

#if defined(KELVO_WIDE)
constexpr std::size_t WIDE_LANES = 8;

typedef double Wide __attribute__((vector_size(WIDE_LANES * sizeof(double))));

// The processor runs the eight-lane kernels: it has the AVX-512 extensions
// that the architecture level of KELVO_WIDE_TARGET names.
inline bool wide_lanes() {
  static const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
                           __builtin_cpu_supports("avx512cd");
  return wide;
}
#endif

}  // namespace lanes
