// kelvo-replicates: runs the bootstrap cycles of a kelvo run for an input file
// and writes the tree of every counted replicate as one Newick line, in cycle
// order, to upgma.boot.nwk and nj.boot.nwk, and the data's tree of each
// method with its supports and full lengths to upgma.supports.nwk and
// nj.supports.nwk; on request also every counted replicate's distance matrix,
// for PHYLIP's programs. The cycles are kelvo's own (the same weights from the
// same seed, the same estimator and tree builders, the same replicates left
// out, on every processor), so the replicate files give back the counts of
// kelvo's tree files.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "driver/CYCLES.hpp"
#include "driver/DIALOGUE.hpp"
#include "driver/DISTRUN.hpp"
#include "driver/OUTFILE.hpp"
#include "driver/RUNSET.hpp"
#include "driver/SETUP.hpp"
#include "driver/TREERUN.hpp"
#include "input/GETNUM.hpp"
#include "tools/cli/WRITEOUT.hpp"
#include "tools/cli/OPTIONS.hpp"
#include "tools/cli/READINPUT.hpp"
#include "tools/formats/DISTMATRIX.hpp"
#include "tools/formats/NWKWRITE.hpp"
#include "tools/replicates/REPLICATES.hpp"

namespace replicates {

namespace {

const char* const USAGE =
    "usage: kelvo-replicates [--upgma] [--nj] -r N -s SEED [-o PREFIX] [--percent]\n"
    "                        [--matrices FILE [--numbers] [--saturated VALUE]] FILE.dat\n"
    "  runs the bootstrap cycles of kelvo -fFILE.dat -tu -tn -rN -sSEED and writes the\n"
    "  tree of every counted replicate, one Newick line each, to upgma.boot.nwk and\n"
    "  nj.boot.nwk, and the data's trees with their supports and full lengths to\n"
    "  upgma.supports.nwk and nj.supports.nwk\n"
    "  --upgma     the UPGMA replicates (without --upgma and --nj: both)\n"
    "  --nj        the neighbor-joining replicates\n"
    "  -r N        replicates per tree, 1 to 65535\n"
    "  -s SEED     the seed as kelvo takes it: its low 16 bits, a positive value negated\n"
    "  -o, --output PREFIX\n"
    "              write PREFIX.upgma.boot.nwk, PREFIX.upgma.supports.nwk and so on\n"
    "  --percent   supports as percentages of the counted replicates instead of counts\n"
    "  --matrices FILE\n"
    "              also every counted replicate's distance matrix, as PHYLIP's multiple\n"
    "              data sets (kelvo-export phylip's form); with --upgma or --nj\n"
    "  --numbers   --matrices: the sample numbers 1, 2, ... as names\n"
    "  --saturated VALUE\n"
    "              --matrices: write VALUE for a distance that cannot be estimated\n"
    "              (refused by default)\n"
    "  FILE.dat    a kelvo input file of restriction-site data with at least 10 enzymes;\n"
    "              - reads the standard input\n"
    "  -h, --help  print this text\n"
    "  --version   print the version of kelvo-replicates\n";

// kelvo runs no bootstrap with fewer enzymes.
constexpr unsigned MINIMUM_ENZYMES = 10;

// getnum writes the type only for a valid "?T" entry.
constexpr Datatype TYPE_UNTOUCHED = static_cast<Datatype>(0xFFFF);

void remove_temporaries();

// Storage is refused: say so, leave no temporary behind and stop.
void out_of_storage() {
  std::fputs("kelvo-replicates: out of memory\n", stderr);
  remove_temporaries();
  std::exit(1);
}

int usage_error(const std::string& text) { return cli::usage_error("kelvo-replicates", text); }

enum Key { UPGMA, NJ, REPLICATIONS, SEED, OUTPUT, PERCENT, MATRICES, NUMBERS, SATURATED_VALUE };

const cli::Option OPTIONS[] = {
    {UPGMA, '\0', "upgma"},
    {NJ, '\0', "nj"},
    {REPLICATIONS, 'r', nullptr, cli::Value::REQUIRED, "a number of replicates"},
    {SEED, 's', nullptr, cli::Value::REQUIRED, "a seed"},
    {OUTPUT, 'o', "output", cli::Value::REQUIRED, "a prefix"},
    {PERCENT, '\0', "percent"},
    {MATRICES, '\0', "matrices", cli::Value::REQUIRED, "a file name"},
    {NUMBERS, '\0', "numbers"},
    {SATURATED_VALUE, '\0', "saturated", cli::Value::REQUIRED, "a number"},
};

struct Options {
  bool upgma = false;
  bool nj = false;
  bool replications_given = false;
  bool seed_given = false;
  std::uint16_t number_replications = 0;
  std::int16_t idum = 0;
  std::string prefix;
  const char* path = nullptr;
  formats::Support support = formats::Support::COUNTS;
  std::string matrices;  // empty: no matrices
  formats::Matrixoptions matrix_options;
  bool numbers_given = false;
  bool saturated_given = false;
};

// A finite number as the whole text, as kelvo-export takes --saturated.
bool parse_number(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && errno == 0 && !formats::is_saturated(value) && -value < SATURATED;
}

// Decimal digits only, 1 to 65535.
bool parse_replications(const std::string& text, std::uint16_t& value) {
  if (text.empty() || text.size() > 5) return false;
  unsigned long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v < 1 || v > 65535) return false;
  value = static_cast<std::uint16_t>(v);
  return true;
}

// An integer with an optional sign, reduced as kelvo's "-s" reduces it.
bool parse_seed(const std::string& text, std::int16_t& idum) {
  std::size_t k = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (k == text.size()) return false;
  for (; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
  }
  const std::int16_t seed = option_signed(text.c_str());
  idum = seed >= 0 ? static_cast<std::int16_t>(-seed) : seed;
  return true;
}

// -1 when the options are complete, otherwise the exit status once --help,
// --version or a usage error has been printed.
int parse_options(int argc, char** argv, Options& options) {
  cli::Command_line line;
  if (const cli::Parse parse = cli::parse_command_line({"kelvo-replicates", USAGE}, OPTIONS, argc, argv, line);
      parse != cli::Parse::RUN) {
    return cli::exit_status(parse);
  }
  for (const cli::Given& given : line.options) {
    const std::string value = given.value != nullptr ? given.value : "";
    switch (given.key) {
      case UPGMA:
        options.upgma = true;
        break;
      case NJ:
        options.nj = true;
        break;
      case REPLICATIONS:
        if (!parse_replications(value, options.number_replications)) {
          return usage_error("-r " + value + ": the number of replicates must be 1 to 65535");
        }
        options.replications_given = true;
        break;
      case SEED:
        if (!parse_seed(value, options.idum)) {
          return usage_error("-s " + value + ": the seed must be an integer");
        }
        if (options.idum == 0) {
          return usage_error("-s " + value +
                             ": the seed is 0 in 16 bits, which kelvo does not take; choose another");
        }
        options.seed_given = true;
        break;
      case OUTPUT:
        options.prefix = value;
        if (options.prefix.empty()) return usage_error(given.spelled + " needs a prefix");
        break;
      case PERCENT:
        options.support = formats::Support::PERCENT;
        break;
      case MATRICES:
        options.matrices = value;
        if (options.matrices.empty()) return usage_error(given.spelled + " needs a file name");
        break;
      case NUMBERS:
        options.matrix_options.numbers = true;
        options.numbers_given = true;
        break;
      case SATURATED_VALUE:
        if (!parse_number(value, options.matrix_options.saturated_value)) {
          return usage_error(given.spelled + " " + value + ": not a finite number");
        }
        options.matrix_options.saturation = formats::Saturation::VALUE;
        options.saturated_given = true;
        break;
    }
  }
  if (line.operands.size() > 1) return usage_error("more than one input file");
  if (!line.operands.empty()) options.path = line.operands.front();
  if (options.path == nullptr) return usage_error("no input file");
  if (!options.replications_given) return usage_error("no number of replicates (-r N)");
  if (!options.seed_given) return usage_error("no seed (-s SEED)");
  if (options.matrices.empty() && (options.numbers_given || options.saturated_given)) {
    return usage_error(std::string(options.numbers_given ? "--numbers" : "--saturated") +
                       " is for the matrices: give --matrices FILE");
  }
  if (!options.upgma && !options.nj) options.upgma = options.nj = true;
  // The two trees' cycles draw different replicates: the matrices are one's.
  if (!options.matrices.empty() && options.upgma && options.nj) {
    return usage_error("--matrices: give --upgma or --nj, the tree whose replicates they are");
  }
  return -1;
}

// One output file, written beside its name and put in place when complete.
struct Output {
  std::string name;
  Outfile outfile;
  bool open = false;
  int reason = 0;  // the errno of the first write that failed
};

void put(Output& output, const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), output.outfile.stream) != text.size() &&
      output.reason == 0) {
    output.reason = errno;
  }
}

// "cannot write NAME", with the system's reason where it gave one.
void cannot_write(const Output& output, int reason) {
  if (reason == 0) reason = output.reason;
  if (reason != 0) {
    std::fprintf(stderr, "kelvo-replicates: cannot write %s: %s\n", output.name.c_str(),
                 std::strerror(reason));
  } else {
    std::fprintf(stderr, "kelvo-replicates: cannot write %s\n", output.name.c_str());
  }
}

// The files of one method: its replicate trees, the data's tree with its
// supports and, for the one method asked, the replicates' matrices.
struct Replicate_file {
  Output trees;
  Output supports;
  formats::Rooting rooting = formats::Rooting::NJ;
  Output* matrices = nullptr;
  const std::vector<std::string>* names = nullptr;
  unsigned written = 0;
};

// The files of the run; a run that fails removes the temporaries of those
// not put in place.
std::vector<Replicate_file> files;
Output matrices_file;
formats::Matrixoptions matrix_options;  // the matrices' names and saturated cells
bool matrices_failed = false;

void remove_temporary(Output& output) {
  if (output.open && !output.outfile.temp_name.empty()) std::remove(output.outfile.temp_name.c_str());
}

void remove_temporaries() {
  for (Replicate_file& file : files) {
    remove_temporary(file.trees);
    remove_temporary(file.supports);
  }
  remove_temporary(matrices_file);
}

// The text of one matrix in strict PHYLIP, as kelvo-export writes it: 0, or
// 1 with the reason when the names or a saturated cell cannot be written.
int matrix_text(const std::vector<std::string>& names, const Utmtx& distances, std::string& text,
                std::string& error) {
  const std::vector<double> values(distances.data, distances.data + distances.size);
  return formats::write_phylip_matrix(matrix_options, false, values, formats::matrix_names(names, matrix_options.numbers), text,
                             error);
}

void take_tree(void* context, unsigned, const Btbrnlist& tree, const Utmtx& distances) {
  auto* file = static_cast<Replicate_file*>(context);
  const std::string line = replicate_newick(tree, *file->names, file->rooting);
  put(file->trees, line);
  if (file->matrices != nullptr) {
    // The data's matrix passed already: a counted replicate has a saturated
    // distance only where the data have one, and the same names.
    std::string text;
    std::string error;
    if (matrix_text(*file->names, distances, text, error) != 0) matrices_failed = true;
    put(*file->matrices, text);
  }
  ++file->written;
}

// The pre-scan and the refusal of files that kelvo runs no bootstrap on.
int scan_input(const Options& options, Runset* run) {
  Datatype type_data = TYPE_UNTOUCHED;
  if (getnum(options.path, &type_data, &run->number_restriction_enzymes, &run->number_samples,
             &run->size_sample_names) != 0) {
    std::fprintf(stderr, "kelvo-replicates: %s: cannot obtain the parameters of the file\n",
                 options.path);
    return 1;
  }
  const char* refusal = nullptr;
  if (type_data == TYPE_UNTOUCHED) {
    refusal = "no valid type of data (?T) is registered";
  } else if (type_data == RESTRICTION_FRAGMENT) {
    refusal = "fragment data: kelvo runs no bootstrap on restriction fragments";
  }
  if (refusal != nullptr) {
    std::fprintf(stderr, "kelvo-replicates: %s: %s\n", options.path, refusal);
    return 1;
  }
  if (run->number_restriction_enzymes < MINIMUM_ENZYMES) {
    std::fprintf(stderr,
                 "kelvo-replicates: %s: %u restriction enzymes: kelvo runs no bootstrap with "
                 "fewer than %u\n",
                 options.path, unsigned{run->number_restriction_enzymes}, MINIMUM_ENZYMES);
    return 1;
  }
  if (run->number_samples < 3) {
    std::fprintf(stderr, "kelvo-replicates: %s: %u samples: a tree needs at least 3\n",
                 options.path, unsigned{run->number_samples});
    return 1;
  }
  run->infile = options.path;
  run->binfile = TRUE;
  run->type_data = RESTRICTION_SITE;
  run->type_registered = true;
  run->number_replications = options.number_replications;
  run->idum = options.idum;
  run->bupgma = options.upgma ? TRUE : FALSE;
  run->bnjt = options.nj ? TRUE : FALSE;
  derive_sizes(run);
  return 0;
}

int open_file(Output* file) {
  if (open_replaced_file(file->name.c_str(), &file->outfile) != 0) {
    std::fprintf(stderr, "kelvo-replicates: cannot create %s: %s\n", file->name.c_str(),
                 std::strerror(errno));
    return 1;
  }
  file->open = true;
  return 0;
}

// The matrices are refused before any cycle when the data's own matrix cannot
// be written.
int check_matrices(const Options& options, const Runrecords& records,
                   const std::vector<std::string>& names) {
  std::string text;
  std::string error;
  if (matrix_text(names, *records.dst, text, error) == 0) return 0;
  std::fprintf(stderr, "kelvo-replicates: %s: --matrices %s: %s\n", options.path,
               options.matrices.c_str(), error.c_str());
  return 1;
}

// The data's tree with the supports of its counted replicates.
void write_supports(const Options& options, const Runset& run, const Runrecords& records,
                    Replicate_file& file) {
  const std::string text = supports_newick(*records.brnlist1, *file.names, file.rooting,
                                           run.number_counted, options.support);
  put(file.supports, text);
}

// Everything between the allocation and the release of the storage, as kelvo
// runs it for site data: the data, their distances, then per tree the data's
// tree and its cycles, UPGMA first so that NJ continues the random sequence.
int run_replicates(const Options& options, Runset* run, const Runrecords& records) {
  if (load_data(run, records) != 0) return 1;
  if (estimate_site_distances(*run, records, true) != 0) return 1;
  std::vector<std::string> names;
  for (unsigned k = 0; k < run->number_samples; ++k) names.emplace_back(records.otulist->name[k]);
  if (!options.matrices.empty() && check_matrices(options, records, names) != 0) return 1;
  std::fputs(formats::quoted_names_note("kelvo-replicates", names).c_str(), stderr);
  for (Replicate_file& file : files) {
    const Treemethod method = file.rooting == formats::Rooting::UPGMA ? UPGMA_TREE : NJ_TREE;
    file.names = &names;
    if (build_tree(method, *run, records) != 0) return 1;
    if (check_data_tree(method, *run, records) != 0) return 1;
    const Replicate_consumer consumer{take_tree, &file};
    if (bootstrap_cycles(method, run, records, &consumer) != 0) return 1;
    write_supports(options, *run, records, file);
  }
  if (matrices_failed) {
    std::fprintf(stderr, "kelvo-replicates: cannot write the matrices to %s\n",
                 options.matrices.c_str());
    return 1;
  }
  return 0;
}

// Every output file in the order of the run: per method its trees and
// supports, then the matrices.
std::vector<Output*> outputs() {
  std::vector<Output*> all;
  for (Replicate_file& file : files) {
    all.push_back(&file.trees);
    all.push_back(&file.supports);
  }
  if (!matrices_file.name.empty()) all.push_back(&matrices_file);
  return all;
}

// Opens the files, runs the cycles and puts the files in place: 0, or 1
// after the failure's message, with the temporaries left for the caller.
int write_replicates(const Options& options, Runset* run) {
  for (Output* output : outputs()) {
    if (open_file(output) != 0) return 1;
  }

  int status = 0;
  {
    Runstorage storage;
    const Runrecords records = storage.records();
    if (allocate_storage(*run, records) != 0) return 1;
    storage.allocated = true;
    status = run_replicates(options, run, records);
  }
  if (status != 0) return 1;

  // Put in place only once every file is complete: a full disk shows in the
  // flush of the last buffers, before any file is renamed.
  for (Output* output : outputs()) {
    errno = 0;
    if (std::fflush(output->outfile.stream) != 0 || std::ferror(output->outfile.stream) != 0) {
      cannot_write(*output, errno);
      return 1;
    }
  }
  int failed = 0;
  for (Output* output : outputs()) {
    output->open = false;
    if (commit_outfile(&output->outfile) != 0) {
      cannot_write(*output, output->outfile.error);
      failed = 1;
    }
  }
  if (failed != 0) return failed;
  for (const Replicate_file& file : files) {
    const char* method = file.rooting == formats::Rooting::UPGMA ? "UPGMA" : "NJ";
    std::printf("\r kelvo-replicates: %u %s trees written to %s\n", file.written, method,
                file.trees.name.c_str());
    std::printf("\r kelvo-replicates: the %s tree of the data with its supports written to %s\n",
                method, file.supports.name.c_str());
    if (file.matrices != nullptr) {
      std::printf("\r kelvo-replicates: %u distance matrices written to %s\n", file.written,
                  file.matrices->name.c_str());
    }
  }
  return 0;
}

}  // namespace

namespace {

int run(int argc, char** argv) {
  std::set_new_handler(out_of_storage);
  if (argc < 2) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  Options options;
  if (const int status = parse_options(argc, argv, options); status >= 0) return status;
  Runset run;
  if (cli::hold_kelvo_input("kelvo-replicates", options.path) != 0) return 1;
  if (scan_input(options, &run) != 0) return 1;

  const std::string stem = options.prefix.empty() ? std::string() : options.prefix + ".";
  for (const formats::Rooting rooting : {formats::Rooting::UPGMA, formats::Rooting::NJ}) {
    if (!(rooting == formats::Rooting::UPGMA ? options.upgma : options.nj)) continue;
    const std::string method = rooting == formats::Rooting::UPGMA ? "upgma" : "nj";
    Replicate_file file;
    file.trees.name = stem + method + ".boot.nwk";
    file.supports.name = stem + method + ".supports.nwk";
    file.rooting = rooting;
    if (!options.matrices.empty()) file.matrices = &matrices_file;
    files.push_back(file);
  }
  matrices_file.name = options.matrices;
  matrix_options = options.matrix_options;
  const int status = write_replicates(options, &run);
  if (status != 0) remove_temporaries();
  return status;
}

}  // namespace

// The standard output is checked once more at the end: a result, a usage text
// or progress lines that a full device refused make the end a failure.

}  // namespace replicates

int main(int argc, char** argv) { return cli::end_standard_output("kelvo-replicates", replicates::run(argc, argv)); }
