// The one result of a companion program: its whole text to the standard
// output, or to a named file that is replaced only once the text is complete,
// so that a failed run leaves an earlier file as it was.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace cli {

// 0, or 1 after "PROGRAM: ..." on the standard error stream. A null path
// writes the standard output.
int write_output(const char* program, const std::string& text, const char* path = nullptr);

// The same for a result too large to hold whole: `write` puts it on the
// stream it is given, the standard output or the file's temporary.
int stream_output(const char* program, const std::function<void(std::FILE*)>& write,
                  const char* path = nullptr);

// The status of main's end after a last check of the standard output: a
// result, a usage text or progress lines that a full device or an I/O error
// refused turn the end into a failure, status 1 after "PROGRAM: cannot write
// the standard output: REASON". A closed pipe has ended the program by
// SIGPIPE before.
int end_standard_output(const char* program, int status);

}  // namespace cli
