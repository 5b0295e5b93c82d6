// The standard-error forms of the program: Run-Time Error, Run-Time Warning,
// File/Line, Memory overflow and the always-on assertion. Their bytes are
// defined here once; the message texts stay at the call sites.
#pragma once

#include <cstddef>
#include <source_location>

// "\n Run-Time Error: %s\n"
void run_time_error(const char* text);

// "\n Run-Time Warning: %s\n"
void run_time_warning(const char* text);

// "\n Run-Time Error: File(%s) Line(%d)\n" with the module's upper-case name
// and the line of the call.
void file_line_error(const char* module,
                     std::source_location where = std::source_location::current());

// "\n Run-Time Error: Memory overflow\n"
void memory_overflow();

// "Assertion failed: %s, file %s, line %d\n", then an abnormal end. Never
// compiled out: these conditions guard record sizes against counts.
void kassert(bool condition, const char* text,
             std::source_location where = std::source_location::current());

// The end of the program on data that make an estimate impossible, or on a
// fault in the middle of an operation: exit status 1.
[[noreturn]] void fatal_end();

// A line of the driver's own to the standard error stream, printf style, that
// a capture takes like the forms above.
void message_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Capture of one bootstrap cycle's standard-error bytes on a worker thread,
// so that the main thread can write them in cycle order. While a thread
// captures, every form above and message_printf append to the capture instead
// of the stream, and an end of the program is only recorded: fatal_end and a
// failing kassert note it in `end`, call on_end, and park the thread for good;
// the main thread, reaching the cycle, writes the text and ends the program
// as the thread would have (replay_capture).
enum Capture_end { CAPTURE_GOES_ON = 0, CAPTURE_EXIT = 1, CAPTURE_ABORT = 2 };

struct Message_capture {
  char* text = nullptr;        // the bytes, not zero-terminated
  std::size_t size = 0;
  std::size_t capacity = 0;
  bool overflowed = false;     // more room was refused: the text is incomplete
  Capture_end end = CAPTURE_GOES_ON;
  void (*on_end)(Message_capture*) = nullptr;  // called on the parking thread
  void* owner = nullptr;                       // for on_end
};

// This thread's messages go to capture until end_capture.
void begin_capture(Message_capture* capture);
void end_capture();

// Empties the text for the next cycle; keeps its storage.
void clear_capture(Message_capture* capture);

// Frees the storage of the text.
void release_capture(Message_capture* capture);

// Writes the captured bytes to the standard error stream and, when the cycle
// ended the program, ends it the same way; returns otherwise.
void replay_capture(const Message_capture& capture);
