// kelvo-gendata as a program: its files load through kelvo's own pre-scan and
// loader, the estimators recover the simulated distances, the bundled examples
// come again from the commands recorded in them, and bad options are refused.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/GENSEQ.hpp"
#include "distance/RESTFG.hpp"
#include "distance/RESTST.hpp"
#include "input/GETNUM.hpp"
#include "input/PREPRE.hpp"
#include "records/PREPMM.hpp"

namespace {

// The binary mode keeps the byte-for-byte comparisons below honest. A file that cannot be opened
// gives an empty string, not an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Scratch : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kelvo-gendata-test-XXXXXX";
    // mkdtemp replaces the six X in place, so name has to be a writable array and is copied to
    // dir_ only after the call has succeeded.
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Runs a shell command in the scratch folder; its exit status, -1 if killed.
  int run(const std::string& command) {
    // The cd comes first, so relative names in the command and the stderr file itself land in the
    // scratch folder. In a chain of commands the redirection belongs to the last one only.
    const int status = std::system(("cd '" + dir_ + "' && " + command + " 2>stderr").c_str());
    // std::system returns a wait status, not an exit code: on Linux an exit with 2 arrives as 512,
    // and WEXITSTATUS turns it back into 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string path(const std::string& file) const { return dir_ + "/" + file; }
  std::string gendata() const { return KELVO_GENDATA; }

  std::string dir_;
};

// A run's records, allocated and released as kelvo does.
struct Loaded {
  Btbrnlist brnlist1, brnlist2;
  Relist relist;
  Otulist otulist;
  Tvcdata wgt_re;
  Utmtx dst, dstmtx;
  Datatype type = RESTRICTION_FRAGMENT;
  std::uint16_t enzymes = 0, samples = 0, size_names = 0;
  bool ok = false;

  // The pre-scan has to come first, because its counts set the sizes prepmm allocates and the
  // loader fills. Any failure on the way leaves ok false, which the caller must check before it
  // reads the records.
  explicit Loaded(const std::string& file) {
    if (getnum(file.c_str(), &type, &enzymes, &samples, &size_names) != 0) return;
    // Bytes for one bit per sample, rounded up: 8 samples need 7 / 8 + 1 = 1 byte, 12 need 2 and
    // 40 need 5.
    const auto partition = static_cast<std::uint16_t>((samples - 1) / 8 + 1);
    if (prepmm(&brnlist1, &brnlist2, &relist, &otulist, enzymes, samples, size_names, partition,
               &wgt_re, &dst, &dstmtx) != 0) {
      return;
    }
    testing::internal::CaptureStdout();   // the loader's progress lines
    ok = prepre(file.c_str(), &relist, &otulist, enzymes, samples, size_names) == 0;
    testing::internal::GetCapturedStdout();
    // With weight 1 each enzyme counts once, as in an estimate without resampling. The fragment
    // case below relies on these weights; the site case overwrites them.
    for (std::uint16_t k = 0; k < enzymes; ++k) wgt_re.data[k] = 1;
  }
  // This also runs after an early return in the constructor, so finmm has to accept records that
  // prepmm has not filled.
  ~Loaded() { finmm(&brnlist1, &brnlist2, &relist, &otulist, &wgt_re, &dst, &dstmtx); }
};

TEST_F(Scratch, FilesLoadThroughThePreScanAndTheLoaderAndAreEstimable) {
  const struct {
    const char* options;
    Datatype type;
    std::uint16_t samples, enzymes;
    std::vector<std::string> names;
  } cases[] = {
      {"-n 5 -k 3", RESTRICTION_SITE, 5, 3, {"S01", "S02", "S03", "S04", "S05"}},
      {"--names 'Lake Ohrid,Prespa,Doiran' -k 12 -d 0.05", RESTRICTION_SITE, 3, 12,
       {"Lake Ohrid", "Prespa", "Doiran"}},
      {"--fragments --numbers -n 12 -k 4 --tree coalescent", RESTRICTION_FRAGMENT, 12, 4,
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
      {"--fragments -n 40 -k 15 -s 99", RESTRICTION_FRAGMENT, 40, 15, {}},
      {"--use EcoRV,MseI,Cac8I -n 8 -L 30000", RESTRICTION_SITE, 8, 3, {}},
  };
  // An empty list of names in a case means that the names are not checked, only the type, the
  // counts and the estimates.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(run(gendata() + " " + c.options + " -o data.dat"), 0) << slurp(path("stderr"));
    Loaded data(path("data.dat"));
    ASSERT_TRUE(data.ok);
    EXPECT_EQ(data.type, c.type);
    EXPECT_EQ(data.samples, c.samples);
    EXPECT_EQ(data.enzymes, c.enzymes);
    for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(data.otulist.name[i], c.names[i]);
    const std::size_t pairs = std::size_t{c.samples} * (c.samples - 1u) / 2;
    for (std::uint16_t k = 0; k < data.enzymes; ++k) {
      const Redata& e = data.relist.data[k];
      EXPECT_GE(e.number_bases, 4.0);
      // p walks the pairs in the order they are stored, row by row with i < j. For 5 samples (0,1)
      // to (0,4) are 0 to 3, (1,2) is 4, and the walk ends at 10.
      std::size_t p = 0;
      for (unsigned i = 0; i < c.samples; ++i) {
        ASSERT_GT(e.fragment[i], 0u);
        for (unsigned j = i + 1; j < c.samples; ++j, ++p) {
          ASSERT_GT(e.shared_fragment[p], 0u) << "enzyme " << k << " pair " << i << "," << j;
          // What two samples share is part of what each of them has, so the smaller count is the
          // upper bound.
          ASSERT_LE(e.shared_fragment[p], std::min(e.fragment[i], e.fragment[j]));
        }
      }
      EXPECT_EQ(p, pairs);
    }
    // Every enzyme may be the start of a bootstrap estimate: each alone must
    // give finite distances.
    if (c.type == RESTRICTION_SITE) {
      for (std::uint16_t start = 0; start < data.enzymes; ++start) {
        for (std::uint16_t k = 0; k < data.enzymes; ++k) data.wgt_re.data[k] = k == start ? 1 : 0;
        // The distances go to the matrix given as fourth argument, here dstmtx; the simulation
        // test below passes dst in that place and a second matrix after it.
        ASSERT_EQ(restst(&data.relist, data.samples, &data.wgt_re, &data.dstmtx, nullptr), 0);
        // The comparison with 1.0 also fails for infinity and NaN, so it catches a pair for which
        // one enzyme alone gives no usable distance.
        for (std::size_t q = 0; q < pairs; ++q) ASSERT_LT(data.dstmtx.data[q], 1.0);
      }
    } else {
      ASSERT_EQ(restfg(&data.relist, data.samples, &data.wgt_re, &data.dst), 0);
    }
  }
}

TEST_F(Scratch, SameArgumentsSameBytesOtherSeedOtherData) {
  ASSERT_EQ(run(gendata() + " -n 30 -k 20 -s 5 -o a.dat"), 0);
  ASSERT_EQ(run(gendata() + " -n 30 -k 20 -s 5 > b.dat"), 0);
  ASSERT_EQ(run(gendata() + " -n 30 -k 20 -s 6 -o c.dat"), 0);
  // The comparisons start at "?T", after the recorded command, which differs between the runs. If
  // a file has no "?T", substr throws and the test fails instead of comparing nothing.
  const std::string a = slurp(path("a.dat")), b = slurp(path("b.dat")), c = slurp(path("c.dat"));
  // The files differ in the recorded command only.
  EXPECT_EQ(a.substr(a.find("?T")), b.substr(b.find("?T")));
  EXPECT_NE(a.substr(a.find("?T")), c.substr(c.find("?T")));
}

TEST_F(Scratch, TheExamplesComeFromTheCommandsInTheirHeaders) {
  for (const char* example : {"sites.dat", "fragment.dat"}) {
    SCOPED_TRACE(example);
    const std::string original = slurp(std::string(KELVO_SOURCE_DIR) + "/examples/" + example);
    const std::size_t from = original.find("Made by: ");
    const std::size_t to = original.find("\n   Tree:");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // The 9 is the length of "Made by: ", so the command runs from just after that label to the
    // end of its line.
    std::string command = original.substr(from + 9, to - from - 9);
    ASSERT_EQ(command.rfind("kelvo-gendata ", 0), 0u);
    // Only the 13 characters of the program name are replaced; the space and the recorded options
    // stay. The output must still match the original, so the path the program was started by must
    // not show up in the header.
    command.replace(0, 13, gendata());
    // The folder is made first because the result is read back from examples/ inside the scratch
    // folder, which starts empty.
    ASSERT_EQ(run("mkdir -p examples && " + command), 0) << command;
    EXPECT_EQ(slurp(path(std::string("examples/") + example)), original);
  }
}

TEST_F(Scratch, BadOptionsAndImpossibleDataAreRefusedWithAReason) {
  const struct {
    const char* options;
    int status;
    const char* message;
  } cases[] = {
      {"-n 1", 2, "the number of samples must be 2 to 256"},
      {"-n 257", 2, "the number of samples must be 2 to 256"},
      {"-n x", 2, "-n needs a whole number, not 'x'"},
      {"--names a,b -n 3", 2, "2 names for 3 samples"},
      {"--names 'a,b(c'", 2, "a sample name must not"},
      {"--names a,,b", 2, "a sample name must not"},
      {"--use EcoRI,NoSuchI", 2, "unknown enzyme 'NoSuchI'"},
      {"--use EcoRI,ecori", 2, "enzyme EcoRI is named twice"},
      {"-d 0", 2, "the depth must be above 0"},
      {"--tree star", 2, "--tree is yule or coalescent"},
      {"--bogus", 2, "unknown option '--bogus'"},
      {"--use BamHI -n 20 -L 100", 1, "no estimable data in 10 attempts (last: BamHI: sample 1 has no site)"},
      {"-n 20 -k 149 -L 1000", 1, "(last: only 70 of the 149 enzymes give estimable counts)"},
      {"-o no/such/folder/x.dat -n 3 -k 1", 1, "no/such/folder/x.dat: cannot create: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    // Status 2 stands for options that are refused, 1 for a valid request that fails later. BamHI
    // on 100 bases is such a request: a six-base site is expected there only about 100 / 4096 =
    // 0.02 times.
    EXPECT_EQ(run(gendata() + " " + c.options + " > out"), c.status);
    EXPECT_NE(slurp(path("stderr")).find(c.message), std::string::npos) << slurp(path("stderr"));
    // A refused run must leave standard output empty, so that a redirected file never holds half a
    // data set.
    EXPECT_EQ(slurp(path("out")), "");
  }
}

// The simulation is worth benchmarking on only if kelvo's estimators find the
// distances of the tree in it again.
TEST(Simulation, EstimatorsRecoverTheTreeDistances) {
  const std::uint16_t n = 24, k = 40;
  gendata::Random random(2024);
  const gendata::Tree tree = gendata::random_tree(n, gendata::Tree_model::YULE, 0.02, random);
  std::vector<const gendata::Enzyme*> offered;
  // Pointers into the table are kept, so enzyme_table must return a reference to a table that
  // outlives this loop.
  for (const gendata::Enzyme& e : gendata::enzyme_table()) offered.push_back(&e);
  const auto found = gendata::find_sites(gendata::evolve(tree, gendata::random_sequence(16569, random), random), offered);
  for (bool fragments : {false, true}) {
    SCOPED_TRACE(fragments ? "fragments" : "sites");
    Btbrnlist b1, b2;
    Relist relist;
    Otulist otulist;
    Tvcdata wgt;
    Utmtx dst, dstmtx;
    // No names are stored, hence the 0 for their size; the 3 is the partition size in bytes for 24
    // samples, (24 - 1) / 8 + 1.
    ASSERT_EQ(prepmm(&b1, &b2, &relist, &otulist, k, n, 0, 3, &wgt, &dst, &dstmtx), 0);
    std::uint16_t filled = 0;
    for (std::size_t x = 0; x < offered.size(); ++x) {
      const gendata::Enzyme& e = *offered[x];
      if (filled == k) break;
      const auto& sites = found[x];
      const gendata::Counts counts = fragments ? gendata::fragment_counts(sites) : gendata::site_counts(sites);
      // An enzyme that cannot be estimated is skipped without using up a record. That is why
      // filled and x are separate: x follows offered and found, filled keeps the records without
      // gaps.
      if (!gendata::estimability(counts, n, "site").empty()) continue;
      Redata& r = relist.data[filled];
      r.number_bases = gendata::r_value(e.site);
      // The narrowing loses nothing, since estimability has already turned down counts above
      // 32767.
      for (std::size_t i = 0; i < n; ++i) r.fragment[i] = static_cast<std::uint16_t>(counts.per_sample[i]);
      for (std::size_t p = 0; p < counts.shared.size(); ++p) {
        r.shared_fragment[p] = static_cast<std::uint16_t>(counts.shared[p]);
      }
      wgt.data[filled++] = 1;
    }
    // The estimators are told nothing of how many records were filled here, so all 40 must be in
    // place before they run.
    ASSERT_EQ(filled, k);
    ASSERT_EQ(fragments ? restfg(&relist, n, &wgt, &dst) : restst(&relist, n, &wgt, &dst, &dstmtx), 0);
    double error = 0.0, truth = 0.0;
    std::size_t p = 0;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j, ++p) {
        const double d = gendata::tree_distance(tree, i, j);
        // Both sums run over the same 276 pairs, so their quotient is the mean error divided by
        // the mean distance.
        error += std::fabs(dst.data[p] - d);
        truth += d;
      }
    }
    // Mean absolute error within an eighth of the mean distance (about 1/18 here).
    EXPECT_LT(error / truth, 0.12) << "mean distance " << truth / static_cast<double>(p);
    finmm(&b1, &b2, &relist, &otulist, &wgt, &dst, &dstmtx);
  }
}

}  // namespace
