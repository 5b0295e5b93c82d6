// kelvo-gendata: writes a realistic kelvo input file. Sequences evolve on a
// random tree, real restriction enzymes cut them, and the file holds each
// enzyme's sites or fragments per sample and shared per pair. The same
// arguments give the same file, byte for byte, on every machine.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/GENSEQ.hpp"
#include "tools/cli/WRITEOUT.hpp"
#include "tools/formats/KELVOFILE.hpp"

namespace {

using gendata::Counts;
using gendata::Enzyme;

// Turns a command line into one simulated input file. parse fills a Settings, and main then calls
// try_data_set with rising attempt numbers until one succeeds. Each try grows a tree, evolves the
// leaf sequences, counts the sites or fragments of the enzymes offered and keeps the enzymes that
// pass gendata::estimability. The resulting Data_set goes to write_file, which prints a comment
// describing the simulation and then the entries. Randomness comes from the seed and the attempt
// number alone, so a repeated run goes through the same attempts and ends at the same one.
constexpr const char* PROGRAM = "kelvo-gendata";
constexpr int ATTEMPTS = 10;                  // fresh trees and sequences tried before giving up
constexpr std::size_t MAXIMUM_SAMPLES = 256;  // the most that kelvo reads
// Site positions are held as std::uint32_t, which this limit stays far below.
constexpr std::size_t MAXIMUM_LENGTH = 1000000;

// The limits and defaults stand in this text as plain numbers, so a change to MAXIMUM_SAMPLES,
// MAXIMUM_LENGTH or a default in Settings has to be made here too, and in the messages of parse.
void usage(std::FILE* out) {
  std::fprintf(out,
      "usage: %s [options]\n"
      "Writes a kelvo input file of simulated restriction-site or fragment data.\n"
      "  -n, --samples N     number of samples, 2 to 256 (default 12, or the number of --names)\n"
      "  -k, --enzymes K     number of enzymes (default 10, or the number of --use)\n"
      "  -s, --seed S        seed of the random numbers, 0 to 2^64-1 (default 1)\n"
      "  -L, --length B      bases of the circular root sequence, 64 to 1000000 (default 16569)\n"
      "  -d, --depth D       height of the tree's root above the samples in substitutions\n"
      "                      per site, above 0 and at most 1 (default 0.01)\n"
      "      --tree MODEL    yule (default) or coalescent\n"
      "      --fragments     fragment data instead of site data\n"
      "      --names A,B,... the samples' names (default S01, S02, ...)\n"
      "      --numbers       name the samples by their numbers (\"#S = n\")\n"
      "      --use E1,E2,... exactly these enzymes, in this order (see --list-enzymes; any\n"
      "                      enzyme of kelvo-digest --list-enzymes will do)\n"
      "      --list-enzymes  print the enzymes with their sites and r values, and end\n"
      "  -o, --output FILE   write to FILE instead of the standard output\n"
      "  -h, --help          print this text\n",
      PROGRAM);
}

// How the reading of the command line ends: the run goes on, it is done
// (--help, --list-enzymes: status 0), or a usage error was reported (status 2).
enum class Step : std::uint8_t { GO_ON, DONE, USAGE_ERROR };

// A usage text or an enzyme list that a full device refused is a failure too.
int exit_status(Step step) { return step == Step::USAGE_ERROR ? 2 : cli::end_standard_output(PROGRAM, 0); }

// Reports on the standard error and hands back USAGE_ERROR, so that a caller can report and leave
// in one return statement.
Step usage_error(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, text.c_str());
  std::fprintf(stderr, "Try '%s --help'.\n", PROGRAM);
  return Step::USAGE_ERROR;
}

// What parse hands to the rest of the program. Once parse has returned GO_ON, both numbers are
// above 0, names holds one name per sample or is empty because of --numbers, and use is empty or
// holds exactly number_enzymes entries.
struct Settings {
  std::size_t number_samples = 0;      // 0: not given
  std::size_t number_enzymes = 0;      // 0: not given
  std::uint64_t seed = 1;
  std::size_t length = 16569;
  double depth = 0.01;
  gendata::Tree_model model = gendata::Tree_model::YULE;
  bool fragments = false;
  bool numbers = false;
  std::vector<std::string> names;
  // Borrowed pointers to table entries, not owned here; empty means that the default list is
  // offered.
  std::vector<const Enzyme*> use;
  // Empty stands for the standard output.
  std::string output;
};

// Keeps empty items: "A,,B" gives three and "A," gives two, the last one empty. An empty list
// gives one empty item, so the result is never empty, and the callers reject the empty names.
std::vector<std::string> split_list(const std::string& list) {
  std::vector<std::string> items;
  std::string item;
  for (char c : list) {
    if (c == ',') {
      items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  items.push_back(item);
  return items;
}

// The first character must be a digit because strtoull would also take leading spaces and a sign,
// and would turn "-1" into 2^64-1. The cast to unsigned char is needed since isdigit is undefined
// for negative values.
Step parse_unsigned(const std::string& option, const std::string& text, std::uint64_t& value) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
    return usage_error(option + " needs a whole number, not '" + text + "'");
  }
  // strtoull sets errno on overflow but does not clear it on success, so an older error would
  // otherwise be taken for one of this number.
  errno = 0;
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, 10);
  // Two cases end here: a number above 2^64-1, which sets errno, and trailing characters as in
  // "12x", which leave end before the terminator.
  if (errno != 0 || *end != '\0') return usage_error(option + " needs a whole number, not '" + text + "'");
  return Step::GO_ON;
}

Step parse_real(const std::string& option, const std::string& text, double& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // The test for empty text is needed because strtod then converts nothing and leaves end at the
  // terminator, which looks like a complete number 0. Words such as "nan" and "inf" do pass, so
  // the caller has to check the range.
  if (text.empty() || errno != 0 || *end != '\0') {
    return usage_error(option + " needs a number, not '" + text + "'");
  }
  return Step::GO_ON;
}

// A name must survive the samples list of the input file unchanged: no comma
// or bracket that ends it, no line break (dropped there), and none of the
// characters that open comments or entries.
bool valid_name(const std::string& name) {
  // Rejecting the empty name also catches doubled and trailing commas in --names.
  if (name.empty()) return false;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The control characters are tested first, which also keeps a zero byte from strchr, where it
    // would match the terminator of the list. Spaces are allowed.
    if (u < 32 || u == 127 || std::strchr(",()/*#@?", c) != nullptr) return false;
  }
  return true;
}

// Reads the options from left to right and stops at the first error, or at --help or
// --list-enzymes. Checks that involve two options, and the defaults that depend on them, wait
// until after the loop, so that the options can come in any order.
Step parse(int argc, char** argv, Settings& s) {
  bool have_names = false;
  for (int a = 1; a < argc; ++a) {
    std::string arg = argv[a];
    std::string value;
    bool inline_value = false;
    // Only long options are split, and at the first '=', so "--names=A=B" has the value "A=B". A
    // short option takes its value from the next argument; "-n=5" stays whole and ends as an
    // unknown option.
    if (arg.rfind("--", 0) == 0) {
      const std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        inline_value = true;
      }
    }
    std::string text;  // the option's value, once taken
    // Takes the value after '=' if there was one, else the next argument. In that case it advances
    // the loop's own index a, so that the value is not read as an option afterwards; it must
    // therefore be called once per option.
    auto take = [&]() -> Step {
      if (inline_value) {
        text = value;
        return Step::GO_ON;
      }
      if (a + 1 >= argc) return usage_error(arg + " needs a value");
      text = argv[++a];
      return Step::GO_ON;
    };
    auto take_unsigned = [&](std::uint64_t& number) -> Step {
      const Step step = take();
      return step != Step::GO_ON ? step : parse_unsigned(arg, text, number);
    };
    // Refuses a value given to a plain switch, as in "--fragments=yes", instead of ignoring it.
    auto flag = [&]() -> Step { return inline_value ? usage_error(arg + " takes no value") : Step::GO_ON; };
    std::uint64_t number = 0;
    if (arg == "-h" || arg == "--help") {
      usage(stdout);
      return Step::DONE;
    } else if (arg == "--list-enzymes") {
      for (const Enzyme& e : gendata::enzyme_table()) {
        std::printf("%-10s %-14s r = %g\n", e.name.c_str(), e.site.c_str(), gendata::r_value(e.site));
      }
      return Step::DONE;
    } else if (arg == "-n" || arg == "--samples") {
      if (const Step step = take_unsigned(number); step != Step::GO_ON) return step;
      s.number_samples = static_cast<std::size_t>(number);
      // Refusing 0 here also keeps 0 free as the mark for "not given" that the code after the loop
      // relies on.
      if (s.number_samples < 2 || s.number_samples > MAXIMUM_SAMPLES) {
        return usage_error("the number of samples must be 2 to 256");
      }
    } else if (arg == "-k" || arg == "--enzymes") {
      if (const Step step = take_unsigned(number); step != Step::GO_ON) return step;
      s.number_enzymes = static_cast<std::size_t>(number);
      if (s.number_enzymes < 1 || s.number_enzymes > gendata::enzyme_table().size()) {
        return usage_error("the number of enzymes must be 1 to " +
                    std::to_string(gendata::enzyme_table().size()));
      }
    } else if (arg == "-s" || arg == "--seed") {
      if (const Step step = take_unsigned(s.seed); step != Step::GO_ON) return step;
    } else if (arg == "-L" || arg == "--length") {
      if (const Step step = take_unsigned(number); step != Step::GO_ON) return step;
      s.length = static_cast<std::size_t>(number);
      if (s.length < 64 || s.length > MAXIMUM_LENGTH) {
        return usage_error("the sequence length must be 64 to 1000000 bases");
      }
    } else if (arg == "-d" || arg == "--depth") {
      if (const Step step = take(); step != Step::GO_ON) return step;
      if (const Step step = parse_real(arg, text, s.depth); step != Step::GO_ON) return step;
      // Written as a negated "in range" so that NaN, which parse_real lets through, is refused as
      // well: its comparisons are false.
      if (!(s.depth > 0.0 && s.depth <= 1.0)) return usage_error("the depth must be above 0 and at most 1");
    } else if (arg == "--tree") {
      if (const Step step = take(); step != Step::GO_ON) return step;
      const std::string& model = text;
      if (model == "yule") s.model = gendata::Tree_model::YULE;
      else if (model == "coalescent") s.model = gendata::Tree_model::COALESCENT;
      else return usage_error("--tree is yule or coalescent, not '" + model + "'");
    } else if (arg == "--fragments") {
      if (const Step step = flag(); step != Step::GO_ON) return step;
      s.fragments = true;
    } else if (arg == "--numbers") {
      if (const Step step = flag(); step != Step::GO_ON) return step;
      s.numbers = true;
    } else if (arg == "--names") {
      if (const Step step = take(); step != Step::GO_ON) return step;
      // A second --names replaces the first list, as a second --use does.
      s.names = split_list(text);
      have_names = true;
      for (const std::string& name : s.names) {
        if (!valid_name(name)) {
          return usage_error("a sample name must not be empty nor hold a line break or any of , ( ) / * # @ ?: '" +
                      name + "'");
        }
      }
    } else if (arg == "--use") {
      // Cleared first, so that the test for duplicates below sees only the names of this --use.
      s.use.clear();
      if (const Step step = take(); step != Step::GO_ON) return step;
      for (const std::string& name : split_list(text)) {
        const Enzyme* e = gendata::find_enzyme(name);
        if (e == nullptr) return usage_error("unknown enzyme '" + name + "' (see --list-enzymes)");
        for (const Enzyme* other : s.use) {
          // Comparing pointers is enough, since gendata::find_enzyme gives the same entry for the
          // same enzyme however its name is capitalised.
          if (other == e) return usage_error("enzyme " + std::string(e->name) + " is named twice");
        }
        s.use.push_back(e);
      }
    } else if (arg == "-o" || arg == "--output") {
      if (const Step step = take(); step != Step::GO_ON) return step;
      s.output = text;
    } else {
      return usage_error("unknown option '" + arg + "'");
    }
  }
  if (have_names && s.numbers) return usage_error("--names and --numbers exclude each other");
  if (have_names) {
    // Without --samples the list sets the number; with it the two must agree, so "-n 3 --names
    // A,B" ends in the error below.
    if (s.number_samples == 0) s.number_samples = s.names.size();
    if (s.names.size() != s.number_samples) {
      return usage_error(std::to_string(s.names.size()) + " names for " +
                  std::to_string(s.number_samples) + " samples");
    }
    // The check at --samples does not cover a number taken from the list: "--names A" gives 1 and
    // is refused here.
    if (s.number_samples < 2 || s.number_samples > MAXIMUM_SAMPLES) {
      return usage_error("the number of samples must be 2 to 256");
    }
  }
  if (s.number_samples == 0) s.number_samples = 12;
  if (!s.use.empty()) {
    // The same rule as for the names: --use alone sets the number of enzymes, and next to
    // --enzymes the two must agree. try_data_set relies on this to demand each of the named
    // enzymes.
    if (s.number_enzymes == 0) s.number_enzymes = s.use.size();
    if (s.use.size() != s.number_enzymes) {
      return usage_error(std::to_string(s.use.size()) + " enzymes named with --use for " +
                  std::to_string(s.number_enzymes) + " enzymes");
    }
  }
  if (s.number_enzymes == 0) s.number_enzymes = 10;
  if (!have_names && !s.numbers) {
    // The names are padded to the width of the largest number, but to two digits at least: 5
    // samples run from S01 to S05, and 256 samples from S001 to S256.
    const int digits = static_cast<int>(std::to_string(s.number_samples).size());
    for (std::size_t i = 1; i <= s.number_samples; ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "S%0*zu", digits < 2 ? 2 : digits, i);
      s.names.push_back(name);
    }
  }
  return Step::GO_ON;
}

// An enzyme that passed, with its counts. The enzyme is borrowed from a table; the counts are
// owned.
struct Chosen {
  const Enzyme* enzyme;
  Counts counts;
};

// The result of try_data_set. A failed attempt can leave it partly filled, and the distances are
// set only by a successful one.
struct Data_set {
  std::vector<Chosen> chosen;
  std::vector<std::string> skipped;   // enzymes of the default list left out before the last one chosen
  // Counted from 0; the file shows it plus 1.
  int attempt = 0;
  double distance_min = 0.0, distance_mean = 0.0, distance_max = 0.0;
};

// One try with the attempt's own tree and sequences: the enzymes that give
// estimable counts, in the order offered, until enough are found. With --use
// every enzyme named must do.
bool try_data_set(const Settings& s, int attempt, Data_set* data, std::string* reason) {
  // Three streams for each attempt: attempt 0 uses 0, 1 and 2, attempt 1 uses 3, 4 and 5. The root
  // sequence thus depends only on seed, attempt and length, and another depth or number of samples
  // leaves it unchanged.
  const std::uint64_t base = static_cast<std::uint64_t>(attempt) * 3;
  gendata::Random tree_random(gendata::stream_seed(s.seed, base));
  gendata::Random root_random(gendata::stream_seed(s.seed, base + 1));
  gendata::Random mutation_random(gendata::stream_seed(s.seed, base + 2));
  const gendata::Tree tree = gendata::random_tree(s.number_samples, s.model, s.depth, tree_random);
  std::vector<const Enzyme*> offered = s.use;
  if (offered.empty()) {
    // The pointers stay valid because enzyme_table returns a static table that does not change
    // once built.
    for (const Enzyme& e : gendata::enzyme_table()) offered.push_back(&e);
  }
  // Every leaf scanned once for all the enzymes offered.
  const std::vector<std::vector<std::vector<std::uint32_t>>> found = gendata::find_sites(
      gendata::evolve(tree, gendata::random_sequence(s.length, root_random), mutation_random), offered);
  // The caller passes the same object to every attempt, so what a failed one left must go.
  data->chosen.clear();
  data->skipped.clear();
  data->attempt = attempt;
  const char* kind = s.fragments ? "fragment" : "site";
  for (std::size_t e = 0; e < offered.size(); ++e) {
    const Enzyme* enzyme = offered[e];
    const std::vector<std::vector<std::uint32_t>>& sites = found[e];
    Counts counts = s.fragments ? gendata::fragment_counts(sites) : gendata::site_counts(sites);
    const std::string why = gendata::estimability(counts, s.number_samples, kind);
    if (why.empty()) {
      data->chosen.push_back({enzyme, std::move(counts)});
      // Stops at the number asked for, so later enzymes are neither judged nor listed as skipped.
      // With --use that number is the length of the list, and the loop gets here only when all of
      // them have passed.
      if (data->chosen.size() == s.number_enzymes) break;
      continue;
    }
    *reason = std::string(enzyme->name) + ": " + why;
    // An enzyme asked for by name cannot be replaced by another, so one failure ends the attempt,
    // with that enzyme's reason kept for main.
    if (!s.use.empty()) return false;
    data->skipped.push_back(enzyme->name);
  }
  // Reached with too few only from the default list. The summary then replaces the reason of the
  // last enzyme that failed.
  if (data->chosen.size() < s.number_enzymes) {
    *reason = "only " + std::to_string(data->chosen.size()) + " of the " +
              std::to_string(gendata::enzyme_table().size()) + " enzymes give estimable counts";
    return false;
  }

  // The true distances of all n(n-1)/2 pairs, 66 for 12 samples, for the comment at the head of
  // the file. With at least 2 samples there is at least one pair, so the division below is never
  // by zero.
  double sum = 0.0;
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < s.number_samples; ++i) {
    for (std::size_t j = i + 1; j < s.number_samples; ++j, ++pairs) {
      const double d = gendata::tree_distance(tree, i, j);
      // The first pair sets both ends of the range, so the starting values of the fields play no
      // part.
      if (pairs == 0 || d < data->distance_min) data->distance_min = d;
      if (pairs == 0 || d > data->distance_max) data->distance_max = d;
      sum += d;
    }
  }
  data->distance_mean = sum / static_cast<double>(pairs);
  return true;
}

// Writes one long comment and then the entries. The comment opened by the first fprintf is closed
// only by the line with the seed, so whatever is printed between them becomes part of it.
void write_file(std::FILE* out, const Settings& s, const Data_set& data, const std::string& command) {
  const char* kind = s.fragments ? "fragment" : "site";
  std::fprintf(out,
      "/* kelvo input: simulated restriction-%s data of %zu samples and %zu enzyme%s.\n"
      "   Made by: %s\n"
      "   Tree: random %s tree, the root %g substitutions per site above\n"
      "         the samples; true distances between samples %.5f to %.5f, mean %.5f.\n"
      "   Sequences: a random circular root sequence of %zu bases with Jukes-Cantor\n"
      "         substitutions along the tree.\n",
      kind, s.number_samples, s.number_enzymes, s.number_enzymes == 1 ? "" : "s", command.c_str(),
      s.model == gendata::Tree_model::YULE ? "Yule (pure-birth)" : "coalescent", s.depth,
      data.distance_min, data.distance_max, data.distance_mean, s.length);
  if (s.fragments) {
    std::fprintf(out,
        "   Fragments: the sites cut the circle into as many fragments, each from one site\n"
        "         to the next; two samples share a fragment when both of its ends coincide.\n"
        "         Sites are positions where the recognition sequence stands on either strand.\n");
  } else {
    std::fprintf(out,
        "   Sites: a position where the recognition sequence stands on either strand; two\n"
        "         samples share a site when both have it at the same position.\n");
  }
  std::fprintf(out,
      "   r: bases of the recognition sequence, where a two-fold letter (R Y S W K M)\n"
      "         counts 1/2 and N nothing.\n"
      "   Every enzyme gives every sample a %s and every pair a shared one.\n",
      kind);
  // Only the default list can have skipped enzymes, since with --use a failure ends the attempt.
  if (!data.skipped.empty()) {
    std::string line = "   Left out for lack of such counts:";
    for (const std::string& name : data.skipped) {
      // The 1 is the space before the name. A name that would take the line past 78 characters
      // starts a new, indented one.
      if (line.size() + name.size() + 1 > 78) {
        std::fprintf(out, "%s\n", line.c_str());
        line = "        ";
      }
      line += " " + name;
    }
    std::fprintf(out, "%s\n", line.c_str());
  }
  std::fprintf(out, "   Seed %llu, attempt %d. */\n\n", static_cast<unsigned long long>(s.seed),
               data.attempt + 1);

  // The entries through the one writer of kelvo input files, in this
  // program's layout: an empty line before each, the counts in columns.
  formats::Layout layout;
  layout.table = formats::Table_style::COLUMNS;
  layout.blank_before_entry = true;
  layout.wrap_samples = 78;
  layout.kind = kind;
  std::string text;
  formats::append_type(text, s.fragments ? RESTRICTION_FRAGMENT : RESTRICTION_SITE);
  // With --numbers the names are empty, so the file gives just the number of samples.
  if (s.numbers) text += "#S = " + std::to_string(s.number_samples) + "\n";
  else formats::append_samples(text, s.names, layout);
  for (const Chosen& c : data.chosen) {
    // The r value is worked out from the same site text that stands in the entry's title, so the
    // two cannot disagree.
    formats::append_entry(text, c.enzyme->name + " " + c.enzyme->site,
                          enzymes::r_text(gendata::r_value(c.enzyme->site)), c.counts.per_sample,
                          c.counts.shared, layout);
  }
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace

// Ends with 2 for a usage error and with 1 when no attempt succeeds; otherwise the status comes
// from the cli function that finishes the output.
int main(int argc, char** argv) {
  Settings s;
  if (const Step step = parse(argc, argv, s); step != Step::GO_ON) return exit_status(step);
  Data_set data;
  std::string reason;
  bool found = false;
  // The settings stay the same and only the attempt number changes, which gives other streams.
  // After a failure in all the attempts, the same command would fail again, hence the advice
  // printed below.
  for (int attempt = 0; attempt < ATTEMPTS && !found; ++attempt) {
    found = try_data_set(s, attempt, &data, &reason);
  }
  if (!found) {
    std::fprintf(stderr,
                 "%s: no estimable data in %d attempts (last: %s);\n"
                 "  try a smaller --depth, a longer --length, or fewer samples or enzymes\n",
                 PROGRAM, ATTEMPTS, reason.c_str());
    return 1;
  }

  // A file is written beside its name and put in place only when complete,
  // so that a full disk or an interrupt leaves an earlier one as it was.
  const std::string command = formats::command_line(PROGRAM, argc, argv, 76);
  // The output is opened only now, after the data have been found, so a run that fails earlier
  // leaves an existing file untouched.
  return cli::stream_output(
      PROGRAM, [&](std::FILE* out) { write_file(out, s, data, command); },
      s.output.empty() ? nullptr : s.output.c_str());
}
