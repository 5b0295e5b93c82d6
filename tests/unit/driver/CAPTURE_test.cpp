// Capture of a bootstrap cycle's messages on a worker thread: the forms go to
// the capture byte for byte, a failing assertion only parks the thread, the
// replay on the main thread writes the bytes and aborts as the worker would
// have, and a capture refused more storage ends the run as a refused working
// block does.
#include <gtest/gtest.h>

#include <condition_variable>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "driver/CAPTURE.hpp"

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

std::string text_of(const Cycle_capture& capture) {
  return std::string(capture.text == nullptr ? "" : capture.text, capture.size);
}

// File/Line messages carry the line of the call; the test compares around it.
std::string without_line(const std::string& text) {
  return std::regex_replace(text, std::regex("Line\\([0-9]+\\)"), "Line(7)");
}

TEST(CycleCapture, FormsGoToTheCaptureAndNotToTheStream) {
  Cycle_capture capture;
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
  EXPECT_EQ(capture.ended, CAPTURE_GOES_ON);

  testing::internal::CaptureStderr();
  EXPECT_EQ(replay_capture(capture), 0);  // goes on: only the bytes
  EXPECT_EQ(testing::internal::GetCapturedStderr(), text_of(capture));
  clear_capture(&capture);
  EXPECT_EQ(capture.size, 0u);
  release_capture(&capture);
}

// A worker whose assertion fails inside its cycle: on_end is called, and the
// thread stays parked; returns the capture for the replay.
struct Parked {
  Cycle_capture capture;
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
};

void fail_in_worker(Parked* parked) {
  parked->capture.owner = parked;
  parked->capture.on_end = [](Cycle_capture* capture) {
    auto* p = static_cast<Parked*>(capture->owner);
    std::lock_guard<std::mutex> hold(p->lock);
    p->done = true;
    p->ended.notify_all();
  };
  std::thread worker([parked] {
    begin_capture(&parked->capture);
    run_time_error("\r restst: beyond the maximum limit of iteration\n");
    kassert(false, "1 + 1 == 3");
  });
  worker.detach();
  std::unique_lock<std::mutex> hold(parked->lock);
  parked->ended.wait(hold, [parked] { return parked->done; });
}

TEST(CycleCaptureDeathTest, AnAssertionInAWorkerIsReplayedByTheMainThread) {
  EXPECT_EXIT(
      {
        static Parked parked;
        fail_in_worker(&parked);
        if (parked.capture.ended != CAPTURE_ABORT) std::_Exit(3);
        replay_capture(parked.capture);
        std::_Exit(4);
      },
      testing::KilledBySignal(SIGABRT),
      "^\n Run-Time Error: \r restst: beyond the maximum limit of iteration\n\n"
      "Assertion failed: 1 \\+ 1 == 3, file CAPTURE_test.cpp, line [0-9]+\n$");
}

// The thread that replays its own capture (the draws of the main thread)
// writes the text itself before the assertion's end: nothing waits for it.
TEST(CycleCaptureDeathTest, AnAssertionWithoutAWaiterWritesItsText) {
  EXPECT_EXIT(
      {
        static Cycle_capture capture;
        begin_capture(&capture);
        run_time_warning("\r rsmplc: no restriction enzyme data available\n");
        kassert(false, "1 + 1 == 3");
      },
      testing::KilledBySignal(SIGABRT),
      "^\n Run-Time Warning: \r rsmplc: no restriction enzyme data available\n\n"
      "Assertion failed: 1 \\+ 1 == 3, file CAPTURE_test.cpp, line [0-9]+\n$");
}

#ifndef KELVO_SANITIZE
// Caps the address space at what the process uses now, so that the next
// request of a few hundred kilobytes is refused. For death-test children only.
void refuse_further_memory() {
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  const rlimit cap{limit, limit};
  setrlimit(RLIMIT_AS, &cap);
}

// The messages that fitted come out, then the end of a refused block; the
// message that did not fit and every later one are lost, so that no message
// is written out of its place. The child leaves with 21 when the replay said
// that the run ends.
TEST(CycleCaptureDeathTest, RefusedRoomEndsTheRunAfterTheMessagesThatFitted) {
  EXPECT_EXIT(
      {
        static Cycle_capture capture;
        static const std::string large(8u << 20, 'x');
        begin_capture(&capture);
        run_time_warning("\r upgma: negative distances are detected\n");
        refuse_further_memory();
        message_printf("%s", large.c_str());
        run_time_warning("\r njt: negative distances are detected\n");
        end_capture();
        if (!capture.overflowed) std::_Exit(3);
        const int replayed = replay_capture(capture);
        std::fflush(stderr);
        std::_Exit(replayed == RUN_ENDS ? 21 : 4);
      },
      testing::ExitedWithCode(21),
      "^\n Run-Time Warning: \r upgma: negative distances are detected\n\n"
      "\n Run-Time Error: File\\(CAPTURE\\) Line\\([0-9]+\\)\n$");
}
#endif

}  // namespace
