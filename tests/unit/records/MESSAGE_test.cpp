// The exact bytes of every standard-error form, and the two endings.
#include "records/MESSAGE.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// run_time_error and run_time_warning put their heading before the text and one line feed after
// it, so a text that ends in its own line feed leaves two, while "100% of %s" leaves one.
TEST(Message, FormsWriteTheirExactBytes) {
  struct Form {
    const char* name;
    void (*write)();
    const char* bytes;
  };
  const Form forms[] = {
      {"run-time error", [] { run_time_error("\r restst: less than two samples\n"); },
       "\n Run-Time Error: \r restst: less than two samples\n\n"},
      {"run-time warning", [] { run_time_warning("\r stewgt: no restriction enzyme data available\n"); },
       "\n Run-Time Warning: \r stewgt: no restriction enzyme data available\n\n"},
      {"memory overflow", [] { memory_overflow(); }, "\n Run-Time Error: Memory overflow\n"},
      {"text with a per-cent sign is not a format", [] { run_time_error("100% of %s"); },
       "\n Run-Time Error: 100% of %s\n"},
      {"a true assertion writes nothing", [] { kassert(true, "never shown"); }, ""},
  };
  // Each form gets its own capture, started and ended within one pass, because googletest allows
  // only one stderr capture at a time.
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    testing::internal::CaptureStderr();
    form.write();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), form.bytes);
  }
}

TEST(Message, FileLineNamesTheModuleAndTheLineOfTheCall) {
  testing::internal::CaptureStderr();
  // The call and __LINE__ must stay on one source line: moved apart, the expected number would no
  // longer be that of the call.
  file_line_error("PREPMM"); const int line = __LINE__;
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n Run-Time Error: File(PREPMM) Line(" + std::to_string(line) + ")\n");
}

// Holds the line number of failing_assertion, so that function must stay directly below, with
// nothing put in between.
constexpr int ASSERTION_LINE = __LINE__ + 1;
void failing_assertion() { kassert(1 + 1 == 3, "1 + 1 == 3"); }

TEST(MessageDeathTest, AFalseAssertionPrintsItsFormAndAborts) {
  // The file is named without its directories.
  EXPECT_EXIT(failing_assertion(), testing::KilledBySignal(SIGABRT),
              "^Assertion failed: 1 \\+ 1 == 3, file MESSAGE_test\\.cpp, line " +
                  std::to_string(ASSERTION_LINE) + "\n$");
}

}  // namespace
