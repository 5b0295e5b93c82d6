// The companions' one option parser: a program's table turned into getopt_long's
// option string and long options, and getopt_long's answers turned into the
// program's keys or one usage line of our own.
#include "tools/cli/OPTIONS.hpp"

#include <getopt.h>

#include <cstdio>
#include <cstring>

#include "driver/DIALOGUE.hpp"

namespace cli {

namespace {

// getopt_long's value for the long option of row k; above every letter.
constexpr int FIRST_LONG = 0x100;
// The rows that every program has, after its own.
constexpr int HELP = -1;
constexpr int VERSION = -2;

// In the order given (a leading "-": operands come back as 1, so that options
// after them count too and nothing is moved), without getopt's own messages
// (":"), and a missing value answered by ':' apart from an unknown option.
constexpr const char* ORDER_AND_QUIET = "-:";

struct Tables {
  std::vector<Option> rows;   // the program's, then help and version
  std::string letters;        // getopt's option string
  std::vector<option> longs;  // getopt_long's long options, ending in a zero row
};

Tables make_tables(std::span<const Option> table) {
  Tables t;
  t.rows.assign(table.begin(), table.end());
  t.rows.push_back({HELP, 'h', "help"});
  t.rows.push_back({VERSION, '\0', "version"});
  t.letters = ORDER_AND_QUIET;
  for (std::size_t k = 0; k < t.rows.size(); ++k) {
    const Option& row = t.rows[k];
    const int has_arg = row.value == Value::REQUIRED ? required_argument : no_argument;
    if (row.letter != '\0') {
      t.letters.push_back(row.letter);
      if (row.value == Value::REQUIRED) t.letters.push_back(':');
    }
    if (row.name != nullptr) {
      t.longs.push_back({row.name, has_arg, nullptr, FIRST_LONG + static_cast<int>(k)});
    }
  }
  t.longs.push_back({nullptr, 0, nullptr, 0});
  return t;
}

const Option* row_of_letter(const Tables& t, int letter) {
  for (const Option& row : t.rows) {
    if (row.letter != '\0' && row.letter == letter) return &row;
  }
  return nullptr;
}

// The name of a long option as written: "--name" of "--name=value".
std::string long_written(const char* token) {
  const char* eq = std::strchr(token, '=');
  return eq == nullptr ? std::string(token) : std::string(token, eq);
}

// The long names that begin with what was written, "--a or --b".
std::string names_beginning(const Tables& t, const std::string& written) {
  const std::string start = written.substr(2);
  std::string names;
  for (const Option& row : t.rows) {
    if (row.name == nullptr || std::strncmp(row.name, start.c_str(), start.size()) != 0) continue;
    if (!names.empty()) names += " or ";
    names += std::string("--") + row.name;
  }
  return names;
}

const Option* row_of_name(const Tables& t, const std::string& written) {
  for (const Option& row : t.rows) {
    if (row.name != nullptr && written == std::string("--") + row.name) return &row;
  }
  return nullptr;
}

// getopt_long's '?': an unknown option, an abbreviation that fits several
// names, or a value given to an option that takes none.
int refuse(const Program& program, const Tables& t, const char* token, int letter) {
  if (std::strncmp(token, "--", 2) != 0) {
    return usage_error(program.name, std::string("unknown option -") + static_cast<char>(letter));
  }
  const std::string written = long_written(token);
  if (const Option* row = row_of_name(t, written); row != nullptr) {
    return usage_error(program.name, written + " takes no value");
  }
  const std::string names = names_beginning(t, written);
  if (!names.empty() && written.size() > 2) {
    return usage_error(program.name, "unknown option " + written + " (did you mean " + names + "?)");
  }
  return usage_error(program.name, "unknown option " + written);
}

}  // namespace

Parse parse_command_line(const Program& program, std::span<const Option> table, int argc,
                         char** argv, Command_line& line) {
  const Tables t = make_tables(table);
  line = Command_line{};
  opterr = 0;
  optind = 0;  // glibc starts afresh, so that a program or a test may parse twice
  for (;;) {
    // Options come back in order, so the argument that getopt_long reads is
    // the one at optind, even for a long option that takes the next argument.
    const int at = optind == 0 ? 1 : optind;
    const char* const token = at < argc ? argv[at] : "";
    int index = -1;
    const int c = getopt_long(argc, argv, t.letters.c_str(), t.longs.data(), &index);
    if (c == -1) break;
    if (c == 1) {
      line.operands.push_back(optarg);
      continue;
    }
    if (c == '?') {
      refuse(program, t, token, optopt);
      return Parse::USAGE;
    }
    const bool is_long = std::strncmp(token, "--", 2) == 0;
    if (c == ':') {
      const Option* row = is_long ? row_of_name(t, long_written(token)) : row_of_letter(t, optopt);
      // getopt_long has matched an abbreviation whose option needs a value.
      if (row == nullptr) {
        usage_error(program.name, "unknown option " + long_written(token) + " (did you mean " +
                                      names_beginning(t, long_written(token)) + "?)");
        return Parse::USAGE;
      }
      const std::string spelled =
          is_long ? std::string("--") + row->name : std::string("-") + row->letter;
      usage_error(program.name, spelled + " needs " + row->needs);
      return Parse::USAGE;
    }
    const Option* row = nullptr;
    std::string spelled;
    if (c >= FIRST_LONG) {
      row = &t.rows[static_cast<std::size_t>(c - FIRST_LONG)];
      spelled = std::string("--") + row->name;
      // getopt_long takes any unambiguous start of a name; a script that
      // abbreviates breaks once another option begins the same way.
      if (long_written(token) != spelled) {
        usage_error(program.name,
                    "unknown option " + long_written(token) + " (did you mean " + spelled + "?)");
        return Parse::USAGE;
      }
    } else {
      row = row_of_letter(t, c);
      spelled = std::string("-") + static_cast<char>(c);
    }
    if (row->key == HELP) {
      std::fputs(program.usage, stdout);
      return Parse::DONE;
    }
    if (row->key == VERSION) {
      std::fputs(version_line(program.name).c_str(), stdout);
      return Parse::DONE;
    }
    line.options.push_back({row->key, row->value == Value::REQUIRED ? optarg : nullptr, spelled});
  }
  for (int k = optind; k < argc; ++k) line.operands.push_back(argv[k]);
  return Parse::RUN;
}

int exit_status(Parse parse) { return parse == Parse::DONE ? 0 : EXIT_USAGE; }

int usage_error(const char* program, const std::string& text) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, text.c_str(), program);
  return EXIT_USAGE;
}

std::string version_line(const char* program) {
  return std::string(program) + " (kelvo) " + kelvo_version() + "\n";
}

}  // namespace cli
