// The file that kelvo-digest writes: its comment cannot be closed early by
// the command or the input's name, and the whole file loads through kelvo's
// own pre-scan and loader with the counts, r values, titles and names given.
#include "tools/digest/DIGESTFILE.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/GETNUM.hpp"
#include "input/PREPRE.hpp"
#include "records/PREPMM.hpp"
#include "tools/formats/KELVOFILE.hpp"

using namespace digest;

namespace {

TEST(DigestFile, NothingClosesTheLeadingCommentEarly) {
  // Two words hold the mark that ends a comment, one holds a quote and a blank, and one has 90
  // letters, more than the 78 passed to command_line.
  std::vector<std::string> words = {"kelvo-digest", "--enzymes", "EcoRI", "-o", "a*/b.dat", "it's here",
                                    std::string(90, 'x'), "dir*/in.fasta"};
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not grow or change while argv is in use.
  for (std::string& w : words) argv.push_back(w.data());
  const std::string command = formats::command_line("kelvo-digest", static_cast<int>(argv.size()), argv.data(), 78);
  EXPECT_EQ(command.find("*/"), std::string::npos) << command;
  // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
  // written, and the quoting opened again.
  EXPECT_NE(command.find("'it'\\''s here'"), std::string::npos) << command;
  EXPECT_NE(command.find(" \\\n       "), std::string::npos);   // the long word goes on a line of its own
  const std::string head = digest::file_head(command, "dir*/in\n.fasta", "a*/version", {"a", "b"}, 12, 1,
                                             false, false);
  // The first closing mark must be the one right before ?T. Were neither text found, npos would be
  // compared with npos + 1, which wraps to 0, and the check would still fail.
  EXPECT_EQ(head.find("*/"), head.find(" */\n?T = (S)\n") + 1);
  EXPECT_EQ(formats::in_comment("x*/y\r\nz"), "x* /y  z");
}

TEST(DigestFile, LoadsThroughThePreScanAndTheLoader) {
  const std::size_t n = 5;
  std::vector<enzymes::Enzyme> enzymes(2);
  enzymes[0].name = "HinfI";
  enzymes[0].site = "GANTC";
  enzymes[1].name = "OneI";
  enzymes[1].site = "GCVGCB";   // two three-fold letters
  std::vector<enzymes::Counts> counts(2);
  counts[0].per_sample = {12, 9, 65535, 1, 10};
  counts[1].per_sample = {3, 4, 5, 6, 7};
  // Five samples make 5 * 4 / 2 = 10 pairs. The first enzyme's counts run from 0 to 9000, all
  // different, so a pair loaded into the wrong place shows.
  for (std::uint32_t p = 0; p < n * (n - 1) / 2; ++p) {
    counts[0].shared.push_back(p * 1000);
    counts[1].shared.push_back(p % 3);
  }
  const std::vector<std::string> names = {"Amaro", "x/*y", "p#S(q", "@Rz", "last"};
  std::string text = digest::file_head("kelvo-digest x", "in.fasta", "table", names, 40, 2, true, true);
  for (int k = 0; k < 2; ++k) digest::append_entry(text, enzymes[static_cast<std::size_t>(k)], counts[static_cast<std::size_t>(k)]);
  EXPECT_NE(text.find("@R OneI GCVGCB\n#R = " + enzymes::r_text(enzymes::r_value("GCVGCB")) + "\n  3 4 5 6 7\n"),
            std::string::npos);

  char path[] = "/tmp/kelvo-digestfile-XXXXXX";
  // mkstemp writes the chosen name over the X's, so path must be a writable array.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::FILE* out = fdopen(fd, "w");
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);

  Datatype type = RESTRICTION_SITE;
  std::uint16_t number_enzymes = 0, samples = 0, size_names = 0;
  // The numbers read here are passed to prepmm, which must run before prepre loads into the same
  // tables.
  ASSERT_EQ(getnum(path, &type, &number_enzymes, &samples, &size_names), 0);
  EXPECT_EQ(type, RESTRICTION_FRAGMENT);
  ASSERT_EQ(number_enzymes, 2);
  ASSERT_EQ(samples, n);
  Btbrnlist b1, b2;
  Relist relist;
  Otulist otulist;
  Tvcdata wgt;
  Utmtx dst, dstmtx;
  ASSERT_EQ(prepmm(&b1, &b2, &relist, &otulist, number_enzymes, samples, size_names, 1, &wgt, &dst, &dstmtx), 0);
  testing::internal::CaptureStdout();
  const int loaded = prepre(path, &relist, &otulist, number_enzymes, samples, size_names);
  const std::string progress = testing::internal::GetCapturedStdout();
  // Removed before loaded is checked, since a failing ASSERT leaves the test at once.
  std::remove(path);
  ASSERT_EQ(loaded, 0);
  EXPECT_NE(progress.find("@R OneI GCVGCB"), std::string::npos);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(otulist.name[i], names[i]);
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(enzymes[k].name);
    const Redata& r = relist.data[k];
    // The r value must survive being written as text and read back.
    EXPECT_EQ(r.number_bases, enzymes::r_value(enzymes[k].site));
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(r.fragment[i], counts[k].per_sample[i]);
    for (std::size_t p = 0; p < counts[k].shared.size(); ++p) EXPECT_EQ(r.shared_fragment[p], counts[k].shared[p]);
  }
  finmm(&b1, &b2, &relist, &otulist, &wgt, &dst, &dstmtx);
}

}  // namespace
