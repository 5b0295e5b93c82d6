// The enzyme map: counts that give the sites in order, CHARSETs that name
// the enzymes, and the refusal of maps that do not fit the file.
#include "tools/sites/ENZYMEMAP.hpp"

#include <gtest/gtest.h>

#include "support/tools_test_util.hpp"

using namespace sites;

namespace {

// Takes enzyme maps through two steps: read_enzyme_map splits a text into Maplines, then
// groups_from_map or groups_from_charsets turns those lines into Sitegroups with a name, an r
// value and zero-based sites. map_of does the first step and records a failure if the text is
// refused there, so the refusals expected in the two tables must come from the second step. The
// functions under test return 0 on success and 1 on refusal, with the reason in the error string.
std::vector<Mapline> map_of(const std::string& text) {
  std::vector<Mapline> lines;
  std::string error;
  EXPECT_EQ(read_text(text, [&](std::FILE* in) { return read_enzyme_map(in, lines, error); }), 0) << error;
  return lines;
}

TEST(EnzymeMap, CountsGiveTheSitesInOrder) {
  std::vector<Sitegroup> groups;
  std::string error;
  // The text mixes a UTF-8 byte order mark, a # line, CR LF ends, a tab and a blank line, none of
  // which may reach a name or a value. "Taq I" shows that r and count are the last two fields.
  // Counts 2 and 1 give sites 0-1 and site 2, which together make the 3 sites passed in.
  ASSERT_EQ(groups_from_map(map_of("\xEF\xBB\xBF# r and count\r\nTaq I  4.5\t2\r\n\r\nE2 6 1\r\n"), 3,
                            groups, error), 0) << error;
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, "Taq I");
  EXPECT_EQ(groups[0].r_text, "4.5");
  EXPECT_EQ(groups[0].sites, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(groups[1].name, "E2");
  EXPECT_EQ(groups[1].sites, (std::vector<std::size_t>{2}));
}

TEST(EnzymeMap, RefusesMapsThatDoNotFit) {
  struct Case { const char* what; std::string text; std::size_t sites; const char* message; };
  const Case cases[] = {
      {"counts short of the sites", "E1 6 2\nE2 4 1\n", 4, "the counts of the map add up to 3 sites, the file has 4"},
      {"counts beyond the sites", "E1 6 2\nE2 4 3\n", 4,
       "map line 2: the counts of the map reach 5 sites, the file has 4"},
      {"no count", "E1 6\n", 4, "map line 1: \"E1 6\" is not \"NAME R COUNT\""},
      {"a count of 0", "E1 6 0\n", 4, "map line 1: \"E1 6 0\" is not \"NAME R COUNT\""},
      {"a bad r value", "E1 -6 4\n", 4, "map line 1: the r value \"-6\" is not a number of bases"},
      {"a marker in a name", "E@R1 6 4\n", 4, "map line 1: the enzyme name \"E@R1\" holds \"@R\""},
      {"a name in cp1252", "Eco\x96" "RI 6 4\n", 4,
       "map line 1: the enzyme name \"Eco\\x96RI\" is not UTF-8; save the map as UTF-8"},
      {"an enzyme twice", "E1 6 2\nE1 6 2\n", 4, "map line 2: the enzyme \"E1\" stands already in map line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Sitegroup> groups;
    std::string error;
    EXPECT_EQ(groups_from_map(map_of(c.text), c.sites, groups, error), 1);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  std::vector<Mapline> lines;
  std::string error;
  // The reader itself refuses a map without entries, so this goes past map_of, which would record
  // the refusal as a test failure.
  EXPECT_EQ(read_text("# nothing\n\n", [&](std::FILE* in) { return read_enzyme_map(in, lines, error); }), 1);
  EXPECT_EQ(error, "the map names no enzyme");
}

TEST(EnzymeMap, CharsetsAndTheirRValues) {
  const std::vector<Charset> charsets = {{"Eco RI", {0, 2}}, {"E 4", {1}}};
  std::vector<Sitegroup> groups;
  std::string error;
  // "E 4 6" is the CHARSET "E 4" with r 6: a name may end in a number.
  ASSERT_EQ(groups_from_charsets(charsets, 3, nullptr, "6", 6.0, groups, error), 0) << error;
  const auto map = map_of("Eco RI 4 2\nE 4 6\n");
  // The groups vector still holds the result of the call above, where r was 6 throughout. Finding
  // r 4 at index 0 therefore also proves that the call replaces old groups and does not append to
  // them.
  ASSERT_EQ(groups_from_charsets(charsets, 3, &map, "6", 6.0, groups, error), 0) << error;
  EXPECT_EQ(groups[0].r_text, "4");
  EXPECT_EQ(groups[0].sites, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(groups[1].r_text, "6");
  struct Case { const char* what; std::vector<Charset> charsets; std::string map; const char* message; };
  // Sites are zero-based in the tables but counted from 1 in the messages: index 1 in both "a" and
  // "b" is reported as site 2.
  const Case cases[] = {
      {"a site in two", {{"a", {0, 1}}, {"b", {1, 2}}}, "",
       "site 2 stands in the CHARSETs \"a\" and \"b\"; each site belongs to one enzyme"},
      {"a site in none", {{"a", {0}}, {"b", {2}}}, "", "site 2 stands in no CHARSET"},
      {"an empty CHARSET", {{"a", {0, 1, 2}}, {"b", {}}}, "", "the CHARSET \"b\" holds no site"},
      {"a name that is no CHARSET", {{"a", {0, 1, 2}}}, "c 6\n", "map line 1: \"c 6\" names no CHARSET"},
      {"a count that differs", {{"a", {0, 1, 2}}}, "a 6 2\n", "map line 1: the map gives 2 sites to \"a\", its CHARSET holds 3"},
      {"a CHARSET without r", {{"a", {0, 1}}, {"b", {2}}}, "a 6\n", "the map gives no r value for the CHARSET \"b\""},
      {"a CHARSET twice", {{"a", {0, 1, 2}}}, "a 6\na 4\n", "map line 2: the CHARSET \"a\" has its r value already in map line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty map text stands for no map at all and becomes a null pointer below, because map_of
    // would fail on a text that names no enzyme.
    const auto lines = c.map.empty() ? std::vector<Mapline>{} : map_of(c.map);
    EXPECT_EQ(groups_from_charsets(c.charsets, 3, c.map.empty() ? nullptr : &lines, "6", 6.0, groups, error), 1);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
