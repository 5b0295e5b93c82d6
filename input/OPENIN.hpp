// Opens the input data file for one pass over it. A regular file is opened by
// name for each pass; a file that gives its bytes only once (a named pipe,
// /dev/stdin on a pipe, a terminal) is read whole into memory by the first
// pass, and every later pass reads that copy, so that the loader reads the
// very bytes the pre-scan counted.
#pragma once

#include <cstddef>
#include <cstdio>

enum class Input_pass : unsigned short {
  FIRST,  // the pre-scan: the file is read afresh
  AGAIN,  // the loader and later readers: the copy of the first pass, if any
};

// A stream to read the file from its first byte, to be closed with fclose; a
// null pointer when it cannot be opened (errno says why). A file that fails
// while its bytes are copied is handed back as its own stream, in its error
// state, so that the reader reports it as unreadable.
std::FILE* open_input_file(const char* infile, Input_pass pass);

// Bytes that a program has read already (a companion's standard input), taken
// by every pass as the whole file `name`, so that the pre-scan and the loader
// read the very bytes once read. false when the memory is refused.
bool hold_input_bytes(const char* name, const char* data, std::size_t size);
