// The one input file of a companion program: a path, or "-" for the standard
// input, read whole by the program's reader before anything is written.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace cli {

inline bool is_standard_input(const char* path) { return std::strcmp(path, "-") == 0; }

// Reads path with read(in, record, error): 0, or 1 after the message
// "PROGRAM: PATH: ..." on the standard error stream.
template <class Record, class Reader>
int read_input(const char* program, const char* path, Reader read, Record& record) {
  const bool from_stdin = is_standard_input(path);
  std::FILE* in = from_stdin ? stdin : std::fopen(path, "r");
  if (in == nullptr) {
    std::fprintf(stderr, "%s: %s: cannot open: %s\n", program, path, std::strerror(errno));
    return 1;
  }
  std::string error;
  const int status = read(in, record, error);
  if (!from_stdin) std::fclose(in);
  if (status != 0) {
    std::fprintf(stderr, "%s: %s: %s\n", program, path, error.c_str());
    return 1;
  }
  return 0;
}

// The whole of an open stream, read once: the companions that must look at
// their input twice (kelvo's pre-scan and loader) keep it so. 0, or 1 after
// "PROGRAM: NAME: cannot read: ..." on the standard error stream.
int read_whole(const char* program, const char* name, std::FILE* in, std::string& bytes);

// For the companions that read a kelvo input file with kelvo's own pre-scan
// and loader, which read it by name, twice: "-" is the standard input, read
// here once and held for both passes under the name "-"; any other name is
// left to the readers. 0, or 1 after the message.
int hold_kelvo_input(const char* program, const char* path);

}  // namespace cli
