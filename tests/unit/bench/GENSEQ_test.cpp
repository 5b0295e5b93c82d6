// The simulation behind kelvo-gendata: random numbers, tree, Jukes-Cantor
// evolution, site finding on both strands of a circular molecule, the count
// tables and the estimability test.
#include "bench/GENSEQ.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using gendata::Counts;
using gendata::Random;
using gendata::Sequence;

// The sites of one made-up enzyme in one circular sequence.
std::vector<std::uint32_t> sites_of(const Sequence& sequence, const char* site) {
  gendata::Enzyme enzyme;
  enzyme.name = "test";
  enzyme.site = site;
  // The result is indexed by enzyme first and by sequence second; with one of each, [0][0] is the
  // only list.
  return gendata::find_sites({sequence}, {&enzyme})[0][0];
}

// Bases are coded by their place in "ACGT": A 0, C 1, G 2, T 3. The text may hold no other letter,
// since find would then give npos, which the cast turns into 255.
Sequence from_text(const std::string& text) {
  Sequence s;
  for (char c : text) s.push_back(static_cast<std::uint8_t>(std::string("ACGT").find(c)));
  return s;
}

TEST(Random, SplitmixStreamIsTheReferenceOne) {
  // The published first outputs of splitmix64 from seed 0; every generated
  // file depends on them staying the same.
  Random random(0);
  EXPECT_EQ(random.next(), 0xE220A8397B1DCDAFULL);
  EXPECT_EQ(random.next(), 0x6E789E6AA1B965F4ULL);
  EXPECT_EQ(random.next(), 0x06C45D188009454FULL);
}

TEST(Random, BelowAndUniformStayInRangeAndCoverIt) {
  Random random(42);
  std::vector<int> seen(3, 0);
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t b = random.below(3);
    ASSERT_LT(b, 3u);
    ++seen[b];
    const double u = random.uniform();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
  // Each value is expected 1000 times with a standard deviation of about 26, so 120 leaves room
  // for more than four of them.
  for (int count : seen) EXPECT_NEAR(count, 1000, 120);
  EXPECT_NE(gendata::stream_seed(1, 0), gendata::stream_seed(1, 1));
  EXPECT_NE(gendata::stream_seed(1, 0), gendata::stream_seed(2, 0));
}

TEST(PortableMath, AgreesWithTheLibraryToRounding) {
  const double xs[] = {-700.0, -20.0, -1.3333333333333333, -0.5, -1e-9, 0.0, 1e-12, 0.3, 2.0, 50.0};
  for (double x : xs) {
    SCOPED_TRACE(x);
    // The results run from about 1e-304 to 5e21, so the quotient is tested: one absolute tolerance
    // could not suit both ends.
    EXPECT_NEAR(gendata::portable_exp(x) / std::exp(x), 1.0, 4e-15);
  }
  const double ys[] = {1e-300, 1e-16, 0.001, 0.5, 0.7071, 0.99999999, 1.0, 1.5, 3.0, 1e10};
  for (double y : ys) {
    SCOPED_TRACE(y);
    // The tolerance is absolute while the logarithm is below 1 in size, because it goes to zero
    // near y = 1, and relative beyond that: for 1e10, whose logarithm is about 23, it is 9.2e-15.
    EXPECT_NEAR(gendata::portable_log(y), std::log(y), 4e-16 * std::max(1.0, std::fabs(std::log(y))));
  }
}

TEST(RandomTree, IsABinaryUltrametricTreeOfTheGivenDepth) {
  for (auto model : {gendata::Tree_model::YULE, gendata::Tree_model::COALESCENT}) {
    for (std::size_t n : {2u, 3u, 17u, 256u}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " model " << static_cast<int>(model));
      Random random(7);
      const gendata::Tree tree = gendata::random_tree(n, model, 0.03, random);
      ASSERT_EQ(tree.parent.size(), 2 * n - 1);
      std::vector<int> children(tree.parent.size(), 0);
      // The root is the last node and has no branch above it, so the loop stops before it. With 3
      // leaves the nodes are 0 to 2 for the leaves, 3 for the inner node and 4 for the root.
      for (std::size_t v = 0; v + 1 < tree.parent.size(); ++v) {
        // A parent always has a higher number than its child, so a walk from the last node down
        // meets parents before children.
        ASSERT_GT(tree.parent[v], v);
        ASSERT_GE(tree.parent[v], n);
        EXPECT_GT(tree.branch_length(v), 0.0);
        ++children[tree.parent[v]];
      }
      for (std::size_t v = n; v < tree.parent.size(); ++v) EXPECT_EQ(children[v], 2);
      for (std::size_t v = 0; v < n; ++v) EXPECT_EQ(tree.height[v], 0.0);
      EXPECT_DOUBLE_EQ(tree.height[tree.root()], 0.03);
      // Some pair splits at the root; none lies further apart.
      double widest = 0.0;
      for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) widest = std::max(widest, gendata::tree_distance(tree, a, b));
      }
      // Two leaves that part at the root are joined by a path up and down again, 2 x 0.03 = 0.06.
      EXPECT_DOUBLE_EQ(widest, 0.06);
    }
  }
}

TEST(Evolve, DiffersAlongABranchAsJukesCantorSays) {
  // Two leaves under one root at height t: the leaves differ at the fraction
  // 3/4 (1 - exp(-4 (2t) / 3)) of the sites, and each base keeps a quarter.
  for (double t : {0.01, 0.1, 0.5}) {
    SCOPED_TRACE(t);
    gendata::Tree tree;
    tree.number_leaves = 2;
    // Nodes 0 and 1 are the leaves and 2 is the root, whose entry names itself. Both branches have
    // length t, so the leaves are 2t apart.
    tree.parent = {2, 2, 2};
    tree.height = {0.0, 0.0, t};
    Random random(3);
    const std::size_t length = 200000;
    const Sequence root = gendata::random_sequence(length, random);
    const std::vector<Sequence> leaves = gendata::evolve(tree, root, random);
    ASSERT_EQ(leaves.size(), 2u);
    std::size_t differ = 0;
    std::vector<std::size_t> bases(4, 0);
    for (std::size_t i = 0; i < length; ++i) {
      differ += leaves[0][i] != leaves[1][i];
      ++bases[leaves[0][i]];
    }
    // For t = 0.1 this is 0.75 x (1 - exp(-0.267)) = 0.176. With 200000 sites the standard
    // deviation is about 0.00085, so the test allows a deviation of about 0.004.
    const double expected = 0.75 * (1.0 - std::exp(-4.0 * 2.0 * t / 3.0));
    const double sd = std::sqrt(expected * (1.0 - expected) / static_cast<double>(length));
    EXPECT_NEAR(static_cast<double>(differ) / static_cast<double>(length), expected, 5 * sd + 1e-6);
    for (std::size_t b : bases) EXPECT_NEAR(static_cast<double>(b) / static_cast<double>(length), 0.25, 0.005);
  }
}

TEST(Evolve, SameSeedSameLeaves) {
  // One generator serves the tree, the root sequence and the evolution in turn, so equal leaves
  // mean that all three steps drew the same numbers.
  auto leaves = [](std::uint64_t seed) {
    Random random(seed);
    const gendata::Tree tree = gendata::random_tree(9, gendata::Tree_model::YULE, 0.05, random);
    return gendata::evolve(tree, gendata::random_sequence(500, random), random);
  };
  EXPECT_EQ(leaves(5), leaves(5));
  EXPECT_NE(leaves(5), leaves(6));
}

TEST(RValue, CountsSpecifiedBasesHalfTwoFoldLettersAndNoN) {
  // Three-fold letters (B D H V) count log4(4/3), as kelvo-digest's table has them.
  const struct { const char* site; double r; } cases[] = {
      {"AGCT", 4.0}, {"CTNAG", 4.0}, {"GGWCC", 4.5}, {"GTYRAC", 5.0},
      {"GGATCC", 6.0}, {"GAANNNNTTC", 6.0}, {"CCNNNNNNNGG", 4.0}, {"GGBCC", 4.0 + 0.20751874963942190927}, {"ggcc", -1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site);
    // GTYRAC gives 4 for G, T, A and C and a half each for Y and R, 5 in all. Lower-case letters
    // are not accepted and give -1. The comparison is exact, so the order of summation matters for
    // the fractional values.
    EXPECT_EQ(gendata::r_value(c.site), c.r);
  }
}

TEST(EnzymeTable, EveryEnzymeHasAValidSiteOfItsOwn) {
  // Gives the reverse complement: the site is read backwards and each letter swapped through two
  // strings that match place by place, as R (A or G) with Y (C or T). Every letter of a table site
  // must occur in from, or find gives no valid index.
  const auto complement = [](const std::string& site) {
    const std::string from = "ACGTRYSWKMN", to = "TGCAYRSWMKN";
    std::string out(site.rbegin(), site.rend());
    for (char& c : out) c = to[from.find(c)];
    return out;
  };
  std::set<std::string> names, sites;
  ASSERT_GE(gendata::enzyme_table().size(), 100u);
  for (const gendata::Enzyme& e : gendata::enzyme_table()) {
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(names.insert(e.name).second);
    const std::string site = e.site;
    EXPECT_GE(gendata::r_value(e.site), 4.0);
    EXPECT_LE(site.size(), enzymes::MAXIMUM_SITE);
    // Enzymes with the same site, or each other's reverse complement, would
    // give the same counts twice.
    EXPECT_TRUE(sites.insert(site).second);
    // A palindrome such as AGCT is its own reverse complement, and inserting it again would fail
    // for no reason. For other sites both forms go into the set, so a later entry for the opposite
    // strand is caught.
    if (complement(site) != site) {
      EXPECT_TRUE(sites.insert(complement(site)).second);
    }
    EXPECT_EQ(gendata::find_enzyme(e.name), &e);
  }
  // The lookup ignores case but needs the whole name: a prefix such as "EcoR" finds nothing.
  EXPECT_EQ(gendata::find_enzyme("ecori"), gendata::find_enzyme("EcoRI"));
  EXPECT_EQ(gendata::find_enzyme("EcoR"), nullptr);
}

TEST(FindSites, BothStrandsWildcardsAndTheOrigin) {
  const struct {
    const char* sequence;
    const char* site;
    std::vector<std::uint32_t> positions;
  } cases[] = {
      {"AAAGCTAAAGCTA", "AGCT", {2, 8}},           // palindrome: one hit per position
      {"AGCTAAAAAAAAA", "AGCT", {0}},
      {"CTAAAAAAAAAAG", "AGCT", {11}},             // spans the origin of the circle
      {"AAGAAGAAATCTTCA", "GAAGA", {2, 9}},        // 9: TCTTC, the other strand
      {"CTCAGGCTTAGCCTGAG", "CTNAG", {0, 6, 12}},  // N is any base
      {"GGACCGGTCCGGCCC", "GGWCC", {0, 5}},        // W is A or T, not C
      {"CCCCCCCCCCCC", "CCGG", {}},
      {"GAATTCAAAAAAAA", "RAATTY", {0}},           // degenerate palindrome counts once
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sequence << " " << c.site);
    // A hit is given by its leftmost base on the strand as written, for the other strand too. In
    // the origin case the site starts at 11 and takes bases 11, 12, 0 and 1. No hit gives an empty
    // list.
    EXPECT_EQ(sites_of(from_text(c.sequence), c.site), c.positions);
  }
}

TEST(FindSites, AgreesWithAPlainScanOnALongSequence) {
  Random random(11);
  const Sequence s = gendata::random_sequence(5000, random);
  const std::string from = "ACGTRYSWKMN";
  // One bit per base, A 1, C 2, G 4 and T 8, in the order of the letters in from: R is A or G, so
  // 1 + 4 = 5, and N is 15.
  const unsigned mask[] = {1, 2, 4, 8, 5, 10, 6, 9, 12, 3, 15};
  // Indexed by the bit of a single base, so only places 1, 2, 4 and 8 are used: 1 (A) gives 8 (T),
  // 2 (C) gives 4 (G), and back.
  const unsigned complement[] = {0, 8, 4, 0, 2, 0, 0, 0, 1};
  for (const char* site : {"GANTC", "GTYRAC", "GAAGA", "CCANNNNNNTGG", "ACTGG"}) {
    SCOPED_TRACE(site);
    const std::string text = site;
    std::vector<std::uint32_t> expected;
    for (std::size_t p = 0; p < s.size(); ++p) {
      bool forward = true, reverse = true;
      for (std::size_t j = 0; j < text.size(); ++j) {
        const unsigned base = 1u << s[(p + j) % s.size()];
        forward = forward && (mask[from.find(text[j])] & base) != 0;
        // On the other strand the site runs backwards, so place j is compared with the complement
        // of the letter as far from the end: for GAAGA, j = 0 takes the last A and needs a T.
        const unsigned m = mask[from.find(text[text.size() - 1 - j])];
        unsigned cm = 0;
        // The table complements one base at a time, so a letter for several bases is taken apart
        // and put together again: Y, 10, becomes 4 + 1 = 5, which is R.
        for (unsigned b = 0; b < 4; ++b) if ((m >> b) & 1u) cm |= complement[1u << b];
        reverse = reverse && (cm & base) != 0;
      }
      // Joining both strands with "or" records a palindrome once per position, as find_sites must.
      if (forward || reverse) expected.push_back(static_cast<std::uint32_t>(p));
    }
    EXPECT_EQ(sites_of(s, site), expected);
    // Two empty lists would agree and prove nothing. CCANNNNNNTGG is expected only about 5000 /
    // 4096 = 1.2 times, so another seed or length may fail here without an error in the search.
    EXPECT_FALSE(expected.empty());
  }
}

TEST(Counts, SitesSharedAtTheSamePositionFragmentsByBothEnds) {
  // Sample 1 cuts at 10, 20, 30: fragments 10-20, 20-30, 30-10 round the
  // circle. Sample 2 cuts at 10, 30: 10-30 and 30-10. Sample 3 at 30 only: the
  // one fragment 30-30. Sample 4 at 30 and 10.
  const std::vector<std::vector<std::uint32_t>> sites = {{10, 20, 30}, {10, 30}, {30}, {10, 30}};
  const Counts s = gendata::site_counts(sites);
  EXPECT_EQ(s.per_sample, (std::vector<std::uint32_t>{3, 2, 1, 2}));
  // pairs (1,2) (1,3) (1,4) (2,3) (2,4) (3,4)
  EXPECT_EQ(s.shared, (std::vector<std::uint32_t>{2, 1, 2, 1, 2, 1}));
  // A fragment is shared only if both samples have the same two neighbouring cuts. Samples 1 and 2
  // share 30-10, but not 10-30, which sample 1 cuts at 20.
  const Counts f = gendata::fragment_counts(sites);
  EXPECT_EQ(f.per_sample, (std::vector<std::uint32_t>{3, 2, 1, 2}));
  EXPECT_EQ(f.shared, (std::vector<std::uint32_t>{1, 0, 1, 0, 2, 0}));
  // A single cut opens the circle into one fragment that starts and ends there, so two samples cut
  // once at the same place share it.
  const Counts single = gendata::fragment_counts({{5}, {5}});
  EXPECT_EQ(single.shared, (std::vector<std::uint32_t>{1}));
}

TEST(Estimability, NamesTheFirstSampleOrPairThatFails) {
  const struct {
    Counts counts;
    const char* reason;
  } cases[] = {
      {{{3, 2, 4}, {1, 1, 1}}, ""},
      {{{3, 0, 4}, {0, 1, 0}}, "sample 2 has no site"},
      {{{3, 2, 4}, {1, 0, 0}}, "samples 1 and 3 share no site"},
      {{{3, 2, 32768}, {1, 1, 1}}, "sample 3 has more than 32767 sites"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // Samples are checked before pairs: in the second case samples 1 and 2 share nothing either,
    // but sample 2 is named. In the third, pairs (1,3) and (2,3) both fail and the first is
    // reported. Numbers in the reasons start at 1.
    EXPECT_EQ(gendata::estimability(c.counts, 3, "site"), c.reason);
  }
}

}  // namespace
