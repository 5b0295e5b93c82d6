// The companions' command lines: one table of options per program, read by
// getopt_long, so that every program takes --name=value and --name value,
// ends its options at --, answers -h/--help and --version alike, and refuses
// an unknown or abbreviated option with one line and a pointer to --help.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cli {

// The exit status of a usage error, apart from the failures of a run (1).
constexpr int EXIT_USAGE = 2;

enum class Value : std::uint8_t { NONE, REQUIRED };

// One row of a program's table. A row has a letter, a long name or both.
struct Option {
  int key = 0;                    // what the program's loop over the options switches on
  char letter = '\0';             // -x; '\0' for none
  const char* name = nullptr;     // --name, written without the dashes; null for none
  Value value = Value::NONE;
  const char* needs = "a value";  // what a missing value is called: "-o needs a file name"
};

// One option as the command line gave it.
struct Given {
  int key = 0;
  const char* value = nullptr;    // null for an option without a value
  std::string spelled;            // "-o" or "--output", as written, for the program's messages
};

struct Command_line {
  std::vector<Given> options;         // in the order given
  std::vector<const char*> operands;  // the other arguments, in order; all of them after --
};

struct Program {
  const char* name;   // as the messages name it: "kelvo-sites"
  const char* usage;  // the text of --help
};

enum class Parse : std::uint8_t {
  RUN,    // the options are in `line`: the program goes on
  DONE,   // --help or --version has been printed: exit status 0
  USAGE,  // a usage error has been reported: exit status EXIT_USAGE
};

// Reads argv[1] .. argv[argc - 1]. -h, --help and --version are every
// program's own and need no row. Options may stand before, between and after
// the operands; "-" is an operand.
Parse parse_command_line(const Program& program, std::span<const Option> table, int argc,
                         char** argv, Command_line& line);

// The exit status that a result of parse_command_line stands for; RUN has none.
int exit_status(Parse parse);

// "PROGRAM: TEXT" and "Try 'PROGRAM --help'." on the standard error stream;
// returns EXIT_USAGE.
int usage_error(const char* program, const std::string& text);

// The version line of --version: "PROGRAM (kelvo) VERSION".
std::string version_line(const char* program);

}  // namespace cli
