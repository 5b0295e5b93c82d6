// The loader over real storage from prepmm: the example file, numbered and
// listed names, every result code with its messages and progress lines, a file
// with more data entries than the pre-scan counted, and arbitrary bytes.
#include "input/PREPRE.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "input/GETNUM.hpp"
#include "input_files.hpp"
#include "records/PREPMM.hpp"

using namespace std::string_literals;
using input_test::error_text;
using input_test::rest_of;
using input_test::stream_of;
using input_test::Temp_file;
using input_test::warning_text;

namespace {

// The records of a run, allocated by prepmm for the given numbers.
struct Storage {
  Btbrnlist brnlist1, brnlist2;
  Relist relist;
  Otulist otulist;
  Tvcdata wgt_re;
  Utmtx dst, dstmtx;
  std::size_t size_names = 0;
  bool allocated = false;
  Storage(std::uint16_t enzymes, std::uint16_t n, std::uint16_t size_sample_names) {
    const auto size_partition = static_cast<std::uint16_t>(n == 0 ? 1 : 1 + (n - 1) / 8);
    allocated = prepmm(&brnlist1, &brnlist2, &relist, &otulist, enzymes, n, size_sample_names,
                       size_partition, &wgt_re, &dst, &dstmtx) == 0;
    // Without a list the names are the numbers 1 to n, and each gets room for the digits of n plus
    // a NUL. For n = 12 the loop counts 2 digits, so the block has 12 * 3 = 36 bytes. The
    // arbitrary-bytes test bounds the name pointers with this figure, so it must follow the size
    // prepmm uses.
    std::size_t digits = 1;
    for (unsigned v = n; v >= 10; v /= 10) ++digits;
    size_names = size_sample_names != 0 ? size_sample_names : n * (digits + 1);
  }
  ~Storage() {
    if (allocated) finmm(&brnlist1, &brnlist2, &relist, &otulist, &wgt_re, &dst, &dstmtx);
  }
  // A copy would hold the same record pointers, and both destructors would hand them to finmm.
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (unsigned i = 0; i < otulist.size; ++i) {
      out.emplace_back(otulist.name[i] == nullptr ? "(unset)" : otulist.name[i]);
    }
    return out;
  }
  std::vector<std::uint16_t> fragment(unsigned k) const {
    const Redata& r = relist.data[k];
    return {r.fragment, r.fragment + otulist.size};
  }
  std::vector<std::uint16_t> shared(unsigned k) const {
    const Redata& r = relist.data[k];
    return {r.shared_fragment, r.shared_fragment + otulist.size * (otulist.size - 1) / 2};
  }
};

struct Loaded {
  int result = -100;
  std::string out, err;
};

// Both streams are captured just around the call, so out holds the progress lines and err the
// messages of this one load. The counts must be those the storage was made for, since prepre
// asserts that they equal the record sizes.
Loaded load(const char* path, Storage* run, std::uint16_t enzymes, std::uint16_t n,
            std::uint16_t size_sample_names) {
  Loaded l;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  l.result = prepre(path, &run->relist, &run->otulist, enzymes, n, size_sample_names);
  l.err = testing::internal::GetCapturedStderr();
  l.out = testing::internal::GetCapturedStdout();
  return l;
}

// The numbers of the pre-scan of a file, which size its storage.
struct Prescan {
  int result = -100;
  std::uint16_t enzymes = 0, samples = 0, size = 0;
  // The messages of the pre-scan are captured and dropped, so the texts a test compares are those
  // of the loader alone.
  explicit Prescan(const char* path) {
    Datatype type_data = RESTRICTION_SITE;
    testing::internal::CaptureStderr();
    result = getnum(path, &type_data, &enzymes, &samples, &size);
    testing::internal::GetCapturedStderr();
  }
};

const std::string INCOMPLETE_LOCUS = error_text("\r prepre: incomplete data for a locus\n");
const std::string FAIL_TABLE = error_text("\r prepre: fail to get allele frequency data\n");

TEST(Prepre, ExampleFile) {
  const std::string path = input_test::fixture("example.dat");
  const Prescan p(path.c_str());
  ASSERT_EQ(p.result, 0);
  Storage run(p.enzymes, p.samples, p.size);
  ASSERT_TRUE(run.allocated);
  const Loaded l = load(path.c_str(), &run, p.enzymes, p.samples, p.size);
  EXPECT_EQ(l.result, 0);
  EXPECT_EQ(l.err, "");
  EXPECT_EQ(l.out, "\r prepre: reading @R first enzyme\n\r prepre: reading @R second enzyme\n");
  EXPECT_EQ(run.relist.data[0].number_bases, 6.0);
  EXPECT_EQ(run.fragment(0), (std::vector<std::uint16_t>{10, 12, 11}));
  EXPECT_EQ(run.shared(0), (std::vector<std::uint16_t>{8, 7, 9}));
  EXPECT_EQ(run.relist.data[1].number_bases, 4.0);
  EXPECT_EQ(run.fragment(1), (std::vector<std::uint16_t>{20, 18, 21}));
  EXPECT_EQ(run.shared(1), (std::vector<std::uint16_t>{15, 16, 14}));
  EXPECT_EQ(run.names(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  // The names lie back to back in one block that starts at name[0]: 6 + 5 + 6 = 17 bytes with
  // their NULs. The s suffix keeps the NULs inside the literal; without it the expected string
  // would end after Alpha.
  EXPECT_EQ(std::string(run.otulist.name[0], 17), "Alpha\0Beta\0Gamma\0"s);
}

TEST(Prepre, CarriageReturnsAreWhiteSpaceButStayInTitles) {
  const std::string path = input_test::fixture("example_crlf.dat");
  const Prescan p(path.c_str());
  ASSERT_EQ(p.result, 0);
  Storage run(p.enzymes, p.samples, p.size);
  const Loaded l = load(path.c_str(), &run, p.enzymes, p.samples, p.size);
  EXPECT_EQ(l.result, 0);
  EXPECT_EQ(l.err, "");
  EXPECT_EQ(l.out,
            "\r prepre: reading @R first enzyme\r\n\r prepre: reading @R second enzyme\r\n");
  EXPECT_EQ(run.shared(1), (std::vector<std::uint16_t>{15, 16, 14}));
  EXPECT_EQ(run.names(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST(Prepre, NumberedSamples) {
  // 12 sample counts and 66 pair counts: 1 ... 78.
  std::string table = "#S = 12\n@R only\n#R = 5\n";
  for (int i = 1; i <= 78; ++i) table += std::to_string(i) + (i % 12 == 0 ? "\n" : " ");
  Temp_file numbered(table);
  const Prescan p(numbered.path());
  ASSERT_EQ(p.samples, 12);
  ASSERT_EQ(p.size, 0);
  Storage run(p.enzymes, p.samples, p.size);
  ASSERT_EQ(run.size_names, 36u);
  const Loaded l = load(numbered.path(), &run, p.enzymes, p.samples, p.size);
  EXPECT_EQ(l.result, 0);
  EXPECT_EQ(run.names(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9",
                                                   "10", "11", "12"}));
  // 9 names of 2 bytes and 3 of 3 use 27 of the 36 bytes.
  EXPECT_EQ(std::string(run.otulist.name[0], 36),
            "1\0" "2\0" "3\0" "4\0" "5\0" "6\0" "7\0" "8\0" "9\0" "10\0" "11\0" "12\0"s +
                std::string(9, '\0'));
  // The table is read in order: the first 12 numbers go to the samples, so the last sample has 12,
  // and the 66 pair counts begin at 13 and end at 78.
  EXPECT_EQ(run.fragment(0)[11], 12);
  EXPECT_EQ(run.shared(0).front(), 13);
  EXPECT_EQ(run.shared(0).back(), 78);
}

// Each row must pass the pre-scan, so it is left to the loader to notice a fault. The codes are 23
// for a bad count table, 24 for an r value, 25 for #R without a title, 26 for sample names, 27 for
// a title directly after a title, and 28 for a last title without data.
TEST(Prepre, ResultsAndMessages) {
  struct Row {
    const char* what;
    std::string bytes;
    int result;
    std::string out, err;
  };
  // A progress line is printed once its title is read, before the table behind it is checked, so
  // failing rows can expect one too.
  const std::string reading_a = "\r prepre: reading @R a\n";
  const std::string reading_ab = reading_a + "\r prepre: reading @R b\n";
  // A bad count is reported in three steps: getfg names the number, then prepre the enzyme, then
  // prepre gives up on the table. The enzyme is 2 because the rows using this text put a good
  // entry in front.
  const std::string count_error =
      error_text("\r prepre: a count of restriction enzyme 2 is out of range\n") + FAIL_TABLE;
  // Length and value are limited separately: 132 zeros are refused although they amount to 0,
  // while 70000 is short enough to be read and fails against 65535. With (a,b,c) followed by
  // (a,b), the storage is made for the last list and the loader stops at the first. A samples
  // entry within a table does not end it, so 1 2 #S = (p,q) 3 still reads as 1 2 3.
  const std::vector<Row> rows = {
      {"a table one number short before the next @R",
       "#S = (x,y)\n@R a\n#R = 6\n1 2\n@R b\n#R = 4\n1 2 3\n", 23, reading_a,
       error_text("\r getfg: incomplete data for a locus\n") + FAIL_TABLE},
      {"a table short at #R", "#S = 2\n@R a\n#R = 6\n1 2\n#R = 4\n1 2 3\n", 23, reading_a,
       error_text("\r getfg: incomplete data for a locus\n") + FAIL_TABLE},
      {"a table short at the end of the file", "#S = 2\n@R a\n#R = 6\n1 2\n", 23, reading_a,
       error_text("\r getfg: incomplete data for a locus\n") + FAIL_TABLE},
      {"the last number is the last byte", "#S = 2\n@R a\n#R = 6\n1 2 3", 0, reading_a, ""},
      {"#R without @R", "#S = 2\n#R = 6\n1 2 3\n@R a\n#R = 6\n1 2 3\n", 25, "",
       error_text("\r prepre: fail to get a title for restriction enzyme\n")},
      {"two @R in a row", "#S = 2\n@R a\n@R b\n#R = 6\n1 2 3\n", 27, reading_a,
       INCOMPLETE_LOCUS},
      {"@R as the last line", "#S = 2\n@R a\n#R = 6\n1 2 3\n@R b\n", 28, reading_ab,
       warning_text("\r prepre: incomplete data for a locus\n") + INCOMPLETE_LOCUS},
      {"@R as the last bytes", "#S = 2\n@R a\n#R = 6\n1 2 3\n@R", 28,
       reading_a + "\r prepre: reading @R\n",
       warning_text("\r prepre: incomplete data for a locus\n") + INCOMPLETE_LOCUS},
      {"an r value at the end of the file", "#S = 2\n@R a\n#R = 6", 24, reading_a,
       error_text("\r prepre: fail to get r value\n")},
      {"an r value line without its line feed", "#S = 2\n@R a\n#R = 6 bases", 24, reading_a,
       error_text("\r prepre: fail to get r value\n")},
      {"names that differ from the last samples entry",
       "#S = (a,b,c)\n#S = (a,b)\n@R a\n#R = 6\n1 2 3\n", 26, "",
       error_text("\r prepre: fail to get the names of samples\n")},
      {"a samples entry the loader never meets", "@R a\n#R = 6 #S = 2\n1 2 3\n", 26, reading_a,
       error_text("\r prepre: fail to get the names of samples\n")},
      {"a samples entry inside a table", "@R a\n#R = 6\n1 2 #S = (p,q) 3\n", 0, reading_a, ""},
      {"text after the r value; the table starts on the next line",
       "#S = 2\n@R a\n#R = 6 bases 7 8\n1 2 3\n", 0, reading_a, ""},
      {"comments in every legal place",
       "/* @R x #R = 9 */#S /* = */ = /* 5 */ 2 /* c */\n@R a\n#R /* = 1 */ = 6\n"
       "1 /* 9 */ 2 /**/3 /* c */\n",
       0, reading_a, ""},
      {"a title keeps its comment and markers", "#S = 2\n@R a /* #R = 1 */\n#R = 6\n1 2 3\n", 0,
       "\r prepre: reading @R a /* #R = 1 */\n", ""},
      {"/ before #R and # before #S", "##S = 2\n@R a\n/#R = 6\n1 2 3\n", 0, reading_a, ""},
      {"a comment open at the end", "#S = 2\n@R a\n#R = 6\n1 2 3\n/* open", 0, reading_a,
       warning_text("\r prepre: no end of comment\n")},
      {"a count above 65535", "#S = 2\n@R a\n#R = 6\n1 2 3\n@R b\n#R = 6\n1 70000 3\n", 23,
       reading_ab,
       error_text("\r getfg: count 70000 (number 2 of the count table) exceeds the limit of "
                  "65535\n") +
           count_error},
      {"a count longer than the buffer",
       "#S = 2\n@R a\n#R = 6\n1 2 3\n@R b\n#R = 6\n1 2 " + std::string(132, '0') + "\n", 23,
       reading_ab,
       error_text("\r getfg: number 3 of the count table has more than 131 digits; a count is "
                  "at most 65535\n") +
           count_error},
      {"an r value longer than the buffer",
       "#S = 2\n@R a\n#R = " + std::string(140, '6') + "\n1 2 3\n", 24, reading_a,
       error_text("\r getnr: an r value of more than 131 digits and decimal points is not "
                  "supported\n") +
           error_text("\r prepre: fail to get r value\n")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Temp_file file(row.bytes);
    const Prescan p(file.path());
    ASSERT_EQ(p.result, 0);
    Storage run(p.enzymes, p.samples, p.size);
    ASSERT_TRUE(run.allocated);
    const Loaded l = load(file.path(), &run, p.enzymes, p.samples, p.size);
    EXPECT_EQ(l.result, row.result);
    EXPECT_EQ(l.out, row.out);
    EXPECT_EQ(l.err, row.err);
    // The good rows share the r value 6 and the numbers 1 2 3, so one set of checks serves them:
    // two samples and their single pair.
    if (row.result == 0) {
      EXPECT_EQ(run.relist.data[0].number_bases, 6.0);
      EXPECT_EQ(run.fragment(0), (std::vector<std::uint16_t>{1, 2}));
      EXPECT_EQ(run.shared(0), (std::vector<std::uint16_t>{3}));
    }
  }
}

// An "@R" after the brackets of a type entry is skipped by the pre-scan but
// read by the loader: one data entry more than there are records. The loader
// fails as for a wrong number of enzymes and writes no record beyond the last.
TEST(Prepre, MoreDataEntriesThanThePrescanCounted) {
  const std::string path = input_test::fixture("surplus_enzyme.dat");
  const Prescan p(path.c_str());
  ASSERT_EQ(p.result, 0);
  ASSERT_EQ(p.enzymes, 1);
  Storage run(p.enzymes, p.samples, p.size);
  Redata guard[2];  // a pretend next record, which must stay untouched
  std::uint16_t guard_counts[6] = {};
  guard[1].fragment = guard_counts;
  guard[1].shared_fragment = guard_counts + 3;
  const Loaded l = load(path.c_str(), &run, p.enzymes, p.samples, p.size);
  // The hidden enzyme takes the only record. The title after it is still announced, which is why
  // the output has both, but no record is left for its data.
  EXPECT_EQ(l.result, 28);
  EXPECT_EQ(l.err, INCOMPLETE_LOCUS);
  EXPECT_EQ(l.out, "\r prepre: reading @R hidden enzyme\n\r prepre: reading @R first enzyme\n");
  EXPECT_EQ(run.relist.data[0].number_bases, 6.0);  // the entry of the hidden enzyme
  EXPECT_EQ(run.fragment(0), (std::vector<std::uint16_t>{10, 12, 11}));

  // No enzyme at all: the only record is the placeholder prepmm allocates.
  Temp_file no_enzyme("#S = 2\n?T = (S) @R x\n#R = 6\n1 2 3\n");
  const Prescan none(no_enzyme.path());
  ASSERT_EQ(none.enzymes, 0);
  Storage empty(0, 2, 0);
  const Loaded e = load(no_enzyme.path(), &empty, 0, 2, 0);
  EXPECT_EQ(e.result, 28);
  EXPECT_EQ(e.err, warning_text("\r prepre: no restriction enzyme data available\n") +
                       INCOMPLETE_LOCUS);
  EXPECT_EQ(empty.relist.data[0].fragment, nullptr);
}

TEST(Prepre, NoEnzymeOrNoSample) {
  Temp_file file("#S = 2\n");
  {
    Storage run(0, 2, 0);
    const Loaded l = load(file.path(), &run, 0, 2, 0);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.err, warning_text("\r prepre: no restriction enzyme data available\n"));
    EXPECT_EQ(run.names(), (std::vector<std::string>{"1", "2"}));
  }
  Storage run(1, 0, 0);
  // The path names no file, so an attempt to open it would give 21, as in the test of the opening.
  // The result 0 shows that the return for no samples comes first.
  const Loaded l = load("no file is opened without samples", &run, 1, 0, 0);
  EXPECT_EQ(l.result, 0);
  EXPECT_EQ(l.err, warning_text("\r prepre: no sample available\n"));
  EXPECT_EQ(l.out, "");
}

TEST(Prepre, GuardBlockAndOpening) {
  Redata redata;
  Relist relist;
  relist.size = 1;
  relist.data = &redata;
  Relist no_data;
  no_data.size = 1;
  // The names 1 and 2 with their NULs take 4 bytes. Only name[0] is set beforehand, as the start
  // of the block; the second pointer is for the loader to set.
  char block[4] = {};
  String names[2] = {block, nullptr};
  Otulist otulist;
  otulist.size = 2;
  otulist.name = names;
  Otulist no_name;
  no_name.size = 2;
  String empty_names[2] = {nullptr, nullptr};
  Otulist no_block;
  no_block.size = 2;
  no_block.name = empty_names;
  Temp_file file("#S = 2\n@R a\n#R = 6\n1 2 3\n");
  struct Row {
    int result;
    Relist* relist;
    Otulist* otulist;
  };
  const std::regex file_line("\n Run-Time Error: File\\(PREPRE\\) Line\\([0-9]+\\)\n");
  // The codes tell the guards apart: 1 and 2 stand for the enzyme records and their data, 3 to 5
  // for the sample records, their pointer array and the names block.
  for (const Row& row : {Row{1, nullptr, &otulist}, Row{2, &no_data, &otulist},
                         Row{3, &relist, nullptr}, Row{4, &relist, &no_name},
                         Row{5, &relist, &no_block}}) {
    SCOPED_TRACE(row.result);
    testing::internal::CaptureStderr();
    EXPECT_EQ(prepre(file.path(), row.relist, row.otulist, 1, 2, 0), row.result);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(err, file_line)) << err;
  }
  // The first two rows pass a usable otulist, so a null here shows that a refused call left the
  // names alone.
  EXPECT_EQ(names[1], nullptr);

  // The records are valid this time, which takes the call past the guards. The directory in the
  // path does not exist, so the open fails and gives 21.
  const std::string missing = testing::TempDir() + "kelvo_no_such_directory/input.dat";
  testing::internal::CaptureStderr();
  EXPECT_EQ(prepre(missing.c_str(), &relist, &otulist, 1, 2, 0), 21);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            error_text("\r prepre: fail to open the input file\n\r prepre: " + missing +
                       ": No such file or directory\n"));
}

TEST(PrepreDeathTest, RecordSizesDifferentFromTheCounts) {
  Redata redata;
  Relist relist;
  relist.size = 2;
  relist.data = &redata;
  char block[4] = {};
  String names[2] = {block, nullptr};
  Otulist otulist;
  otulist.size = 2;
  otulist.name = names;
  // The statement runs in a child process, so the abort leaves this process and its records as
  // they are. The pattern is anchored at the start, so no other message may precede the assertion.
  EXPECT_DEATH(prepre("x", &relist, &otulist, 1, 2, 0),
               "^Assertion failed: relist->size == number_restriction_enzymes, file "
               "PREPRE\\.cpp, line [0-9]+\n$");
  relist.size = 1;
  EXPECT_DEATH(prepre("x", &relist, &otulist, 1, 3, 0),
               "^Assertion failed: otulist->size == number_samples, file PREPRE\\.cpp, line "
               "[0-9]+\n$");
}

#ifndef KELVO_SANITIZE
// This must run in a child process, as EXPECT_EXIT provides: the limit holds for the whole
// process, and the function ends it. AddressSanitizer reserves far more than 1 GiB of address
// space, so such a limit does not go together with it.
[[noreturn]] void load_in_one_gib(const char* path) {
  const rlimit limit{1u << 30, 1u << 30};
  setrlimit(RLIMIT_AS, &limit);
  Redata redata;
  Relist relist;
  relist.size = 1;
  relist.data = &redata;
  char block[4] = {};
  String name = block;
  Otulist otulist;
  // The size has to equal the count passed below, or the assertion on it would end the run first.
  // Just one name slot stands behind it, which is enough because the table is refused before names
  // are written.
  otulist.size = 65535;
  otulist.name = &name;
  std::exit(prepre(path, &relist, &otulist, 1, 65535, 0));
}

// The working table of 65535 samples needs 4 GiB; with the address space
// limited to 1 GiB its allocation is refused.
TEST(PrepreDeathTest, WorkingTableRefused) {
  // The table has 65535 * 65536 / 2 = 2147450880 numbers, which at two bytes each is just under 4
  // GiB. The size comes from the count passed in, not from this tiny file.
  Temp_file file("#S = 2\n");
  EXPECT_EXIT(load_in_one_gib(file.path()), testing::ExitedWithCode(22),
              "^\n Run-Time Error: Memory overflow\n$");
}
#endif

// The largest file the records hold: 256 samples, 32640 pairs.
TEST(Prepre, TwoHundredFiftySixSamples) {
  std::string bytes = "#S = 256\n@R a\n#R = 6\n";
  // 256 * 257 / 2 = 32896 numbers are written, from 0 to 32895, so the remainder by 60000 changes
  // none of them and each value tells its place in the table.
  for (unsigned i = 0; i < 256u * 257u / 2u; ++i) bytes += std::to_string(i % 60000) + " ";
  Temp_file file(bytes);
  const Prescan p(file.path());
  ASSERT_EQ(p.result, 0);
  ASSERT_EQ(p.samples, 256);
  Storage run(p.enzymes, p.samples, p.size);
  const Loaded l = load(file.path(), &run, p.enzymes, p.samples, p.size);
  EXPECT_EQ(l.result, 0);
  EXPECT_EQ(run.fragment(0)[255], 255);
  const std::vector<std::uint16_t> shared = run.shared(0);
  ASSERT_EQ(shared.size(), 32640u);
  EXPECT_EQ(shared.back(), (256u * 257u / 2u - 1u) % 60000u);
  EXPECT_EQ(run.names()[255], "256");
}

// Besides 0 for success the codes are -2 for a comment left open before the =, -3 for no =, -4 for
// a list without its closing bracket, -5 for names that do not fill the three slots and the block
// exactly, -6 for a / that starts no comment, -7 for an end of input before the opening bracket,
// and -8 for another character in its place.
TEST(Getns, ResultsAndNames) {
  struct Row {
    std::string bytes;  // from just after "#S"
    std::uint16_t size_sample_names;
    int result;
    std::vector<std::string> names;
    std::string rest;
  };
  // The size counts each name with its NUL and must be met exactly: (a,b,c) needs 6, so 7 gives -5
  // although the three names are stored. Line feeds, carriage returns, vertical tabs and form
  // feeds are dropped from names, while blanks and tabs stay, so the second row takes 2 + 5 + 3 =
  // 10 bytes. A NUL in the input is stored too: a\0b takes 4 of the 8 bytes but reads as a.
  const std::vector<Row> rows = {
      {" = (Alpha,Beta,Gamma)\n", 17, 0, {"Alpha", "Beta", "Gamma"}, "\n"},
      {" = (a, b c,\td)", 10, 0, {"a", " b c", "\td"}, ""},
      {" /* = */ = /* c */\n(lin\ne1,li\r\nne2,\v\fx)", 14, 0, {"line1", "line2", "x"}, ""},
      {" = (,,)", 3, 0, {"", "", ""}, ""},
      {" = (a\0b,c,d)"s, 8, 0, {"a", "c", "d"}, ""},
      {" /* open", 6, -2, {"", "(unset)", "(unset)"}, ""},
      {" (a,b,c)", 6, -3, {"", "(unset)", "(unset)"}, ""},
      {" = (a,b,c", 6, -4, {"a", "b", "c"}, ""},
      {" = (a,b)", 4, -5, {"a", "b", "(unset)"}, ""},
      {" = (a,b,c,d)", 8, -5, {"a", "b", "c"}, ""},
      {" = (abc,d,e)", 6, -5, {"abc", "d", "(unset)"}, ""},
      {" = (a,b,c)", 7, -5, {"a", "b", "c"}, ""},
      {" = /(a,b,c)", 6, -6, {"", "(unset)", "(unset)"}, "a,b,c)"},
      {" = /* open", 6, -7, {"", "(unset)", "(unset)"}, ""},
      {" = ", 6, -7, {"", "(unset)", "(unset)"}, ""},
      {" = 3", 6, -8, {"", "(unset)", "(unset)"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    std::FILE* in = stream_of(row.bytes);
    ASSERT_NE(in, nullptr);
    // The names block has exactly size_sample_names bytes, then a guard.
    std::vector<char> block(row.size_sample_names + 4u, '\0');
    block[row.size_sample_names] = '#';
    String names[4] = {block.data(), nullptr, nullptr, nullptr};  // names[3]: a guard slot
    Otulist otulist;
    otulist.size = 3;
    otulist.name = names;
    EXPECT_EQ(getns(in, &otulist, row.size_sample_names), row.result);
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) got.emplace_back(names[i] == nullptr ? "(unset)" : names[i]);
    EXPECT_EQ(got, row.names);
    // In the row (a,b,c,d) the block has 8 bytes, room enough for d, so it is the number of slots
    // that must stop the fourth name.
    EXPECT_EQ(names[3], nullptr);
    EXPECT_EQ(block[row.size_sample_names], '#');
    EXPECT_EQ(rest_of(in), row.rest);
    std::fclose(in);
  }
}

// Arbitrary mixtures of markers, brackets, comments, digits and binary bytes:
// both passes end, the loader returns one of its codes, every name it sets
// lies in the names block, and a successful load names every sample. (The sanitizer build checks every write besides.)
TEST(Prepre, ArbitraryBytesEndCleanly) {
  // The s suffix makes "\0" a piece of one byte; as a plain literal it would give an empty string.
  const std::vector<std::string> pieces = {
      "#S", "#R", "@R", "?T", "=", "(", ")", ",", "/*", "*/", "/", "\n", "\r", "\0"s, "\xff",
      " ", "1", "23", "70000", "a", "S", "F", "#", "@", "?", "#S = 3\n", "@R t\n#R = 6\n",
      "#S = (a,b)"};
  // The seed is fixed, so each run makes the same 400 mixtures and a failure can be repeated. The
  // product wraps modulo 2^32, as unsigned arithmetic does, and the result is 15 bits from the
  // upper half, 0 to 32767.
  std::uint32_t state = 12345;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFFu;
  };
  for (int trial = 0; trial < 400; ++trial) {
    std::string bytes;
    const unsigned length = 1 + next() % 40;
    for (unsigned i = 0; i < length; ++i) bytes += pieces[next() % pieces.size()];
    SCOPED_TRACE(testing::PrintToString(bytes));
    Temp_file file(bytes);
    const Prescan p(file.path());
    // Mixtures without samples have no names to check, and the limit of 64 keeps the storage and
    // the tables small.
    if (p.result != 0 || p.samples == 0 || p.samples > 64) continue;
    Storage run(p.enzymes, p.samples, p.size);
    ASSERT_TRUE(run.allocated);
    const Loaded l = load(file.path(), &run, p.enzymes, p.samples, p.size);
    // 21 and 22 are left out because the file exists and its table is small, and 1 to 5 because
    // the records are complete.
    EXPECT_TRUE(l.result == 0 || (l.result >= 23 && l.result <= 28)) << l.result;
    const char* block = run.otulist.name[0];
    for (unsigned i = 0; i < run.otulist.size; ++i) {
      const char* name = run.otulist.name[i];
      if (name != nullptr) {
        EXPECT_TRUE(name >= block && name < block + run.size_names);
      } else {
        EXPECT_NE(l.result, 0) << "sample " << i << " has no name";
      }
    }
  }
}

}  // namespace
