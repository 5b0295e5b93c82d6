// Tree, sequence evolution and restriction-site counting for kelvo-gendata.
// Jukes and Cantor (1969) substitutions along a Yule or coalescent tree; the
// random numbers are splitmix64 (Steele, Lea and Flood 2014).
#include "bench/GENSEQ.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace gendata {

std::uint64_t Random::next() {
  state_ += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

double Random::uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }

std::uint64_t Random::below(std::uint64_t n) {
  // Reject the top part of the range that a modulo would favour.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  for (;;) {
    const std::uint64_t x = next();
    if (x < limit) return x % n;
  }
}

std::uint64_t stream_seed(std::uint64_t seed, std::uint64_t stream) {
  Random mixer(seed ^ (stream * 0xD1B54A32D192ED03ULL));
  mixer.next();
  return mixer.next();
}

namespace {

constexpr double LN2 = 0.693147180559945309417232121458176568;
// ln 2 split so that k * LN2_HI is exact for every |k| < 2^11.
constexpr double LN2_HI = 6.93147180369123816490e-01;
constexpr double LN2_LO = 1.90821492927058770002e-10;

}  // namespace

double portable_exp(double x) {
  if (x < -700.0) return 0.0;
  if (x > 700.0) return HUGE_VAL;
  // x = k ln2 + f with |f| <= ln2 / 2; exp(f) by its Taylor series.
  const double kd = std::floor(x / LN2 + 0.5);
  const double f = (x - kd * LN2_HI) - kd * LN2_LO;
  double term = 1.0;
  double sum = 1.0;
  for (int i = 1; i < 30; ++i) {
    term = term * f / static_cast<double>(i);
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(kd));
}

double portable_log(double x) {
  // x = m 2^e with m in [1/sqrt2, sqrt2); ln m = 2 atanh(s), s = (m-1)/(m+1).
  int e = 0;
  double m = std::frexp(x, &e);
  if (m < 0.70710678118654752440) {
    m *= 2.0;
    e -= 1;
  }
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  double power = s;
  double sum = 0.0;
  for (int i = 1; i < 60; i += 2) {
    sum += power / static_cast<double>(i);
    power *= s2;
  }
  return 2.0 * sum + static_cast<double>(e) * LN2_LO + static_cast<double>(e) * LN2_HI;
}

Tree random_tree(std::size_t number_leaves, Tree_model model, double depth, Random& random) {
  Tree tree;
  tree.number_leaves = number_leaves;
  const std::size_t nodes = 2 * number_leaves - 1;
  tree.parent.assign(nodes, 0);
  tree.height.assign(nodes, 0.0);
  std::vector<std::size_t> lineages(number_leaves);
  for (std::size_t i = 0; i < number_leaves; ++i) lineages[i] = i;

  double time = 0.0;
  std::size_t next_node = number_leaves;
  while (lineages.size() > 1) {
    const double k = static_cast<double>(lineages.size());
    const double rate = model == Tree_model::YULE ? k : k * (k - 1.0) / 2.0;
    time += -portable_log(1.0 - random.uniform()) / rate;
    const std::size_t a = static_cast<std::size_t>(random.below(lineages.size()));
    std::size_t b = static_cast<std::size_t>(random.below(lineages.size() - 1));
    if (b >= a) ++b;
    tree.parent[lineages[a]] = next_node;
    tree.parent[lineages[b]] = next_node;
    tree.height[next_node] = time;
    lineages[a] = next_node;
    lineages[b] = lineages.back();
    lineages.pop_back();
    ++next_node;
  }
  tree.parent[nodes - 1] = nodes - 1;
  const double scale = nodes > 1 ? depth / tree.height[nodes - 1] : 0.0;
  for (double& h : tree.height) h *= scale;
  return tree;
}

double tree_distance(const Tree& tree, std::size_t a, std::size_t b) {
  if (a == b) return 0.0;
  std::vector<bool> above_a(tree.parent.size(), false);
  for (std::size_t v = a;; v = tree.parent[v]) {
    above_a[v] = true;
    if (v == tree.root()) break;
  }
  std::size_t v = b;
  while (!above_a[v]) v = tree.parent[v];
  return 2.0 * tree.height[v];
}

Sequence random_sequence(std::size_t length, Random& random) {
  Sequence sequence(length);
  for (std::uint8_t& base : sequence) base = static_cast<std::uint8_t>(random.below(4));
  return sequence;
}

std::vector<Sequence> evolve(const Tree& tree, const Sequence& root, Random& random) {
  const std::size_t nodes = tree.parent.size();
  std::vector<Sequence> sequence(nodes);
  std::vector<int> children_left(nodes, 0);
  for (std::size_t v = 0; v + 1 < nodes; ++v) ++children_left[tree.parent[v]];
  sequence[nodes - 1] = root;
  // Parents have larger numbers than their children: going down the numbers
  // visits every parent before its children.
  for (std::size_t v = nodes - 1; v-- > 0;) {
    const std::size_t up = tree.parent[v];
    const double p = 0.75 * (1.0 - portable_exp(-4.0 * tree.branch_length(v) / 3.0));
    sequence[v] = sequence[up];
    for (std::uint8_t& base : sequence[v]) {
      if (random.uniform() < p) {
        base = static_cast<std::uint8_t>((base + 1 + random.below(3)) & 3u);
      }
    }
    // An inner sequence is needed only until both its children have theirs.
    if (--children_left[up] == 0 && up >= tree.number_leaves) Sequence().swap(sequence[up]);
  }
  sequence.resize(tree.number_leaves);
  return sequence;
}

const std::vector<Enzyme>& enzyme_table() {
  // Mixed so that the first ones of the list already give a study's blend of
  // four-, five- and six-base recognition sequences.
  static const std::vector<Enzyme> table = {
      {"AluI", "AGCT"},        {"HaeIII", "GGCC"},       {"MspI", "CCGG"},
      {"RsaI", "GTAC"},        {"TaqI", "TCGA"},         {"DdeI", "CTNAG"},
      {"HinfI", "GANTC"},      {"BamHI", "GGATCC"},      {"EcoRI", "GAATTC"},
      {"HindIII", "AAGCTT"},   {"MboI", "GATC"},         {"HhaI", "GCGC"},
      {"AvaII", "GGWCC"},      {"HincII", "GTYRAC"},     {"PstI", "CTGCAG"},
      {"MseI", "TTAA"},        {"NlaIII", "CATG"},       {"Sau96I", "GGNCC"},
      {"MboII", "GAAGA"},      {"HaeII", "RGCGCY"},      {"XbaI", "TCTAGA"},
      {"BstUI", "CGCG"},       {"BfaI", "CTAG"},         {"ScrFI", "CCNGG"},
      {"HphI", "GGTGA"},       {"AccI", "GTMKAC"},       {"PvuII", "CAGCTG"},
      {"HpyCH4IV", "ACGT"},    {"HpyCH4V", "TGCA"},      {"Fnu4HI", "GCNGC"},
      {"FokI", "GGATG"},       {"BanI", "GGYRCC"},       {"KpnI", "GGTACC"},
      {"MluCI", "AATT"},       {"AciI", "CCGC"},         {"MaeIII", "GTNAC"},
      {"BccI", "CCATC"},       {"AvaI", "CYCGRG"},       {"SacI", "GAGCTC"},
      {"MnlI", "CCTC"},        {"NciI", "CCSGG"},        {"Hpy188I", "TCNGA"},
      {"HgaI", "GACGC"},       {"StyI", "CCWWGG"},       {"SmaI", "CCCGGG"},
      {"BstNI", "CCWGG"},      {"HpyCH4III", "ACNGT"},   {"SfaNI", "GCATC"},
      {"NspI", "RCATGY"},      {"BglII", "AGATCT"},      {"TseI", "GCWGC"},
      {"BsaJI", "CCNNGG"},     {"PleI", "GAGTC"},        {"SmlI", "CTYRAG"},
      {"EcoRV", "GATATC"},     {"TfiI", "GAWTC"},        {"Cac8I", "GCNNGC"},
      {"BsmAI", "GTCTC"},      {"BsiEI", "CGRYCG"},      {"ClaI", "ATCGAT"},
      {"Tsp45I", "GTSAC"},     {"BslI", "CCNNNNNNNGG"},  {"AlwI", "GGATC"},
      {"BtgI", "CCRYGG"},      {"HpaI", "GTTAAC"},       {"Hpy99I", "CGWCG"},
      {"MwoI", "GCNNNNNNNGC"}, {"BsrI", "ACTGG"},        {"EaeI", "YGGCCR"},
      {"NcoI", "CCATGG"},      {"HpyAV", "CCTTC"},       {"BstYI", "RGATCY"},
      {"NdeI", "CATATG"},      {"BbvI", "GCAGC"},        {"ApoI", "RAATTY"},
      {"NheI", "GCTAGC"},      {"FauI", "CCCGC"},        {"BsrFI", "RCCGGY"},
      {"SalI", "GTCGAC"},      {"BceAI", "ACGGC"},       {"MspA1I", "CMGCKG"},
      {"XhoI", "CTCGAG"},      {"BsaHI", "GRCGYC"},      {"SphI", "GCATGC"},
      {"BsiHKAI", "GWGCWC"},   {"ScaI", "AGTACT"},       {"BanII", "GRGCYC"},
      {"SpeI", "ACTAGT"},      {"BsaWI", "WCCGGW"},      {"StuI", "AGGCCT"},
      {"DraI", "TTTAAA"},      {"BsmI", "GAATGC"},       {"SspI", "AATATT"},
      {"BsaI", "GGTCTC"},      {"ApaLI", "GTGCAC"},      {"BsmBI", "CGTCTC"},
      {"BclI", "TGATCA"},      {"BbsI", "GAAGAC"},       {"MluI", "ACGCGT"},
      {"EarI", "CTCTTC"},      {"NruI", "TCGCGA"},       {"BseRI", "GAGGAG"},
      {"PvuI", "CGATCG"},      {"BpmI", "CTGGAG"},       {"SacII", "CCGCGG"},
      {"BsgI", "GTGCAG"},      {"ApaI", "GGGCCC"},       {"AcuI", "CTGAAG"},
      {"AvrII", "CCTAGG"},     {"BsrDI", "GCAATG"},      {"BspHI", "TCATGA"},
      {"BtsI", "GCAGTG"},      {"AflII", "CTTAAG"},      {"BsrBI", "CCGCTC"},
      {"AseI", "ATTAAT"},      {"BssSI", "CACGAG"},      {"BsrGI", "TGTACA"},
      {"BmgBI", "CACGTC"},     {"EagI", "CGGCCG"},       {"BciVI", "GTATCC"},
      {"MfeI", "CAATTG"},      {"XmnI", "GAANNNNTTC"},   {"NarI", "GGCGCC"},
      {"BglI", "GCCNNNNNGGC"}, {"NsiI", "ATGCAT"},       {"BstXI", "CCANNNNNNTGG"},
      {"PciI", "ACATGT"},      {"DrdI", "GACNNNNNNGTC"}, {"SnaBI", "TACGTA"},
      {"PflMI", "CCANNNNNTGG"}, {"AgeI", "ACCGGT"},      {"AlwNI", "CAGNNNCTG"},
      {"BsiWI", "CGTACG"},     {"DraIII", "CACNNNGTG"},  {"BspEI", "TCCGGA"},
      {"EcoNI", "CCTNNNNNAGG"}, {"FspI", "TGCGCA"},      {"PshAI", "GACNNNNGTC"},
      {"MscI", "TGGCCA"},      {"Tth111I", "GACNNNGTC"}, {"NaeI", "GCCGGC"},
      {"BsaBI", "GATNNNNATC"}, {"PmlI", "CACGTG"},       {"AhdI", "GACNNNNNGTC"},
      {"AatII", "GACGTC"},     {"BstBI", "TTCGAA"},      {"PsiI", "TTATAA"},
      {"AfeI", "AGCGCT"},      {"BstAPI", "GCANNNNNTGC"},
  };
  return table;
}

const Enzyme* find_enzyme(const std::string& name) {
  for (const Enzyme& enzyme : enzyme_table()) {
    const std::string own = enzyme.name;
    if (own.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < own.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(own[i])) ==
             std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (same) return &enzyme;
  }
  return nullptr;
}

namespace {

// Bit b of a letter's mask: base b (A, C, G, T) is allowed there. 0: not a
// letter of a recognition sequence.
unsigned letter_mask(char letter) {
  switch (letter) {
    case 'A': return 1;
    case 'C': return 2;
    case 'G': return 4;
    case 'T': return 8;
    case 'R': return 1 | 4;
    case 'Y': return 2 | 8;
    case 'S': return 2 | 4;
    case 'W': return 1 | 8;
    case 'K': return 4 | 8;
    case 'M': return 1 | 2;
    case 'N': return 15;
    default: return 0;
  }
}

// The mask of the complementary strand's letter: A<->T, C<->G.
unsigned complement_mask(unsigned mask) {
  return ((mask & 1) << 3) | ((mask & 8) >> 3) | ((mask & 2) << 1) | ((mask & 4) >> 1);
}

std::vector<unsigned> site_masks(const char* site, bool reverse) {
  std::vector<unsigned> masks;
  for (const char* c = site; *c != '\0'; ++c) masks.push_back(letter_mask(*c));
  if (reverse) {
    std::reverse(masks.begin(), masks.end());
    for (unsigned& m : masks) m = complement_mask(m);
  }
  return masks;
}

// 64 bits of a bit set from bit position `bit` on.
std::uint64_t bits_from(const std::vector<std::uint64_t>& set, std::size_t bit) {
  const std::size_t word = bit / 64;
  const unsigned shift = static_cast<unsigned>(bit % 64);
  const std::uint64_t low = word < set.size() ? set[word] : 0;
  if (shift == 0) return low;
  const std::uint64_t high = word + 1 < set.size() ? set[word + 1] : 0;
  return (low >> shift) | (high << (64 - shift));
}

}  // namespace

double r_value(const char* site) {
  double r = 0.0;
  for (const char* c = site; *c != '\0'; ++c) {
    const unsigned mask = letter_mask(*c);
    if (mask == 0) return -1.0;
    const int allowed = std::popcount(mask);
    if (allowed == 1) r += 1.0;
    else if (allowed == 2) r += 0.5;
  }
  return r;
}

Sequence_index::Sequence_index(const Sequence& sequence)
    : length_(sequence.size()), words_((sequence.size() + MAXIMUM_SITE) / 64 + 1) {
  for (auto& set : base_) set.assign(words_, 0);
  for (std::size_t p = 0; p < length_ + MAXIMUM_SITE - 1; ++p) {
    const std::uint8_t base = sequence[p % length_];
    base_[base][p / 64] |= std::uint64_t{1} << (p % 64);
  }
}

std::vector<std::uint64_t> Sequence_index::match(const char* site, bool reverse) const {
  // Bit p of the result: the site stands at p on the strand asked for. Only
  // starts inside the molecule are kept; the run-on bases serve the windows
  // that span the origin.
  std::vector<std::uint64_t> result(words_, 0);
  for (std::size_t p = 0; p < length_; ++p) result[p / 64] |= std::uint64_t{1} << (p % 64);
  const std::vector<unsigned> masks = site_masks(site, reverse);
  for (std::size_t j = 0; j < masks.size(); ++j) {
    if (masks[j] == 15) continue;   // N: any base
    for (std::size_t w = 0; w < words_; ++w) {
      std::uint64_t allowed = 0;
      for (unsigned b = 0; b < 4; ++b) {
        if ((masks[j] >> b) & 1u) allowed |= bits_from(base_[b], w * 64 + j);
      }
      result[w] &= allowed;
    }
  }
  return result;
}

std::vector<std::uint32_t> Sequence_index::find_sites(const char* site) const {
  std::vector<std::uint64_t> hits = match(site, false);
  if (site_masks(site, false) != site_masks(site, true)) {
    const std::vector<std::uint64_t> other = match(site, true);
    for (std::size_t w = 0; w < words_; ++w) hits[w] |= other[w];
  }
  std::vector<std::uint32_t> positions;
  for (std::size_t w = 0; w < words_; ++w) {
    for (std::uint64_t bits = hits[w]; bits != 0; bits &= bits - 1) {
      positions.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(bits))));
    }
  }
  return positions;
}

Counts site_counts(const std::vector<std::vector<std::uint32_t>>& sites) {
  const std::size_t n = sites.size();
  Counts counts;
  for (const auto& s : sites) counts.per_sample.push_back(static_cast<std::uint32_t>(s.size()));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      std::uint32_t shared = 0;
      std::size_t a = 0;
      std::size_t b = 0;
      while (a < sites[i].size() && b < sites[j].size()) {
        if (sites[i][a] < sites[j][b]) ++a;
        else if (sites[j][b] < sites[i][a]) ++b;
        else { ++shared; ++a; ++b; }
      }
      counts.shared.push_back(shared);
    }
  }
  return counts;
}

Counts fragment_counts(const std::vector<std::vector<std::uint32_t>>& sites) {
  const std::size_t n = sites.size();
  Counts counts;
  for (const auto& s : sites) counts.per_sample.push_back(static_cast<std::uint32_t>(s.size()));
  for (std::size_t i = 0; i < n; ++i) {
    const auto& si = sites[i];
    for (std::size_t j = i + 1; j < n; ++j) {
      const auto& sj = sites[j];
      // A fragment runs from a site to the next one round the circle; it is
      // shared when both samples have its first site and the same next site.
      std::uint32_t shared = 0;
      std::size_t a = 0;
      std::size_t b = 0;
      while (a < si.size() && b < sj.size()) {
        if (si[a] < sj[b]) ++a;
        else if (sj[b] < si[a]) ++b;
        else {
          if (si[(a + 1) % si.size()] == sj[(b + 1) % sj.size()]) ++shared;
          ++a;
          ++b;
        }
      }
      counts.shared.push_back(shared);
    }
  }
  return counts;
}

std::string estimability(const Counts& counts, std::size_t number_samples, const char* kind) {
  char text[160];
  for (std::size_t i = 0; i < number_samples; ++i) {
    if (counts.per_sample[i] == 0) {
      std::snprintf(text, sizeof text, "sample %zu has no %s", i + 1, kind);
      return text;
    }
    if (counts.per_sample[i] > 32767) {
      std::snprintf(text, sizeof text, "sample %zu has more than 32767 %ss", i + 1, kind);
      return text;
    }
  }
  std::size_t k = 0;
  for (std::size_t i = 0; i < number_samples; ++i) {
    for (std::size_t j = i + 1; j < number_samples; ++j, ++k) {
      if (counts.shared[k] == 0) {
        std::snprintf(text, sizeof text, "samples %zu and %zu share no %s", i + 1, j + 1, kind);
        return text;
      }
    }
  }
  return {};
}

}  // namespace gendata
