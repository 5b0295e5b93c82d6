// The standard-error forms of the program: Run-Time Error, Run-Time Warning,
// File/Line, Memory overflow and the always-on assertion. Their bytes are
// defined here once; the message texts stay at the call sites. Each thread
// writes them to the standard error stream or to a sink of its own.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "records/SOURCE_LOCATION.hpp"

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

// The abnormal end of a failing kassert, for the thread that writes out the
// text of an assertion that failed on another thread (driver/CAPTURE).
[[noreturn]] void assertion_end();

// The status of a function that has printed why the run cannot go on: data
// that make an estimate impossible, or a fault in the middle of an operation
// (a block of working storage refused, a partition out of range). Its callers
// pass it up unchanged and print nothing more; the program's main ends with
// exit status 1. No documented status of a function has this value.
constexpr int RUN_ENDS = 100;

// A line of the driver's own to the standard error stream, printf style, that
// a sink takes like the forms above.
void message_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Flushes the progress lines of the standard output. When they cannot be
// written (a full device, an I/O error), a program that gave a note with
// note_progress_failure prints it once on the standard error stream, with
// the system's reason for its one %s, and goes on; without a note the
// stream keeps its error for the program's end to report.
void flush_progress();
void note_progress_failure(const char* format);

// A thread may leave out its progress lines: a companion whose standard output
// carries its result runs kelvo's loader without the loader's lines.
void set_progress_quiet(bool quiet);
bool progress_quiet();

// A thread may send its messages to a sink instead of the standard error
// stream: the bootstrap cycles on worker threads capture theirs, so that the
// main thread can write them in cycle order. The forms keep their bytes, and
// the abnormal end of a failing kassert on that thread goes to the sink
// instead.
struct Message_sink {
  // Takes one message, printf style.
  void (*write)(Message_sink* sink, const char* format, std::va_list arguments) = nullptr;
  // Takes a failing kassert after its text; does not return. Should it
  // return, the program ends as it would have without the sink.
  void (*on_abort)(Message_sink* sink) = nullptr;
};

// This thread's messages go to sink from now on; null: to the stream again.
void set_message_sink(Message_sink* sink);
