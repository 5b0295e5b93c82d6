// Tree, sequence evolution and restriction-site counting for kelvo-gendata.
// Jukes and Cantor (1969) substitutions along a Yule or coalescent tree; the
// random numbers are splitmix64 (Steele, Lea and Flood 2014).
#include "bench/GENSEQ.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gendata {

// Carries the simulation from random numbers to count tables. random_tree joins the leaves into a
// tree, evolve sends a root sequence from random_sequence down it, find_sites locates the enzymes
// in the leaves, and site_counts or fragment_counts turns the positions into counts that
// estimability judges. The random functions draw from a Random passed by reference, so the number
// and order of their draws are part of the result: an added or moved draw changes all that follow
// in that stream. Sample i is leaf i throughout, and enzymes keep the order in which they were
// passed in.
std::uint64_t Random::next() {
  // The sum wraps modulo 2^64 by design. As the increment is odd, the state passes through all
  // 2^64 values before it repeats.
  state_ += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// The upper 53 bits fit a double exactly, so nothing is rounded and the largest result is 1 -
// 2^-53, never 1.
double Random::uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }

// limit is a multiple of n, so each remainder is equally frequent below it. For n = 4 it is
// 2^64-4, and the four values from there up are drawn again. A call can therefore use more than
// one number of the stream. n = 0 would divide by zero.
std::uint64_t Random::below(std::uint64_t n) {
  // Reject the top part of the range that a modulo would favour.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  for (;;) {
    const std::uint64_t x = next();
    if (x < limit) return x % n;
  }
}

// The multiplier is odd and the mixing in next can be undone, so under one seed different stream
// numbers always give different results.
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

// Example: x = 1 gives k = 1 and f = 0.3069; the series sums to 1.3591, and doubling that gives
// 2.71828. The early returns keep k in the range where LN2_HI times k is exact and ldexp does not
// overflow.
double portable_exp(double x) {
  if (x < -700.0) return 0.0;
  if (x > 700.0) return HUGE_VAL;
  // x = k ln2 + f with |f| <= ln2 / 2; exp(f) by its Taylor series.
  const double kd = std::floor(x / LN2 + 0.5);
  // The large part is taken off first, without error in the product, and the small remainder of ln
  // 2 afterwards. A single rounded ln 2 would lose digits of f.
  const double f = (x - kd * LN2_HI) - kd * LN2_LO;
  double term = 1.0;
  double sum = 1.0;
  // With |f| at most 0.35 the last of these terms is far below the precision of a double. The
  // fixed number of terms keeps the operations the same everywhere.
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
  // frexp gives m in [0.5, 1). Moving the lower part up centres m on 1, which keeps s small: for x
  // = 1, m = 0.5 and e = 1 become m = 1 and e = 0, and the result is exactly 0.
  if (m < 0.70710678118654752440) {
    m *= 2.0;
    e -= 1;
  }
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  double power = s;
  double sum = 0.0;
  // |s| is at most 0.172, so the 30 odd powers go well beyond double precision.
  for (int i = 1; i < 60; i += 2) {
    sum += power / static_cast<double>(i);
    power *= s2;
  }
  return 2.0 * sum + static_cast<double>(e) * LN2_LO + static_cast<double>(e) * LN2_HI;
}

// Needs at least one leaf, as the number of nodes would wrap for none. lineages holds the nodes
// that have no parent yet, and each turn replaces two of them by their join.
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
    // With 12 lineages the mean wait is 1/12 for Yule and 1/66 for the coalescent, before the
    // scaling.
    const double rate = model == Tree_model::YULE ? k : k * (k - 1.0) / 2.0;
    // 1 - uniform() lies in (0, 1], so the logarithm is never taken of 0.
    time += -portable_log(1.0 - random.uniform()) / rate;
    const std::size_t a = static_cast<std::size_t>(random.below(lineages.size()));
    std::size_t b = static_cast<std::size_t>(random.below(lineages.size() - 1));
    // b was drawn from one value fewer and now steps over a: with 4 lineages and a = 1, the draws
    // 0, 1, 2 become 0, 2, 3. So the two always differ and each pair is equally likely.
    if (b >= a) ++b;
    tree.parent[lineages[a]] = next_node;
    tree.parent[lineages[b]] = next_node;
    tree.height[next_node] = time;
    // Must come before b's slot is filled. If a is the last slot, back() is then already the new
    // node, which moves to slot b before the last slot is dropped.
    lineages[a] = next_node;
    lineages[b] = lineages.back();
    lineages.pop_back();
    ++next_node;
  }
  tree.parent[nodes - 1] = nodes - 1;
  // Only the proportions of the times survive; the root ends at depth. A single leaf has no join,
  // and the 0 avoids dividing by its height of 0.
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
  // Leaves out the root, which is its own parent and would otherwise count as its own child.
  for (std::size_t v = 0; v + 1 < nodes; ++v) ++children_left[tree.parent[v]];
  sequence[nodes - 1] = root;
  // Parents have larger numbers than their children: going down the numbers
  // visits every parent before its children.
  for (std::size_t v = nodes - 1; v-- > 0;) {
    const std::size_t up = tree.parent[v];
    // A branch of 0.01 gives p = 0.00993, slightly less than its length, because repeated changes
    // at a site can hide one another.
    const double p = 0.75 * (1.0 - portable_exp(-4.0 * tree.branch_length(v) / 3.0));
    sequence[v] = sequence[up];
    for (std::uint8_t& base : sequence[v]) {
      if (random.uniform() < p) {
        // Adds 1, 2 or 3 modulo 4, so the base always changes: 2 becomes 3, 0 or 1.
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
  static const char* const names[] = {
      "AluI", "HaeIII", "MspI", "RsaI", "TaqI", "DdeI", "HinfI", "BamHI", "EcoRI", "HindIII",
      "MboI", "HhaI", "AvaII", "HincII", "PstI", "MseI", "NlaIII", "Sau96I", "MboII", "HaeII",
      "XbaI", "BstUI", "BfaI", "ScrFI", "HphI", "AccI", "PvuII", "HpyCH4IV", "HpyCH4V", "Fnu4HI",
      "FokI", "BanI", "KpnI", "MluCI", "AciI", "MaeIII", "BccI", "AvaI", "SacI", "MnlI", "NciI",
      "Hpy188I", "HgaI", "StyI", "SmaI", "BstNI", "HpyCH4III", "SfaNI", "NspI", "BglII", "TseI",
      "BsaJI", "PleI", "SmlI", "EcoRV", "TfiI", "Cac8I", "BsmAI", "BsiEI", "ClaI", "Tsp45I", "BslI",
      "AlwI", "BtgI", "HpaI", "Hpy99I", "MwoI", "BsrI", "EaeI", "NcoI", "HpyAV", "BstYI", "NdeI",
      "BbvI", "ApoI", "NheI", "FauI", "BsrFI", "SalI", "BceAI", "MspA1I", "XhoI", "BsaHI", "SphI",
      "BsiHKAI", "ScaI", "BanII", "SpeI", "BsaWI", "StuI", "DraI", "BsmI", "SspI", "BsaI", "ApaLI",
      "BsmBI", "BclI", "BbsI", "MluI", "EarI", "NruI", "BseRI", "PvuI", "BpmI", "SacII", "BsgI",
      "ApaI", "AcuI", "AvrII", "BsrDI", "BspHI", "BtsI", "AflII", "BsrBI", "AseI", "BssSI", "BsrGI",
      "BmgBI", "EagI", "BciVI", "MfeI", "XmnI", "NarI", "BglI", "NsiI", "BstXI", "PciI", "DrdI",
      "SnaBI", "PflMI", "AgeI", "AlwNI", "BsiWI", "DraIII", "BspEI", "EcoNI", "FspI", "PshAI",
      "MscI", "Tth111I", "NaeI", "BsaBI", "PmlI", "AhdI", "AatII", "BstBI", "PsiI", "AfeI",
      "BstAPI",
  };
  // Built once, on the first call, with the entries copied from the bundled table. A name missing
  // there ends the program, since a shorter list would change which enzymes a given seed yields.
  static const std::vector<Enzyme> table = [] {
    std::vector<Enzyme> t;
    for (const char* name : names) {
      const Enzyme* e = enzymes::find_enzyme(enzymes::bundled_table(), name);
      if (e == nullptr) {
        std::fprintf(stderr, "kelvo-gendata: %s is missing from the bundled enzyme table\n", name);
        std::abort();
      }
      t.push_back(*e);
    }
    return t;
  }();
  return table;
}

// The list is searched first, so an enzyme in it always gives the list's copy and never the
// bundled entry. Callers can then compare pointers to tell whether two names mean the same enzyme.
const Enzyme* find_enzyme(const std::string& name) {
  const Enzyme* e = enzymes::find_enzyme(enzyme_table(), name);
  return e != nullptr ? e : enzymes::find_enzyme(enzymes::bundled_table(), name);
}

double r_value(const std::string& site) { return enzymes::r_value(site); }

std::vector<std::vector<std::vector<std::uint32_t>>> find_sites(const std::vector<Sequence>& leaves,
                                                                const std::vector<const Enzyme*>& enzymes) {
  // The parameter has the same name as the namespace; before "::" the compiler looks only for
  // namespaces and types, so both uses work.
  const enzymes::Site_finder finder(enzymes);
  std::vector<std::vector<std::vector<std::uint32_t>>> sites(
      enzymes.size(), std::vector<std::vector<std::uint32_t>>(leaves.size()));
  enzymes::Scan scan;
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    finder.scan(leaves[i].data(), leaves[i].size(), true, false, scan);
    // Swapping hands over the positions without copying them, and one Scan serves all the leaves.
    for (std::size_t e = 0; e < enzymes.size(); ++e) sites[e][i].swap(scan.sites[e]);
  }
  return sites;
}

namespace {

// One more than the largest position in any sample, so every position lies below it; 1 when there
// are no sites at all.
std::size_t range_of(const std::vector<std::vector<std::uint32_t>>& sites) {
  std::uint32_t largest = 0;
  for (const auto& s : sites) {
    for (std::uint32_t p : s) largest = p > largest ? p : largest;
  }
  return static_cast<std::size_t>(largest) + 1;
}

}  // namespace

Counts site_counts(const std::vector<std::vector<std::uint32_t>>& sites) {
  std::vector<std::vector<enzymes::Mark>> marks;
  for (const auto& s : sites) marks.push_back(enzymes::site_marks(s));
  return enzymes::count_marks(marks, range_of(sites));
}

Counts fragment_counts(const std::vector<std::vector<std::uint32_t>>& sites) {
  // A fragment runs from a site to the next one round the circle; it is
  // shared when both samples have its first site and the same next site.
  std::vector<std::vector<enzymes::Mark>> marks;
  for (const auto& s : sites) marks.push_back(enzymes::circle_fragments(s));
  return enzymes::count_marks(marks, range_of(sites));
}

// The samples are checked before the pairs, so a sample without any site is named itself rather
// than through a pair.
std::string estimability(const Counts& counts, std::size_t number_samples, const char* kind) {
  char text[160];
  for (std::size_t i = 0; i < number_samples; ++i) {
    if (counts.per_sample[i] == 0) {
      std::snprintf(text, sizeof text, "sample %zu has no %s", i + 1, kind);
      return text;
    }
    // Two samples at this limit add up to 65534, which still fits in 16 bits.
    if (counts.per_sample[i] > 32767) {
      std::snprintf(text, sizeof text, "sample %zu has more than 32767 %ss", i + 1, kind);
      return text;
    }
  }
  std::size_t k = 0;
  for (std::size_t i = 0; i < number_samples; ++i) {
    // shared holds the pairs in the order of these loops, (1,2), (1,3) and so on, so k must
    // advance with each pair: for 4 samples, pair (2,3) is entry 3.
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
