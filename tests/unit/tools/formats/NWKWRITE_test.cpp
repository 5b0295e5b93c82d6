// Newick output: labels, support values, and round trips that parse the line
// back and compare its splits, lengths and supports with the tree file.
#include "tools/formats/NWKWRITE.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "support/tools_test_util.hpp"

using namespace formats;

namespace {

// A Newick reader of the test's own, independent of the writer.
struct Parsed {
  std::string label;
  // Tells a length that was not written from one written as 0.
  bool has_length = false;
  double length = 0.0;
  // Indices into Newick::nodes_, which stay valid while that vector grows.
  std::vector<std::size_t> children;
};

// A recursive descent parser that does all its work in the constructor. Check ok() before using
// root() or node(): after a failure the nodes hold only what was read up to there.
class Newick {
 public:
  // The text is kept by reference, so the string passed in must outlive the object.
  explicit Newick(const std::string& text) : s_(text) {
    root_ = subtree();
    // Exactly ";\n" must remain after the tree; a second tree or trailing bytes count as a
    // failure.
    if (ok_ && !(k_ + 2 == s_.size() && s_[k_] == ';' && s_[k_ + 1] == '\n')) fail("no \";\\n\" at the end");
  }
  bool ok() const { return ok_; }
  const std::string& problem() const { return problem_; }
  std::size_t root() const { return root_; }
  const Parsed& node(std::size_t k) const { return nodes_[k]; }

 private:
  void fail(const std::string& why) {
    // Only the first failure is kept, with its byte position; later ones merely follow from it.
    if (ok_) problem_ = why + " at " + std::to_string(k_);
    ok_ = false;
  }
  // The '\0' at the end of the text equals none of the syntax characters, so callers can compare
  // without checking bounds.
  char peek() const { return k_ < s_.size() ? s_[k_] : '\0'; }

  std::size_t subtree() {
    // The node is addressed by index throughout, because the calls for its children append to
    // nodes_ and may move it.
    const std::size_t me = nodes_.size();
    nodes_.emplace_back();
    if (peek() == '(') {
      do {
        // Steps over the '(' in the first round and over a ',' in the later ones.
        ++k_;
        // The child is read before nodes_[me] is looked up. In a single expression the reference
        // to children could be taken first and then dangle when nodes_ grows.
        const std::size_t child = subtree();
        nodes_[me].children.push_back(child);
      } while (ok_ && peek() == ',');
      if (peek() != ')') { fail("no closing bracket"); return me; }
      ++k_;
    }
    nodes_[me].label = label();
    if (peek() == ':') {
      ++k_;
      const std::size_t end = s_.find_first_of(",);", k_);
      const std::string text = s_.substr(k_, end - k_);
      char* stop = nullptr;
      nodes_[me].length = std::strtod(text.c_str(), &stop);
      // strtod() must have used the whole text, so "1x" fails. The empty text needs its own test,
      // since there stop points at '\0' as well.
      if (text.empty() || *stop != '\0') fail("bad length " + text);
      nodes_[me].has_length = true;
      k_ = end;
    }
    return me;
  }

  // Reads a quoted or a bare label and returns it without its quotes; an empty result is allowed,
  // as for an inner node without support.
  std::string label() {
    std::string text;
    if (peek() == '\'') {
      ++k_;
      while (true) {
        if (k_ >= s_.size()) { fail("open quote"); return text; }
        if (s_[k_] == '\'') {
          // Two quotes in a row stand for one inside the label, a single one closes it: 'O''Brien'
          // is read as O'Brien.
          if (k_ + 1 < s_.size() && s_[k_ + 1] == '\'') { text += '\''; k_ += 2; continue; }
          ++k_;
          return text;
        }
        text += s_[k_++];
      }
    }
    // A bare label ends at a blank as well as at syntax. If the writer left "Homo sapiens" bare,
    // the parse would stop after "Homo" and fail in subtree(), which expects ':', ',' or ')'
    // there.
    while (k_ < s_.size() && std::string("(),:;[]' \t\n").find(s_[k_]) == std::string::npos) {
      text += s_[k_];
      ++k_;
    }
    return text;
  }

  const std::string& s_;
  std::size_t k_ = 0;
  std::vector<Parsed> nodes_;
  std::size_t root_ = 0;
  bool ok_ = true;
  std::string problem_;
};

using Split = std::set<unsigned>;   // OTU numbers on the side without OTU 1

// Each edge cuts the OTUs in two, and either side describes it. Taking the side without OTU 1
// gives one key per edge: with n = 4, {1,2} becomes {3,4}, and {3,4} stays as it is.
Split normal(const Split& side, unsigned n) {
  if (side.count(1) == 0) return side;
  Split other;
  for (unsigned k = 1; k <= n; ++k) {
    if (side.count(k) == 0) other.insert(k);
  }
  return other;
}

// The sum over the edges that share one split.
struct Edge {
  double length = 0.0;
  std::string label;     // the support of an inner node
  bool inner = false;    // some edge of this split ends at an inner node
  int edges = 0;         // a rooted tree gives the root branch as two edges
};

// Splits of the Newick tree: the OTUs below every edge.
void collect(const Newick& tree, std::size_t k, const std::map<std::string, unsigned>& otu,
             unsigned n, std::map<Split, Edge>& edges, Split& below) {
  // Children come first, so that below is complete when the edge above this node is entered. An
  // ASSERT leaves only the current call; the callers carry on.
  const Parsed& node = tree.node(k);
  if (node.children.empty()) {
    ASSERT_EQ(otu.count(node.label), 1u) << "unknown leaf " << node.label;
    below.insert(otu.at(node.label));
  }
  for (std::size_t child : node.children) {
    Split part;
    collect(tree, child, otu, n, edges, part);
    below.insert(part.begin(), part.end());
  }
  // The root has no edge above it.
  if (k == tree.root()) return;
  ASSERT_TRUE(node.has_length);
  // A new split starts from a zeroed Edge. The two root edges of a rooted tree meet in the same
  // entry: in upgma4.tre the edge above ((alpha,beta),gamma) gives 1 and the one above delta 3,
  // together length 4 and edges 2.
  Edge& edge = edges[normal(below, n)];
  edge.length += node.length;
  ++edge.edges;
  // Leaves carry no support. If one root edge ends at a leaf, the label comes from the other.
  if (!node.children.empty()) {
    // Both root edges of a rooted tree show the root branch's support.
    if (edge.inner) {
      EXPECT_EQ(edge.label, node.label);
    }
    edge.label = node.label;
    edge.inner = true;
  }
}

// Splits of the tree file, straight from its branch lines.
std::map<Split, const Treebranch*> file_splits(const Treefile& file) {
  // Maps a node to the nodes below it, nodeid1 being the upper end of a branch. Branch 0 is left
  // out because it is the root branch: it joins the two halves of the tree, and neither end lies
  // below the other.
  std::map<unsigned, std::vector<unsigned>> children;
  for (std::size_t k = 1; k < file.branches.size(); ++k) {
    children[file.branches[k].nodeid1].push_back(file.branches[k].nodeid2);
  }
  std::map<Split, const Treebranch*> splits;
  for (std::size_t k = 0; k < file.branches.size(); ++k) {
    const Treebranch& b = file.branches[k];
    Split side;
    // For the root branch the walk could start at either end, as normal() turns both halves into
    // the same split.
    std::vector<unsigned> stack = {k == 0 ? b.nodeid1 : b.nodeid2};
    while (!stack.empty()) {
      const unsigned id = stack.back();
      stack.pop_back();
      // Ids up to number_otus are leaves, higher ones inner nodes.
      if (id <= file.number_otus) side.insert(id);
      for (unsigned c : children[id]) stack.push_back(c);
    }
    // The map points into file.branches, so file must stay alive and unchanged while it is used.
    splits[normal(side, file.number_otus)] = &b;
  }
  return splits;
}

// Writes the tree, parses the text again and compares it with the branch lines of the file, which
// do not pass through root_tree() or write_newick().
void round_trip(const Treefile& file, Rooting rooting, bool unrooted, Support support) {
  const Rootedtree rooted = root_tree(file, rooting);
  const std::string text = write_newick(rooted, file.names, unrooted, support);
  // text has to be a named variable, since tree refers to it.
  Newick tree(text);
  ASSERT_TRUE(tree.ok()) << tree.problem() << "\n" << text;
  // Unrooted output dissolves one inner child of the root into its own children, which leaves
  // three at the top.
  EXPECT_EQ(tree.node(tree.root()).children.size(), unrooted ? 3u : 2u);
  EXPECT_EQ(tree.node(tree.root()).label, "");
  // The names as ape reads them: blanks written as "_", quoted names whole.
  std::map<std::string, unsigned> otu;
  for (unsigned k = 0; k < file.number_otus; ++k) {
    std::string name = file.names[k];
    const std::string label = newick_label(name);
    // A bare label is read back as written, "Homo sapiens" as Homo_sapiens, so that form is the
    // key. A quoted one gives back the original name, blanks included.
    if (label[0] != '\'') name = label;
    otu[name] = k + 1;
  }
  std::map<Split, Edge> edges;
  Split all;
  collect(tree, tree.root(), otu, file.number_otus, edges, all);
  EXPECT_EQ(all.size(), file.number_otus);

  const auto expected = file_splits(file);
  // Equal counts, together with the lookup of each expected split below, show that both sets of
  // splits are the same.
  ASSERT_EQ(edges.size(), expected.size()) << text;
  for (const auto& [split, branch] : expected) {
    SCOPED_TRACE("branch of line " + std::to_string(branch->line));
    ASSERT_EQ(edges.count(split), 1u) << text;
    const Edge& edge = edges[split];
    // Comparing addresses works because file_splits() stores pointers into this same vector.
    const bool root_branch = branch == &file.branches[0];
    EXPECT_EQ(edge.edges, root_branch && !unrooted ? 2 : 1);
    // Six decimals each, and the root branch may be the sum of two; a
    // saturated length keeps the precision of a double.
    EXPECT_NEAR(edge.length, branch->length, std::max(1.5e-6, 1e-15 * std::fabs(branch->length)));
    // Supports belong to inner nodes only, and without replications there are none to write.
    if (!edge.inner || file.number_replications == 0) {
      EXPECT_EQ(edge.label, "");
    } else if (support == Support::COUNTS) {
      EXPECT_EQ(edge.label, std::to_string(branch->bootstrap));
    } else {
      const double percent = 100.0 * branch->bootstrap / file.number_replications;
      const double shown = std::strtod(edge.label.c_str(), nullptr);
      // Percentages are cut, not rounded: 2 of 3 gives 66.6, which may lie below the exact value
      // by less than 0.1 but not above it. The 1e-9 allows for the error of the double arithmetic.
      EXPECT_LE(shown, percent + 1e-9);
      EXPECT_GT(shown, percent - 0.1);
    }
  }
}

TEST(Newick, RoundTripsKeepSplitsLengthsAndSupports) {
  struct Case { const char* file; Rooting rooting; };
  const Case cases[] = {{"upgma4.tre", Rooting::UPGMA}, {"nj4.tre", Rooting::NJ},
                        {"upgma9.tre", Rooting::UPGMA}, {"nj5.tre", Rooting::NJ}};
  for (const Case& c : cases) {
    const Treefile file = load_tree(c.file);
    for (bool unrooted : {false, true}) {
      for (Support support : {Support::PERCENT, Support::COUNTS}) {
        SCOPED_TRACE(std::string(c.file) + (unrooted ? " unrooted" : " rooted") +
                     (support == Support::COUNTS ? " counts" : " percent"));
        round_trip(file, c.rooting, unrooted, support);
      }
    }
  }
}

// Every tree file that kelvo writes in the end-to-end cases.
TEST(Newick, RoundTripsTheTreeFilesOfTheEndToEndCases) {
  const std::filesystem::path cases = std::filesystem::path(KELVO_SOURCE_DIR) / "tests/e2e/cases";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(cases)) {
    const std::string name = entry.path().filename().string();
    // Only results stored in a directory named "expected" are taken, not other files of a case.
    if (entry.path().parent_path().filename() != "expected") continue;
    if (name != "upgma.tre" && name != "nj.tre") continue;
    SCOPED_TRACE(entry.path().string());
    Treefile file;
    std::string error;
    std::FILE* in = std::fopen(entry.path().c_str(), "r");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(read_tree_file(in, file, error), 0) << error;
    std::fclose(in);
    // The file does not go through load_tree() here, and its name tells how the tree is to be
    // rooted.
    const Rooting rooting = name == "upgma.tre" ? Rooting::UPGMA : Rooting::NJ;
    for (bool unrooted : {false, true}) {
      round_trip(file, rooting, unrooted, Support::PERCENT);
    }
    round_trip(file, rooting, false, Support::COUNTS);
    ++files;
  }
  // Without this an empty directory would look like a passed test.
  if (files == 0) GTEST_SKIP() << "no tree files among the end-to-end cases";
}

TEST(Newick, WritesTheTreesAsBuilt) {
  // The exact texts show how unrooting merges the root branch: delta gets 3 + 1 = 4 in upgma4.tre,
  // and plain 0.5 + 0.5 = 1 in nj4.tre. There the support 100 goes with the dissolved node, as a
  // leaf cannot carry it.
  struct Case { const char* file; Rooting rooting; bool unrooted; Support support; const char* text; };
  const Case cases[] = {
      {"upgma4.tre", Rooting::UPGMA, false, Support::PERCENT,
       "(((alpha:1.000000,beta:1.000000):1.000000,gamma:2.000000):1.000000,delta:3.000000);\n"},
      {"upgma4.tre", Rooting::UPGMA, true, Support::PERCENT,
       "((alpha:1.000000,beta:1.000000):1.000000,gamma:2.000000,delta:4.000000);\n"},
      {"nj4.tre", Rooting::NJ, false, Support::PERCENT,
       "(plain:0.500000,((Homo_sapiens:1.000000,'O''Brien''s_rat':2.000000)87:1.000000,"
       "'Mus(x)':3.000000)100:0.500000);\n"},
      {"nj4.tre", Rooting::NJ, true, Support::COUNTS,
       "((Homo_sapiens:1.000000,'O''Brien''s_rat':2.000000)87:1.000000,'Mus(x)':3.000000,"
       "plain:1.000000);\n"},
      // Both root children inner: each shows the root branch's support.
      {"upgma9.tre", Rooting::UPGMA, false, Support::COUNTS,
       "((((s1:0.100000,s2:0.100000)3:0.200000,(s3:0.150000,s4:0.150000)0:0.150000)1:0.100000,"
       "(s5:0.050000,s6:0.050000)2:0.350000)2:0.100000,((s7:0.200000,s8:0.200000)1:0.050000,"
       "s9:0.250000)2:0.250000);\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Treefile file = load_tree(c.file);
    EXPECT_EQ(write_newick(root_tree(file, c.rooting), file.names, c.unrooted, c.support), c.text);
  }
}

// Blanks become "_", and "_", "-", ".", digits and letters of any script stand
// bare, as ape, Bio.Phylo and scikit-bio (convert_underscores=False) read
// them alike; only Newick's own syntax and control characters need quotes.
TEST(Newick, NamesBareWhereEveryReaderAgreesQuotedWhereNewickNeedsIt) {
  // Once a label needs quotes, its blanks stay blanks: "O'Brien rat" gets no "_". Quotes inside
  // are doubled, so a name of two quotes becomes six. An empty name is written as '' so that the
  // leaf still has a label.
  const std::pair<std::string, std::string> cases[] = {
      {"alpha", "alpha"},         {"E.coli-K12", "E.coli-K12"},
      {"Homo sapiens", "Homo_sapiens"},  {"a_b", "a_b"},
      {"Porto_Santo", "Porto_Santo"},    {"S\xC3\xA3o Tom\xC3\xA9", "S\xC3\xA3o_Tom\xC3\xA9"},
      {" lead", "_lead"},         {"two  blanks", "two__blanks"},
      {"O'Brien", "'O''Brien'"},  {"''", "''''''"},
      {"x(1)", "'x(1)'"},         {"[note]", "'[note]'"},
      {"a:b", "'a:b'"},           {"a;b", "'a;b'"},
      {"a,b", "'a,b'"},           {"tab\there", "'tab\there'"},
      {"", "''"},                 {"O'Brien rat", "'O''Brien rat'"},
  };
  for (const auto& [name, label] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(newick_label(name), label);
  }
}

// Two names that would read alike bare keep their quotes, and the note says
// that some names are quoted; a tree without such names gets no note.
TEST(Newick, NamesThatWouldReadAlikeKeepTheirQuotesWithANote) {
  // Bare, "a b" would become a_b and clash with the second name, so both are quoted, while "c d"
  // clashes with nothing. Two identical names stay bare, as quotes could not tell them apart.
  EXPECT_EQ(newick_labels({"a b", "a_b", "c d"}),
            (std::vector<std::string>{"'a b'", "'a_b'", "c_d"}));
  EXPECT_EQ(newick_labels({"same", "same"}), (std::vector<std::string>{"same", "same"}));
  EXPECT_EQ(quoted_names_note("kelvo-tree", {"Porto Santo", "Mus_musculus", "S\xC3\xA3o"}), "");
  const std::string note = quoted_names_note("kelvo-tree", {"plain", "it's", "a b", "a_b"});
  // The three are it's, which needs quotes by itself, and the pair a b and a_b, which clash.
  // rfind() with position 0 tests that the note begins with this text.
  EXPECT_EQ(note.rfind("kelvo-tree: note: 3 names are written in quotes", 0), 0u) << note;
  EXPECT_NE(note.find("(first 'it''s')"), std::string::npos) << note;
  EXPECT_NE(note.find("ape"), std::string::npos) << note;
  EXPECT_EQ(note.back(), '\n');
}

TEST(Newick, SupportLabels) {
  struct Case { unsigned count, replications; Support support; const char* label; };
  // Whole percentages have no decimal, others one, cut downwards. So 9999 of 10000 shows 99.9, and
  // 100 is kept for full support; likewise 1 of 65535 shows 0.0, while 0 stands for no support at
  // all. With 0 replications the label is empty, which also avoids a division by zero.
  const Case cases[] = {
      {5, 0, Support::PERCENT, ""},       {0, 0, Support::COUNTS, ""},
      {87, 100, Support::PERCENT, "87"},  {87, 100, Support::COUNTS, "87"},
      {100, 100, Support::PERCENT, "100"}, {0, 100, Support::PERCENT, "0"},
      {2, 3, Support::PERCENT, "66.6"},   {1, 3, Support::PERCENT, "33.3"},
      {999, 1000, Support::PERCENT, "99.9"}, {9999, 10000, Support::PERCENT, "99.9"},
      {1, 200, Support::PERCENT, "0.5"},  {1, 65535, Support::PERCENT, "0.0"},
      {65535, 65535, Support::PERCENT, "100"}, {65534, 65535, Support::COUNTS, "65534"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " of " + std::to_string(c.replications));
    EXPECT_EQ(support_label(c.count, c.replications, c.support), c.label);
  }
}

TEST(Newick, LengthsWithSixDecimals) {
  EXPECT_EQ(newick_length(12.5), "12.500000");
  EXPECT_EQ(newick_length(-0.0012), "-0.001200");
  EXPECT_EQ(newick_length(-0.0), "0.000000");
  // Rounded to six decimals this is zero, and the minus sign must not survive as "-0.000000".
  EXPECT_EQ(newick_length(-4e-9), "0.000000");
  // The largest double has 309 digits before the point; with the point and six decimals that makes
  // 316 characters, none of which may be cut off.
  EXPECT_EQ(newick_length(1.7976931348623157e308).size(), 316u);
}

}  // namespace
