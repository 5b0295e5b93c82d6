// The pre-scan and its entry readers: what a whole file yields, the "=" rule,
// comments and markers, the result codes of getn, gett and endcom with the
// character each leaves unread, and the limits of the 16-bit records.
#include "input/GETNUM.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "input_files.hpp"

using namespace std::string_literals;
using input_test::error_text;
using input_test::rest_of;
using input_test::stream_of;
using input_test::Temp_file;
using input_test::warning_text;

namespace {

// A type that no entry can write: shows whether getnum touched type_data.
constexpr auto UNTOUCHED = static_cast<Datatype>(0xFFFF);

// The start values are ones no case expects, so an output that getnum left alone stands out.
struct Scan {
  int result = -100;
  Datatype type_data = UNTOUCHED;
  std::uint16_t enzymes = 0xDEAD;
  std::uint16_t samples = 0xDEAD;
  std::uint16_t size = 0xDEAD;
  std::string err;
};

// The capture is closed before returning, so each Scan holds the messages of its own call only.
Scan scan_file(const char* path) {
  Scan s;
  testing::internal::CaptureStderr();
  s.result = getnum(path, &s.type_data, &s.enzymes, &s.samples, &s.size);
  s.err = testing::internal::GetCapturedStderr();
  return s;
}

// The temporary file lives until this function returns, by which time getnum has finished with its
// path.
Scan scan_bytes(const std::string& bytes) {
  Temp_file file(bytes);
  return scan_file(file.path());
}

const std::string FAIL_SAMPLES = error_text("\r getnum: fail to get the number of samples\n");
// An open comment is only a warning: the scan ends there with result 0 and keeps what it had
// counted. A samples entry that cannot be read is an error with result 15.
const std::string OPEN_COMMENT = warning_text("\r getnum: no end of comment\n");

TEST(Getnum, ExampleFile) {
  // The same data with carriage returns before the line breaks must give the same numbers, so they
  // may not be counted into the names.
  for (const char* name : {"example.dat", "example_crlf.dat"}) {
    SCOPED_TRACE(name);
    const Scan s = scan_file(input_test::fixture(name).c_str());
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.type_data, RESTRICTION_SITE);
    EXPECT_EQ(s.enzymes, 2);
    EXPECT_EQ(s.samples, 3);
    EXPECT_EQ(s.size, 17);  // 14 letters and 3 terminating bytes
    EXPECT_EQ(s.err, "");
  }
}

struct Scan_case {
  const char* what;
  std::string bytes;
  int result;
  Datatype type_data;
  // size is the number of bytes the names need, one terminating zero for each included. It is 0
  // when the samples entry gives a number.
  std::uint16_t enzymes, samples, size;
  std::string err;
};

// getnum walks the whole file once and hands each marker to its entry reader. The three counts
// come back as 0 where nothing was found, but the type is written only by a valid type entry, so
// UNTOUCHED survives in the other rows.
TEST(Getnum, EntriesMarkersAndComments) {
  // In "(a, b)" the names are "a" and " b", so size is 2 + 3 = 5. Without its own "=", "#S" reads
  // on to the one after "#R" and takes 4; the "@R" in between is swallowed, which leaves 0
  // enzymes. A title runs to the end of its line, so markers inside it do not count.
  const std::vector<Scan_case> cases = {
      {"number of samples", "#S = 5\n", 0, UNTOUCHED, 0, 5, 0, ""},
      {"three one-letter names", "#S = (a,b,c)\n", 0, UNTOUCHED, 0, 3, 6, ""},
      {"space after the comma belongs to the name", "#S = (a, b)\n", 0, UNTOUCHED, 0, 2, 5, ""},
      {"line breaks in a list count nothing", "#S = (ab,\n cd,\r\n\v\fef)\n", 0, UNTOUCHED, 0,
       3, 10, ""},
      {"number as the last byte of the file", "@R x\n#S = 12", 0, UNTOUCHED, 1, 12, 0, ""},
      {"the last samples entry is kept", "#S = (a,b)\n#S = 4\n", 0, UNTOUCHED, 0, 4, 0, ""},
      {"a list after a number", "#S = 4\n#S = (ab,c)\n", 0, UNTOUCHED, 0, 2, 5, ""},
      {"a samples entry without = takes the next = of the file",
       "#S\n@R one\n#R = 4\n1 2\n", 0, UNTOUCHED, 0, 4, 0, ""},
      {"/= counts as the =", "#S /=7\n", 0, UNTOUCHED, 0, 7, 0, ""},
      {"comment between marker and =", "#S /* = 9 */ = 4\n", 0, UNTOUCHED, 0, 4, 0, ""},
      {"comment between = and value", "#S = /* 9 */\n 4\n", 0, UNTOUCHED, 0, 4, 0, ""},
      {"a / before #S does not hide it", "/#S = 4\n", 0, UNTOUCHED, 0, 4, 0, ""},
      {"a # before #S does not hide it", "##S = 4\n", 0, UNTOUCHED, 0, 4, 0, ""},
      {"a @ before @R does not hide it", "@@R x\n", 0, UNTOUCHED, 1, 0, 0, ""},
      {"three @R without data", "@R a\n@R b\n@R c\n", 0, UNTOUCHED, 3, 0, 0, ""},
      {"@R inside a comment is not counted", "/* @R a\n*/@R b\n", 0, UNTOUCHED, 1, 0, 0, ""},
      {"a title hides markers", "@R #S = 4 ?T = (S)\n", 0, UNTOUCHED, 1, 0, 0, ""},
      {"#r is ignored without a warning", "#r = 6\n", 0, UNTOUCHED, 0, 0, 0, ""},
      {"#s warns", "#s = 4\n", 0, UNTOUCHED, 0, 0, 0,
       warning_text("\r getnum: found #s. Use #S to specify the number of samples\n")},
      {"@r warns and is not counted", "@r x\n", 0, UNTOUCHED, 0, 0, 0,
       warning_text("\r getnum: found @r. Use @R to start data for a restriction enzyme\n")},
      {"?t warns", "?t = (S)\n", 0, UNTOUCHED, 0, 0, 0,
       warning_text("\r getnum: found ?t. Use ?T to specify the type of data\n")},
      {"type S", "?T = (S)\n", 0, RESTRICTION_SITE, 0, 0, 0, ""},
      {"type F", "?T=(F)\n", 0, RESTRICTION_FRAGMENT, 0, 0, 0, ""},
      {"F then S: the last wins", "?T = (F\nS)\n", 0, RESTRICTION_SITE, 0, 0, 0, ""},
      {"a space in the brackets is invalid", "?T = ( S)\n", 0, UNTOUCHED, 0, 0, 0, ""},
      {"the rest of a type line is skipped", "?T = (S) @R x #S = 4\n@R y\n", 0,
       RESTRICTION_SITE, 1, 0, 0, ""},
      {"an open comment ends the scan; the counts stand", "@R a\n#S = 3\n/* @R b\n", 0,
       UNTOUCHED, 1, 3, 0, OPEN_COMMENT},
      {"a lone / at the end", "#S = 3\n/", 0, UNTOUCHED, 0, 3, 0, ""},
      {"carriage returns are white space", "#S =\r\n 3\r\n@R a\r\n", 0, UNTOUCHED, 1, 3, 0, ""},
      {"NUL and binary bytes are free text", "\0\xff\x80#S = (ab,c)\n@R \x01\n\0"s, 0,
       UNTOUCHED, 1, 2, 5, ""},
      // A name or a title cut at its NUL byte would be lost data, and two
      // names could become one; any samples entry counts, since the loader
      // reads them all.
      {"a NUL byte in a name", "@R a\n#S = (Al\0pha,Al)\n#S = 2\n"s, 19, UNTOUCHED, 1, 0, 0,
       error_text("\r getnum: line 2: a sample name holds a NUL byte, which would cut it short\n")},
      {"a NUL byte in a title", "#S = (a,\nb)\n@R fir\0st\n"s, 19, UNTOUCHED, 1, 2, 4,
       error_text("\r getnum: line 3: the title of a restriction enzyme holds a NUL byte, which "
                  "would cut it short\n")},
      {"a value that begins with a letter", "@R a\n#S = x\n", 15, UNTOUCHED, 1, 0, 0,
       FAIL_SAMPLES},
      {"end of file before the =", "#S (a,b)\n", 15, UNTOUCHED, 0, 0, 0, FAIL_SAMPLES},
      {"end of file inside a list", "#S = (a,b\n", 15, UNTOUCHED, 0, 0, 0, FAIL_SAMPLES},
  };
  for (const Scan_case& c : cases) {
    SCOPED_TRACE(c.what);
    const Scan s = scan_bytes(c.bytes);
    EXPECT_EQ(s.result, c.result);
    // Compared in each row, so an entry that should not set the type is caught writing it.
    EXPECT_EQ(s.type_data, c.type_data);
    EXPECT_EQ(s.enzymes, c.enzymes);
    EXPECT_EQ(s.samples, c.samples);
    EXPECT_EQ(s.size, c.size);
    EXPECT_EQ(s.err, c.err);
  }
}

// The caller's type acts as the default. Brackets with a space or an unknown letter leave it
// alone, and so does an entry without "=". Unlike a bad samples entry, none of these makes getnum
// fail.
TEST(Getnum, TypeEntryKeepsAnEarlierValueWhenInvalidOrMissing) {
  // Both types are tried, since with one alone a getnum that always wrote that value would pass.
  for (const Datatype before : {RESTRICTION_FRAGMENT, RESTRICTION_SITE}) {
    for (const std::string bytes : {"#S = 3\n@R a\n", "?T = ( F)\n?T = (x)\n?T (S)\n"}) {
      Temp_file file(bytes);
      Datatype type_data = before;
      std::uint16_t e = 0, n = 0, size = 0;
      EXPECT_EQ(getnum(file.path(), &type_data, &e, &n, &size), 0);
      EXPECT_EQ(type_data, before) << bytes;
    }
  }
}

// Results 1 to 4 name the first out parameter that is null, in the order of the argument list.
TEST(Getnum, MissingOutParameterOrFile) {
  Temp_file file("#S = 3\n");
  Datatype t = UNTOUCHED;
  std::uint16_t e = 9, n = 9, size = 9;
  // The message carries a source line number that moves with each edit of the source, so the
  // pattern accepts any digits there.
  const std::regex file_line("\n Run-Time Error: File\\(GETNUM\\) Line\\([0-9]+\\)\n");
  struct Row {
    int result;
    Datatype* t;
    std::uint16_t *e, *n, *size;
  };
  for (const Row& row : {Row{1, nullptr, &e, &n, &size}, Row{2, &t, nullptr, &n, &size},
                         Row{3, &t, &e, nullptr, &size}, Row{4, &t, &e, &n, nullptr}}) {
    SCOPED_TRACE(row.result);
    testing::internal::CaptureStderr();
    EXPECT_EQ(getnum(file.path(), row.t, row.e, row.n, row.size), row.result);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(err, file_line)) << err;
  }
  // The start value 9 is still there, so the pointers are checked before any count is reset or
  // written.
  EXPECT_EQ(e, 9);
  EXPECT_EQ(n, 9);

  // The directory does not exist, so opening the file fails whatever the user's rights are.
  const std::string missing = testing::TempDir() + "kelvo_no_such_directory/a_rather_long_input_file_name.dat";
  const Scan s = scan_file(missing.c_str());
  EXPECT_EQ(s.result, 11);
  // The file's name and the system's reason follow on a line of their own.
  EXPECT_EQ(s.err, error_text("\r getnum: fail to open the input file\n\r getnum: " + missing +
                              ": No such file or directory\n"));
}

// The records hold at most 256 samples, 65535 bytes of names and 65535
// enzymes; a file beyond them is refused instead of wrapping to a small
// number. The last samples entry is the one judged.
TEST(Getnum, LimitsOfTheRecords) {
  // 255 commas separate 256 empty names. Each still needs its terminating zero, so the size is 256
  // bytes as well.
  const std::string names_256 = "#S = (" + std::string(255, ',') + ")\n";
  const std::string names_257 = "#S = (" + std::string(256, ',') + ")\n";
  // One name of 65534 letters plus its terminating zero fills the 16-bit size exactly; one letter
  // more makes 65536, which would wrap to 0.
  const std::string bytes_65535 = "#S = (" + std::string(65534, 'a') + ")\n";
  const std::string bytes_65536 = "#S = (" + std::string(65535, 'a') + ")\n";
  std::string enzymes_65535;
  for (int i = 0; i < 65535; ++i) enzymes_65535 += "@R\n";
  const std::string enzymes_65536 = enzymes_65535 + "@R\n";
  const char* samples_257 =
      "\r getnum: 257 samples in the samples entry; at most 256 samples are supported\n";
  // 65792 is 65536 + 256 and would pass as 256 if cut to 16 bits. The count stored is held at
  // 65535 instead, and the message gives the full number. A value that still fits, such as 257, is
  // stored as it is and refused all the same. "#S = 300" does no harm when a valid entry follows,
  // as the check waits for the last one.
  const std::vector<Scan_case> cases = {
      {"256 samples", "#S = 256\n", 0, UNTOUCHED, 0, 256, 0, ""},
      {"257 samples", "#S = 257\n", 16, UNTOUCHED, 0, 257, 0, error_text(samples_257)},
      {"257 at the end of the file", "#S = 257", 16, UNTOUCHED, 0, 257, 0,
       error_text(samples_257)},
      {"a number that wraps to 256 in 16 bits", "#S = 65792\n", 16, UNTOUCHED, 0, 65535, 0,
       error_text("\r getnum: 65792 samples in the samples entry; at most 256 samples are "
                  "supported\n")},
      {"a number beyond every integer", "#S = 123456789012345678901234567890\n", 16, UNTOUCHED,
       0, 65535, 0,
       error_text("\r getnum: the number in the samples entry is too big; at most 256 samples "
                  "are supported\n")},
      {"an earlier entry beyond the limit is replaced", "#S = 300\n#S = 3\n", 0, UNTOUCHED, 0,
       3, 0, ""},
      {"256 names", names_256, 0, UNTOUCHED, 0, 256, 256, ""},
      {"257 names", names_257, 16, UNTOUCHED, 0, 257, 257, error_text(samples_257)},
      {"65535 bytes of names", bytes_65535, 0, UNTOUCHED, 0, 1, 65535, ""},
      {"65536 bytes of names", bytes_65536, 17, UNTOUCHED, 0, 1, 65535,
       error_text("\r getnum: the names of samples need 65536 bytes; at most 65535 bytes are "
                  "supported\n")},
      {"65535 enzymes", enzymes_65535, 0, UNTOUCHED, 65535, 0, 0, ""},
      {"65536 enzymes", enzymes_65536, 18, UNTOUCHED, 65535, 0, 0,
       error_text("\r getnum: 65536 restriction enzymes (@R entries); at most 65535 are "
                  "supported\n")},
  };
  // The type is left out of the comparison, since none of these files holds a type entry.
  for (const Scan_case& c : cases) {
    SCOPED_TRACE(c.what);
    const Scan s = scan_bytes(c.bytes);
    EXPECT_EQ(s.result, c.result);
    EXPECT_EQ(s.enzymes, c.enzymes);
    EXPECT_EQ(s.samples, c.samples);
    EXPECT_EQ(s.size, c.size);
    EXPECT_EQ(s.err, c.err);
  }
}

// getn from just after "#S": its result, the number stored and what it leaves
// for the scan that follows.
TEST(Getn, ResultsNumberAndPushBack) {
  struct Row {
    std::string bytes;
    int result;
    std::uint16_t number;  // 0xDEAD: not stored
    std::string rest;
  };
  // "(a, b)" gives 5 bytes and 2 names, and "()" is one empty name of 1 byte. The character that
  // ends a number is pushed back, so a comment behind "0012" can still be recognised. A character
  // that cannot begin a value is consumed: after " = -3" only the 3 is left. 70000 is stored as
  // 65535, which stays above any accepted number of samples.
  const std::vector<Row> rows = {
      {" = 12x", 0, 12, "x"},
      {" = 12\n@R", 0, 12, "\n@R"},
      {" = 0012/* */", 0, 12, "/* */"},
      {" = 12", -1, 12, ""},
      {" = (a, b)rest", 5, 2, "rest"},
      {" = ()", 1, 1, ""},
      {" = (,)", 2, 2, ""},  // two empty names
      {"\n\t= (x\r\ny)", 3, 1, ""},
      {" /* open", -2, 0xDEAD, ""},
      {" (a)", -3, 0xDEAD, ""},
      {" = (a,b", -4, 0xDEAD, ""},
      {" = /x 3", -5, 0xDEAD, " 3"},
      {" = /* open", -6, 0xDEAD, ""},
      {" = \n", -7, 0xDEAD, ""},
      {" = x", -8, 0xDEAD, ""},
      {" = -3", -8, 0xDEAD, "3"},
      {" = 70000;", 0, 65535, ";"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    std::FILE* in = stream_of(row.bytes);
    ASSERT_NE(in, nullptr);
    // None of the rows can yield this value, so finding it afterwards proves that getn stored
    // nothing.
    std::uint16_t number = 0xDEAD;
    EXPECT_EQ(getn(in, &number), row.result);
    EXPECT_EQ(number, row.number);
    EXPECT_EQ(rest_of(in), row.rest);
    std::fclose(in);
  }
}

// gett stores the type as soon as it reads a letter inside the brackets, not at the closing one. A
// later letter replaces an earlier one, and a fault after a valid letter does not undo it.
TEST(Gett, ResultsAndType) {
  struct Row {
    std::string bytes;
    int result;
    Datatype type_data;
    std::string rest;
  };
  // "(SF)" ends as F because the last letter wins. "(S )" fails at the space with -5 but has
  // already set the type. "()" succeeds without setting any. Line breaks inside the brackets are
  // skipped, whereas a space or a tab is a fault.
  const std::vector<Row> rows = {
      {" = (S) tail", 0, RESTRICTION_SITE, " tail"},
      {"/* = */ = /* c */ (F)", 0, RESTRICTION_FRAGMENT, ""},
      {" = (SF)", 0, RESTRICTION_FRAGMENT, ""},
      {" = (\r\nS\n)", 0, RESTRICTION_SITE, ""},
      {" = ()", 0, UNTOUCHED, ""},
      {" /* open", -2, UNTOUCHED, ""},
      {" (S)", -3, UNTOUCHED, ""},
      {" = (S", -4, RESTRICTION_SITE, ""},
      {" = (S )", -5, RESTRICTION_SITE, ")"},  // the letters before the fault stand
      {" = (\tS)", -5, UNTOUCHED, "S)"},
      {" = (s)", -5, UNTOUCHED, ")"},
      {" = /x(S)", -6, UNTOUCHED, "(S)"},
      {" = /* open", -7, UNTOUCHED, ""},
      {" = ", -8, UNTOUCHED, ""},
      {" = S", -9, UNTOUCHED, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    std::FILE* in = stream_of(row.bytes);
    ASSERT_NE(in, nullptr);
    Datatype type_data = UNTOUCHED;
    EXPECT_EQ(gett(&type_data, in), row.result);
    EXPECT_EQ(type_data, row.type_data);
    // gett stops right behind the closing bracket. Skipping the rest of the line, as the scan of a
    // whole file does, is left to its caller.
    EXPECT_EQ(rest_of(in), row.rest);
    std::fclose(in);
  }
}

TEST(Endcom, ClosesAtTheFirstStarSlash) {
  struct Row {
    std::string bytes;
    int result;
    std::string rest;
  };
  const std::vector<Row> rows = {
      {" text */after", 0, "after"}, {"*/", 0, ""},       {"***/x", 0, "x"},
      {"/* nested */ */", 0, " */"}, {"* / */y", 0, "y"}, {"", 1, ""},
      {"never closed *", 1, ""},     {"\0*\0/"s, 1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    std::FILE* in = stream_of(row.bytes);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(endcom(in), row.result);
    EXPECT_EQ(rest_of(in), row.rest);
    std::fclose(in);
  }
}

}  // namespace
