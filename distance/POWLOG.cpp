// pow and log from the basic IEEE operations alone, so that every x86-64
// machine and compiler (with contraction of multiply-adds off) rounds them
// identically. The logarithm is formed in double-double: x = 2^e m with a
// table reduction m c - 1 = r, |r| < 2^-8, then ln x = e ln2 - ln c + log1p(r)
// from its series. pow multiplies ln x by y in double-double and takes exp by
// t = (128 q + j) ln2/128 + u, exp t = 2^q 2^(j/128) exp(u), |u| <= ln2/256,
// again from the series. Products are exact through Veltkamp's splitting and
// Dekker's product (in the four-lane forms for processors that have it, the
// same exact error from one fused multiply-add), sums through Knuth's two-sum. The relative error before
// the one final rounding stays near 2^-70, which leaves the result within
// 0.51 units in the last place; it is rounded correctly but for arguments
// within that margin of a half-way point. powlog_pow4 runs the same
// operations on four arguments in SIMD lanes; for whole and half exponents it
// forms the power directly and keeps it wherever it provably rounds like the
// exp and log route (see half_integer_exponent).
#include "distance/POWLOG.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// A value hi + lo with |lo| at most half an ulp of hi.
struct Dd {
  double hi;
  double lo;
};

// a + b exactly, for any a and b.
Dd two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly, when |a| >= |b| or a = 0.
Dd fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a = hi + lo with hi and lo of at most 26 significant bits (|a| < 2^995).
Dd split(double a) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  const double hi = t - (t - a);
  return {hi, a - hi};
}

// a * b exactly, as long as nothing underflows.
Dd two_prod(double a, double b) {
  const double p = a * b;
  const Dd as = split(a);
  const Dd bs = split(b);
  return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

// a * a exactly, as long as nothing underflows.
Dd two_square(double a) {
  const double p = a * a;
  const Dd as = split(a);
  return {p, ((as.hi * as.hi - p) + 2.0 * as.hi * as.lo) + as.lo * as.lo};
}

std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }
double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }

// 2^k for a k of the normal range.
double power_of_two(int k) {
  return from_bits(static_cast<std::uint64_t>(k + 1023) << 52);
}

constexpr std::uint64_t MANTISSA = (std::uint64_t{1} << 52) - 1;

// ln 2 = LN2_HI + LN2_LO with LN2_HI of 42 bits, so that e LN2_HI is exact for
// every exponent e; ln2/128 = LN2_BY_N_HI + LN2_BY_N_LO with the high part of
// 35 bits, so that q LN2_BY_N_HI is exact for |q| < 2^18.
constexpr double LN2_HI = 0x1.62e42fefa3800p-1;
constexpr double LN2_LO = 0x1.ef35793c76730p-45;
constexpr double LN2_BY_N_HI = 0x1.62e42fefc0000p-8;
constexpr double LN2_BY_N_LO = -0x1.c610ca86c3899p-44;
constexpr double N_BY_LN2 = 0x1.71547652b82fep+7;

// The reduction of the logarithm, one row per interval of m in
// [0.708984375, 1.41796875): m in [0.5 + j/512, 0.5 + (j+1)/512) for the rows
// 0 to 148 (j = row + 107), m in [1 + j/256, 1 + (j+1)/256) for the rows 149 to
// 255 (j = row - 149). c is 1/m at the centre of the interval rounded to 20
// bits, so that m c is exact in two products; -ln c = neg_log_hi + neg_log_lo.
// The two intervals next to 1 have c = 1: there ln m = log1p(m - 1) keeps its
// full relative accuracy however close m comes to 1.
struct Log_row {
  double c;
  double neg_log_hi;
  double neg_log_lo;
};

constexpr Log_row LOG_TABLE[256] = {
    {0x1.6895400000000p+0, -0x1.5ec40c95c29a5p-2, 0x1.6728c4fce41f4p-56},
    {0x1.6798000000000p+0, -0x1.5bf3deb543132p-2, 0x1.34309ab274d8bp-60},
    {0x1.669c400000000p+0, -0x1.5925fd7111c12p-2, 0x1.d042e9afc5175p-58},
    {0x1.65a1c00000000p+0, -0x1.5659b7c6947ddp-2, -0x1.002579d1a233bp-56},
    {0x1.64a8a00000000p+0, -0x1.538f6e58f6937p-2, 0x1.1da7457567cd2p-56},
    {0x1.63b0c00000000p+0, -0x1.50c6ca911ad73p-2, -0x1.13468eb570e23p-56},
    {0x1.62ba600000000p+0, -0x1.4e0089fd8bab7p-2, 0x1.6543772dbb54ap-57},
    {0x1.61c5400000000p+0, -0x1.4b3bf9b267d20p-2, -0x1.5ca4691f40260p-57},
    {0x1.60d1800000000p+0, -0x1.48797b6958694p-2, 0x1.1ece6e36b2497p-58},
    {0x1.5fdf000000000p+0, -0x1.45b8b7a17de71p-2, -0x1.dbdf39eaef39cp-56},
    {0x1.5eede00000000p+0, -0x1.42fa109f61fdbp-2, 0x1.b6ecb2cd2174cp-57},
    {0x1.5dfe000000000p+0, -0x1.403d2e6ce9c54p-2, 0x1.096decea4166cp-56},
    {0x1.5d0f600000000p+0, -0x1.3d8215f946831p-2, 0x1.5db300ffbc88ap-56},
    {0x1.5c22000000000p+0, -0x1.3ac8cc38e5c57p-2, 0x1.f7ddf6b47a984p-56},
    {0x1.5b35e00000000p+0, -0x1.3811562564667p-2, -0x1.ed3f329e1c0a1p-56},
    {0x1.5a4b200000000p+0, -0x1.355c175d8217cp-2, 0x1.ecaf48876e6d9p-56},
    {0x1.5961800000000p+0, -0x1.32a857e511dfbp-2, -0x1.25236d88f30c0p-56},
    {0x1.5879200000000p+0, -0x1.2ff67b24ea7ccp-2, -0x1.0dc1b7e78fc34p-56},
    {0x1.5792000000000p+0, -0x1.2d46862adc1a6p-2, -0x1.7a2f6001eb87dp-56},
    {0x1.56ac000000000p+0, -0x1.2a981e69a3d9fp-2, -0x1.38d4f167c2fafp-56},
    {0x1.55c7400000000p+0, -0x1.27eba818d8c34p-2, 0x1.4402567980c21p-56},
    {0x1.54e3c00000000p+0, -0x1.25412854e4ccbp-2, -0x1.f75dd0d8c3a90p-57},
    {0x1.5401600000000p+0, -0x1.229843def6f49p-2, 0x1.01ac2d1ab94d6p-58},
    {0x1.5320200000000p+0, -0x1.1ff0ff1cf47a7p-2, 0x1.c4aebfbbe965bp-56},
    {0x1.5240200000000p+0, -0x1.1d4bbf596b9d4p-2, 0x1.d811a204d1cdap-57},
    {0x1.5161400000000p+0, -0x1.1aa828a38c4a2p-2, 0x1.790f9776de597p-56},
    {0x1.5083800000000p+0, -0x1.18063f6f17f4bp-2, 0x1.fd3e68d7e3495p-57},
    {0x1.4fa6e00000000p+0, -0x1.1566083455abbp-2, -0x1.32e53d9fef4c1p-56},
    {0x1.4ecb600000000p+0, -0x1.12c7877007059p-2, -0x1.8528c3c68409dp-56},
    {0x1.4df1000000000p+0, -0x1.102ac1a35cc1ap-2, -0x1.08808b509133ep-59},
    {0x1.4d17c00000000p+0, -0x1.0d8fbb53eb1d9p-2, -0x1.b22202c3e27c2p-56},
    {0x1.4c3fa00000000p+0, -0x1.0af6790b9ddedp-2, 0x1.ede250a4da1d5p-59},
    {0x1.4b68800000000p+0, -0x1.085e9c78ae13fp-2, 0x1.5e72970813644p-57},
    {0x1.4a92800000000p+0, -0x1.05c88c8d95036p-2, 0x1.8993f6313ad1dp-56},
    {0x1.49bda00000000p+0, -0x1.03344de105852p-2, -0x1.dedde9b43059bp-56},
    {0x1.48e9e00000000p+0, -0x1.00a1e50dd9d3ep-2, -0x1.b7ea0a3361610p-58},
    {0x1.4817200000000p+0, -0x1.fc21e5a61eae7p-3, 0x1.e6e8e3260d047p-58},
    {0x1.4745600000000p+0, -0x1.f702f62777938p-3, -0x1.eb56dff3240efp-58},
    {0x1.4674a00000000p+0, -0x1.f1e7036df7aa0p-3, -0x1.90dbf3320a9efp-57},
    {0x1.45a5000000000p+0, -0x1.eccede8fe7a46p-3, 0x1.93636d7c4e782p-58},
    {0x1.44d6800000000p+0, -0x1.e7ba90eb75dd1p-3, -0x1.21315f9c40d21p-59},
    {0x1.4408e00000000p+0, -0x1.e2a88f66b29dep-3, 0x1.3cff807148cd9p-57},
    {0x1.433c400000000p+0, -0x1.dd99ab2f6c6a2p-3, -0x1.71ad86be2bca7p-57},
    {0x1.4270c00000000p+0, -0x1.d88eb77b2ef64p-3, -0x1.606baeebe2fa7p-58},
    {0x1.41a6200000000p+0, -0x1.d38626471e445p-3, 0x1.c580d78885e59p-58},
    {0x1.40dca00000000p+0, -0x1.ce819697f0e74p-3, -0x1.152291a315c3ap-57},
    {0x1.4014000000000p+0, -0x1.c97f7879d44acp-3, -0x1.61a81c3c19c3dp-57},
    {0x1.3f4c600000000p+0, -0x1.c4809fc05c8c1p-3, -0x1.d30037e0d134ep-58},
    {0x1.3e85c00000000p+0, -0x1.bf85148675527p-3, 0x1.1c989d4959735p-57},
    {0x1.3dc0200000000p+0, -0x1.ba8cdeee4952ep-3, -0x1.9258663528dc0p-57},
    {0x1.3cfb600000000p+0, -0x1.b59738613a947p-3, -0x1.dd2b6004ac259p-57},
    {0x1.3c37a00000000p+0, -0x1.b0a4f6cfc0a21p-3, -0x1.283cc6fe71c79p-58},
    {0x1.3b74c00000000p+0, -0x1.abb552b169353p-3, 0x1.b59700645bff0p-57},
    {0x1.3ab2e00000000p+0, -0x1.a6c92304b6e75p-3, -0x1.40b3d94965698p-59},
    {0x1.39f1e00000000p+0, -0x1.a1df9f4f1b2aap-3, -0x1.a1bec12c1fc78p-57},
    {0x1.3931e00000000p+0, -0x1.9cf99f9ce0a0cp-3, 0x1.e1a7d43d95cb0p-57},
    {0x1.3872c00000000p+0, -0x1.98165a811a4abp-3, -0x1.770edd801a9afp-58},
    {0x1.37b4800000000p+0, -0x1.9335d6d5948a8p-3, 0x1.478eea7052f97p-57},
    {0x1.36f7400000000p+0, -0x1.8e58ee3ac0a1ep-3, -0x1.bdc471f02bb73p-57},
    {0x1.363ac00000000p+0, -0x1.897e0297b133dp-3, 0x1.bc7460ff3150fp-60},
    {0x1.357f400000000p+0, -0x1.84a6c0d9f50d4p-3, -0x1.ffab5ebe97b85p-57},
    {0x1.34c4a00000000p+0, -0x1.7fd25d359954fp-3, 0x1.ac0c3e649998bp-60},
    {0x1.340ae00000000p+0, -0x1.7b00dea513b3dp-3, 0x1.fa7b98a3532fap-58},
    {0x1.3351e00000000p+0, -0x1.763176e933595p-3, 0x1.c2755cc532517p-57},
    {0x1.3299e00000000p+0, -0x1.7165d70913985p-3, -0x1.70f90d2365fabp-57},
    {0x1.31e2c00000000p+0, -0x1.6c9d31520390dp-3, 0x1.3ef5b8cb061a5p-58},
    {0x1.312c600000000p+0, -0x1.67d6b61784cfbp-3, 0x1.5115c2a511793p-57},
    {0x1.3076e00000000p+0, -0x1.6313423333885p-3, 0x1.3f5527c687d25p-57},
    {0x1.2fc2400000000p+0, -0x1.5e52dcc4bfb35p-3, 0x1.1af90244cf2c4p-57},
    {0x1.2f0e800000000p+0, -0x1.59958cf1d52e8p-3, -0x1.f4d1236bf5a5fp-57},
    {0x1.2e5b800000000p+0, -0x1.54da81260f839p-3, 0x1.0225a2df99a76p-57},
    {0x1.2da9600000000p+0, -0x1.50229852f6794p-3, 0x1.a0c9003c182a3p-60},
    {0x1.2cf8200000000p+0, -0x1.4b6dd9afdf6f5p-3, -0x1.3c7e91f5069fap-57},
    {0x1.2c47800000000p+0, -0x1.46ba97f9f3ec6p-3, 0x1.d4336c1545846p-58},
    {0x1.2b97e00000000p+0, -0x1.420b67b40f2c0p-3, -0x1.fd81b8cfa15f3p-59},
    {0x1.2ae9000000000p+0, -0x1.3d5e9b26b969bp-3, -0x1.9dd151cf47c9fp-57},
    {0x1.2a3ae00000000p+0, -0x1.38b4382025c8dp-3, -0x1.e1c7259f82c51p-57},
    {0x1.298d800000000p+0, -0x1.340c447411275p-3, -0x1.1810f5636dc6ep-59},
    {0x1.28e1000000000p+0, -0x1.2f67a2bbc04f2p-3, 0x1.9f75cb6e39304p-57},
    {0x1.2835400000000p+0, -0x1.2ac57d15f549dp-3, -0x1.9a14b49e45857p-58},
    {0x1.278a400000000p+0, -0x1.2625d966ddf1ep-3, -0x1.d3a278d84f5fcp-57},
    {0x1.26e0000000000p+0, -0x1.2188bd9806263p-3, 0x1.f29fb75abd153p-60},
    {0x1.2636a00000000p+0, -0x1.1cef0e585286dp-3, 0x1.dcfe734e2d596p-59},
    {0x1.258de00000000p+0, -0x1.1857149bec4f1p-3, -0x1.1f70d307c8a34p-59},
    {0x1.24e6000000000p+0, -0x1.13c2945c38e33p-3, 0x1.fd223a132feb1p-57},
    {0x1.243ec00000000p+0, -0x1.0f2fd497cdfb5p-3, 0x1.a8091e861d8c4p-59},
    {0x1.2398600000000p+0, -0x1.0aa09b5266bf8p-3, -0x1.8cf73086a422cp-57},
    {0x1.22f2a00000000p+0, -0x1.06132d94d4587p-3, -0x1.3029704e15831p-59},
    {0x1.224da00000000p+0, -0x1.018871acf3c4ep-3, -0x1.499a9162e4028p-61},
    {0x1.21a9800000000p+0, -0x1.fa029fdb52370p-4, 0x1.9c86ed7b448b2p-58},
    {0x1.2105e00000000p+0, -0x1.f0f64f5d94cc0p-4, 0x1.5ed1c9e20da0bp-63},
    {0x1.2063200000000p+0, -0x1.e7f14b9a32b8bp-4, -0x1.a6221acae28fap-60},
    {0x1.1fc1000000000p+0, -0x1.def014d4622b1p-4, 0x1.4a97c0171e173p-58},
    {0x1.1f1fa00000000p+0, -0x1.d5f47cd91b47dp-4, -0x1.686c3c1107998p-60},
    {0x1.1e7f000000000p+0, -0x1.ccfe8ffee0860p-4, -0x1.18616de4085eep-59},
    {0x1.1ddf000000000p+0, -0x1.c40c9025a04e9p-4, -0x1.e2b64d030a547p-61},
    {0x1.1d3fc00000000p+0, -0x1.bb205236d3cecp-4, 0x1.4a6bae45134a5p-59},
    {0x1.1ca1400000000p+0, -0x1.b239e2a52e07cp-4, 0x1.8ec2f423e38dep-59},
    {0x1.1c03600000000p+0, -0x1.a957806caa445p-4, -0x1.6bb6ecf5f6af7p-58},
    {0x1.1b66200000000p+0, -0x1.a079351277c97p-4, -0x1.0c9b4039cb001p-58},
    {0x1.1ac9a00000000p+0, -0x1.97a0d9a4ca8b7p-4, -0x1.4485d51952ff5p-60},
    {0x1.1a2dc00000000p+0, -0x1.8eccaa3aeb5e0p-4, 0x1.cde36812ba12cp-60},
    {0x1.1992800000000p+0, -0x1.85fcb07500686p-4, 0x1.bc4fa08516cdep-60},
    {0x1.18f8000000000p+0, -0x1.7d32c87c261c9p-4, 0x1.d43b93e04c5dep-58},
    {0x1.185e200000000p+0, -0x1.746d2b82208dfp-4, -0x1.58df349c73df8p-61},
    {0x1.17c5000000000p+0, -0x1.6badb7c187e6ep-4, 0x1.85c7d85f0de99p-60},
    {0x1.172c800000000p+0, -0x1.62f2a47d70ff1p-4, -0x1.c8f5df1685448p-59},
    {0x1.1694800000000p+0, -0x1.5a3a2501ab233p-4, -0x1.ce2f09ca32e77p-58},
    {0x1.15fd400000000p+0, -0x1.5187ef225f07ep-4, 0x1.8ca53efb05a80p-58},
    {0x1.1566a00000000p+0, -0x1.48da373c2d54dp-4, -0x1.cbbc27d9af470p-59},
    {0x1.14d0c00000000p+0, -0x1.4032e0b40ef86p-4, -0x1.16534840aad16p-58},
    {0x1.143b600000000p+0, -0x1.378e437748082p-4, 0x1.ce3e9afbc2194p-61},
    {0x1.13a6a00000000p+0, -0x1.2eee41fb40298p-4, 0x1.c24908a498ad9p-60},
    {0x1.1312800000000p+0, -0x1.2652e63d8a057p-4, -0x1.d2f5816fef0ecp-58},
    {0x1.127f000000000p+0, -0x1.1dbc3a43cac43p-4, -0x1.055e475d7f782p-59},
    {0x1.11ec400000000p+0, -0x1.152c269bb0254p-4, -0x1.c847cac4c8a1cp-60},
    {0x1.115a000000000p+0, -0x1.0c9ef95ac20f7p-4, 0x1.56ebd78474341p-59},
    {0x1.10c8600000000p+0, -0x1.04169a1e6fb23p-4, -0x1.49935dcbc3c32p-58},
    {0x1.1037400000000p+0, -0x1.f7226317f5592p-5, 0x1.933125127e5e3p-59},
    {0x1.0fa6e00000000p+0, -0x1.e62517a0b5761p-5, -0x1.c8b4d0609ac81p-63},
    {0x1.0f17000000000p+0, -0x1.d52dde4059c5fp-5, -0x1.11d5675a72deap-59},
    {0x1.0e87c00000000p+0, -0x1.c4408e6f6bb0dp-5, -0x1.dc0b67b983105p-60},
    {0x1.0df9200000000p+0, -0x1.b35d3cb58a29bp-5, 0x1.5a84741d6a178p-59},
    {0x1.0d6b200000000p+0, -0x1.a283fda92fa4ap-5, -0x1.a4e5e1ceab6eep-59},
    {0x1.0cdda00000000p+0, -0x1.91b116efd5922p-5, 0x1.123cfb6a30ee2p-60},
    {0x1.0c50c00000000p+0, -0x1.80e8683d84f9cp-5, 0x1.fce3549f33e82p-59},
    {0x1.0bc4600000000p+0, -0x1.702633550e5fbp-5, 0x1.f133250e84da8p-61},
    {0x1.0b38a00000000p+0, -0x1.5f6e5c078ef33p-5, -0x1.95feb96026b13p-59},
    {0x1.0aad800000000p+0, -0x1.4ec0f734928cbp-5, 0x1.2983ff55b5300p-59},
    {0x1.0a22e00000000p+0, -0x1.3e1a40ca01f52p-5, 0x1.842876e934bc7p-59},
    {0x1.0998c00000000p+0, -0x1.2d7a47c3c434dp-5, 0x1.cb6dea62b793bp-59},
    {0x1.090f400000000p+0, -0x1.1ce4f82bc17a9p-5, 0x1.c54046ba0fba2p-59},
    {0x1.0886600000000p+0, -0x1.0c5a6719d788fp-5, -0x1.3e1c971d5a67bp-59},
    {0x1.07fe000000000p+0, -0x1.f7ad9167647d6p-6, 0x1.d264f338f9be1p-61},
    {0x1.0776200000000p+0, -0x1.d6b45859724aep-6, 0x1.abedac977b591p-60},
    {0x1.06eec00000000p+0, -0x1.b5c9418b60d84p-6, -0x1.357381ed80fa7p-63},
    {0x1.0668000000000p+0, -0x1.94f4399a17c75p-6, -0x1.dac1798dbc074p-60},
    {0x1.05e1e00000000p+0, -0x1.74356b3cea95ap-6, -0x1.325d7e14cd1d7p-61},
    {0x1.055c200000000p+0, -0x1.537d5545f1aa8p-6, -0x1.9b24235f9d091p-61},
    {0x1.04d7000000000p+0, -0x1.32dbbea131f02p-6, 0x1.a6f8d0a65c38ap-60},
    {0x1.0452600000000p+0, -0x1.1248f4550782bp-6, -0x1.8048f30e77d0bp-62},
    {0x1.03ce400000000p+0, -0x1.e38a2b032bac8p-7, 0x1.1b2e1f1e8f7cap-61},
    {0x1.034ac00000000p+0, -0x1.a2b04ec1459dep-7, -0x1.a661427282f11p-62},
    {0x1.02c7a00000000p+0, -0x1.61e5028b4dd05p-7, -0x1.d84654e8a555bp-65},
    {0x1.0245200000000p+0, -0x1.21482539ea208p-7, 0x1.b52f7ee1d5393p-61},
    {0x1.01c3200000000p+0, -0x1.c19453b0ab0b9p-8, 0x1.c681f85c5e247p-63},
    {0x1.0141a00000000p+0, -0x1.40d69f4725fe0p-8, -0x1.13f13476a1d15p-70},
    {0x1.00c0a00000000p+0, -0x1.80af5827a723dp-9, -0x1.611ec44616b91p-67},
    {0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0},
    {0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0},
    {0x1.fd04800000000p-1, 0x1.7eddbebd889b4p-8, -0x1.651d8e27a9e81p-62},
    {0x1.fb0c600000000p-1, 0x1.3e72d9d25a8fap-7, -0x1.ff100a698ec3bp-65},
    {0x1.f918200000000p-1, 0x1.bcf9f6c74bdfdp-7, -0x1.e669ff6dcddebp-62},
    {0x1.f727c00000000p-1, 0x1.1d8122b9f4209p-6, -0x1.c859400338055p-61},
    {0x1.f53b400000000p-1, 0x1.5c44e91b8e4cbp-6, -0x1.b1929be842f0ep-60},
    {0x1.f352600000000p-1, 0x1.9acf8751ce9bdp-6, -0x1.94a774cbd2df8p-61},
    {0x1.f16d400000000p-1, 0x1.d91bfac548c76p-6, -0x1.be58397ed59f0p-62},
    {0x1.ef8be00000000p-1, 0x1.0b94a8c19678fp-5, -0x1.25e42843162e7p-59},
    {0x1.edae000000000p-1, 0x1.2a7f7221506b3p-5, 0x1.8f45948761990p-61},
    {0x1.ebd3c00000000p-1, 0x1.494bd634dd635p-5, 0x1.e89169991470dp-59},
    {0x1.e9fd200000000p-1, 0x1.67f960094bde0p-5, 0x1.f9f458d1606a2p-59},
    {0x1.e82a000000000p-1, 0x1.8689b3084210fp-5, -0x1.dc0bab5221142p-61},
    {0x1.e65a400000000p-1, 0x1.a4fe79fa3d39ep-5, -0x1.2833c39e6bef8p-62},
    {0x1.e48e000000000p-1, 0x1.c3552d0923d6dp-5, -0x1.9ea1592ac7500p-60},
    {0x1.e2c5200000000p-1, 0x1.e18f79c279baap-5, -0x1.e5be083b1db5ap-63},
    {0x1.e0ff800000000p-1, 0x1.ffaf1519ba407p-5, 0x1.bb896e2f2264bp-60},
    {0x1.df3d400000000p-1, 0x1.0ed8bab55477fp-4, -0x1.cefa57de4d68cp-58},
    {0x1.dd7e600000000p-1, 0x1.1dcb16bdb19bcp-4, 0x1.bd7943d35ba85p-58},
    {0x1.dbc2a00000000p-1, 0x1.2cb08ebf5f2a4p-4, 0x1.910455389907ep-63},
    {0x1.da0a200000000p-1, 0x1.3b87dd0b1d8b4p-4, 0x1.5eeb74240b737p-60},
    {0x1.d854e00000000p-1, 0x1.4a50cd2a1b055p-4, 0x1.7b3dac6b220e9p-59},
    {0x1.d6a2c00000000p-1, 0x1.590c40df03439p-4, -0x1.88c14d10985dbp-59},
    {0x1.d4f3a00000000p-1, 0x1.67bb1da6ec1f9p-4, -0x1.368f0cdcd9d5ap-58},
    {0x1.d347a00000000p-1, 0x1.765c1bba6c170p-4, 0x1.9009d314282acp-58},
    {0x1.d19ec00000000p-1, 0x1.84ef088e848abp-4, -0x1.374c708ea1ed3p-58},
    {0x1.cff8c00000000p-1, 0x1.9375e65595edep-4, 0x1.0dce0322e68c6p-58},
    {0x1.ce55c00000000p-1, 0x1.a1ef6c8062905p-4, -0x1.a1a79b792bf7ep-58},
    {0x1.ccb5c00000000p-1, 0x1.b05b6abee461fp-4, -0x1.d3cfa2357d7bfp-59},
    {0x1.cb18a00000000p-1, 0x1.bebace01472d3p-4, -0x1.6249c0634f7a8p-58},
    {0x1.c97e600000000p-1, 0x1.cd0d6878c3a6fp-4, 0x1.ba5b0ce19b7ebp-58},
    {0x1.c7e7200000000p-1, 0x1.db51ec987faeep-4, -0x1.a1897dcb0574bp-58},
    {0x1.c652800000000p-1, 0x1.e98b8a9671a19p-4, 0x1.d25a563adc589p-58},
    {0x1.c4c0c00000000p-1, 0x1.f7b7d6ec383c7p-4, 0x1.3c41dc9f6039ep-58},
    {0x1.c331c00000000p-1, 0x1.02ebe2abf45bdp-3, 0x1.06a8f5b618d9bp-58},
    {0x1.c1a5800000000p-1, 0x1.09f594ee723ecp-3, 0x1.f676c26324609p-58},
    {0x1.c01c000000000p-1, 0x1.10f8ec22539f1p-3, 0x1.8f7ae28f480d3p-58},
    {0x1.be95200000000p-1, 0x1.17f664cfca9e2p-3, -0x1.c507afb004e30p-57},
    {0x1.bd11000000000p-1, 0x1.1eed56e2dcfe7p-3, -0x1.4f45c19da840fp-57},
    {0x1.bb8f600000000p-1, 0x1.25ded36bc6ad9p-3, 0x1.4a9e35b73c1f9p-57},
    {0x1.ba10600000000p-1, 0x1.2cca329f5f72bp-3, 0x1.7456a0e9f5ddbp-59},
    {0x1.b894000000000p-1, 0x1.33af5f5770e8fp-3, 0x1.9946a78ff4495p-57},
    {0x1.b71a200000000p-1, 0x1.3a8ed9931a954p-3, -0x1.e3f58e28234c3p-57},
    {0x1.b5a2e00000000p-1, 0x1.4167f7b72866ap-3, -0x1.f07705ee5c57ep-63},
    {0x1.b42e000000000p-1, 0x1.483bd0ce6e3edp-3, 0x1.293935070a0f8p-57},
    {0x1.b2bba00000000p-1, 0x1.4f09bb8a233d0p-3, 0x1.689d76e2aac5fp-59},
    {0x1.b14bc00000000p-1, 0x1.55d1a3c232dc9p-3, 0x1.4dd1762930909p-60},
    {0x1.afde400000000p-1, 0x1.5c940cf597355p-3, 0x1.d6e8e6a46a8bcp-57},
    {0x1.ae73200000000p-1, 0x1.6350e44aab83bp-3, -0x1.fbc4c6e97aba4p-58},
    {0x1.ad0a800000000p-1, 0x1.6a077e0f7ae93p-3, -0x1.f3b6055f3b1b5p-62},
    {0x1.aba4200000000p-1, 0x1.70b8f83a1aa77p-3, -0x1.ec255bdd9a57dp-58},
    {0x1.aa40200000000p-1, 0x1.7764a768f23bep-3, 0x1.63f6e32fd4a2ap-57},
    {0x1.a8de600000000p-1, 0x1.7e0b12a30c437p-3, 0x1.7e1b4619881dep-57},
    {0x1.a77f000000000p-1, 0x1.84ab8d586581dp-3, 0x1.53c1d753b1147p-58},
    {0x1.a621c00000000p-1, 0x1.8b473aa2373a1p-3, 0x1.fa87017fe2808p-57},
    {0x1.a4c6e00000000p-1, 0x1.91dcd28340c3dp-3, 0x1.157cf2f28ca68p-57},
    {0x1.a36e200000000p-1, 0x1.986d79e8194e6p-3, -0x1.4d5543b2c8d2bp-59},
    {0x1.a217a00000000p-1, 0x1.9ef883676ad7bp-3, -0x1.d7c23c2edfc58p-59},
    {0x1.a0c3600000000p-1, 0x1.a57ddcc244fa6p-3, -0x1.73c953f36f3c1p-60},
    {0x1.9f71400000000p-1, 0x1.abfe116462766p-3, -0x1.d8ef82729d0bcp-58},
    {0x1.9e21200000000p-1, 0x1.b279aea463af4p-3, -0x1.a9262e005913ap-58},
    {0x1.9cd3400000000p-1, 0x1.b8ef678420c3bp-3, -0x1.3337a1c72a7bbp-58},
    {0x1.9b87600000000p-1, 0x1.bf6067f0e5b98p-3, -0x1.1476fe6081a25p-57},
    {0x1.9a3dc00000000p-1, 0x1.c5cb60c3af679p-3, -0x1.8ed73d5764f52p-59},
    {0x1.98f6000000000p-1, 0x1.cc32200176692p-3, 0x1.03a4cfe251db0p-57},
    {0x1.97b0600000000p-1, 0x1.d29355db6b3ecp-3, -0x1.404a32417ac74p-58},
    {0x1.966cc00000000p-1, 0x1.d8ef922f31d5ep-3, 0x1.a03c9b4dd1ca3p-58},
    {0x1.952b200000000p-1, 0x1.df46c50722d41p-3, 0x1.456188b71ce35p-57},
    {0x1.93eb800000000p-1, 0x1.e598de5a87f10p-3, -0x1.a5f0594c44098p-58},
    {0x1.92ade00000000p-1, 0x1.ebe5ce0dd94d4p-3, 0x1.ea1499f925ef3p-57},
    {0x1.9172200000000p-1, 0x1.f22e2732f1c4ap-3, -0x1.7c0f2729dea59p-59},
    {0x1.9038400000000p-1, 0x1.f871db09556adp-3, 0x1.0581da834d207p-57},
    {0x1.8f00600000000p-1, 0x1.feb0367e6093fp-3, -0x1.470f8141f628fp-59},
    {0x1.8dca600000000p-1, 0x1.0274e6f6c241cp-2, -0x1.d755a2162236ap-57},
    {0x1.8c96400000000p-1, 0x1.058f49303ed0bp-2, 0x1.94df9596c5db3p-60},
    {0x1.8b64000000000p-1, 0x1.08a73a67c57cfp-2, 0x1.d411af87e7c1cp-60},
    {0x1.8a33a00000000p-1, 0x1.0bbcb310d2a47p-2, -0x1.b395efce19e49p-56},
    {0x1.8905000000000p-1, 0x1.0ecffef657e06p-2, 0x1.c56a0956ab858p-56},
    {0x1.87d8400000000p-1, 0x1.11e0c39ada458p-2, 0x1.06324eec37103p-57},
    {0x1.86ad400000000p-1, 0x1.14ef4d3886df1p-2, 0x1.b27ca35f6b589p-57},
    {0x1.8584000000000p-1, 0x1.17fb94e15097dp-2, 0x1.7458608426948p-56},
    {0x1.845c800000000p-1, 0x1.1b05939f080c5p-2, 0x1.73e64ef213d20p-57},
    {0x1.8336e00000000p-1, 0x1.1e0cedd371df4p-2, -0x1.ede8461a20bcap-56},
    {0x1.8212e00000000p-1, 0x1.2112457861814p-2, -0x1.675bad04fa4abp-56},
    {0x1.80f0a00000000p-1, 0x1.24153f1fd1925p-2, 0x1.1eda85c5a7835p-56},
    {0x1.7fd0000000000p-1, 0x1.27162913f873dp-2, 0x1.e416d57492163p-57},
    {0x1.7eb1200000000p-1, 0x1.2a14a75762d2fp-2, -0x1.3e8afae6cf2f3p-57},
    {0x1.7d93e00000000p-1, 0x1.2d1108a509336p-2, 0x1.06eaf25cc6f65p-57},
    {0x1.7c78600000000p-1, 0x1.300af0706354bp-2, 0x1.da318d2ab2a8bp-58},
    {0x1.7b5e800000000p-1, 0x1.3302ade586881p-2, -0x1.04c7f53dd0563p-57},
    {0x1.7a46400000000p-1, 0x1.35f83a89337dbp-2, 0x1.4018029ac8bd3p-57},
    {0x1.792f800000000p-1, 0x1.38ebe6b8ed429p-2, 0x1.82f654f76d31cp-57},
    {0x1.781a800000000p-1, 0x1.3bdcfe6b156ffp-2, -0x1.b5c0473bcd241p-56},
    {0x1.7707000000000p-1, 0x1.3ecc290ef65e2p-2, -0x1.450ffb37e789dp-58},
    {0x1.75f5000000000p-1, 0x1.41b960cce1370p-2, 0x1.7087451912a50p-56},
    {0x1.74e4c00000000p-1, 0x1.44a3f0063d319p-2, -0x1.58b1e0173f7bep-56},
    {0x1.73d5e00000000p-1, 0x1.478cd7b59b3e2p-2, 0x1.b7e1c4ce851e3p-58},
    {0x1.72c8a00000000p-1, 0x1.4a7361eecfc16p-2, 0x1.eaf64d8cc51afp-56},
    {0x1.71bce00000000p-1, 0x1.4d57e09efe723p-2, 0x1.b2f47aa38cecdp-56},
    {0x1.70b2a00000000p-1, 0x1.503a4dccb2222p-2, 0x1.764f71aeff01ap-57},
    {0x1.6fa9e00000000p-1, 0x1.531aa377eeff0p-2, -0x1.a53b7a75dfc46p-56},
    {0x1.6ea2800000000p-1, 0x1.55f934fa4494ap-2, 0x1.bc7c317b5d5a1p-58},
    {0x1.6d9cc00000000p-1, 0x1.58d549c6e0334p-2, 0x1.79843f2e60c1dp-56},
    {0x1.6c98600000000p-1, 0x1.5baf8ecaa1bf1p-2, -0x1.c8f2a2f2e0324p-56},
    {0x1.6b95800000000p-1, 0x1.5e87a48c296b6p-2, 0x1.d182a6b91a772p-56},
    {0x1.6a94000000000p-1, 0x1.615ddf4bec15cp-2, 0x1.f2a4845682037p-56},
    {0x1.6994000000000p-1, 0x1.6431df04451e0p-2, -0x1.fe78fe21b88e7p-56},
};

// 2^(j/128) = hi + lo.
constexpr Dd EXP_TABLE[128] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.0163da9fb3335p+0, 0x1.b61299ab8cdb7p-54},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.04315e86e7f85p+0, -0x1.0a31c1977c96ep-54},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0706b29ddf6dep+0, -0x1.c91dfe2b13c27p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.09e3ecac6f383p+0, 0x1.1487818316136p-54},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0cc922b7247f7p+0, 0x1.01edc16e24f71p-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.0fb66affed31bp+0, -0x1.b9bedc44ebd7bp-57},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.12abdc06c31ccp+0, -0x1.1b514b36ca5c7p-58},
    {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
    {0x1.15a98c8a58e51p+0, 0x1.2406ab9eeab0ap-55},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.18af9388c8deap+0, -0x1.11023d1970f6cp-54},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1bbe084045cd4p+0, -0x1.95386352ef607p-54},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.1ed5022fcd91dp+0, -0x1.1df98027bb78cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.21f49917ddc96p+0, 0x1.2a97e9494a5eep-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.251ce4fb2a63fp+0, 0x1.ac155bef4f4a4p-55},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.284dfe1f56381p+0, -0x1.a4c3a8c3f0d7ep-54},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2b87fd0dad990p+0, -0x1.10adcd6381aa4p-59},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.2ecafa93e2f56p+0, 0x1.1ca0f45d52383p-56},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.32170fc4cd831p+0, 0x1.a9ce78e18047cp-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.356c55f929ff1p+0, -0x1.b5cee5c4e4628p-55},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.38cae6d05d866p+0, -0x1.e958d3c9904bdp-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3c32dc313a8e5p+0, -0x1.efff8375d29c3p-54},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.3fa4504ac801cp+0, -0x1.7d023f956f9f3p-54},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.431f5d950a897p+0, -0x1.1c7dde35f7999p-55},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.46a41ed1d0057p+0, 0x1.c944bd1648a76p-54},
    {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
    {0x1.4a32af0d7d3dep+0, 0x1.9cb62f3d1be56p-54},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4dcb299fddd0dp+0, 0x1.8ecdbbc6a7833p-54},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.516daa2cf6642p+0, -0x1.f768569bd93efp-55},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.551a4ca5d920fp+0, -0x1.d689cefede59bp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.58d12d497c7fdp+0, 0x1.295e15b9a1de8p-55},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5c9268a5946b7p+0, 0x1.c4b1b816986a2p-60},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.605e1b976dc09p+0, -0x1.3e2429b56de47p-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6434634ccc320p+0, -0x1.c483c759d8933p-55},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.68155d44ca973p+0, 0x1.038ae44f73e65p-57},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6c012750bdabfp+0, -0x1.2895667ff0b0dp-56},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.6ff7df9519484p+0, -0x1.83c0f25860ef6p-55},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.73f9a48a58174p+0, -0x1.0a8d96c65d53cp-54},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.780694fde5d3fp+0, 0x1.866b80a02162dp-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7c1ed0130c132p+0, 0x1.f124cd1164dd6p-54},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.80427543e1a12p+0, -0x1.27c86626d972bp-54},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.8471a4623c7adp+0, -0x1.8d684a341cdfbp-55},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.88ac7d98a6699p+0, 0x1.994c2f37cb53ap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8cf3216b5448cp+0, -0x1.0d55e32e9e3aap-56},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.9145b0b91ffc6p+0, -0x1.dd6792e582524p-54},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.95a44cbc8520fp+0, -0x1.64b7c96a5f039p-56},
    {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9a0f170ca07bap+0, -0x1.173bd91cee632p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.9e86319e32323p+0, 0x1.824ca78e64c6ep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a309bec4a2d33p+0, 0x1.6305c7ddc36abp-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a799e1330b358p+0, 0x1.bcb7ecac563c7p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ac36bbfd3f37ap+0, -0x1.f9234cae76cd0p-55},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b0e07298db666p+0, -0x1.bdef54c80e425p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b59728de5593ap+0, -0x1.c71dfbbba6de3p-54},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.ba5b030a1064ap+0, -0x1.efcd30e54292ep-54},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.bf2c25bd71e09p+0, -0x1.efdca3f6b9c73p-54},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c40ab5fffd07ap+0, 0x1.b4537e083c60ap-54},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.c8f6d9406e7b5p+0, 0x1.1acbc48805c44p-56},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.cdf0b555dc3fap+0, -0x1.dd83b53829d72p-55},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d2f87080d89f2p+0, -0x1.d487b719d8578p-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.d80e316c98398p+0, -0x1.11ec18beddfe8p-54},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dd321f301b460p+0, 0x1.2da5778f018c3p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e264614f5a129p+0, -0x1.7b627817a1496p-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.e7a51fbc74c83p+0, 0x1.2d522ca0c8de2p-54},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.ecf482d8e67f1p+0, -0x1.c93f3b411ad8cp-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
    {0x1.f252b376bba97p+0, 0x1.3a1a5bf0d8e43p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.f7bfdad9cbe14p+0, -0x1.dbb12d006350ap-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
    {0x1.fd3c22b8f71f1p+0, 0x1.2eb74966579e7p-57},
};

// ln x in double-double for a positive finite x.
Dd log_dd(double x) {
  std::uint64_t ix = bits_of(x);
  int e = 0;
  if (ix < (std::uint64_t{1} << 52)) {  // subnormal: scale into the normal range
    ix = bits_of(x * 0x1p54);
    e = -54;
  }
  e += static_cast<int>(ix >> 52) - 1023;
  const std::uint64_t fraction = ix & MANTISSA;
  // m in [0.708984375, 1.41796875), x = 2^e m.
  std::uint64_t m_bits = fraction | (std::uint64_t{1023} << 52);
  if ((fraction >> 44) >= 107) {
    m_bits = fraction | (std::uint64_t{1022} << 52);
    e += 1;
  }
  const std::size_t row = static_cast<std::size_t>((m_bits >> 44) - ((std::uint64_t{1022} << 8) + 107));
  const Log_row& t = LOG_TABLE[row];
  const double m = from_bits(m_bits);

  // r = m c - 1 exactly: m = m_hi + m_lo with m_hi of 33 bits and m_lo of 20,
  // c of 20 bits; m_hi c lies within 2^-7 of 1, so subtracting 1 is exact.
  const double m_hi = from_bits(m_bits & ~((std::uint64_t{1} << 20) - 1));
  const double m_lo = m - m_hi;
  const Dd r = two_sum(m_hi * t.c - 1.0, m_lo * t.c);

  // log1p(r) = r - r^2/2 + r^3/3 - ...: r^2/2 in double-double, the rest
  // (below 2^-17 of r) in double, up to r^11.
  Dd square = two_square(r.hi);
  square.lo += 2.0 * r.hi * r.lo;
  // In pairs of terms (Estrin's scheme), for a shorter chain of dependent
  // operations.
  const double x1 = r.hi;
  const double x2 = square.hi;
  const double x4 = x2 * x2;
  const double p01 = 1.0 / 3.0 + x1 * (-1.0 / 4.0);
  const double p23 = 1.0 / 5.0 + x1 * (-1.0 / 6.0);
  const double p45 = 1.0 / 7.0 + x1 * (-1.0 / 8.0);
  const double p67 = 1.0 / 9.0 + x1 * (-1.0 / 10.0);
  const double p8 = 1.0 / 11.0;
  const double tail =
      (x2 * x1) * ((p01 + x2 * p23) + x4 * ((p45 + x2 * p67) + x4 * p8));
  Dd log1p = fast_two_sum(r.hi, -0.5 * square.hi);
  log1p.lo += r.lo + (-0.5 * square.lo) + tail;

  // e ln2 - ln c, then the sum of the three.
  const double ed = static_cast<double>(e);
  Dd base = two_sum(ed * LN2_HI, t.neg_log_hi);
  base.lo += ed * LN2_LO + t.neg_log_lo;
  const Dd sum = two_sum(base.hi, log1p.hi);
  return fast_two_sum(sum.hi, sum.lo + base.lo + log1p.lo);
}

// exp(t.hi + t.lo) rounded once to double, |t.hi| below 746 or beyond the
// range (then 0 or infinity).
double exp_dd(Dd t) {
  if (t.hi > 710.0) return std::numeric_limits<double>::infinity();
  if (t.hi < -746.0) return 0.0;  // below half the smallest subnormal
  // k = t 128/ln2 rounded to the nearest integer (|k| < 2^18).
  constexpr double SHIFT = 0x1.8p52;
  const double kd = (t.hi * N_BY_LN2 + SHIFT) - SHIFT;
  const int k = static_cast<int>(kd);
  // u = t - k ln2/128, |u| <= ln2/256 (and a hair); k LN2_BY_N_HI is exact.
  const Dd d = two_sum(t.hi, -(kd * LN2_BY_N_HI));
  const Dd u = two_sum(d.hi, d.lo + (t.lo - kd * LN2_BY_N_LO));

  // exp(u) = 1 + u + u^2/2 + u^3/6 + ...: u^2/2 in double-double, the rest
  // (below 2^-25) in double, up to u^7.
  Dd half = two_square(u.hi);
  half.lo += 2.0 * u.hi * u.lo;
  half.hi *= 0.5;
  half.lo *= 0.5;
  const double v = u.hi;
  const double v2 = 2.0 * half.hi;
  const double tail = (half.hi * v) * ((1.0 / 3.0 + v * (1.0 / 12.0)) +
                                       v2 * ((1.0 / 60.0 + v * (1.0 / 360.0)) + v2 * (1.0 / 2520.0)));
  Dd s = fast_two_sum(u.hi, half.hi);
  s.lo += u.lo + half.lo + tail;
  Dd e = fast_two_sum(1.0, s.hi);
  e.lo += s.lo;

  // 2^(j/128) exp(u), j = k mod 128.
  const int q = k >> 7;  // floor(k / 128)
  const Dd& p = EXP_TABLE[k & 127];
  Dd product = two_prod(p.hi, e.hi);
  product.lo += p.hi * e.lo + p.lo * e.hi;
  const Dd R = fast_two_sum(product.hi, product.lo);  // in [0.99, 2.01)

  if (q > 1023) {
    // 2^1024 is no double: the last factor 2 overflows to infinity or not.
    return (R.hi + R.lo) * power_of_two(1023) * 2.0;
  }
  if (q >= -1021) {
    // A normal result: one rounding of R, then an exact scaling.
    return (R.hi + R.lo) * power_of_two(q);
  }
  // A result below 2^-1020, perhaps subnormal: R 2^(q+1074) counts it in
  // units of the smallest subnormal and is rounded to an integer once, so
  // that the result is not rounded twice.
  const double scale = power_of_two(q + 1074);
  const double a_hi = R.hi * scale;
  const double a_lo = R.lo * scale;
  constexpr double TWO52 = 0x1p52;
  double n = 0.0;
  if (a_hi >= TWO52) {
    n = a_hi + a_lo;  // the doubles from 2^52 on are the integers
  } else {
    const Dd z = two_sum(TWO52, a_hi);
    n = (z.hi + (z.lo + a_lo)) - TWO52;
  }
  return n * 0x1p-1074;
}

// For y an integer: 1 if it is odd, 2 if even; 0 for a y that is no integer.
int integer_kind(double y) {
  const std::uint64_t b = bits_of(y);
  const int exponent = static_cast<int>((b >> 52) & 0x7ff) - 1023;
  if (exponent < 0) return 0;  // 0 < |y| < 1 (y = 0 never gets here)
  if (exponent > 52) return 2;
  const std::uint64_t unit = std::uint64_t{1} << (52 - exponent);
  if (exponent < 52 && (b & (unit - 1)) != 0) return 0;
  return (b & unit) != 0 ? 1 : 2;
}

// x^y for x > 0 finite and y finite, y != 0.
double positive_pow(double x, double y) {
  if (x == 1.0) return 1.0;
  // |ln x| >= 2^-53 for every x != 1, so |y ln x| >= 2^11 here: 0 or infinity.
  if (y > 0x1p64 || y < -0x1p64) {
    return (x < 1.0) == (y > 0.0) ? 0.0 : std::numeric_limits<double>::infinity();
  }
  const Dd L = log_dd(x);
  Dd t = two_prod(y, L.hi);
  t.lo += y * L.lo;
  return exp_dd(fast_two_sum(t.hi, t.lo));
}

// Four lanes side by side, in GCC's vector extensions: the helpers below are
// the ones above on four values at once, operation for operation. Every one
// of them is inlined into powlog_pow4, so no vector crosses a call and GCC's
// note on the ABI of AVX vector arguments does not apply (GCC reports it at
// the end of the file, so it stays off to the end).
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Lanes __attribute__((vector_size(4 * sizeof(double))));
typedef std::uint64_t Lane_bits __attribute__((vector_size(4 * sizeof(std::uint64_t))));
typedef std::int64_t Lane_ints __attribute__((vector_size(4 * sizeof(std::int64_t))));

struct Dd4 {
  Lanes hi;
  Lanes lo;
};

[[gnu::always_inline]] inline Dd4 two_sum4(const Lanes& a, const Lanes& b) {
  const Lanes s = a + b;
  const Lanes bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

[[gnu::always_inline]] inline Dd4 fast_two_sum4(const Lanes& a, const Lanes& b) {
  const Lanes s = a + b;
  return {s, b - (s - a)};
}

[[gnu::always_inline]] inline Dd4 split4(const Lanes& a) {
  const Lanes t = 134217729.0 * a;
  const Lanes hi = t - (t - a);
  return {hi, a - hi};
}

// With Fused, the error of a product comes from a fused multiply-add, which
// rounds a * b - p once: the error is a double, so that is the exact value
// that Dekker's product forms, and the lanes keep every bit. Fused is only
// instantiated in the clones built for processors with that instruction.
template <bool Fused = false>
[[gnu::always_inline]] inline Dd4 two_prod4(const Lanes& a, const Lanes& b) {
  const Lanes p = a * b;
  if constexpr (Fused) {
    Lanes e;
    for (unsigned l = 0; l < 4; ++l) e[l] = __builtin_fma(a[l], b[l], -p[l]);
    return {p, e};
  }
  const Dd4 as = split4(a);
  const Dd4 bs = split4(b);
  return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

template <bool Fused = false>
[[gnu::always_inline]] inline Dd4 two_square4(const Lanes& a) {
  if constexpr (Fused) return two_prod4<true>(a, a);
  const Lanes p = a * a;
  const Dd4 as = split4(a);
  return {p, ((as.hi * as.hi - p) + 2.0 * as.hi * as.lo) + as.lo * as.lo};
}

[[gnu::always_inline]] inline Lane_bits bits_of4(const Lanes& x) { return std::bit_cast<Lane_bits>(x); }
[[gnu::always_inline]] inline Lanes from_bits4(const Lane_bits& b) { return std::bit_cast<Lanes>(b); }

// The lanes whose mask is set (all ones) in the returned bits of 1 << lane.
[[gnu::always_inline]] inline unsigned lanes_of(const Lane_ints& mask) {
  unsigned set = 0;
  for (unsigned l = 0; l < 4; ++l) {
    if (mask[l] != 0) set |= 1u << l;
  }
  return set;
}

// log_dd for four normal, positive and finite x, operation for operation.
template <bool Fused = false>
[[gnu::always_inline]] inline Dd4 log_dd4(const Lanes& x) {
  const Lane_bits ix = bits_of4(x);
  Lane_ints e = __builtin_convertvector(ix >> 52, Lane_ints) - 1023;
  const Lane_bits fraction = ix & MANTISSA;
  // m in [0.708984375, 1.41796875), x = 2^e m; upper is all ones where m < 1.
  const Lane_ints upper = __builtin_convertvector((fraction >> 44) >= 107, Lane_ints);
  const Lane_bits m_bits = fraction | (__builtin_convertvector(1023 + upper, Lane_bits) << 52);
  e -= upper;
  const Lane_bits row = (m_bits >> 44) - ((std::uint64_t{1022} << 8) + 107);
  const Log_row& t0 = LOG_TABLE[row[0]];
  const Log_row& t1 = LOG_TABLE[row[1]];
  const Log_row& t2 = LOG_TABLE[row[2]];
  const Log_row& t3 = LOG_TABLE[row[3]];
  const Lanes c = {t0.c, t1.c, t2.c, t3.c};
  const Lanes neg_log_hi = {t0.neg_log_hi, t1.neg_log_hi, t2.neg_log_hi, t3.neg_log_hi};
  const Lanes neg_log_lo = {t0.neg_log_lo, t1.neg_log_lo, t2.neg_log_lo, t3.neg_log_lo};
  const Lanes m = from_bits4(m_bits);

  const Lanes m_hi = from_bits4(m_bits & ~((std::uint64_t{1} << 20) - 1));
  const Lanes m_lo = m - m_hi;
  const Dd4 r = two_sum4(m_hi * c - 1.0, m_lo * c);

  Dd4 square = two_square4<Fused>(r.hi);
  square.lo += 2.0 * r.hi * r.lo;
  const Lanes x1 = r.hi;
  const Lanes x2 = square.hi;
  const Lanes x4 = x2 * x2;
  const Lanes p01 = 1.0 / 3.0 + x1 * (-1.0 / 4.0);
  const Lanes p23 = 1.0 / 5.0 + x1 * (-1.0 / 6.0);
  const Lanes p45 = 1.0 / 7.0 + x1 * (-1.0 / 8.0);
  const Lanes p67 = 1.0 / 9.0 + x1 * (-1.0 / 10.0);
  const double p8 = 1.0 / 11.0;
  const Lanes log_tail =
      (x2 * x1) * ((p01 + x2 * p23) + x4 * ((p45 + x2 * p67) + x4 * p8));
  Dd4 log1p = fast_two_sum4(r.hi, -0.5 * square.hi);
  log1p.lo += r.lo + (-0.5 * square.lo) + log_tail;

  const Lanes ed = __builtin_convertvector(e, Lanes);
  Dd4 base = two_sum4(ed * LN2_HI, neg_log_hi);
  base.lo += ed * LN2_LO + neg_log_lo;
  const Dd4 sum = two_sum4(base.hi, log1p.hi);
  return fast_two_sum4(sum.hi, sum.lo + base.lo + log1p.lo);
}

// The common path of positive_pow for four lanes: the same IEEE operations as
// log_dd, positive_pow and exp_dd in the same order, lane by lane, so that each
// lane gets the bits of the scalar function. It covers x normal, positive,
// finite and not 1, 0 < y <= 2^64, and a normal result (-746 <= t.hi <= 710
// and -1021 <= q <= 1023); the lanes outside it are set in *fallback (bit l
// for lane l) and their result is to be taken from powlog_pow.
// The result comes back through a pointer: a 256-bit vector returned by value
// between the clones and this function would not have one calling convention.
[[gnu::always_inline]] inline void positive_pow4(const Lanes& x_in, double y, unsigned* fallback,
                                                 Lanes* result) {
  Lanes x = x_in;
  constexpr double INF = std::numeric_limits<double>::infinity();
  // Lanes off the common path compute on x = 0.5 instead, never read.
  const Lane_ints common_x = (x >= 0x1p-1022) & (x < INF) & (x != 1.0);
  const unsigned off_x = 0xfu & ~lanes_of(common_x);
  const bool common_y = y > 0.0 && y <= 0x1p64;
  x = from_bits4((bits_of4(x) & __builtin_convertvector(common_x, Lane_bits)) |
                 (bits_of4(Lanes{0.5, 0.5, 0.5, 0.5}) & ~__builtin_convertvector(common_x, Lane_bits)));

  // log_dd, for a normal x.
  const Dd4 L = log_dd4(x);

  // positive_pow: t = y ln x.
  const Lanes vy = {y, y, y, y};
  Dd4 tp = two_prod4(vy, L.hi);
  tp.lo += vy * L.lo;
  const Dd4 t = fast_two_sum4(tp.hi, tp.lo);

  // exp_dd. kd = k exactly; k is read from the low bits of the shifted sum,
  // which lies in [2^52, 2^53) where the doubles are the integers.
  constexpr double SHIFT = 0x1.8p52;
  const Lanes shifted = t.hi * N_BY_LN2 + SHIFT;
  const Lanes kd = shifted - SHIFT;
  const Lane_ints k =
      __builtin_convertvector(bits_of4(shifted) & MANTISSA, Lane_ints) - (std::int64_t{1} << 51);
  const Dd4 d = two_sum4(t.hi, -(kd * LN2_BY_N_HI));
  const Dd4 u = two_sum4(d.hi, d.lo + (t.lo - kd * LN2_BY_N_LO));

  Dd4 half = two_square4(u.hi);
  half.lo += 2.0 * u.hi * u.lo;
  half.hi *= 0.5;
  half.lo *= 0.5;
  const Lanes v = u.hi;
  const Lanes v2 = 2.0 * half.hi;
  const Lanes exp_tail = (half.hi * v) * ((1.0 / 3.0 + v * (1.0 / 12.0)) +
                                          v2 * ((1.0 / 60.0 + v * (1.0 / 360.0)) + v2 * (1.0 / 2520.0)));
  Dd4 s = fast_two_sum4(u.hi, half.hi);
  s.lo += u.lo + half.lo + exp_tail;
  Dd4 ex = fast_two_sum4(Lanes{1.0, 1.0, 1.0, 1.0}, s.hi);
  ex.lo += s.lo;

  const Lane_ints q = k >> 7;
  const Lane_ints j = k & 127;
  const Dd& p0 = EXP_TABLE[j[0]];
  const Dd& p1 = EXP_TABLE[j[1]];
  const Dd& p2 = EXP_TABLE[j[2]];
  const Dd& p3 = EXP_TABLE[j[3]];
  const Lanes p_hi = {p0.hi, p1.hi, p2.hi, p3.hi};
  const Lanes p_lo = {p0.lo, p1.lo, p2.lo, p3.lo};
  Dd4 product = two_prod4(p_hi, ex.hi);
  product.lo += p_hi * ex.lo + p_lo * ex.hi;
  const Dd4 R = fast_two_sum4(product.hi, product.lo);

  // Where q is out of the normal range the scale is garbage, never read.
  const Lanes scale = from_bits4(__builtin_convertvector(q + 1023, Lane_bits) << 52);
  const Lane_ints normal =
      (t.hi <= 710.0) & (t.hi >= -746.0) & (q >= -1021) & (q <= 1023);
  *fallback = off_x | (0xfu & ~lanes_of(normal)) | (common_y ? 0u : 0xfu);
  *result = (R.hi + R.lo) * scale;
}

// The estimators' exponents are the r values of the enzymes: lengths of
// recognition sequences, whole or half numbers of bases. For such a y the
// power is formed directly: x^n by squarings and products in double-double,
// times sqrt(x) in double-double for a half. The partial powers are not
// renormalised between products (their low parts grow to at most 2^-47 of
// the high ones in the five squarings of x^32), only the result is, and the
// relative error stays below 2^-85. That is far closer than the exp and log
// route above, whose error before its one rounding stays below 2^-70, so
// where the double-double value lies more than 2^-63 (relative) away from
// every half-way point between two doubles, both round to the same double,
// the correctly rounded x^y. Only the lanes closer to a half-way point than
// that (about one in 500) take the exp and log route, so every lane gets the
// bits of powlog_pow.

// y = n + half/2 with 0 <= n <= 32; false for any other y.
bool half_integer_exponent(double y, int* n, int* half) {
  if (!(y >= 0.5 && y <= 32.5)) return false;
  const double twice = 2.0 * y;  // exact
  const int whole = static_cast<int>(twice);
  if (static_cast<double>(whole) != twice) return false;
  *n = whole >> 1;
  *half = whole & 1;
  return true;
}

template <bool Fused = false>
[[gnu::always_inline]] inline Dd4 dd_square4(const Dd4& a) {
  Dd4 p = two_square4<Fused>(a.hi);
  p.lo += 2.0 * a.hi * a.lo;
  return p;
}

template <bool Fused = false>
[[gnu::always_inline]] inline Dd4 dd_times4(const Dd4& a, const Lanes& b) {
  Dd4 p = two_prod4<Fused>(a.hi, b);
  p.lo += a.lo * b;
  return p;
}

template <bool Fused = false>
[[gnu::always_inline]] inline Dd4 dd_product4(const Dd4& a, const Dd4& b) {
  Dd4 p = two_prod4<Fused>(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return p;
}

// The double-double powers x^k of four lanes that a set of exponents needs,
// each k > 1 from x^(k/2) squared or from x^(k-1) x, so that the powers 4, 5
// and 6 of the common r values take five products together.
constexpr int MOST_WHOLE = 32;

struct Powers4 {
  Lanes x;
  std::uint64_t needed = 0;  // bit k: x^k is wanted
  Dd4 power[MOST_WHOLE + 1];
};

// The powers that the wanted ones are formed from, added to the set.
std::uint64_t closed_powers(std::uint64_t needed) {
  const int most = 63 - __builtin_clzll(needed | 2u);
  for (int k = most; k > 1; --k) {
    if ((needed >> k & 1u) == 0) continue;
    needed |= std::uint64_t{1} << (k % 2 == 0 ? k / 2 : k - 1);
  }
  return needed;
}

// p.needed holds a closed set of powers.
template <bool Fused = false>
[[gnu::always_inline]] inline void form_powers4(Powers4& p) {
  const int most = 63 - __builtin_clzll(p.needed | 2u);
  // The powers up to 8 in straight-line code, so that the independent ones
  // overlap; the rest, if any, in a loop.
  const auto wanted = [&p](int k) { return (p.needed >> k & 1u) != 0; };
  const Dd4 p1 = {p.x, Lanes{0.0, 0.0, 0.0, 0.0}};
  p.power[1] = p1;
  if (most < 2) return;
  const Dd4 square = two_square4<Fused>(p.x);
  const Dd4 p2 = square;
  p.power[2] = p2;
  const Dd4 p3 = wanted(3) ? dd_times4<Fused>(p2, p.x) : p2;
  const Dd4 p4 = wanted(4) ? dd_square4<Fused>(p2) : p2;
  p.power[3] = p3;
  p.power[4] = p4;
  if (wanted(5)) p.power[5] = dd_times4<Fused>(p4, p.x);
  if (wanted(6)) p.power[6] = dd_square4<Fused>(p3);
  if (wanted(7)) p.power[7] = dd_times4<Fused>(p.power[6], p.x);  // the set holds 6 with 7
  if (wanted(8)) p.power[8] = dd_square4<Fused>(p4);
  for (int k = 9; k <= most; ++k) {
    if (!wanted(k)) continue;
    p.power[k] = k % 2 == 0 ? dd_square4<Fused>(p.power[k / 2]) : dd_times4<Fused>(p.power[k - 1], p.x);
  }
}

// x^(n + half/2) from the formed powers and, for a half, sqrt(x) in
// double-double, for the lanes whose value lies clear of the half-way points;
// the other lanes, and those outside 2^-27 <= x < 1, are set in *off. For
// x < 1 every partial power lies above the result and s^2 = x, and with
// x >= 2^-27 the result of an exponent up to 32.5 stays above 2^-900: every
// product and its error terms stay in the normal range, where they are exact.
template <bool Fused = false>
[[gnu::always_inline]] inline void half_integer_pow4(const Powers4& p, const Dd4& root,
                                                     const Lane_ints& usable, int n, int half,
                                                     Lane_ints* off, Lanes* result) {
  Dd4 power;
  if (half == 0) {
    power = p.power[n];
  } else {
    power = n > 0 ? dd_product4<Fused>(p.power[n], root) : root;
  }
  power = fast_two_sum4(power.hi, power.lo);
  // power.hi is the double nearest to power.hi + power.lo; it is the
  // correctly rounded x^y when |power.lo| stays short of half a unit in the
  // last place by the margin. At a power of two the half-way point below is
  // half as far: such a rare lane (exact powers such as 0.5^4 among them)
  // takes the scalar function.
  const Lane_bits bits = bits_of4(power.hi);
  const Lanes scale = from_bits4(bits & (std::uint64_t{0x7ff} << 52));  // 2^E <= power.hi
  const Lanes bound = scale * (0x1p-53 - 0x1p-62);
  const Lanes magnitude = from_bits4(bits_of4(power.lo) & ~(std::uint64_t{1} << 63));
  const Lane_ints power_of_two = __builtin_convertvector((bits & MANTISSA) == 0, Lane_ints);
  *off = ~(usable & (magnitude < bound)) | power_of_two;
  *result = power.hi;
}

}  // namespace

double powlog_pow(double x, double y) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  // The estimators' arguments, without further tests.
  if (x > 0.0 && x < INF && y > 0.0 && y < INF) return positive_pow(x, y);
  if (y == 0.0) return 1.0;
  if (x == 1.0) return 1.0;
  if (x != x || y != y) return x + y;  // NaN
  const double ax = x < 0.0 ? -x : x;
  if (y == INF || y == -INF) {
    if (ax == 1.0) return 1.0;
    return (ax < 1.0) == (y > 0.0) ? 0.0 : INF;
  }
  // The sign of the result: negative only for x < 0 (or -0) and odd y.
  const bool negative = (bits_of(x) >> 63) != 0 && integer_kind(y) == 1;
  double magnitude = 0.0;
  if (ax == 0.0) {
    magnitude = y > 0.0 ? 0.0 : INF;
  } else if (ax == INF) {
    magnitude = y > 0.0 ? INF : 0.0;
  } else if (x < 0.0 && integer_kind(y) == 0) {
    return std::numeric_limits<double>::quiet_NaN();
  } else {
    magnitude = positive_pow(ax, y);
  }
  return negative ? -magnitude : magnitude;
}

double powlog_log(double x) {
  if (x != x) return x;
  if (x < 0.0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0) return -std::numeric_limits<double>::infinity();
  if (x == std::numeric_limits<double>::infinity()) return x;
  const Dd L = log_dd(x);
  return L.hi + L.lo;
}

// The AVX2 clone is chosen at run time where the processor has it, the default
// one runs on any x86-64; both round every operation as the scalar code does
// (no fused multiply-adds: contraction is off and FMA is no target here).
namespace {

// One exponent by the exp and log route, the lanes off its common path from
// the scalar function. Kept out of line (a multiversioned function is called
// through its dispatcher, never inlined), so that the direct powers below run
// in a small frame.
__attribute__((target_clones("avx2", "default"))) void exp_log_pow4(const double* x, double y,
                                                                    double* out) {
  Lanes vx;
  std::memcpy(&vx, x, sizeof vx);
  unsigned fallback = 0;
  Lanes result;
  positive_pow4(vx, y, &fallback, &result);
  std::memcpy(out, &result, sizeof result);
  for (unsigned l = 0; fallback != 0; ++l, fallback >>= 1) {
    if ((fallback & 1u) != 0) out[l] = powlog_pow(vx[l], y);
  }
}

// The bodies of the clones below, inlined into each of them.
template <bool Fused = false>
[[gnu::always_inline]] inline void planned_pow4(const Powlog_exponents* plan, const double* x,
                                                double* out) {
  Lanes vx;
  std::memcpy(&vx, x, sizeof vx);
  // The half-integer exponents share their partial powers; the others take
  // the exp and log route one by one.
  Powers4 powers;
  const Lane_ints usable = (vx >= 0x1p-27) & (vx < 1.0);
  powers.x = from_bits4((bits_of4(vx) & __builtin_convertvector(usable, Lane_bits)) |
                        (bits_of4(Lanes{0.5, 0.5, 0.5, 0.5}) &
                         ~__builtin_convertvector(usable, Lane_bits)));
  const std::size_t count = plan->count;
  Dd4 root = {};
  if (plan->powers != 0 || plan->any_half) {
    powers.needed = plan->powers;
    form_powers4<Fused>(powers);
    if (plan->any_half) {
      // sqrt(x) = s + (x - s^2)/(2s) in double-double; x - s^2 is exact.
      Lanes s;
      for (unsigned l = 0; l < 4; ++l) s[l] = __builtin_sqrt(powers.x[l]);
      const Dd4 s2 = two_square4<Fused>(s);
      root = fast_two_sum4(s, ((powers.x - s2.hi) - s2.lo) / (2.0 * s));
    }
  }
  // The lanes to take from the scalar function, looked at one by one only
  // when some lane of some exponent needs it; that rare case forms the
  // powers' masks again rather than keep one per exponent on every call.
  Lane_ints any_off = {0, 0, 0, 0};
  for (std::size_t g = 0; g < count; ++g) {
    if (plan->whole[g] < 0) continue;
    Lanes result;
    Lane_ints off;
    half_integer_pow4<Fused>(powers, root, usable, plan->whole[g], plan->half[g], &off, &result);
    any_off |= off;
    std::memcpy(out + 4 * g, &result, sizeof result);
  }
  if (lanes_of(any_off) != 0) {
    // The rare lanes off the common path: the branches of the scalar function.
    for (std::size_t g = 0; g < count; ++g) {
      if (plan->whole[g] < 0) continue;
      Lanes result;
      Lane_ints off;
      half_integer_pow4<Fused>(powers, root, usable, plan->whole[g], plan->half[g], &off, &result);
      for (unsigned l = 0; l < 4; ++l) {
        if (off[l] != 0) out[4 * g + l] = powlog_pow(vx[l], plan->y[g]);
      }
    }
  }
  if (plan->any_other) {
    for (std::size_t g = 0; g < count; ++g) {
      if (plan->whole[g] < 0) exp_log_pow4(x, plan->y[g], out + 4 * g);
    }
  }
}

template <bool Fused = false>
[[gnu::always_inline]] inline void log4(const double* x, double* out) {
  Lanes vx;
  std::memcpy(&vx, x, sizeof vx);
  constexpr double INF = std::numeric_limits<double>::infinity();
  // Lanes off the common path compute on 0.5 and take the scalar function.
  const Lane_ints normal = (vx >= 0x1p-1022) & (vx < INF);
  const Lanes safe = from_bits4((bits_of4(vx) & __builtin_convertvector(normal, Lane_bits)) |
                                (bits_of4(Lanes{0.5, 0.5, 0.5, 0.5}) &
                                 ~__builtin_convertvector(normal, Lane_bits)));
  const Dd4 L = log_dd4<Fused>(safe);
  const Lanes result = L.hi + L.lo;
  std::memcpy(out, &result, sizeof result);
  for (unsigned l = 0, off = 0xfu & ~lanes_of(normal); off != 0; ++l, off >>= 1) {
    if ((off & 1u) != 0) out[l] = powlog_log(vx[l]);
  }
}

__attribute__((target_clones("avx2", "default"))) void pow4_clones(const Powlog_exponents* plan,
                                                                   const double* x, double* out) {
  planned_pow4(plan, x, out);
}

__attribute__((target_clones("avx2", "default"))) void log4_clones(const double* x, double* out) {
  log4(x, out);
}

// The same with fused multiply-adds for the errors of the products, on the
// processors that have them (with AVX2, as every such x86-64 has).
[[gnu::target("avx2,fma")]] void pow4_fused(const Powlog_exponents* plan, const double* x,
                                             double* out) {
  planned_pow4<true>(plan, x, out);
}

[[gnu::target("avx2,fma")]] void log4_fused(const double* x, double* out) { log4<true>(x, out); }

bool has_fused() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// Read by every four-lane call; only tests change it, between calls.
bool fused_lanes = has_fused();

}  // namespace

void powlog_plan(const double* y, std::size_t count, Powlog_exponents* plan) {
  plan->y = y;
  plan->count = count < Powlog_exponents::MOST ? count : Powlog_exponents::MOST;
  plan->powers = 0;
  plan->any_half = false;
  plan->any_other = false;
  for (std::size_t g = 0; g < plan->count; ++g) {
    int n = 0;
    int half = 0;
    if (half_integer_exponent(y[g], &n, &half)) {
      plan->whole[g] = static_cast<signed char>(n);
      plan->half[g] = static_cast<signed char>(half);
      if (n > 0) plan->powers |= std::uint64_t{1} << n;
      if (half != 0) plan->any_half = true;
    } else {
      plan->whole[g] = -1;
      plan->half[g] = 0;
      plan->any_other = true;
    }
  }
  plan->powers = closed_powers(plan->powers);
}

// The clones stay inside this file: a multiversioned function with external
// linkage is not resolved alike by every compiler.
void powlog_pow4_planned(const Powlog_exponents& plan, const double* x, double* out) {
  if (fused_lanes) {
    pow4_fused(&plan, x, out);
  } else {
    pow4_clones(&plan, x, out);
  }
}

void powlog_pow4(const double* x, double y, double* out) {
  Powlog_exponents plan;
  powlog_plan(&y, 1, &plan);
  powlog_pow4_planned(plan, x, out);
}

void powlog_pow4_each(const double* x, const double* y, std::size_t count, double* out) {
  for (std::size_t first = 0; first < count; first += Powlog_exponents::MOST) {
    Powlog_exponents plan;
    powlog_plan(y + first, count - first, &plan);
    powlog_pow4_planned(plan, x, out + 4 * first);
  }
}

void powlog_log4(const double* x, double* out) {
  if (fused_lanes) {
    log4_fused(x, out);
  } else {
    log4_clones(x, out);
  }
}

namespace powlog_detail {

bool fused_lanes_available() { return has_fused(); }

void use_fused_lanes(bool fused) { fused_lanes = fused && has_fused(); }

}  // namespace powlog_detail
