// The input data file for each pass of the reading: by name when it is a
// regular file, or from the copy that the first pass made of a file that can
// be read only once.
#include "input/OPENIN.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The bytes of the last file that had to be copied, with its name as given.
// One copy per process: a run reads one input file at a time.
struct Input_copy {
  std::string name;
  char* data = nullptr;
  std::size_t size = 0;
  bool kept = false;
  bool held = false;  // handed over by the program: every pass reads it
};
Input_copy input_copy;

void drop_copy() {
  std::free(input_copy.data);
  input_copy = Input_copy{};
}

// Reads the stream to its end into the copy; false when the reading fails
// (the stream is then in its error state) or the memory is refused (errno).
bool copy_stream(std::FILE* raw, const char* infile) {
  drop_copy();
  std::size_t capacity = 0;
  for (;;) {
    if (input_copy.size == capacity) {
      const std::size_t grown = capacity == 0 ? std::size_t{1} << 16 : capacity * 2;
      char* const data = static_cast<char*>(std::realloc(input_copy.data, grown));
      if (data == nullptr) {
        drop_copy();
        errno = ENOMEM;
        return false;
      }
      input_copy.data = data;
      capacity = grown;
    }
    const std::size_t got =
        std::fread(input_copy.data + input_copy.size, 1, capacity - input_copy.size, raw);
    input_copy.size += got;
    if (got == 0) break;
  }
  if (std::ferror(raw) != 0) {
    drop_copy();
    return false;
  }
  input_copy.name = infile;
  input_copy.kept = true;
  return true;
}

std::FILE* open_copy() {
  // fmemopen refuses a block of no bytes; an empty file reads like /dev/null.
  if (input_copy.size == 0) return std::fopen("/dev/null", "r");
  return fmemopen(input_copy.data, input_copy.size, "r");
}

}  // namespace

std::FILE* open_input_file(const char* infile, Input_pass pass) {
  if (infile == nullptr) return nullptr;
  if (input_copy.held && input_copy.name == infile) return open_copy();
  struct stat status {};
  // A regular file, a directory (which reads as an error) and a name that
  // cannot be looked up are opened as they stand.
  if (::stat(infile, &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
    return std::fopen(infile, "r");
  }
  if (pass == Input_pass::AGAIN && input_copy.kept && input_copy.name == infile) return open_copy();
  std::FILE* raw = std::fopen(infile, "r");
  if (raw == nullptr) return nullptr;
  if (!copy_stream(raw, infile)) {
    if (std::ferror(raw) != 0) return raw;
    const int reason = errno;
    std::fclose(raw);
    errno = reason;
    return nullptr;
  }
  std::fclose(raw);
  return open_copy();
}

bool hold_input_bytes(const char* name, const char* data, std::size_t size) {
  drop_copy();
  input_copy.data = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
  if (input_copy.data == nullptr) return false;
  if (size > 0) std::memcpy(input_copy.data, data, size);
  input_copy.size = size;
  input_copy.name = name;
  input_copy.kept = true;
  input_copy.held = true;
  return true;
}
