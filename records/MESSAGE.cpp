// Writes the program's standard-error forms.
#include "records/MESSAGE.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The assertion form names the source file without its directories.
const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

}  // namespace

void run_time_error(const char* text) { std::fprintf(stderr, "\n Run-Time Error: %s\n", text); }

void run_time_warning(const char* text) { std::fprintf(stderr, "\n Run-Time Warning: %s\n", text); }

void file_line_error(const char* module, std::source_location where) {
  std::fprintf(stderr, "\n Run-Time Error: File(%s) Line(%d)\n", module,
               static_cast<int>(where.line()));
}

void memory_overflow() { std::fputs("\n Run-Time Error: Memory overflow\n", stderr); }

void kassert(bool condition, const char* text, std::source_location where) {
  if (condition) return;
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", text,
               base_name(where.file_name()), static_cast<int>(where.line()));
  std::fflush(stderr);
  std::abort();
}

void fatal_end() {
  std::fflush(stdout);
  std::exit(1);
}
