// kelvo-sites: turns a table of scored restriction sites (or fragments) into
// a kelvo input file with per-sample and per-pair counts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tools/INFILE.hpp"
#include "tools/READINPUT.hpp"
#include "tools/SITETABLE.hpp"

namespace {

// Reads the command line, has the whole table parsed into one Sitetable, and prints the kelvo
// input text built from it. Control runs one way: options, then read_input with read_site_table as
// its parser, then write_input_file, then standard output. Usage errors go to standard error with
// exit status 1, so they do not end up in a redirected FILE.dat.
const char* const USAGE =
    "usage: kelvo-sites [--fragments] TABLE > FILE.dat\n"
    "  TABLE        comma- or tab-separated: a header row enzyme, r, sample names,\n"
    "               then one row per site: enzyme name, r value, 1 or 0 per sample;\n"
    "               - reads the standard input\n"
    "  --fragments  the rows are restriction fragments, not restriction sites\n";

// A new handler that returned would be called again by operator new without end, so this one must
// exit.
void out_of_storage() {
  std::fputs("kelvo-sites: out of memory\n", stderr);
  std::exit(1);
}

int usage_error(const std::string& text) {
  std::fprintf(stderr, "kelvo-sites: %s\n%s", text.c_str(), USAGE);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(out_of_storage);
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  Datatype type_data = RESTRICTION_SITE;
  const char* path = nullptr;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    // A lone "-" has size 1, so it passes the option test below and becomes the path.
    if (arg == "--fragments") {
      type_data = RESTRICTION_FRAGMENT;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option " + arg);
    } else if (path != nullptr) {
      return usage_error("more than one table");
    } else {
      path = argv[k];
    }
  }
  if (path == nullptr) return usage_error("no table");
  Sitetable table;
  if (read_input("kelvo-sites", path, read_site_table, table) != 0) return 1;
  // Nothing is written before the whole table has been accepted.
  const std::string text = write_input_file(table, type_data);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
  // that failed earlier.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("kelvo-sites: cannot write the standard output\n", stderr);
    return 1;
  }
  return 0;
}
