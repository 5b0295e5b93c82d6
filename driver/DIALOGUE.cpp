// The start of a run: options, the input file with its pre-scan and the user's
// confirmation, the seed prompt, the refusal of unusable files, and the sizes
// that the tree records are allocated for.
#include "driver/DIALOGUE.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/GETNUM.hpp"

#ifndef KELVO_VERSION
#error "KELVO_VERSION is set by the build from the project's version"
#endif

namespace {

// getnum writes type_data only for a valid "?T" entry, so a value outside the
// enumeration left in place after the call tells that the file had none.
constexpr Datatype TYPE_UNTOUCHED = static_cast<Datatype>(0xFFFF);

// Without arguments on the standard error stream, as the prompts; asked for
// with -h or --help on the standard output.
void print_usage(std::FILE* to) {
  std::fputs("\r kelvo [-f<filename>] [-o] [-r<number>] [-s<number>] [-tn/u]\n", to);
  std::fputs("     -f<filename> input file name\n", to);
  std::fputs("     -o           overwrite the file kelvo.dst\n", to);
  std::fputs("     -r<number>   number of replications for bootstrap test\n", to);
  std::fputs("     -s<number>   seed for random number generator\n", to);
  std::fputs("     -t<n/u>      <NJ/UPGMA>\n", to);
}

void unknown_option(const char* argument) {
  std::fprintf(stderr, "\r kelvo: unknown option %s\n", argument);
}

// Every question of the dialogue would be asked again for ever once the
// standard input has ended, so the end of the input ends the run.
int no_answer() {
  std::fputs("\r kelvo: no answer on the standard input; abort the execution.\n", stderr);
  return 1;
}

// One whole line of the standard input, without its line feed. A last line
// without a line feed counts; false only when the input ended before it.
bool read_line(std::string* line) {
  line->clear();
  int c = std::getchar();
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line->push_back(static_cast<char>(c));
    c = std::getchar();
  }
  return true;
}

// One answer line: its first character in upper case, the rest of the line
// dropped, so that exactly one line is consumed. EOF when the input has ended.
int read_answer() {
  const int c = std::getchar();
  if (c == EOF) return EOF;
  if (c != '\n') {
    int rest = std::getchar();
    while (rest != '\n' && rest != EOF) rest = std::getchar();
  }
  return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// Shows the file's numbers until the user answers 'Y' or 'N'; EOF when the
// input has ended.
int confirm_numbers(const Runset& run) {
  for (;;) {
    std::fprintf(stderr, "\r kelvo: essential paramters registered in the file %s\n",
                 run.infile.c_str());
    std::fprintf(stderr, "         the number of samples = %u\n", unsigned{run.number_samples});
    std::fprintf(stderr, "         the number of restriction enzymes = %u\n",
                 unsigned{run.number_restriction_enzymes});
    std::fputs("         O.K. ?  { Y)es, N)o } :", stderr);
    const int answer = read_answer();
    if (answer == 'Y' || answer == 'N' || answer == EOF) return answer;
  }
}

// Returns 'Y' (another file), 'N' (abort) or EOF.
int ask_change_of_file() {
  for (;;) {
    std::fputs("\r kelvo: do you want to change the input file ?  { Y)es, N)o } :", stderr);
    const int answer = read_answer();
    if (answer == 'Y' || answer == 'N' || answer == EOF) return answer;
  }
}

// The file name, its pre-scan and the confirmation, until a file is confirmed
// (GO_ON) or the run ends (the exit status).
int choose_file(Runset* run) {
  for (;;) {
    if (run->binfile == FALSE) {
      std::fputs("\r kelvo: enter input file name: ", stderr);
      if (!read_line(&run->infile)) return no_answer();
      run->binfile = TRUE;
    }
    if (prescan(run) != 0) return 1;
    const int confirmed = confirm_numbers(*run);
    if (confirmed == 'Y') return GO_ON;
    if (confirmed == EOF) return no_answer();
    const int change = ask_change_of_file();
    if (change == EOF) return no_answer();
    if (change == 'N') {
      std::fputs("\r kelvo: abort the execution.\n", stderr);
      return 0;
    }
    run->binfile = FALSE;
  }
}

// Asked whenever replications are requested without a seed, even when the
// bootstrap will not run; only a negative value ends the loop.
int ask_seed(Runset* run) {
  if (run->idum != 0 || run->number_replications == 0) return GO_ON;
  std::string seed_ran;
  while (run->idum == 0) {
    std::fputs("\r kelvo: enter nagetive integer(seed for randum number generator): ", stderr);
    if (!read_line(&seed_ran)) return no_answer();
    const std::int16_t value = option_signed(seed_ran.c_str());
    run->idum = value > 0 ? std::int16_t{0} : value;
  }
  return GO_ON;
}

// The refusal of a "-r" value, once the whole command line has been read and
// before anything is asked or read.
// A plain word ends the options; whatever follows it would be dropped
// without a word, so the run is refused instead, before anything is read.
int refuse_ignored(const Runset& run) {
  std::fprintf(stderr,
               "\r kelvo: the options end at %s, which does not begin with -; refused, since this "
               "would be ignored: %s\n",
               run.plain_word.c_str(), run.ignored.c_str());
  return 1;
}

int refuse_replications(const Runset& run) {
  std::fprintf(stderr,
               "\r kelvo: the number of replications must be a whole number from 0 to 65535, "
               "written in digits: %s\n",
               run.refused_replications.c_str());
  return 1;
}

}  // namespace

int prescan(Runset* run) {
  Datatype scanned_type = TYPE_UNTOUCHED;
  if (getnum(run->infile.c_str(), &scanned_type, &run->number_restriction_enzymes,
             &run->number_samples, &run->size_sample_names) != 0) {
    std::fputs("\r kelvoata:(getnum) fail to obtain parameters from the file\n", stderr);
    return 1;
  }
  if (scanned_type != TYPE_UNTOUCHED) {
    run->type_data = scanned_type;
    run->type_registered = true;
  }
  return 0;
}

int check_numbers(const Runset& run) {
  if (run.number_restriction_enzymes == 0) {
    std::fputs("\r kelvo: no restriction enzyme data are registered\n", stderr);
    return 1;
  }
  if (run.number_samples < 2) {
    std::fputs("\r kelvo: less than 2 samples\n", stderr);
    return 1;
  }
  if (!run.type_registered) {
    std::fputs("\r kelvo: no valid type of data (?T) is registered\n", stderr);
    return 1;
  }
  return GO_ON;
}

void derive_sizes(Runset* run) {
  run->number_branchs = static_cast<std::uint16_t>(2 * run->number_samples - 3);
  run->size_partition = static_cast<std::uint16_t>((run->number_samples - 1) / CHARBIT + 1);
}

long replications_value(const char* text) {
  if (*text == '\0') return -1;
  long value = 0;
  for (const char* d = text; *d != '\0'; ++d) {
    if (!is_digit(*d)) return -1;
    value = value * 10 + (*d - '0');
    if (value > 65535) return -1;
  }
  return value;
}

std::uint16_t option_unsigned(const char* text) {
  // strtol clamps a value beyond the range of long instead of overflowing.
  const long value = std::strtol(text, nullptr, 10);
  return static_cast<std::uint16_t>(static_cast<unsigned long>(value));
}

std::int16_t option_signed(const char* text) {
  return static_cast<std::int16_t>(option_unsigned(text));
}

bool is_number(const char* text) {
  if (*text == '+' || *text == '-') ++text;
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (!is_digit(*text)) return false;
  }
  return true;
}

void parse_options(int argc, char** argv, Runset* run) {
  int k = 1;
  for (; k < argc && argv[k][0] == '-'; ++k) {
    const char* argument = argv[k];
    const char* value = argument + 2;   // valid: the letter is at least the terminating zero
    // "-f", "-r" and "-s" standing alone take the next argument as their
    // value, as the companions' options do: "-f wm.dat", "-r 100", "-s -5".
    const bool alone = argument[1] != '\0' && argument[2] == '\0' && k + 1 < argc;
    std::string spelled = argument;
    if (alone && ((argument[1] == 'f' && argv[k + 1][0] != '-') ||
                  ((argument[1] == 'r' || argument[1] == 's') && is_number(argv[k + 1])))) {
      value = argv[++k];
      spelled = spelled + " " + value;
    }
    if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
      run->help = true;
      return;
    }
    if (std::strcmp(argument, "--version") == 0) {
      run->version = true;
      return;
    }
    switch (argument[1]) {
      case 'f':
        run->infile = value;
        run->binfile = TRUE;
        break;
      case 'o':
        run->bow = TRUE;
        break;
      case 'r':
        // Only digits count: a sign, a blank, a letter or a value beyond 16
        // bits would silently give another number of replications.
        if (const long replications = replications_value(value); replications >= 0) {
          run->number_replications = static_cast<std::uint16_t>(replications);
        } else if (run->refused_replications.empty()) {
          run->refused_replications = spelled;
        }
        break;
      case 's': {
        const std::int16_t seed = option_signed(value);
        run->idum = seed >= 0 ? static_cast<std::int16_t>(-seed) : seed;
        break;
      }
      case 't':
        if (argument[2] == 'n') {
          run->bnjt = TRUE;
        } else if (argument[2] == 'u') {
          run->bupgma = TRUE;
        } else {
          unknown_option(argument);
        }
        break;
      default:
        unknown_option(argument);
        break;
    }
  }
  // A plain word as the last argument stays ignored, as it always was.
  if (k + 1 < argc) {
    run->plain_word = argv[k];
    for (int rest = k + 1; rest < argc; ++rest) {
      if (!run->ignored.empty()) run->ignored += ' ';
      run->ignored += argv[rest];
    }
  }
}

const char* kelvo_version() { return KELVO_VERSION; }

int dialogue(int argc, char** argv, Runset* run) {
  if (argc < 2) {
    print_usage(stderr);
    return 0;
  }
  parse_options(argc, argv, run);
  if (run->help) {
    print_usage(stdout);
    return 0;
  }
  if (run->version) {
    std::printf("kelvo %s\n", kelvo_version());
    return 0;
  }
  if (!run->refused_replications.empty()) return refuse_replications(*run);
  if (!run->plain_word.empty()) return refuse_ignored(*run);
  if (const int end = choose_file(run); end != GO_ON) return end;
  if (const int end = ask_seed(run); end != GO_ON) return end;
  if (const int end = check_numbers(*run); end != GO_ON) return end;
  derive_sizes(run);
  return GO_ON;
}
