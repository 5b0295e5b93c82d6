// kelvo-check: reads a kelvo input file as kelvo reads it and reports every
// place where kelvo's reading differs from a person's, and every count that
// will end or weaken a run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tools/check/CHECKFILE.hpp"
#include "tools/cli/WRITEOUT.hpp"

namespace {

const char* const USAGE =
    "usage: kelvo-check FILE.dat\n"
    "Reads a kelvo input file with kelvo's own pre-scan and loader and prints one line\n"
    "per finding: where kelvo reads the file otherwise than it reads to a person, and\n"
    "what will end or weaken a run. Exit status 0 when there are only notes, 1 when\n"
    "there is a problem, 2 for a usage error.\n"
    "  --help   print this text\n";

void out_of_storage() {
  std::fputs("kelvo-check: out of memory\n", stderr);
  std::exit(1);
}

int usage_error(const std::string& text) {
  std::fprintf(stderr, "kelvo-check: %s\n%s", text.c_str(), USAGE);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(out_of_storage);
  const char* path = nullptr;
  bool options = true;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (options && (arg == "--help" || arg == "-h")) {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option " + arg);
    } else if (path != nullptr) {
      return usage_error("more than one file");
    } else {
      path = argv[k];
    }
  }
  if (path == nullptr) return usage_error("no file");
  const Checkresult result = check_input_file(path);
  if (!result.failure.empty()) {
    std::fprintf(stderr, "kelvo-check: %s: %s\n", path, result.failure.c_str());
    return 1;
  }
  const std::string text = format_findings(path, result);
  if (write_output("kelvo-check", text) != 0) return 1;
  return check_status(result);
}
