// Writes the program's standard-error forms, to the stream or, on a thread
// that captures a bootstrap cycle, to that cycle's capture.
#include "records/MESSAGE.hpp"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

thread_local Message_capture* capturing = nullptr;

// The assertion form names the source file without its directories.
const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

// Appends to the capture; a refused growth leaves it marked incomplete, and
// the main thread then runs the cycle again itself.
void append(Message_capture* capture, const char* format, std::va_list arguments) {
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

__attribute__((format(printf, 1, 0))) void emit_list(const char* format, std::va_list arguments) {
  if (capturing != nullptr) {
    append(capturing, format, arguments);
  } else {
    std::vfprintf(stderr, format, arguments);
  }
}

__attribute__((format(printf, 1, 2))) void emit(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  emit_list(format, arguments);
  va_end(arguments);
}

// A capturing thread that would end the program records how, lets the main
// thread know, and waits for the main thread to end the process.
[[noreturn]] void park(Capture_end end) {
  Message_capture* capture = capturing;
  capture->end = end;
  if (capture->on_end != nullptr) capture->on_end(capture);
  for (;;) pause();
}

}  // namespace

void run_time_error(const char* text) { emit("\n Run-Time Error: %s\n", text); }

void run_time_warning(const char* text) { emit("\n Run-Time Warning: %s\n", text); }

void file_line_error(const char* module, std::source_location where) {
  emit("\n Run-Time Error: File(%s) Line(%d)\n", module, static_cast<int>(where.line()));
}

void memory_overflow() { emit("%s", "\n Run-Time Error: Memory overflow\n"); }

void kassert(bool condition, const char* text, std::source_location where) {
  if (condition) return;
  emit("Assertion failed: %s, file %s, line %d\n", text, base_name(where.file_name()),
       static_cast<int>(where.line()));
  if (capturing != nullptr) park(CAPTURE_ABORT);
  std::fflush(stderr);
  std::abort();
}

void fatal_end() {
  if (capturing != nullptr) park(CAPTURE_EXIT);
  std::fflush(stdout);
  std::exit(1);
}

void message_printf(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  emit_list(format, arguments);
  va_end(arguments);
}

void begin_capture(Message_capture* capture) { capturing = capture; }

void end_capture() { capturing = nullptr; }

void clear_capture(Message_capture* capture) {
  capture->size = 0;
  capture->overflowed = false;
  capture->end = CAPTURE_GOES_ON;
}

void release_capture(Message_capture* capture) {
  std::free(capture->text);
  capture->text = nullptr;
  capture->size = 0;
  capture->capacity = 0;
}

void replay_capture(const Message_capture& capture) {
  if (capture.size > 0) std::fwrite(capture.text, 1, capture.size, stderr);
  if (capture.end == CAPTURE_EXIT) fatal_end();
  if (capture.end == CAPTURE_ABORT) {
    std::fflush(stderr);
    std::abort();
  }
}
