// Capture of a bootstrap cycle's messages on a worker thread: the forms go to
// the capture byte for byte, an end of the program only parks the thread, and
// the replay on the main thread writes the bytes and ends the program as the
// worker would have.
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "records/MESSAGE.hpp"

namespace {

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

std::string text_of(const Message_capture& capture) {
  return std::string(capture.text == nullptr ? "" : capture.text, capture.size);
}

// File/Line messages carry the line of the call; the test compares around it.
std::string without_line(const std::string& text) {
  return std::regex_replace(text, std::regex("Line\\([0-9]+\\)"), "Line(7)");
}

TEST(MessageCapture, FormsGoToTheCaptureAndNotToTheStream) {
  Message_capture capture;
  testing::internal::CaptureStderr();
  std::thread worker([&] {
    begin_capture(&capture);
    write_forms();
    end_capture();
  });
  worker.join();
  write_forms();  // this thread does not capture
  const std::string stream = testing::internal::GetCapturedStderr();
  EXPECT_EQ(without_line(text_of(capture)), FORMS);
  EXPECT_EQ(without_line(stream), FORMS);
  EXPECT_EQ(capture.end, CAPTURE_GOES_ON);

  testing::internal::CaptureStderr();
  replay_capture(capture);  // goes on: only the bytes
  EXPECT_EQ(testing::internal::GetCapturedStderr(), text_of(capture));
  clear_capture(&capture);
  EXPECT_EQ(capture.size, 0u);
  release_capture(&capture);
}

// A worker that ends the program inside its cycle: on_end sees how, and the
// thread stays parked; returns the capture for the replay.
struct Parked {
  Message_capture capture;
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
};

void end_in_worker(Parked* parked, bool assertion) {
  parked->capture.owner = parked;
  parked->capture.on_end = [](Message_capture* capture) {
    auto* p = static_cast<Parked*>(capture->owner);
    std::lock_guard<std::mutex> hold(p->lock);
    p->done = true;
    p->ended.notify_all();
  };
  std::thread worker([parked, assertion] {
    begin_capture(&parked->capture);
    run_time_error("\r restst: beyond the maximum limit of iteration\n");
    if (assertion) kassert(false, "1 + 1 == 3");
    fatal_end();
  });
  worker.detach();
  std::unique_lock<std::mutex> hold(parked->lock);
  parked->ended.wait(hold, [parked] { return parked->done; });
}

TEST(MessageCaptureDeathTest, AnEndInAWorkerIsReplayedByTheMainThread) {
  EXPECT_EXIT(
      {
        static Parked parked;
        end_in_worker(&parked, false);
        if (parked.capture.end != CAPTURE_EXIT) std::_Exit(3);
        replay_capture(parked.capture);
        std::_Exit(4);  // not reached
      },
      testing::ExitedWithCode(1),
      "^\n Run-Time Error: \r restst: beyond the maximum limit of iteration\n\n$");
  EXPECT_EXIT(
      {
        static Parked parked;
        end_in_worker(&parked, true);
        if (parked.capture.end != CAPTURE_ABORT) std::_Exit(3);
        replay_capture(parked.capture);
        std::_Exit(4);
      },
      testing::KilledBySignal(SIGABRT),
      "Assertion failed: 1 \\+ 1 == 3, file MESSAGE_capture_test.cpp, line [0-9]+\n$");
}

}  // namespace
