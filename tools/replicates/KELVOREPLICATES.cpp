// kelvo-replicates: runs the bootstrap cycles of a kelvo run for an input file
// and writes the tree of every replicate as one Newick line, in cycle order,
// to upgma.boot.nwk and nj.boot.nwk. The cycles are kelvo's own (the same
// weights from the same seed, the same estimator and tree builders, on every
// processor), so the replicate files give back the counts of kelvo's tree files.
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
#include "tools/cli/OPTIONS.hpp"
#include "tools/cli/READINPUT.hpp"
#include "tools/formats/NWKWRITE.hpp"
#include "tools/replicates/REPLICATES.hpp"

namespace {

const char* const USAGE =
    "usage: kelvo-replicates [--upgma] [--nj] -r N -s SEED [-o PREFIX] FILE.dat\n"
    "  runs the bootstrap cycles of kelvo -fFILE.dat -tu -tn -rN -sSEED and writes the\n"
    "  tree of every replicate, one Newick line each, to upgma.boot.nwk and nj.boot.nwk\n"
    "  --upgma     the UPGMA replicates (without --upgma and --nj: both)\n"
    "  --nj        the neighbor-joining replicates\n"
    "  -r N        replicates per tree, 1 to 65535\n"
    "  -s SEED     the seed as kelvo takes it: its low 16 bits, a positive value negated\n"
    "  -o, --output PREFIX\n"
    "              write PREFIX.upgma.boot.nwk and PREFIX.nj.boot.nwk\n"
    "  FILE.dat    a kelvo input file of restriction-site data with at least 10 enzymes;\n"
    "              - reads the standard input\n"
    "  -h, --help  print this text\n"
    "  --version   print the version of kelvo-replicates\n";

// kelvo runs no bootstrap with fewer enzymes.
constexpr unsigned MINIMUM_ENZYMES = 10;

// getnum writes the type only for a valid "?T" entry.
constexpr Datatype TYPE_UNTOUCHED = static_cast<Datatype>(0xFFFF);

void out_of_storage() {
  std::fputs("kelvo-replicates: out of memory\n", stderr);
  std::exit(1);
}

int usage_error(const std::string& text) { return cli::usage_error("kelvo-replicates", text); }

enum Key { UPGMA, NJ, REPLICATIONS, SEED, OUTPUT };

const cli::Option OPTIONS[] = {
    {UPGMA, '\0', "upgma"},
    {NJ, '\0', "nj"},
    {REPLICATIONS, 'r', nullptr, cli::Value::REQUIRED, "a number of replicates"},
    {SEED, 's', nullptr, cli::Value::REQUIRED, "a seed"},
    {OUTPUT, 'o', "output", cli::Value::REQUIRED, "a prefix"},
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
};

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
    }
  }
  if (line.operands.size() > 1) return usage_error("more than one input file");
  if (!line.operands.empty()) options.path = line.operands.front();
  if (options.path == nullptr) return usage_error("no input file");
  if (!options.replications_given) return usage_error("no number of replicates (-r N)");
  if (!options.seed_given) return usage_error("no seed (-s SEED)");
  if (!options.upgma && !options.nj) options.upgma = options.nj = true;
  return -1;
}

// One replicate file, written beside its name and put in place when complete.
struct Replicate_file {
  std::string name;
  Rooting rooting = Rooting::NJ;
  Outfile outfile;
  bool open = false;
  const std::vector<std::string>* names = nullptr;
  unsigned written = 0;
};

// The files of the run. They outlive main, so that the end of the program,
// also inside a cycle where an estimate ends it, removes the temporaries of
// those not put in place.
std::vector<Replicate_file> files;

void remove_temporaries() {
  for (Replicate_file& file : files) {
    if (file.open && !file.outfile.temp_name.empty()) std::remove(file.outfile.temp_name.c_str());
  }
}

void take_tree(void* context, unsigned, const Btbrnlist& tree) {
  auto* file = static_cast<Replicate_file*>(context);
  const std::string line = replicate_newick(tree, *file->names, file->rooting);
  std::fwrite(line.data(), 1, line.size(), file->outfile.stream);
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

int open_file(Replicate_file* file) {
  if (open_replaced_file(file->name.c_str(), &file->outfile) != 0) {
    std::fprintf(stderr, "kelvo-replicates: cannot create %s: %s\n", file->name.c_str(),
                 std::strerror(errno));
    return 1;
  }
  file->open = true;
  return 0;
}

// Everything between the allocation and the release of the storage, as kelvo
// runs it for site data: the data, their distances, then per tree the data's
// tree and its cycles, UPGMA first so that NJ continues the random sequence.
int run_replicates(Runset* run, const Runrecords& records) {
  if (load_data(run, records) != 0) return 1;
  if (estimate_site_distances(*run, records, true) != 0) return 1;
  std::vector<std::string> names;
  for (unsigned k = 0; k < run->number_samples; ++k) names.emplace_back(records.otulist->name[k]);
  std::fputs(quoted_names_note("kelvo-replicates", names).c_str(), stderr);
  for (Replicate_file& file : files) {
    const Treemethod method = file.rooting == Rooting::UPGMA ? UPGMA_TREE : NJ_TREE;
    file.names = &names;
    if (build_tree(method, *run, records) != 0) return 1;
    const Replicate_consumer consumer{take_tree, &file};
    if (bootstrap_cycles(method, run, records, &consumer) != 0) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(out_of_storage);
  if (argc < 2) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  Options options;
  if (const int status = parse_options(argc, argv, options); status >= 0) return status;
  Runset run;
  if (hold_kelvo_input("kelvo-replicates", options.path) != 0) return 1;
  if (scan_input(options, &run) != 0) return 1;

  const std::string stem = options.prefix.empty() ? std::string() : options.prefix + ".";
  if (options.upgma) files.push_back({stem + "upgma.boot.nwk", Rooting::UPGMA, {}, false, nullptr, 0});
  if (options.nj) files.push_back({stem + "nj.boot.nwk", Rooting::NJ, {}, false, nullptr, 0});
  std::atexit(remove_temporaries);
  for (Replicate_file& file : files) {
    if (open_file(&file) != 0) return 1;
  }

  int status = 0;
  {
    Runstorage storage;
    const Runrecords records = storage.records();
    if (allocate_storage(run, records) != 0) return 1;
    storage.allocated = true;
    status = run_replicates(&run, records);
  }
  if (status != 0) return 1;

  // Put in place only once every file is complete: a full disk shows in the
  // flush of the last buffers, before any file is renamed.
  for (Replicate_file& file : files) {
    if (std::fflush(file.outfile.stream) != 0 || std::ferror(file.outfile.stream) != 0) {
      std::fprintf(stderr, "kelvo-replicates: cannot write %s\n", file.name.c_str());
      return 1;
    }
  }
  int failed = 0;
  for (Replicate_file& file : files) {
    file.open = false;
    if (commit_outfile(&file.outfile) != 0) {
      std::fprintf(stderr, "kelvo-replicates: cannot write %s\n", file.name.c_str());
      failed = 1;
      continue;
    }
    std::printf("\r kelvo-replicates: %u %s trees written to %s\n", file.written,
                file.rooting == Rooting::UPGMA ? "UPGMA" : "NJ", file.name.c_str());
  }
  return failed;
}
