// The companions' results, written as kelvo writes its tree files: beside the
// final name, then renamed over it once every byte is out.
#include "tools/cli/WRITEOUT.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/OUTFILE.hpp"

int write_output(const char* program, const std::string& text, const char* path) {
  if (path == nullptr) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "%s: cannot write the standard output\n", program);
      return 1;
    }
    return 0;
  }
  Outfile outfile;
  if (open_replaced_file(path, &outfile) != 0) {
    std::fprintf(stderr, "%s: %s: cannot create: %s\n", program, path, std::strerror(errno));
    return 1;
  }
  std::fwrite(text.data(), 1, text.size(), outfile.stream);
  if (commit_outfile(&outfile) != 0) {
    std::fprintf(stderr, "%s: %s: cannot write; the file is left as it was\n", program, path);
    return 1;
  }
  return 0;
}
