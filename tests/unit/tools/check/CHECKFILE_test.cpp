// kelvo-check's findings in the count tables: which text of a count is read
// otherwise than a person reads it, and which sample or pair each position of
// a table counts for.
#include "tools/check/CHECKFILE.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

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
      {"-9", ":5: problem: enzyme 1 \"E\", the count of sample 1 \"A\", the text \"-9\" is read as 9: "
             "kelvo drops the sign\n"},
      {"9.5", ":5: problem: enzyme 1 \"E\", the count of sample 1 \"A\", the text \"9.5\" is read as "
              "two counts, 9 and 5: a decimal point separates counts\n"},
      {".5", ":5: problem: enzyme 1 \"E\", the count of sample 1 \"A\", the text \".5\" is read as "
             "the count 5: a decimal point separates counts\n"},
      {"9a", ":5: problem: enzyme 1 \"E\", the count of sample 1 \"A\", the text \"9a\" is read as "
             "the count 9: kelvo reads only the digits of a count\n"},
      {"(9)", ":5: problem: enzyme 1 \"E\", the count of sample 1 \"A\", the text \"(9)\" is read as "
              "the count 9: kelvo reads only the digits of a count\n"},
      {"0x1F", ":5: problem: enzyme 1 \"E\", the count of sample 1 \"A\", the text \"0x1F\" is read "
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
TEST(CHECKFILE, NulByteInANameOrATitle) {
  using namespace std::string_literals;
  struct Case { const char* what; std::string bytes; std::string lines; };
  const Case cases[] = {
      {"name", "?T = (S)\n#S = (Al\0pha,\nAl)\n@R E\n#R = 6\n1 1\n1\n"s,
       ":2: problem: this sample name holds a NUL byte, which would cut it short: kelvo refuses "
       "the file\n"},
      {"title", "?T = (S)\n#S = (A,B)\n\n@R E\0coRI\n#R = 6\n1 1\n1\n"s,
       ":4: problem: this enzyme's title holds a NUL byte, which would cut it short: kelvo "
       "refuses the file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(findings_of(c.bytes), c.lines);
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
