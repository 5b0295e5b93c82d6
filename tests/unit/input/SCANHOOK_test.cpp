// A listener on the readers hears every entry and count without changing what
// they read: the records, the messages and the results are the same with and
// without one; only the progress lines of the titles go to the listener.
#include "input/SCANHOOK.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input/GETNUM.hpp"
#include "input/PREPRE.hpp"
#include "records/PREPMM.hpp"

namespace {

// Numbers reach a listener in two ways, one at a time through table_number or as a run through
// table_counts, so both add to the same sum. A listener that overrode just one of them could miss
// part of a table.
struct Counting : Scan_listener {
  unsigned long numbers = 0;
  unsigned long tables = 0;
  std::vector<std::string> titles;
  void title(const Textin&, const char* text) override { titles.emplace_back(text); }
  void table_begin(const Textin&) override { ++tables; }
  void table_number(const Textin&, const char*, std::size_t, unsigned long, bool) override { ++numbers; }
  void table_counts(const Textin&, unsigned long, unsigned long count) override { numbers += count; }
};

// Everything one reading of a file gives: results, messages and the records'
// contents, as text.
struct Reading {
  // The start value -1 marks a step that did not run. A file the pre-scan refuses keeps loaded at
  // -1 and records empty, and two such readings can still be compared.
  int scanned = -1;
  int loaded = -1;
  std::string messages;
  std::string progress;
  std::string records;
};

Reading read_file(const std::string& path, Scan_listener* listener) {
  Reading reading;
  set_scan_listener(listener);
  Datatype type_data = RESTRICTION_SITE;
  std::uint16_t enzymes = 0, n = 0, size_names = 0;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  reading.scanned = getnum(path.c_str(), &type_data, &enzymes, &n, &size_names);
  Btbrnlist brnlist1, brnlist2;
  Relist relist;
  Otulist otulist;
  Tvcdata wgt_re;
  Utmtx dst, dstmtx;
  // This is computed before n is checked. For n = 0 the int division -1 / 8 gives 0 and the size
  // is 1; for n = 14 it is 1 + 13 / 8 = 2.
  const auto size_partition = static_cast<std::uint16_t>(1 + (n - 1) / 8);
  // prepmm stands last in the condition, so storage is allocated only when it will be used, and
  // finmm below belongs to exactly that case.
  if (reading.scanned == 0 && n >= 2 && enzymes > 0 &&
      prepmm(&brnlist1, &brnlist2, &relist, &otulist, enzymes, n, size_names, size_partition,
             &wgt_re, &dst, &dstmtx) == 0) {
    reading.loaded = prepre(path.c_str(), &relist, &otulist, enzymes, n, size_names);
    std::string& out = reading.records;
    for (std::size_t i = 0; i < n; ++i) {
      out += otulist.name[i];
      out += ',';
    }
    const std::size_t pairs = std::size_t{n} * (n - 1u) / 2;
    for (std::size_t k = 0; k < enzymes; ++k) {
      const Redata& data = relist.data[k];
      out += '\n';
      out += std::to_string(data.number_bases);
      for (std::size_t i = 0; i < n; ++i) {
        out += ' ';
        out += std::to_string(data.fragment[i]);
      }
      for (std::size_t p = 0; p < pairs; ++p) {
        out += ' ';
        out += std::to_string(data.shared_fragment[p]);
      }
    }
    finmm(&brnlist1, &brnlist2, &relist, &otulist, &wgt_re, &dst, &dstmtx);
  }
  reading.progress = testing::internal::GetCapturedStdout();
  reading.messages = testing::internal::GetCapturedStderr();
  // The listener is a local object of the calling test, so it must not stay installed after that
  // test has ended.
  set_scan_listener(nullptr);
  return reading;
}

TEST(SCANHOOK, AListenerChangesNothingTheReadersRead) {
  const std::string source = KELVO_SOURCE_DIR;
  const std::string files[] = {source + "/examples/sites.dat", source + "/examples/fragment.dat",
                               source + "/tests/e2e/cases/kelvo-check.findings/lower-case.dat",
                               source + "/tests/e2e/cases/kelvo-check.findings/letters.dat",
                               source + "/tests/e2e/cases/kelvo-check.findings/ends-at-marker.dat"};
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const Reading alone = read_file(path, nullptr);
    // The base class itself serves as the listener: its own callbacks do nothing that the
    // comparisons below could notice.
    Scan_listener silent;
    const Reading heard = read_file(path, &silent);
    EXPECT_EQ(heard.scanned, alone.scanned);
    EXPECT_EQ(heard.loaded, alone.loaded);
    EXPECT_EQ(heard.messages, alone.messages);
    EXPECT_EQ(heard.records, alone.records);
    // Each file has to reach at least one title when read alone; otherwise the empty progress
    // expected next would prove nothing.
    EXPECT_NE(alone.progress, "");
    EXPECT_EQ(heard.progress, "");  // the titles went to the listener
  }
}

TEST(SCANHOOK, EveryTitleAndCountIsHeard) {
  Counting counting;
  const Reading reading = read_file(std::string(KELVO_SOURCE_DIR) + "/examples/sites.dat", &counting);
  ASSERT_EQ(reading.loaded, 0);
  EXPECT_EQ(counting.tables, 12u);
  // Each of the 12 tables has 14 sample counts and 91 pair counts, 14 * 15 / 2 = 105 in all, which
  // makes 1260.
  EXPECT_EQ(counting.numbers, 12u * 14u * 15u / 2u);
  ASSERT_EQ(counting.titles.size(), 12u);
  const Reading alone = read_file(std::string(KELVO_SOURCE_DIR) + "/examples/sites.dat", nullptr);
  std::string echoed;
  // A title arrives without the @R and the line feed but with the blank after the marker, so
  // joining the parts must give the progress lines byte for byte.
  for (const std::string& title : counting.titles) {
    echoed += "\r prepre: reading @R";
    echoed += title;
    echoed += '\n';
  }
  EXPECT_EQ(echoed, alone.progress);
}

}  // namespace
