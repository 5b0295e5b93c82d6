// The choice of enzymes: isoschizomers on either strand and by their cuts,
// the first of each site kept, the bundled sets without the enzymes that
// need a modified base or have a site under 4 specified bases.
#include "tools/enzymes/ENZCHOICE.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using enzymes::Enzyme;

// The cuts come in pairs, the top strand's place and then the bottom's, both counted from the
// first base of the site: GAAGA(8/7) is {13, 12}, 5 + 8 and 5 + 7. An empty list gives an enzyme
// whose cuts are not known.
Enzyme made(const char* name, const char* site, std::vector<int> cuts) {
  Enzyme e;
  e.name = name;
  e.site = site;
  e.number_cuts = static_cast<int>(cuts.size() / 2);
  for (std::size_t k = 0; k < cuts.size(); ++k) e.cut[k] = cuts[k];
  return e;
}

TEST(Isoschizomers, SameSiteOnEitherStrandAndForFragmentsTheSameCuts) {
  const struct {
    Enzyme a, b;
    // The answer expected when only the sites are compared, then the one when the cuts must agree
    // as well.
    bool sites, fragments;
  } cases[] = {
      {made("HpaII", "CCGG", {1, 3}), made("MspI", "CCGG", {1, 3}), true, true},
      {made("SmaI", "CCCGGG", {3, 3}), made("XmaI", "CCCGGG", {1, 5}), true, false},   // a neoschizomer
      // MboII's GAAGA read on the other strand: the cuts 8/7 there are 13-7, 13-8 here
      {made("MboII", "GAAGA", {13, 12}), made("Rev", "TCTTC", {-7, -8}), true, true},
      {made("MboII", "GAAGA", {13, 12}), made("Rev", "TCTTC", {-8, -7}), true, false},
      {made("HinfI", "GANTC", {1, 4}), made("PleI", "GAGTC", {9, 10}), false, false},   // N is not G
      {made("AvaII", "GGWCC", {1, 4}), made("Other", "GGWCC", {}), true, false},        // cuts not known
      {made("BsiEI", "CGRYCG", {4, 2}), made("Rev", "CGRYCG", {4, 2}), true, true},      // codes as sets
      {made("AccB1I", "GGYRCC", {1, 5}), made("BanI", "GGYRCC", {1, 5}), true, true},
      {made("A", "GGYRCC", {1, 5}), made("B", "GGRYCC", {1, 5}), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a.name + " " + c.a.site + " / " + c.b.name + " " + c.b.site);
    // Each pair is asked in both orders, as the answer must not depend on which enzyme comes
    // first.
    EXPECT_EQ(enzymes::same_sites(c.a, c.b, false), c.sites);
    EXPECT_EQ(enzymes::same_sites(c.b, c.a, false), c.sites);
    // Read from the other strand, cuts {t, b} of a site of n bases become {n - b, n - t}. So {13,
    // 12} on 5 bases gives {-7, -8}, and {4, 2} on 6 bases gives itself.
    EXPECT_EQ(enzymes::same_sites(c.a, c.b, true), c.fragments);
    EXPECT_EQ(enzymes::same_sites(c.b, c.a, true), c.fragments);
  }
  // The letters are read from the back and each code becomes the code of its complementary bases:
  // B and V, D and H, K and M, R and Y change places, while S, W and N stay.
  EXPECT_EQ(enzymes::reverse_complement("GAAGABDHVKMRYSWN"), "NWSRYKMBDHVTCTTC");
}

TEST(Isoschizomers, TheFirstOfEachSiteKeptInTheOrderChosen) {
  const Enzyme msp = made("MspI", "CCGG", {1, 3}), hpa = made("HpaII", "CCGG", {1, 3}),
               eco = made("EcoRI", "GAATTC", {1, 5}), mbo = made("MboII", "GAAGA", {13, 12}),
               rev = made("Rev", "TCTTC", {-7, -8});
  std::vector<enzymes::Isoschizomers> groups;
  const auto kept = enzymes::one_per_site({&msp, &eco, &rev, &hpa, &mbo}, false, groups);
  // Enzymes are compared by address, so the result must point at the very objects passed in. Rev
  // stays and MboII goes only because Rev was listed earlier.
  EXPECT_EQ(kept, (std::vector<const Enzyme*>{&msp, &eco, &rev}));
  // EcoRI has no group, since nothing was left out for it.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].kept, &msp);
  EXPECT_EQ(groups[0].left_out, (std::vector<const Enzyme*>{&hpa}));
  EXPECT_EQ(groups[1].kept, &rev);
  EXPECT_EQ(groups[1].left_out, (std::vector<const Enzyme*>{&mbo}));
}

TEST(BundledSets, WithoutModifiedBaseEnzymesAndShortSitesWhichAreRefusedByName) {
  const std::vector<Enzyme>& table = enzymes::bundled_table();
  std::vector<const Enzyme*> all, sold;
  ASSERT_TRUE(enzymes::named_set("all", table, true, all));
  ASSERT_TRUE(enzymes::named_set("SOLD", table, true, sold));
  // An unknown name must also leave the list as it was: sold is still read below with the enzymes
  // of the call before.
  EXPECT_FALSE(enzymes::named_set("every", table, true, sold));
  auto in = [](const std::vector<const Enzyme*>& set, const char* name) {
    return std::any_of(set.begin(), set.end(), [&](const Enzyme* e) { return e->name == name; });
  };
  // Not being sold is no ground for refusal, so Aba13301I has an empty text. In RGCY, G and C
  // count one each and R and Y one together, which gives r = 3.
  const struct { const char* name; bool in_all, in_sold; const char* refusal; } cases[] = {
      {"EcoRI", true, true, ""},
      {"HinfI", true, true, ""},                    // GANTC: r = 4
      {"Aba13301I", true, false, ""},               // not sold
      {"DpnI", false, false, "it cuts only DNA with a methylated adenine (Gm6ATC, Dam methylation), never a plain sequence"},
      {"AbaSI", false, false, "it cuts only DNA with a glucosylated 5-hydroxymethylcytosine, never a plain sequence"},
      {"CviJI", false, false, "its site RGCY holds fewer than 4 specified bases (r = 3), too frequent and too short "
                              "for restriction-site estimates"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Enzyme* e = enzymes::find_enzyme(table, c.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(in(all, c.name), c.in_all);
    EXPECT_EQ(in(sold, c.name), c.in_sold);
    EXPECT_EQ(enzymes::bundled_refusal(*e), c.refusal);
  }
  // A table of one's own keeps every enzyme in its sets.
  const std::vector<Enzyme> own = {made("AbaSI", "C", {12, 10})};
  // The list still holds the bundled enzymes here, so a size of 1 also shows that named_set
  // replaces what it is given.
  ASSERT_TRUE(enzymes::named_set("all", own, false, all));
  EXPECT_EQ(all.size(), 1u);
}

}  // namespace
