// The one input file of a companion program: a path, or "-" for the standard
// input, read whole by the program's reader before anything is written.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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
