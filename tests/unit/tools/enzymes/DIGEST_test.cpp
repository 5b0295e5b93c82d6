// The digestion: sites on both strands in one pass for many enzymes, in a
// line and round a circle, positions that cannot be scored, the top-strand
// cuts, fragments, and the counts shared by pairs.
#include "tools/enzymes/DIGEST.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using enzymes::Enzyme;

std::vector<std::uint8_t> codes(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (char c : text) {
    const std::size_t k = std::string("ACGT").find(c);
    out.push_back(k == std::string::npos ? enzymes::UNSCORABLE : static_cast<std::uint8_t>(k));
  }
  return out;
}

const Enzyme& bundled(const char* name) {
  const Enzyme* e = enzymes::find_enzyme(enzymes::bundled_table(), name);
  EXPECT_NE(e, nullptr) << name;
  return *e;
}

enzymes::Scan scan_one(const Enzyme& enzyme, const std::string& sequence, bool circular) {
  const enzymes::Site_finder finder({&enzyme});
  enzymes::Scan scan;
  const std::vector<std::uint8_t> bases = codes(sequence);
  finder.scan(bases.data(), bases.size(), circular, true, scan);
  return scan;
}

TEST(SiteFinder, SitesOnBothStrandsAtTheEndsAndAcrossTheEnd) {
  const struct {
    const char* enzyme;
    const char* sequence;
    bool circular;
    std::vector<std::uint32_t> sites;
  } cases[] = {
      {"EcoRI", "AAGAATTCAAGAATTC", false, {2, 10}},    // a palindrome once; one at the end
      {"EcoRI", "GAATTCAAAA", false, {0}},              // at the start
      {"EcoRI", "TTCAAAAGAA", false, {}},               // across the end of a line: none
      {"EcoRI", "TTCAAAAGAA", true, {7}},               // round the circle: at its leftmost base
      {"MboII", "TCTTCAAAAAAGAAGA", false, {0, 11}},    // bottom strand at 0, top strand at 11
      {"MboII", "GACCCCCCCCCCCCCGAA", true, {15}},      // GAAGA across the end of a circle
      {"HinfI", "GAATCGACTCGAGTC", false, {0, 5, 10}},  // N in the site is any base
      {"HinfI", "GANTCGA?TC", false, {}},               // but no data letter other than ACGT
      {"AvaII", "GGACCGGTCCGGCCC", false, {0, 5}},      // W is A or T, not C
      {"AvaII", "CCAAAAAGGT", true, {7}},               // GGTCC across the end
      {"BslI", "ACCAAAAAAAGGA", false, {1}},            // an 11-base site, 7 of its letters N
      {"BslI", "ACCAAANAAAGGA", false, {}},
      {"XmnI", "GAAGGGGTTCCCGAACCCCTTCAA", false, {0, 12}},
      {"HinfI", "AATCG", true, {4}},                    // across the end of a circle as long as the site
      {"HinfI", "ATCG", true, {}},                      // shorter than the site: none
      {"BsaWI", "ACCGGTT", true, {0}},                  // WCCGGW, W read as A and as T
      {"BsaWI", "ACCGG", true, {}},                     // not with one base read twice
      {"AbaSI", "ACGT", false, {1, 2}},                 // one-base site C, G on the other strand
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enzyme << " " << c.sequence << (c.circular ? " circle" : " line"));
    EXPECT_EQ(scan_one(bundled(c.enzyme), c.sequence, c.circular).sites[0], c.sites);
  }
}

// Letters as kelvo-digest reads them: a code or N is CODED plus its mask.
std::vector<std::uint8_t> coded(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (char c : text) {
    const std::size_t k = std::string("ACGT").find(c);
    out.push_back(k != std::string::npos ? static_cast<std::uint8_t>(k)
                                         : static_cast<std::uint8_t>(enzymes::CODED + enzymes::letter_mask(c)));
  }
  return out;
}

TEST(SiteFinder, CodedLettersSettleTheSiteLeaveItOpenOrRuleItOut) {
  using Spans = std::vector<enzymes::Span>;
  const struct {
    const char* enzyme;
    const char* sequence;
    bool circular;
    std::vector<std::uint32_t> sites, settled;
    Spans open;
  } cases[] = {
      {"EcoRI", "AAGAANTCAA", false, {}, {}, {{2, 2}}},            // N where the site needs T: open
      {"EcoRI", "AAGAAKTCAA", false, {}, {}, {{2, 2}}},            // K is G or T: open
      {"EcoRI", "AAGAAMTCAA", false, {}, {}, {}},                  // M is A or C: certainly no site
      {"EcoRI", "AAGANTGCAA", false, {}, {}, {}},                  // a known mismatch elsewhere
      {"HinfI", "AGANTCAGAMTC", false, {}, {1, 7}, {}},            // N or M under the site's N
      {"AvaII", "GGWCCGGACC", false, {5}, {0}, {}},                // W under the site's W
      {"AvaII", "GGNCC", false, {}, {}, {{0, 0}}},                 // N allows C and G as well
      // a run of N: every window inside it is open, and those reaching into it
      // whose known bases match (not 1, whose A is not G, nor 8 and 10)
      {"EcoRI", "GANNNNNNNNNNNTCT", false, {}, {}, {{0, 0}, {2, 7}, {9, 9}}},
      {"EcoRI", "ATNCAAAGA", true, {}, {}, {{7, 7}}},             // round the circle's end
      {"EcoRI", "AAGAATTCAANAA", false, {2}, {}, {}},              // a site beside it stays a site
      // MboII GAAGA, or TCTTC on the other strand
      {"MboII", "TCTTCNA", false, {0}, {}, {}},
      {"MboII", "TCTTMA", false, {}, {}, {{0, 0}}},
      {"MboII", "TCTTCNAAGA", false, {0}, {}, {{5, 5}}},
      {"MboII", "GAAGNAGA", false, {}, {}, {{0, 0}, {3, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enzyme << " " << c.sequence << (c.circular ? " circle" : " line"));
    const Enzyme& enzyme = bundled(c.enzyme);
    const enzymes::Site_finder finder({&enzyme});
    enzymes::Scan scan;
    const std::vector<std::uint8_t> bases = coded(c.sequence);
    finder.scan(bases.data(), bases.size(), c.circular, false, scan, true);
    EXPECT_EQ(scan.sites[0], c.sites);
    EXPECT_EQ(scan.settled[0], c.settled);
    EXPECT_EQ(scan.open[0], c.open);
    // Without weighing, the sites are the same and nothing else is said.
    finder.scan(bases.data(), bases.size(), c.circular, false, scan);
    EXPECT_EQ(scan.sites[0], c.sites);
    EXPECT_TRUE(scan.settled.empty() && scan.open.empty());
  }
}

TEST(LeaveOut, SitePositionsOpenInSomeSampleGoFromEverySample) {
  // Sites at columns 3, 9 and 20; sample 2 is open at 9 and at 15..25 (20 is
  // a site position, 15 is not), sample 1 open at 4, where no sample has a site.
  std::vector<std::vector<std::uint32_t>> columns = {{3, 9, 20}, {3}, {9}};
  const std::vector<std::vector<enzymes::Span>> open = {{}, {{4, 4}}, {{9, 9}, {15, 25}}};
  const enzymes::Left_out left = enzymes::leave_out_open(columns, open);
  EXPECT_EQ(left.positions, 2u);
  EXPECT_EQ(left.samples, 1u);
  EXPECT_EQ(columns, (std::vector<std::vector<std::uint32_t>>{{3}, {3}, {}}));
}

TEST(SiteFinder, CutsOnTheTopStrandOfSitesOnEitherStrand) {
  const std::string twenty(20, 'A');
  auto with = [&](const std::string& site, std::size_t at) {
    std::string s = twenty;
    s.replace(at, site.size(), site);
    return s;
  };
  const struct {
    const char* enzyme;
    std::string sequence;
    bool circular;
    std::vector<std::uint32_t> cuts;
  } cases[] = {
      {"EcoRI", with("GAATTC", 2), false, {3}},         // G^AATTC
      {"MboII", with("GAAGA", 0), false, {13}},         // GAAGA(8/7): 8 bases on
      {"MboII", with("TCTTC", 10), false, {3}},         // the bottom strand's site: 7 bases before it
      {"MboII", with("TCTTC", 2), false, {}},           // before the start of a line: no cut
      {"MboII", with("TCTTC", 2), true, {15}},          // round the circle
      {"MboII", with("GAAGA", 10), true, {3}},
      {"EcoRI", "AATTCAAAAAAAAG", true, {0}},           // between the last base and the first
      {"BaeI", std::string(12, 'T') + "ACAAAAGTACC" + std::string(17, 'T'), false, {2, 35}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enzyme << " " << c.sequence << (c.circular ? " circle" : " line"));
    EXPECT_EQ(scan_one(bundled(c.enzyme), c.sequence, c.circular).cuts[0], c.cuts);
  }
}

// The table look-up against the definition, for every enzyme of the bundled
// table at once: a site starts at s when every base of the recognition
// sequence, read on either strand, is one its letter allows.
TEST(SiteFinder, AgreesWithAPlainScanForEveryEnzymeOfTheTable) {
  std::vector<const Enzyme*> all;
  for (const Enzyme& e : enzymes::bundled_table()) all.push_back(&e);
  const enzymes::Site_finder finder(all);
  std::mt19937 random(5);
  for (const std::size_t length : {3000u, 9u, 14u}) {
    for (bool circular : {false, true}) {
      SCOPED_TRACE(testing::Message() << length << (circular ? " circle" : " line"));
      std::vector<std::uint8_t> bases(length);
      for (auto& b : bases) b = static_cast<std::uint8_t>(random() % 200 == 0 ? enzymes::UNSCORABLE : random() % 4);
      enzymes::Scan scan;
      finder.scan(bases.data(), length, circular, true, scan);
      std::size_t total = 0;
      for (std::size_t e = 0; e < all.size(); ++e) {
        const std::string& site = all[e]->site;
        const std::size_t size = site.size();
        std::vector<std::uint32_t> sites, cuts;
        for (std::size_t s = 0; s < length; ++s) {
          if (circular ? size > length : s + size > length) continue;
          bool forward = true, reverse = true;
          for (std::size_t j = 0; j < size; ++j) {
            const std::uint8_t b = bases[(s + j) % length];
            const unsigned fm = enzymes::letter_mask(site[j]);
            const unsigned rm = enzymes::letter_mask(site[size - 1 - j]);
            forward = forward && b < 4 && ((fm >> b) & 1u);
            reverse = reverse && b < 4 && ((rm >> (3 - b)) & 1u);   // 3 - b: the complementary base
          }
          if (!forward && !reverse) continue;
          sites.push_back(static_cast<std::uint32_t>(s));
          for (int p = 0; p < all[e]->number_cuts; ++p) {
            long long cut = static_cast<long long>(s) +
                            (forward ? all[e]->cut[2 * p] : static_cast<long long>(size) - all[e]->cut[2 * p + 1]);
            const auto n = static_cast<long long>(length);
            if (circular) cut = ((cut % n) + n) % n;
            else if (cut < 1 || cut >= n) continue;
            cuts.push_back(static_cast<std::uint32_t>(cut));
          }
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        EXPECT_EQ(scan.sites[e], sites) << all[e]->name << " " << site;
        EXPECT_EQ(scan.cuts[e], cuts) << all[e]->name << " " << site;
        total += sites.size();
      }
      if (length == 3000) {
        EXPECT_GT(total, 10000u);
      }
    }
  }
}

TEST(Fragments, OfALineAndOfACircle) {
  using M = std::vector<enzymes::Mark>;
  EXPECT_EQ(enzymes::line_fragments({3, 7}, 0, 10), (M{{0, 3}, {3, 7}, {7, 10}}));
  EXPECT_EQ(enzymes::line_fragments({}, 2, 10), (M{{2, 10}}));
  EXPECT_EQ(enzymes::circle_fragments({3, 7}), (M{{3, 7}, {7, 3}}));
  EXPECT_EQ(enzymes::circle_fragments({5}), (M{{5, 5}}));
  EXPECT_EQ(enzymes::circle_fragments({}), M{});
}

TEST(Counts, SharedWhenBothEndsCoincide) {
  // Five samples of a 10-column alignment cut at these columns; E's first
  // base stands in column 1, the others' in column 0.
  const std::vector<std::vector<std::uint32_t>> cuts = {{3, 7}, {3, 7}, {3}, {}, {3, 7}};
  const std::uint32_t first[] = {0, 0, 0, 0, 1};
  std::vector<std::vector<enzymes::Mark>> line, circle;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    line.push_back(enzymes::line_fragments(cuts[i], first[i], 10));
    circle.push_back(enzymes::circle_fragments(cuts[i]));
  }
  // pairs AB AC AD AE BC BD BE CD CE DE
  const enzymes::Counts l = enzymes::count_marks(line, 11);
  EXPECT_EQ(l.per_sample, (std::vector<std::uint32_t>{3, 3, 2, 1, 3}));
  EXPECT_EQ(l.shared, (std::vector<std::uint32_t>{3, 1, 0, 2, 1, 0, 2, 0, 0, 0}));
  const enzymes::Counts c = enzymes::count_marks(circle, 11);
  EXPECT_EQ(c.per_sample, (std::vector<std::uint32_t>{2, 2, 1, 0, 2}));
  EXPECT_EQ(c.shared, (std::vector<std::uint32_t>{2, 0, 0, 2, 0, 0, 2, 0, 0, 0}));

  // Sites share by column; more than 64 distinct ones span several words.
  std::vector<std::vector<std::uint32_t>> sites = {{}, {}, {}};
  for (std::uint32_t k = 0; k < 200; ++k) {
    sites[0].push_back(k);
    if (k % 2 == 0) sites[1].push_back(k);
    if (k % 3 == 0) sites[2].push_back(k);
  }
  const enzymes::Counts s = enzymes::count_sites(sites, 200);
  EXPECT_EQ(s.per_sample, (std::vector<std::uint32_t>{200, 100, 67}));
  EXPECT_EQ(s.shared, (std::vector<std::uint32_t>{100, 67, 34}));
  // A counter used again gives the same counts.
  enzymes::Counter counter;
  enzymes::Counts again;
  counter.marks(line, 11, again);
  counter.sites(sites, 200, again);
  EXPECT_EQ(again.shared, s.shared);
  counter.marks(line, 11, again);
  EXPECT_EQ(again.shared, l.shared);
}

}  // namespace
