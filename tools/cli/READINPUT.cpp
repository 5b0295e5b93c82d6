// The companions' input read whole from an open stream, and the standard
// input held for kelvo's own readers, which read their file twice.
#include "tools/cli/READINPUT.hpp"

#include "input/OPENIN.hpp"

namespace cli {

int read_whole(const char* program, const char* name, std::FILE* in, std::string& bytes) {
  char buffer[1 << 16];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
    bytes.append(buffer, got);
  }
  if (std::ferror(in) != 0) {
    std::fprintf(stderr, "%s: %s: cannot read: %s\n", program, name, std::strerror(errno));
    return 1;
  }
  return 0;
}

int hold_kelvo_input(const char* program, const char* path) {
  if (!is_standard_input(path)) return 0;
  std::string bytes;
  if (read_whole(program, path, stdin, bytes) != 0) return 1;
  if (!hold_input_bytes(path, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "%s: out of memory\n", program);
    return 1;
  }
  return 0;
}

}  // namespace cli
