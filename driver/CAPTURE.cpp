// The capture of a bootstrap cycle's messages: a growing text behind this
// thread's message sink, and its replay in cycle order on the main thread.
#include "driver/CAPTURE.hpp"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace {

constexpr const char* MODULE = "CAPTURE";

Cycle_capture* capture_of(Message_sink* sink) { return reinterpret_cast<Cycle_capture*>(sink); }

// Appends one message whole, or nothing: a refused growth marks the capture
// incomplete, and nothing more is taken.
__attribute__((format(printf, 2, 0))) void append(Message_sink* sink, const char* format,
                                                  std::va_list arguments) {
  Cycle_capture* capture = capture_of(sink);
  if (capture->overflowed) return;
  std::va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  if (length < 0) {
    capture->overflowed = true;
    va_end(again);
    return;
  }
  const std::size_t need = capture->size + static_cast<std::size_t>(length) + 1;
  if (need > capture->capacity) {
    std::size_t capacity = capture->capacity < 256 ? 256 : capture->capacity;
    while (capacity < need) capacity *= 2;
    auto* text = static_cast<char*>(std::realloc(capture->text, capacity));
    if (text == nullptr) {
      capture->overflowed = true;
      va_end(again);
      return;
    }
    capture->text = text;
    capture->capacity = capacity;
  }
  std::vsnprintf(capture->text + capture->size, capture->capacity - capture->size, format, again);
  capture->size += static_cast<std::size_t>(length);
  va_end(again);
}

// A capturing thread whose assertion failed records it, lets the main thread
// know, and waits for the main thread to end the process. Without on_end the
// thread is the one that replays: it writes the text itself and returns to
// the assertion's end.
void park(Message_sink* sink) {
  Cycle_capture* capture = capture_of(sink);
  if (capture->on_end == nullptr) {
    if (capture->size > 0) std::fwrite(capture->text, 1, capture->size, stderr);
    return;
  }
  capture->ended = CAPTURE_ABORT;
  capture->on_end(capture);
  for (;;) pause();
}

}  // namespace

void begin_capture(Cycle_capture* capture) {
  capture->sink.write = append;
  capture->sink.on_abort = park;
  set_message_sink(&capture->sink);
}

void end_capture() { set_message_sink(nullptr); }

void clear_capture(Cycle_capture* capture) {
  capture->size = 0;
  capture->overflowed = false;
  capture->ended = CAPTURE_GOES_ON;
}

void release_capture(Cycle_capture* capture) {
  std::free(capture->text);
  capture->text = nullptr;
  capture->size = 0;
  capture->capacity = 0;
}

int replay_capture(const Cycle_capture& capture) {
  if (capture.size > 0) std::fwrite(capture.text, 1, capture.size, stderr);
  if (capture.overflowed) {
    file_line_error(MODULE);
    return RUN_ENDS;
  }
  if (capture.ended == CAPTURE_ABORT) assertion_end();
  return 0;
}

// The sink is the capture's first member, so the one's address is the other's.
static_assert(std::is_standard_layout_v<Cycle_capture>);
