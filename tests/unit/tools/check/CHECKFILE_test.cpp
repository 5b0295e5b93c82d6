// kelvo-check's findings in the count tables: which text of a count is read
// otherwise than a person reads it, and which sample or pair each position of
// a table counts for.
#include "tools/check/CHECKFILE.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace check;

namespace {

// A file of these bytes, removed with the object.
class Data_file {
  std::string path_;

 public:
  explicit Data_file(const std::string& bytes) {
    std::string pattern = testing::TempDir() + "kelvo_check_XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) {
      if (write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
        path_ = pattern;
      }
      close(fd);
    }
  }
  ~Data_file() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  Data_file(const Data_file&) = delete;
  Data_file& operator=(const Data_file&) = delete;
  const char* path() const { return path_.c_str(); }
};

// The findings' lines without the file name.
std::string findings_of(const std::string& bytes) {
  const Data_file file(bytes);
  const Checkresult result = check_input_file(file.path());
  std::string lines = format_findings(file.path(), result);
  const std::string name = file.path();
  for (std::size_t at = lines.find(name); at != std::string::npos; at = lines.find(name, at)) {
    lines.erase(at, name.size());
  }
  return lines;
}

const char* const HEAD = "?T = (S)\n#S = (A,B,C)\n@R E\n#R = 6\n";

TEST(CHECKFILE, TextOfACountReadOtherwiseThanAPersonReadsIt) {
  // The first count of a three-sample table, written as `token`, then the
  // other five counts.
  const struct {
    const char* token;
    const char* finding;  // the first line, or "" for none
  } cases[] = {
      {"9", ""},
      {"+9", ""},
      {"9.", ""},
      {"9,", ""},
      {"-9", ":5:1: problem: enzyme 1 \"E\", the count of sample 1 \"A\", the text \"-9\" is read as 9: "
             "kelvo drops the sign\n"},
      {"9.5", ":5:2: problem: enzyme 1 \"E\", the count of sample 1 \"A\", the text \"9.5\" is read as "
              "two counts, 9 and 5: a decimal point separates counts\n"},
      {".5", ":5:1: problem: enzyme 1 \"E\", the count of sample 1 \"A\", the text \".5\" is read as "
             "the count 5: a decimal point separates counts\n"},
      {"9a", ":5:2: problem: enzyme 1 \"E\", the count of sample 1 \"A\", the text \"9a\" is read as "
             "the count 9: kelvo reads only the digits of a count\n"},
      {"(9)", ":5:1: problem: enzyme 1 \"E\", the count of sample 1 \"A\", the text \"(9)\" is read as "
              "the count 9: kelvo reads only the digits of a count\n"},
      {"0x1F", ":5:2: problem: enzyme 1 \"E\", the count of sample 1 \"A\", the text \"0x1F\" is read "
               "as the counts 0 and 1: kelvo reads only the digits of a count\n"},
      {"9/*nine*/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    const std::string lines =
        findings_of(std::string(HEAD) + c.token + " 9 9\n9 9 9\n@R F\n#R = 4\n1 1 1\n1 1 1\n");
    const std::string first = lines.substr(0, lines.find('\n') + 1);
    if (*c.finding == '\0') {
      EXPECT_EQ(first.find("problem"), std::string::npos) << lines;
    } else {
      EXPECT_EQ(first, c.finding);
    }
  }
}

TEST(CHECKFILE, EachPositionOfATableNamesItsSampleOrPair) {
  const std::string lines =
      findings_of("?T = (S)\n#S = (A,B,C,D)\n@R E\n#R = 6\n"
                  "-1 -1 -1 -1\n-1 -1 -1\n-1 -1\n-1\n");
  const char* const subjects[] = {
      "the count of sample 1 \"A\"", "the count of sample 2 \"B\"",
      "the count of sample 3 \"C\"", "the count of sample 4 \"D\"",
      "the shared count of samples 1 \"A\" and 2 \"B\"",
      "the shared count of samples 1 \"A\" and 3 \"C\"",
      "the shared count of samples 1 \"A\" and 4 \"D\"",
      "the shared count of samples 2 \"B\" and 3 \"C\"",
      "the shared count of samples 2 \"B\" and 4 \"D\"",
      "the shared count of samples 3 \"C\" and 4 \"D\""};
  std::size_t at = 0;
  for (const char* subject : subjects) {
    SCOPED_TRACE(subject);
    const std::size_t end = lines.find('\n', at);
    ASSERT_NE(end, std::string::npos) << lines;
    const std::string line = lines.substr(at, end - at);
    EXPECT_NE(line.find(std::string("enzyme 1 \"E\", ") + subject + ", the text \"-1\""),
              std::string::npos)
        << line;
    at = end + 1;
  }
}

// kelvo refuses a NUL byte in a name or a title; the finding names its line.
// Elsewhere a finding quotes it as \x00, never as the byte itself.
TEST(CHECKFILE, NulByteInANameOrATitleOrACount) {
  using namespace std::string_literals;
  struct Case { const char* what; std::string bytes; std::string lines; };
  const Case cases[] = {
      {"name", "?T = (S)\n#S = (Al\0pha,\nAl)\n@R E\n#R = 6\n1 1\n1\n"s,
       ":2:9: problem: this sample name holds a NUL byte, which would cut it short: kelvo refuses "
       "the file\n"},
      {"title", "?T = (S)\n#S = (A,B)\n\n@R E\0coRI\n#R = 6\n1 1\n1\n"s,
       ":4:5: problem: this enzyme's title holds a NUL byte, which would cut it short: kelvo "
       "refuses the file\n"},
      {"count", "?T = (S)\n#S = (A,B,C)\n@R E\n#R = 6\n10 12 11\n8 7\0009\n"s,
       ":6:4: problem: enzyme 1 \"E\", the shared count of samples 1 \"A\" and 3 \"C\", the text "
       "\"7\\x009\" is read as the counts 7 and 9: kelvo reads only the digits of a count\n"
       ": note: 1 enzyme, fewer than 10: no bootstrap runs, the tree files record 0 replications\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(findings_of(c.bytes), c.lines);
  }
}

// Text without digits inside a count table, a letter for a digit, a mark of
// a missing count or a remark, is named at its line and column with the
// count it moves; the table's counts as kelvo reads them, shifted, are not
// then reported as shared counts above a sample's.
TEST(CHECKFILE, TextThatIsNotACountIsNamedWhereItStands) {
  const struct {
    const char* what;
    const char* table;
    const char* finding;
  } cases[] = {
      {"O for 0", "10 12 11\nO 11 12\n9\n",
       ":6:1: problem: enzyme 1 \"E\", the shared count of samples 1 \"A\" and 2 \"B\", the text \"O\" is "
       "not a count: kelvo skips it and takes the next number for this count; if it is meant as 0, "
       "write the digit\n"},
      {"l for 1, after a tab", "10\tl 11 12\n11 9\n5\n",
       ":5:4: problem: enzyme 1 \"E\", the count of sample 2 \"B\", the text \"l\" is not a count: kelvo "
       "skips it and takes the next number for this count; if it is meant as 1, write the digit\n"},
      {"NA for a missing count", "10 12 11\nNA 9 8\n7\n",
       ":6:1: problem: enzyme 1 \"E\", the shared count of samples 1 \"A\" and 2 \"B\", the text \"NA\" "
       "is not a count: kelvo skips it and takes the next number for this count; kelvo has no mark for "
       "a missing count\n"},
      {"a remark inside the table, after a name of several bytes", "10 12 11 sites in Ésox\n12 9 8\n",
       ":5:10: problem: enzyme 1 \"E\", the shared count of samples 1 \"A\" and 2 \"B\", the text "
       "\"sites\" is not a count: kelvo skips it and takes the next number for this count; a remark "
       "belongs in a comment, /* ... */\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string lines = findings_of(std::string(HEAD) + c.table);
    EXPECT_EQ(lines.substr(0, lines.find('\n') + 1), c.finding);
    EXPECT_EQ(lines.find("they share"), std::string::npos) << lines;
  }
  // A remark after the complete table is free text, and its counts are judged.
  EXPECT_EQ(findings_of(std::string(HEAD) + "10 12 11\n11 9 8 sites\n"),
            ": problem: enzyme 1 \"E\", samples 1 \"A\" and 2 \"B\": they share 11 sites, but sample 1 "
            "has 10: kelvo's estimate ends (\"restst: # of shared fragments > # of fragments\")\n"
            ": note: 1 enzyme, fewer than 10: no bootstrap runs, the tree files record 0 replications\n");
}

// kelvo ends on a shared count above either sample of its pair; the sample
// named is the one exceeded, the second as well as the first.
TEST(CHECKFILE, SharedCountAboveEitherSample) {
  const struct {
    const char* what;
    const char* type;
    const char* table;
    const char* finding;
  } cases[] = {
      {"the first sample", "S", "5 10 11\n7 4 3\n", "samples 1 \"A\" and 2 \"B\": they share 7 sites, but sample 1 has 5"},
      {"the second sample", "S", "10 5 11\n7 4 3\n", "samples 1 \"A\" and 2 \"B\": they share 7 sites, but sample 2 has 5"},
      {"the second sample of a later row", "S", "10 12 5\n4 4\n6\n",
       "samples 2 \"B\" and 3 \"C\": they share 6 sites, but sample 3 has 5"},
      {"the second sample, fragments", "F", "10 5 11\n7 4 3\n",
       "samples 1 \"A\" and 2 \"B\": they share 7 fragments, but sample 2 has 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string lines =
        findings_of(std::string("?T = (") + c.type + ")\n#S = (A,B,C)\n@R E\n#R = 6\n" + c.table);
    EXPECT_NE(lines.find(c.finding), std::string::npos) << lines;
  }
}

// The rest of an r value's line is dropped: a decimal comma, more digits or
// a fraction there are a problem that says what kelvo reads; words are read
// as meant.
TEST(CHECKFILE, TextAfterAnRValue) {
  const struct {
    const char* line;
    const char* finding;  // "" for none
  } cases[] = {
      {"4,5", ":4:6: problem: enzyme 1 \"E\", the r value \"4,5\" is read as 4: kelvo ends the number at "
              "the comma and drops the rest of its line; a decimal fraction is written with a point, as 4.5\n"},
      {"4\xC2\xB7" "5", ":4:6: problem: enzyme 1 \"E\", the r value \"4\xC2\xB7" "5\" is read as 4: kelvo ends "
                      "the number at the comma and drops the rest of its line; a decimal fraction is "
                      "written with a point, as 4.5\n"},
      {"4 5", ":4:6: problem: enzyme 1 \"E\", the r value \"4 5\" is read as 4: kelvo reads one number and "
              "drops the rest of its line\n"},
      {"4, 5 bases", ":4:6: problem: enzyme 1 \"E\", the r value \"4, 5 bases\" is read as 4: kelvo reads "
                     "one number and drops the rest of its line\n"},
      {"4\xC2\xBD", ":4:6: problem: enzyme 1 \"E\", the r value \"4\xC2\xBD\" is read as 4: kelvo drops the "
                   "fraction and the rest of its line; write it as a decimal fraction, as 4.5\n"},
      {"4 1/2", ":4:6: problem: enzyme 1 \"E\", the r value \"4 1/2\" is read as 4: kelvo reads one number "
                "and drops the rest of its line\n"},
      {"9/2", ":4:6: problem: enzyme 1 \"E\", the r value \"9/2\" is read as 9: kelvo drops the fraction "
              "and the rest of its line; write it as a decimal fraction, as 4.5\n"},
      {"6 bases", ""},
      {"6 /* EcoRI, GAATTC */", ""},
      {"4.5\r", ""},
      {"6,", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string lines = findings_of(std::string("?T = (S)\n#S = (A,B)\n@R E\n#R = ") + c.line +
                                          "\n1 1\n1\n");
    const std::string first = lines.substr(0, lines.find('\n') + 1);
    EXPECT_EQ(first.find("note:") == std::string::npos ? first : "", c.finding) << lines;
  }
}

// An entry without its "=" takes its value from the next "=" in the file,
// wherever it stands; an enzyme entry written with one keeps it in its title;
// a marker with a blank inside is free text.
TEST(CHECKFILE, NearMissesOfAnEntry) {
  const char* const table = "@R E\n#R = 6\n10 12 11\n7 4 3\n";
  const struct {
    const char* what;
    std::string text;
    const char* finding;  // the first line; "" for none of these
  } cases[] = {
      {"?T (S)", std::string("?T (S)\n#S = (A,B,C)\n") + table,
       ":1:4: problem: looks like a type entry without \"=\": kelvo skips to the next \"=\", on line 2, "
       "and reads its value after it\n"},
      {"#S (A,B,C)", std::string("?T = (S)\n#S (A,B,C)\n") + table,
       ":2:4: problem: looks like a samples entry without \"=\": kelvo skips to the next \"=\", on line "
       "4, and reads its value after it\n"},
      {"#R 6", "?T = (S)\n#S = (A,B,C)\n@R E\n#R 6\n10 12 11\n7 4 3\n@R F\n#R = 4\n10 12 11\n7 4 3\n",
       ":4:4: problem: enzyme 1 \"E\", looks like a data entry \"#R\" without \"=\": kelvo skips to the "
       "next \"=\", on line 8, and reads its r value after it\n"},
      {"@R = EcoRI", "?T = (S)\n#S = (A,B,C)\n@R = EcoRI\n#R = 6\n10 12 11\n7 4 3\n",
       ":3:4: note: enzyme 1 \"= EcoRI\", looks like an enzyme entry written with \"=\": \"@R\" takes no "
       "\"=\", and the title kelvo keeps is \"= EcoRI\"\n"},
      {"# S", "?T = (S)\n# S = (A,B,C)\n@R E\n#R = 6\n1 1 1\n1 1 1\n",
       ":2:1: problem: looks like a samples entry \"#S\" with a blank inside its marker: kelvo reads it "
       "as free text\n"},
      {"@ R", "?T = (S)\n#S = (A,B,C)\n@\tR E\n#R = 6\n1 1 1\n1 1 1\n",
       ":3:1: problem: looks like an enzyme entry \"@R\" with a blank inside its marker: kelvo reads it "
       "as free text and counts no enzyme\n"},
      {"a remark after #, and ? before a word", std::string("# Remarks: ? Taq\n?T = (S)\n#S = (A,B,C)\n") + table, ""},
      {"\"=\" on the next line, nothing before it", std::string("?T\n= (S)\n#S\n/* names */ = (A,B,C)\n") + table, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string lines = findings_of(c.text);
    const std::string first = lines.substr(0, lines.find('\n') + 1);
    EXPECT_EQ(first.find("looks like") == std::string::npos ? "" : first, c.finding) << lines;
  }
}

TEST(CHECKFILE, StatusIsOneOnlyForAProblem) {
  const Data_file notes_only(std::string(HEAD) + "9 9 9\n9 9 9\n");
  EXPECT_EQ(check_status(check_input_file(notes_only.path())), 0);
  const Data_file problem(std::string(HEAD) + "9 9 9\n9 9 10\n");
  EXPECT_EQ(check_status(check_input_file(problem.path())), 1);
  EXPECT_FALSE(check_input_file("/nonexistent/kelvo-check.dat").failure.empty());
}

}  // namespace
