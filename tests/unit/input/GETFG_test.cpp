// One enzyme's data entry: the r value after "#R" and the count table, with
// every result code, the character left for the loader's scan, samples entries
// inside a table, and the numbers the buffers and records cannot hold.
#include "input/GETFG.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "input/SCANHOOK.hpp"
#include "input_files.hpp"

using namespace std::string_literals;
using input_test::error_text;
using input_test::rest_of;
using input_test::stream_of;
using input_test::warning_text;

namespace {

// getnr drops a minus sign (" = -6" gives 6), so no parsed value equals -1. A number still at -1
// after the call was therefore never stored.
constexpr double UNSET = -1.0;

// getnr looks for "=", collects the first run of digits and points after it, then skips to the end
// of the line. The negative results tell how far it came: -2 to -4 leave the number unset, while
// -5 means the number was stored but the file ended before the line did.
TEST(Getnr, ResultsValueAndRestOfLine) {
  struct Row {
    std::string bytes;  // from just after "#R"
    int result;
    double number;
    std::string rest;
  };
  // " = 6" gives -4 because the file ends while the digits are still being collected, so nothing
  // is stored. " = 6 trailing" gives -5 with 6.0, because the space had already ended the number.
  // In "1.2.3" the value stops at the second point, giving 1.2.
  const std::vector<Row> rows = {
      {" = 6\n  10 12", 0, 6.0, "  10 12"},
      {" = 4.5\n", 0, 4.5, ""},
      {" = 6 bases, EcoR-like   \nX", 0, 6.0, "X"},
      {" = 6   \n1", 0, 6.0, "1"},
      {" = 6\r\n1", 0, 6.0, "1"},
      {" = -6\n", 0, 6.0, ""},
      {" = +4.25\n", 0, 4.25, ""},
      {" = 1.2.3\n", 0, 1.2, ""},
      {" = .5\n", 0, 0.5, ""},
      {" = 5.\n", 0, 5.0, ""},
      {"/=8\n", 0, 8.0, ""},
      {" /* = 9 */ = 5\n", 0, 5.0, ""},
      {" = /* 7 */ 5\n", 0, 7.0, ""},  // no comment here: its digit is the number
      {" = \0\x01\xff 3\n"s, 0, 3.0, ""},
      {" /* open", -2, UNSET, ""},
      {" 6\n", -3, UNSET, ""},
      {" = ", -4, UNSET, ""},
      {" = 6", -4, UNSET, ""},
      {" = 6 trailing", -5, 6.0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    std::FILE* in = stream_of(row.bytes);
    ASSERT_NE(in, nullptr);
    double number = UNSET;
    testing::internal::CaptureStderr();
    EXPECT_EQ(getnr(in, &number), row.result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // An exact comparison of doubles is right here: both sides come from the same short decimal
    // text, and UNSET must come back unchanged.
    EXPECT_EQ(number, row.number);
    // The stream must be read on before it is closed. What is left shows that getnr consumed the
    // line break but nothing of the next line, such as the blanks before "10 12".
    EXPECT_EQ(rest_of(in), row.rest);
    std::fclose(in);
  }
}

// The number buffer holds 131 characters and its terminating zero; a longer
// run is refused, not cut short.
TEST(Getnr, NumberLongerThanTheBufferIsRefused) {
  // Two characters for "0.", 128 zeros and the final digit make 131. That digit stands at the
  // 129th decimal place, so the value is 5e-129.
  const std::string fits = "0." + std::string(128, '0') + "5";   // 131 characters
  // Were this run cut at 131 characters, only zeros would remain and the value would silently
  // become 0 instead of 6.
  const std::string too_long = std::string(131, '0') + "6";        // 132 characters
  {
    std::FILE* in = stream_of(" = " + fits + "\n");
    double number = UNSET;
    EXPECT_EQ(getnr(in, &number), 0);
    // The only nonzero digit is the last one the buffer can hold, so losing it would give 0 and
    // fail here.
    EXPECT_EQ(number, 5e-129);
    std::fclose(in);
  }
  std::FILE* in = stream_of(" = " + too_long + "\n");
  double number = UNSET;
  testing::internal::CaptureStderr();
  EXPECT_EQ(getnr(in, &number), -6);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            error_text("\r getnr: an r value of more than 131 digits and decimal points is not "
                       "supported\n"));
  // A refused number must leave the caller's variable as it was.
  EXPECT_EQ(number, UNSET);
  std::fclose(in);
}

// Names storage for the samples entries a table may hold.
struct Names {
  // Holds the characters of all names one after the other, each with its terminating zero. The
  // pointers in name lead into it, and otulist points at those pointers, so a copied Names would
  // still refer to the first object's storage.
  std::vector<char> block;
  std::vector<char*> name;
  Otulist otulist;
  // Only the first pointer is set, to the start of the zero-filled block; getfg fills the others
  // when it meets a samples entry. n must be at least 1, since name[0] is written without a check.
  Names(std::uint16_t n, std::size_t size) : block(size, '\0'), name(n, nullptr) {
    name[0] = block.data();
    otulist.size = n;
    otulist.name = name.data();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    // A std::string must not be built from a null pointer, so a name that was never set is shown
    // as "(unset)". This keeps it apart from an empty name, which is what name[0] reads as before
    // anything is written.
    for (char* p : name) out.emplace_back(p == nullptr ? "(unset)" : p);
    return out;
  }
};

// Results -2, -3, -5 and -6 share this message, so only the code tells an open comment, a "#"
// entry, an "@" entry and the plain end of the file apart.
const std::string INCOMPLETE = error_text("\r getfg: incomplete data for a locus\n");

// For n samples a table holds n counts of their own and n(n-1)/2 counts of pairs, which is 3 + 3 =
// 6 here. getfg stops as soon as the sixth number has ended.
TEST(Getfg, CountTables) {
  struct Row {
    const char* what;
    std::string bytes;
    int result;
    std::vector<std::uint16_t> fg;  // the 6 counts of 3 samples
    std::string rest;
    std::string err;
  };
  // The character that ends the sixth number is pushed back, which is why rest begins with "\n" or
  // "#R". If the file ends there instead, there is nothing to push back and the result is -1, with
  // all six counts stored. In "4.5x6" the point separates, so 4 and 5 are two counts.
  const std::vector<Row> rows = {
      {"two lines, then the next enzyme", "  10 12 11\n   8  7  9\n@R next", 0,
       {10, 12, 11, 8, 7, 9}, "\n@R next", ""},
      {"any non-digit separates", "1,2;3-4.5x6\n", 0, {1, 2, 3, 4, 5, 6}, "\n", ""},
      {"surplus numbers are left as free text", "1 2 3 4 5 6 7 8\n", 0, {1, 2, 3, 4, 5, 6},
       " 7 8\n", ""},
      {"comments between numbers", "1 2 /* 99 */ 3/**/4 5 6 ", 0, {1, 2, 3, 4, 5, 6}, " ", ""},
      {"a / ends a number and is pushed back when the table is complete", "1/2 3 4 5 6/* c */",
       0, {1, 2, 3, 4, 5, 6}, "/* c */", ""},
      {"a # ends the last number and is left", "1 2 3 4 5 6#R", 0, {1, 2, 3, 4, 5, 6}, "#R",
       ""},
      {"# and @ before other characters are separators", "1 #2 @3 #r 4 @r 5 6\n", 0,
       {1, 2, 3, 4, 5, 6}, "\n", ""},
      {"leading zeros", "0001 02 3 4 5 00006\n", 0, {1, 2, 3, 4, 5, 6}, "\n", ""},
      {"the largest count", "65535 0 0 0 0 1\n", 0, {65535, 0, 0, 0, 0, 1}, "\n", ""},
      {"NUL and binary bytes separate", "1\0 2\xff" "3\x80 4\r\n5 6\n"s, 0, {1, 2, 3, 4, 5, 6},
       "\n", ""},
      {"the last number is the last byte of the file", "1 2 3 4 5 6", -1, {1, 2, 3, 4, 5, 6},
       "", ""},
      {"an open comment", "1 2 3 4 5 /* 6", -2, {1, 2, 3, 4, 5, 0}, "",
       warning_text("\r getfg: no end of comment\n") + INCOMPLETE},
      {"a / at the end of the file", "1 2 3 4 5 /", -2, {1, 2, 3, 4, 5, 0}, "", INCOMPLETE},
      {"#R in the table", "1 2 3 4 5\n#R = 4\n", -3, {1, 2, 3, 4, 5, 0}, " = 4\n", INCOMPLETE},
      {"# at the end of the file", "1 2 3 4 5 #", -3, {1, 2, 3, 4, 5, 0}, "", INCOMPLETE},
      {"@R in the table", "1 2 3 4 5\n@R second\n", -5, {1, 2, 3, 4, 5, 0}, " second\n",
       INCOMPLETE},
      {"@ at the end of the file", "1 2 3 4 5@", -5, {1, 2, 3, 4, 5, 0}, "", INCOMPLETE},
      {"the end of the file", "1 2 3 4 5\n", -6, {1, 2, 3, 4, 5, 0}, "", INCOMPLETE},
      {"an empty table", "", -6, {0, 0, 0, 0, 0, 0}, "", INCOMPLETE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::FILE* in = stream_of(row.bytes);
    ASSERT_NE(in, nullptr);
    Names names(3, 12);
    std::vector<std::uint16_t> fg(7, 0);  // one more than the table, which must stay 0
    testing::internal::CaptureStderr();
    // The last argument is the size of the sample names in bytes. It is 0 because none of these
    // tables holds a samples entry.
    EXPECT_EQ(getfg(in, &names.otulist, fg.data(), 3, 0), row.result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.err);
    // Counts are stored as they are read, so a table that breaks off keeps those before the break:
    // five numbers and an early end leave {1, 2, 3, 4, 5, 0}.
    EXPECT_EQ(std::vector<std::uint16_t>(fg.begin(), fg.begin() + 6), row.fg);
    EXPECT_EQ(fg[6], 0);
    EXPECT_EQ(rest_of(in), row.rest);
    std::fclose(in);
  }
}

// A "#S" entry met between two counts is handled on the spot, and counting goes on behind it: 1
// and 2 come before the entry, 3 to 6 after it. A samples entry that cannot be read ends the table
// with -4.
TEST(Getfg, SamplesEntryInsideATable) {
  const std::string fail_names = error_text("\r getfg: fail to get the names of samples\n");
  struct Row {
    const char* what;
    std::string bytes;
    // 0 asks for numbered samples, even if the entry is a list. Otherwise it is the bytes the
    // names take with their terminating zeros: "a", "bc" and "d" need 2 + 3 + 2 = 7.
    std::uint16_t size_sample_names;
    int result;
    std::vector<std::string> names;
    std::string err;
  };
  // The failing rows show how far the names were filled. A bad number leaves name[0] at the empty
  // block and the others null, while the list (a,b) sets two names before the missing third is
  // noticed.
  const std::vector<Row> rows = {
      {"a number: the samples are numbered", "1 2 #S = 5\n3 4 5 6\n", 0, 0, {"1", "2", "3"}, ""},
      {"a list with numbered samples: dropped", "1 2 #S = (x,y,z) 3 4 5 6\n", 0, 0,
       {"1", "2", "3"}, ""},
      {"a list of names", "1 2 #S = (a,bc,d)\n3 4 5 6\n", 7, 0, {"a", "bc", "d"}, ""},
      {"a number directly before the end of the file", "1 2 #S = 5", 0, -4,
       {"", "(unset)", "(unset)"}, fail_names},
      {"a value that is no number", "1 2 #S = x 3 4 5 6\n", 0, -4,
       {"", "(unset)", "(unset)"}, fail_names},
      {"a list that does not match", "1 2 #S = (a,b)\n3 4 5 6\n", 7, -4,
       {"a", "b", "(unset)"}, fail_names},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::FILE* in = stream_of(row.bytes);
    ASSERT_NE(in, nullptr);
    // Numbered samples "1", "2" and "3" need two bytes each, so the block gets 6 bytes where the
    // row gives no size.
    Names names(3, row.size_sample_names == 0 ? 6 : row.size_sample_names);
    std::vector<std::uint16_t> fg(6, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(getfg(in, &names.otulist, fg.data(), 3, row.size_sample_names), row.result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.err);
    EXPECT_EQ(names.names(), row.names);
    // After a failure the counts are only partly filled, so they are compared for complete tables
    // alone.
    if (row.result == 0) {
      EXPECT_EQ(fg, (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6}));
    }
    std::fclose(in);
  }
}

// A count beyond 16 bits would wrap to a plainly wrong count, and a run of
// digits longer than the buffer would overflow it: both are refused.
TEST(Getfg, CountsTheRecordsCannotHold) {
  struct Row {
    const char* what;
    std::string bytes;
    int result;
    std::string err;
  };
  // The value and the length of a number are judged separately. 65537 would wrap to 1 in 16 bits
  // and gives -9. 131 zeros followed by a 5 are worth just 5, but at 132 digits they no longer fit
  // the buffer and give -10. 130 zeros and a 7 fit and count as 7.
  const std::vector<Row> rows = {
      {"65536", "1 2 65536 4 5 6\n", -9,
       error_text("\r getfg: count 65536 (number 3 of the count table) exceeds the limit of "
                  "65535\n")},
      {"a count that wraps to 1", "65537 2 3 4 5 6\n", -9,
       error_text("\r getfg: count 65537 (number 1 of the count table) exceeds the limit of "
                  "65535\n")},
      {"131 digits that fit", std::string(130, '0') + "7 2 3 4 5 6\n", 0, ""},
      {"131 digits that do not fit", "1 2 3 4 5 " + std::string(131, '9') + "\n", -9,
       error_text("\r getfg: count " + std::string(131, '9') +
                  " (number 6 of the count table) exceeds the limit of 65535\n")},
      {"132 digits", "1 2 3 4 " + std::string(131, '0') + "5 6\n", -10,
       error_text("\r getfg: number 5 of the count table has more than 131 digits; a count is "
                  "at most 65535\n")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::FILE* in = stream_of(row.bytes);
    ASSERT_NE(in, nullptr);
    Names names(3, 6);
    std::vector<std::uint16_t> fg(6, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(getfg(in, &names.otulist, fg.data(), 3, 0), row.result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.err);
    if (row.result == 0) {
      EXPECT_EQ(fg, (std::vector<std::uint16_t>{7, 2, 3, 4, 5, 6}));
    }
    std::fclose(in);
  }
}

TEST(Getfg, OneSampleAndNoSample) {
  Names names(1, 2);
  std::uint16_t fg[2] = {0, 0};
  std::FILE* in = stream_of("17 18\n");
  EXPECT_EQ(getfg(in, &names.otulist, fg, 1, 0), 0);  // one count, no pair
  EXPECT_EQ(fg[0], 17);
  EXPECT_EQ(fg[1], 0);
  // The space that ended 17 is pushed back, so the text left begins with it.
  EXPECT_EQ(rest_of(in), " 18\n");
  std::fclose(in);

  in = stream_of("1 2 3\n");
  testing::internal::CaptureStderr();
  // With no samples getfg returns before it reads anything and prints no message; the stream is
  // still at its first byte.
  EXPECT_EQ(getfg(in, &names.otulist, fg, 0, 0), -8);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(rest_of(in), "1 2 3\n");
  std::fclose(in);
}

// trnfg splits the flat table in two: the first n values go to fragment, the rest to
// shared_fragment in the same order. Each pair value here spells its two samples, so 23 belongs to
// pair (2,3) and a wrong order shows at once.
TEST(Trnfg, SampleCountsThenPairCountsInPairOrder) {
  // Four samples: 4 counts, then pairs (1,2) (1,3) (1,4) (2,3) (2,4) (3,4).
  const std::uint16_t fg[10] = {40, 41, 42, 43, 12, 13, 14, 23, 24, 34};
  // The last element of each array lies one past what trnfg may write and must keep its mark: 4
  // counts for the samples, 4 * 3 / 2 = 6 for the pairs.
  std::uint16_t fragment[5] = {0, 0, 0, 0, 0xBEEF};
  std::uint16_t shared[7] = {0, 0, 0, 0, 0, 0, 0xBEEF};
  Redata redata;
  // Redata only borrows the two local arrays; trnfg writes through these pointers.
  redata.fragment = fragment;
  redata.shared_fragment = shared;
  EXPECT_EQ(trnfg(&redata, fg, 4), 0);
  EXPECT_EQ(std::vector<std::uint16_t>(fragment, fragment + 5),
            (std::vector<std::uint16_t>{40, 41, 42, 43, 0xBEEF}));
  EXPECT_EQ(std::vector<std::uint16_t>(shared, shared + 7),
            (std::vector<std::uint16_t>{12, 13, 14, 23, 24, 34, 0xBEEF}));
}

// What a listener hears of a count table: every event with its table
// position or file position, a run of counts told at once written as the
// numbers it stands for, and the number a character joins; and the digits of
// the numbers told one by one.
struct Heard : Scan_listener {
  std::string log;
  // Keyed by the number's position in the table. Numbers told in a run bring no text, so they have
  // no entry here.
  std::map<unsigned long, std::string> digits;
  std::string last;  // the digits of the last number, still in place for a character joining it
  void table_number(const Textin&, const char* text, std::size_t length, unsigned long stored,
                    bool spaced) override {
    log += 'n';
    log += std::to_string(stored);
    log += spaced ? " spaced\n" : "\n";
    digits[stored] = std::string(text, length);
    last = std::string(text, length);
  }
  // Spells a run out as single numbers, so that it gives the same log as one event for each
  // number: stored 4 and count 3 become n4, n5 and n6, all spaced.
  void table_counts(const Textin&, unsigned long stored, unsigned long count) override {
    for (unsigned long k = 0; k < count; ++k) {
      log += 'n';
      log += std::to_string(stored + k);
      log += " spaced\n";
    }
    // A run carries no digits. If a character were then reported as joining its last number, this
    // text would appear in the log where the digits belong.
    last = "(told in a run)";
  }
  void table_char(const Textin& in, int c, bool spaced) override {
    log += 'c';
    // The character is logged as its numeric code, which keeps NUL and other unprintable bytes
    // readable in a failure message.
    log += std::to_string(c);
    log += spaced ? " spaced @" : " @";
    log += std::to_string(in.tell());
    if (!spaced) {
      log += " after ";
      log += last;
    }
    log += '\n';
  }
  void table_comment(const Textin& in) override {
    log += "comment @";
    log += std::to_string(in.tell());
    log += '\n';
  }
};

// Count tables made of random runs of counts, separators and the characters
// that may begin an entry or a comment, placed anywhere against the read
// block's edges.
std::string random_table(std::mt19937& random) {
  // The first five entries are plain white space, and the choice below relies on that order. None
  // of the entries can form "#S", so the random tables never touch the sample names.
  const char* const separators[] = {" ", "  ", "   ", "\n  ", "\t", "\r\n", ",", "-", ".", "x",
                                    "\xb0", "\x80 ", "/", "# ", "@x", "/* 1 2 */", " /**/ "};
  std::string text;
  const unsigned tokens = 20 + random() % 400;
  for (unsigned k = 0; k < tokens; ++k) {
    const unsigned kind = random() % 100;
    unsigned length = 1 + random() % 3;
    // Lengths run from 4 to 15 digits, so such a number may be a valid count, have leading zeros
    // or exceed 65535.
    if (kind < 4) length = 4 + random() % 12;  // up to 15 digits, some above the limit
    if (kind == 4) text += "0000";
    for (unsigned d = 0; d < length; ++d) text.push_back(static_cast<char>('0' + random() % 10));
    // Appended to the digits already written, so 7 becomes 765536, which is above the limit
    // whatever the digits before it.
    if (kind == 5) text += "65536";
    const unsigned gap = random() % 100;
    // 85 of 100 gaps are plain white space, which gives long unbroken runs of counts; the others
    // draw from the whole list and interrupt them.
    text += gap < 85 ? separators[random() % 5] : separators[random() % std::size(separators)];
  }
  if (random() % 4 == 0) text += "#R";
  return text;
}

TEST(Getfg, BlockReadingEqualsByteReading) {
  // Byte by byte through a stream, and through read blocks of several sizes
  // where runs of counts are read many bytes at a time: the same counts,
  // results, messages, place left and, with a listener, the same events.
  std::mt19937 random(20261224);
  // The seed is fixed and std::mt19937 yields the same sequence everywhere, so a failing trial can
  // be repeated.
  for (int trial = 0; trial < 400; ++trial) {
    const std::string bytes = random_table(random);
    // Every third trial has 3 samples and needs just 6 counts; the others have 5 to 21 samples and
    // need up to 231, so some tables run out before they are complete.
    const std::uint16_t n = static_cast<std::uint16_t>(trial % 3 == 0 ? 3 : 5 + trial % 17);
    const std::size_t size = std::size_t{n} * (n + 1) / 2;
    for (const bool listening : {false, true}) {
      SCOPED_TRACE(bytes);
      SCOPED_TRACE(listening ? "with a listener" : "without a listener");
      Heard by_byte;
      set_scan_listener(listening ? &by_byte : nullptr);
      std::FILE* stream = stream_of(bytes);
      ASSERT_NE(stream, nullptr);
      Names names(n, 0);
      std::vector<std::uint16_t> expected(size, 0);
      testing::internal::CaptureStderr();
      const int result = getfg(stream, &names.otulist, expected.data(), n, 0);
      const std::string messages = testing::internal::GetCapturedStderr();
      // The position must be taken before the stream is closed; it is what Textin::tell has to
      // report after the same call.
      const long left = std::ftell(stream);
      std::fclose(stream);
      // The small blocks are shorter than many of the tables, so numbers, separators and comments
      // fall across the edges between two reads.
      for (const std::size_t block_size :
           {std::size_t{29}, std::size_t{45}, std::size_t{64}, std::size_t{4096}}) {
        SCOPED_TRACE(block_size);
        Heard by_block;
        set_scan_listener(listening ? &by_block : nullptr);
        std::FILE* file = stream_of(bytes);
        ASSERT_NE(file, nullptr);
        std::vector<char> block(block_size);
        // The Textin works on the file and block handed to it, so both have to outlive it.
        Textin in(file, block.data(), block.size());
        std::vector<std::uint16_t> fg(size, 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(getfg(in, &names.otulist, fg.data(), n, 0), result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), messages);
        EXPECT_EQ(fg, expected);
        EXPECT_EQ(in.tell(), left);
        EXPECT_EQ(by_block.log, by_byte.log);
        // The block reader may tell some counts in runs, so only the numbers it told singly are
        // compared. A position missing on the other side reads as an empty string and fails.
        for (const auto& [position, text] : by_block.digits) {
          EXPECT_EQ(text, by_byte.digits[position]) << "number " << position;
        }
        std::fclose(file);
      }
      // The listener is global and points to a local Heard, so it must be cleared before that
      // object goes out of scope.
      set_scan_listener(nullptr);
    }
  }
}

}  // namespace
