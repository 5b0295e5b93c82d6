// The standard-error forms of the program: Run-Time Error, Run-Time Warning,
// File/Line, Memory overflow and the always-on assertion. Their bytes are
// defined here once; the message texts stay at the call sites.
#pragma once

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
