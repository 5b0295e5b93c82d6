// kelvo-check: reads a kelvo input file as kelvo reads it and reports every
// place where kelvo's reading differs from a person's, and every count that
// will end or weaken a run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tools/check/CHECKFILE.hpp"
#include "tools/cli/OPTIONS.hpp"
#include "tools/cli/READINPUT.hpp"
#include "tools/cli/WRITEOUT.hpp"

namespace check {

namespace {

const char* const USAGE =
    "usage: kelvo-check [-o FILE] FILE.dat\n"
    "Reads a kelvo input file with kelvo's own pre-scan and loader and prints one line\n"
    "per finding: where kelvo reads the file otherwise than it reads to a person, and\n"
    "what will end or weaken a run. Exit status 0 when there are only notes, 1 when\n"
    "there is a problem, 2 for a usage error.\n"
    "  FILE.dat           the input file; - reads the standard input\n"
    "  -o, --output FILE  write the findings to FILE, replaced only when complete,\n"
    "                     instead of the standard output\n"
    "  -h, --help         print this text\n"
    "  --version          print the version of kelvo-check\n";

void out_of_storage() {
  std::fputs("kelvo-check: out of memory\n", stderr);
  std::exit(1);
}

int usage_error(const std::string& text) { return cli::usage_error("kelvo-check", text); }

enum Key { OUTPUT };

const cli::Option OPTIONS[] = {
    {OUTPUT, 'o', "output", cli::Value::REQUIRED, "a file name"},
};

}  // namespace

namespace {

int run(int argc, char** argv) {
  std::set_new_handler(out_of_storage);
  cli::Command_line line;
  if (const cli::Parse parse = cli::parse_command_line({"kelvo-check", USAGE}, OPTIONS, argc, argv, line);
      parse != cli::Parse::RUN) {
    return cli::exit_status(parse);
  }
  const char* output = nullptr;
  for (const cli::Given& given : line.options) {
    if (given.key == OUTPUT) output = given.value;
  }
  if (line.operands.size() > 1) return usage_error("more than one file");
  if (line.operands.empty()) return usage_error("no file");
  const char* path = line.operands.front();
  if (cli::hold_kelvo_input("kelvo-check", path) != 0) return 1;
  const Checkresult result = check_input_file(path);
  if (!result.failure.empty()) {
    std::fprintf(stderr, "kelvo-check: %s: %s\n", path, result.failure.c_str());
    return 1;
  }
  const std::string text = format_findings(path, result);
  if (cli::write_output("kelvo-check", text, output) != 0) return 1;
  return check_status(result);
}

}  // namespace

// The standard output is checked once more at the end: a result, a usage text
// or progress lines that a full device refused make the end a failure.

}  // namespace check

int main(int argc, char** argv) { return cli::end_standard_output("kelvo-check", check::run(argc, argv)); }
