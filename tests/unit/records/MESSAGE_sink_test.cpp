// A thread's message sink: every form reaches the sink byte for byte and not
// the stream, other threads still write to the stream, and a failing
// assertion on that thread goes to the sink after its text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "records/MESSAGE.hpp"

namespace {

struct Text_sink {
  Message_sink sink;  // first: its address is the Text_sink's
  std::string text;
};

__attribute__((format(printf, 2, 0))) void collect(Message_sink* sink, const char* format,
                                                   std::va_list arguments) {
  char bytes[512];
  const int length = std::vsnprintf(bytes, sizeof bytes, format, arguments);
  reinterpret_cast<Text_sink*>(sink)->text.append(bytes, static_cast<std::size_t>(length));
}

// Writes what the sink took, then leaves with status 12.
void leave(Message_sink* sink) {
  std::fputs(reinterpret_cast<Text_sink*>(sink)->text.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(12);
}

const char* const FORMS =
    "\n Run-Time Error: \r restst: floating point overflow\n\n"
    "\n Run-Time Warning: \r upgma: negative distances are detected\n\n"
    "\n Run-Time Error: File(UPGMA) Line(7)\n"
    "\n Run-Time Error: Memory overflow\n"
    "\r kelvo:(njt) fail to construct NJ tree at 12 cycle\n";

void write_forms() {
  run_time_error("\r restst: floating point overflow\n");
  run_time_warning("\r upgma: negative distances are detected\n");
  file_line_error("UPGMA", std::source_location::current());
  memory_overflow();
  message_printf("\r kelvo:(njt) fail to construct NJ tree at %u cycle\n", 12u);
}

// File/Line messages carry the line of the call; the test compares around it.
std::string without_line(const std::string& text) {
  return std::regex_replace(text, std::regex("Line\\([0-9]+\\)"), "Line(7)");
}

TEST(MessageSink, FormsGoToTheThreadsSinkAndNotToTheStream) {
  Text_sink sink{{collect, leave}, {}};
  testing::internal::CaptureStderr();
  std::thread worker([&] {
    set_message_sink(&sink.sink);
    write_forms();
    set_message_sink(nullptr);
    run_time_warning("\r after the sink\n");
  });
  worker.join();
  write_forms();  // this thread has no sink
  const std::string stream = testing::internal::GetCapturedStderr();
  EXPECT_EQ(without_line(sink.text), FORMS);
  EXPECT_EQ(without_line(stream),
            std::string("\n Run-Time Warning: \r after the sink\n\n") + FORMS);
}

// One sink for a death test's child.
Text_sink& child_sink() {
  static Text_sink sink{{collect, leave}, {}};
  return sink;
}

TEST(MessageSinkDeathTest, AFailingAssertionGoesToTheSinkAfterItsText) {
  EXPECT_EXIT(
      {
        set_message_sink(&child_sink().sink);
        kassert(false, "1 + 1 == 3");
      },
      testing::ExitedWithCode(12),
      "^Assertion failed: 1 \\+ 1 == 3, file MESSAGE_sink_test.cpp, line [0-9]+\n$");
}

}  // namespace
