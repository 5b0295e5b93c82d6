// kelvo-digest: the restriction sites (or fragments) of named enzymes in
// aligned DNA sequences, written as a kelvo input file: per enzyme the
// count of each sample and the count each pair shares.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "driver/OUTFILE.hpp"
#include "tools/cli/WRITEOUT.hpp"
#include "tools/enzymes/DIGEST.hpp"
#include "tools/cli/OPTIONS.hpp"
#include "tools/digest/DIGESTFILE.hpp"
#include "tools/formats/KELVOFILE.hpp"
#include "tools/enzymes/ENZCHOICE.hpp"
#include "tools/enzymes/ENZTABLE.hpp"
#include "tools/enzymes/ENZYMES.hpp"
#include "tools/cli/WRITEOUT.hpp"
#include "tools/formats/FASTA.hpp"
#include "tools/formats/SITEMATRIX.hpp"

namespace digest {

namespace {

using enzymes::Enzyme;

constexpr const char* PROGRAM = "kelvo-digest";
constexpr std::size_t MAXIMUM_SAMPLES = 256;
constexpr std::size_t MAXIMUM_ENZYMES = 65535;
constexpr std::uint32_t MAXIMUM_COUNT = 65535;

const char* const USAGE =
    "usage: kelvo-digest [options] ALIGNMENT.fasta\n"
    "Writes a kelvo input file of the restriction sites (or fragments) that the named\n"
    "enzymes find in aligned DNA sequences (FASTA, plain or gzip; - reads the standard input).\n"
    "  -e, --enzymes A,B,...  the enzymes, case-insensitive (see --list-enzymes); all those\n"
    "                         of --enzyme-file when it is given without --enzymes; 'all'\n"
    "                         or 'sold' names a set of the table\n"
    "      --keep-isoschizomers  keep every enzyme of a recognition site, not only the first\n"
    "      --enzyme-file FILE the enzymes of FILE instead of the bundled table: the format\n"
    "                         of --list-enzymes, or REBASE's emboss_e format\n"
    "      --list-enzymes     print the enzyme table (name, site, cuts, sold, r) and end\n"
    "      --circular         the sequences are circular (mitochondrial, plastid genomes)\n"
    "      --fragments        fragment data: the enzymes' cuts on both strands cut each\n"
    "                         sequence into fragments, shared when both ends coincide\n"
    "      --unknown absent   score a site that an unknown base (N, an ambiguity code, ?)\n"
    "                         leaves open as absent (biased); by default such site\n"
    "                         positions are left out for every sample\n"
    "      --matrix FORMAT    write the scored 0/1 matrix of the site positions instead, for\n"
    "                         model-based programs: nexus (MrBayes) or phylip (IQ-TREE -st BIN)\n"
    "      --variable-only    the matrix without the columns present in every sample\n"
    "      --relaxed          phylip names whole, not in 10 characters\n"
    "      --partitions FILE  with --matrix phylip: a CHARSET per enzyme in FILE (IQ-TREE -p)\n"
    "  -o, --output FILE      write FILE, replaced only when complete, not the standard output\n"
    "  -h, --help             print this text\n"
    "      --version          print the version of kelvo-digest\n";

// How a step of the run ends: the run goes on, or it ends here, its message
// printed, with the status that main returns.
enum class Step : std::uint8_t { GO_ON, DONE, FAILED, USAGE_ERROR };

int exit_status(Step step) {
  switch (step) {
    case Step::DONE: return 0;
    case Step::USAGE_ERROR: return cli::EXIT_USAGE;
    case Step::GO_ON:
    case Step::FAILED: break;
  }
  return 1;
}

Step usage_error(const std::string& text) {
  cli::usage_error(PROGRAM, text);
  return Step::USAGE_ERROR;
}

Step failure(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, text.c_str());
  return Step::FAILED;
}

void out_of_storage() {
  std::fputs("kelvo-digest: out of memory\n", stderr);
  std::exit(1);
}

struct Settings {
  std::string enzymes;        // the --enzymes list as given
  bool have_enzymes = false;
  std::string enzyme_file;
  bool list = false;
  bool circular = false;
  bool fragments = false;
  bool unknown_absent = false;      // --unknown absent: today's scoring, biased
  bool keep_isoschizomers = false;
  std::string output;
  bool matrix = false;        // --matrix: the scored matrix instead of the kelvo file
  formats::Matrixformat format = formats::Matrixformat::NEXUS;
  bool variable_only = false;
  bool relaxed = false;
  std::string partitions;
  std::string input;
  bool have_input = false;
};

enum Key { ENZYMES, ENZYME_FILE, LIST_ENZYMES, CIRCULAR, FRAGMENTS, KEEP_ISOSCHIZOMERS, UNKNOWN, OUTPUT, MATRIX,
           VARIABLE_ONLY, RELAXED, PARTITIONS };

const cli::Option OPTIONS[] = {
    {ENZYMES, 'e', "enzymes", cli::Value::REQUIRED},
    {ENZYME_FILE, '\0', "enzyme-file", cli::Value::REQUIRED, "a file name"},
    {LIST_ENZYMES, '\0', "list-enzymes"},
    {CIRCULAR, '\0', "circular"},
    {FRAGMENTS, '\0', "fragments"},
    {KEEP_ISOSCHIZOMERS, '\0', "keep-isoschizomers"},
    {UNKNOWN, '\0', "unknown", cli::Value::REQUIRED},
    {OUTPUT, 'o', "output", cli::Value::REQUIRED, "a file name"},
    {MATRIX, '\0', "matrix", cli::Value::REQUIRED, "nexus or phylip"},
    {VARIABLE_ONLY, '\0', "variable-only"},
    {RELAXED, '\0', "relaxed"},
    {PARTITIONS, '\0', "partitions", cli::Value::REQUIRED, "a file name"},
};

Step parse(int argc, char** argv, Settings& s) {
  cli::Command_line line;
  if (const cli::Parse parse = cli::parse_command_line({PROGRAM, USAGE}, OPTIONS, argc, argv, line);
      parse != cli::Parse::RUN) {
    return parse == cli::Parse::DONE ? Step::DONE : Step::USAGE_ERROR;
  }
  for (const cli::Given& given : line.options) {
    switch (given.key) {
      case ENZYMES:
        s.enzymes = given.value;
        s.have_enzymes = true;
        break;
      case ENZYME_FILE:
        s.enzyme_file = given.value;
        if (s.enzyme_file.empty()) return usage_error("--enzyme-file needs a file name");
        break;
      case LIST_ENZYMES:
        s.list = true;
        break;
      case CIRCULAR:
        s.circular = true;
        break;
      case FRAGMENTS:
        s.fragments = true;
        break;
      case KEEP_ISOSCHIZOMERS:
        s.keep_isoschizomers = true;
        break;
      case UNKNOWN: {
        const std::string mode = given.value;
        if (mode == "absent") s.unknown_absent = true;
        else if (mode == "left-out") s.unknown_absent = false;
        else return usage_error("--unknown is absent or left-out, not '" + mode + "'");
        break;
      }
      case OUTPUT:
        s.output = given.value;
        if (s.output.empty()) return usage_error("-o needs a file name");
        break;
      case MATRIX:
        if (!formats::matrix_format_from_name(given.value, s.format)) {
          return usage_error(std::string("--matrix needs nexus or phylip, not '") + given.value + "'");
        }
        s.matrix = true;
        break;
      case VARIABLE_ONLY:
        s.variable_only = true;
        break;
      case RELAXED:
        s.relaxed = true;
        break;
      case PARTITIONS:
        s.partitions = given.value;
        if (s.partitions.empty()) return usage_error("--partitions needs a file name");
        break;
    }
  }
  if (line.operands.size() > 1) {
    return usage_error(std::string("more than one alignment: '") + line.operands[0] + "' and '" + line.operands[1] + "'");
  }
  if (!line.operands.empty()) {
    s.input = line.operands.front();
    s.have_input = true;
  }
  if (!s.list && !s.have_input) return usage_error("no alignment");
  if (s.matrix && s.fragments) {
    return usage_error("--fragments and --matrix exclude each other: fragments are not independent characters");
  }
  if (!s.matrix && (s.variable_only || s.relaxed || !s.partitions.empty())) {
    return usage_error("--variable-only, --relaxed and --partitions need --matrix");
  }
  if (s.format != formats::Matrixformat::PHYLIP && (s.relaxed || !s.partitions.empty())) {
    return usage_error("--relaxed and --partitions are for --matrix phylip; NEXUS carries whole names and CHARSETs");
  }
  return Step::GO_ON;
}

// A sequence without its gaps. The alignment column of each base is not
// kept (it would take four bytes a base) but found when a site is placed:
// one bit per column tells a base from a gap, and the bases before every
// block of columns lead to the block that holds a base.
struct Sample {
  static constexpr std::size_t BLOCK_WORDS = 8;          // 512 columns
  std::vector<std::uint8_t> bases;       // the ungapped sequence as base codes
  std::vector<std::uint64_t> filled;     // bit c: column c holds a base
  std::vector<std::uint32_t> before;     // bases before each block of columns
  std::size_t unscorable = 0;            // coded letters: N, '?', ambiguity codes

  // The column of the base at position p.
  std::uint32_t column(std::uint32_t p) const {
    const auto block = static_cast<std::size_t>(std::upper_bound(before.begin(), before.end(), p) - before.begin()) - 1;
    std::uint32_t rest = p - before[block];
    for (std::size_t w = block * BLOCK_WORDS;; ++w) {
      std::uint64_t word = filled[w];
      const auto here = static_cast<std::uint32_t>(std::popcount(word));
      if (rest < here) {
        for (; rest > 0; --rest) word &= word - 1;
        return static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(word)));
      }
      rest -= here;
    }
  }

  // The column of the next base after the one in column c.
  std::uint32_t next_column(std::uint32_t c) const {
    std::size_t w = (static_cast<std::size_t>(c) + 1) / 64;
    std::uint64_t word = filled[w] & (~std::uint64_t{0} << ((c + 1) % 64));
    while (word == 0) word = filled[++w];
    return static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(word)));
  }
};

// An enzyme that goes into the file, by its number among those chosen.
struct Entry {
  std::size_t e;
  std::vector<std::vector<enzymes::Mark>> fragments;   // per sample, --fragments only
};

// The enzyme table: the bundled one, or the user's into `own`.
Step load_table(const Settings& s, std::vector<Enzyme>& own, std::string& version,
                const std::vector<Enzyme>*& table) {
  version = enzymes::bundled_version();
  table = &enzymes::bundled_table();
  if (s.enzyme_file.empty()) return Step::GO_ON;
  std::FILE* in = std::fopen(s.enzyme_file.c_str(), "r");
  if (in == nullptr) return failure(s.enzyme_file + ": cannot open: " + std::strerror(errno));
  std::string error;
  std::string stated;
  const int status = enzymes::read_enzyme_table(in, own, error, &stated);
  std::fclose(in);
  if (status != 0) return failure(s.enzyme_file + ": " + error);
  version = "the table " + s.enzyme_file + (stated.empty() ? "" : " (" + stated + ")");
  table = &own;
  return Step::GO_ON;
}

void list_table(const Settings& s, const std::vector<Enzyme>& table, const std::string& version,
                std::FILE* out) {
  std::vector<std::string> title;
  if (s.enzyme_file.empty()) {
    title = {std::string("kelvo-digest's enzymes: ") + enzymes::BUNDLED_VERSION,
             std::string("REBASE: ") + enzymes::BUNDLED_CITATION, enzymes::BUNDLED_NOTICE,
             "cuts c1/c2: the top strand is cut after base c1 of the site, the bottom strand",
             "after base c2 (the site's first base is 1); a second pair for two-sided cutters"};
  } else {
    title = {"kelvo-digest's enzymes: " + version};
  }
  enzymes::write_enzyme_table(out, table, title);  // checked at its commit or the program's end
}

// A paragraph of the leading comment, "   Label: text", broken between words
// into lines of at most 78 columns.
std::string comment_lines(const std::string& label, const std::string& text) {
  std::string out = "   " + label + ":";
  std::size_t column = out.size();
  std::size_t k = 0;
  while (k < text.size()) {
    std::size_t end = text.find(' ', k);
    if (end == std::string::npos) end = text.size();
    const std::size_t size = end - k;
    if (column + 1 + size > 78) {
      out += "\n        ";
      column = 8;
    }
    out += ' ';
    out.append(text, k, size);
    column += 1 + size;
    k = end + 1;
  }
  return out + "\n";
}

// The isoschizomers left out, for the file's leading comment.
std::string isoschizomer_notes(const std::vector<enzymes::Isoschizomers>& groups) {
  if (groups.empty()) return {};
  std::string text = "one enzyme per recognition site; left out:";
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::vector<const Enzyme*>& left = groups[g].left_out;
    for (std::size_t k = 0; k < left.size(); ++k) text += " " + left[k]->name + (k + 1 < left.size() ? "," : "");
    text += " (as " + groups[g].kept->name + (g + 1 < groups.size() ? ");" : ").");
  }
  return comment_lines("Isoschizomers", text);
}

Step choose_enzymes(const Settings& s, const std::vector<Enzyme>& table,
                    std::vector<enzymes::Isoschizomers>& isoschizomers, std::vector<const Enzyme*>& chosen) {
  const bool bundled = s.enzyme_file.empty();
  if (s.have_enzymes) {
    std::vector<const Enzyme*> named;   // by their own names, not by a set
    std::vector<const Enzyme*> members;
    std::size_t k = 0;
    while (k <= s.enzymes.size()) {
      std::size_t comma = s.enzymes.find(',', k);
      if (comma == std::string::npos) comma = s.enzymes.size();
      const std::string name = s.enzymes.substr(k, comma - k);
      k = comma + 1;
      if (name.empty()) return usage_error("an empty name in --enzymes");
      const Enzyme* e = enzymes::find_enzyme(table, name);
      if (e == nullptr && enzymes::named_set(name, table, bundled, members)) {
        // A set adds those of its enzymes that are not chosen yet, in the table's order.
        for (const Enzyme* m : members) {
          if (std::find(chosen.begin(), chosen.end(), m) == chosen.end()) chosen.push_back(m);
        }
        continue;
      }
      if (e == nullptr) return usage_error("unknown enzyme '" + name + "' (see --list-enzymes)");
      if (bundled) {
        const std::string refusal = enzymes::bundled_refusal(*e);
        if (!refusal.empty()) return usage_error("enzyme " + e->name + " is refused: " + refusal);
      }
      if (std::find(named.begin(), named.end(), e) != named.end()) {
        return usage_error("enzyme " + e->name + " is named twice");
      }
      named.push_back(e);
      if (std::find(chosen.begin(), chosen.end(), e) == chosen.end()) chosen.push_back(e);
    }
  } else if (!s.enzyme_file.empty()) {
    for (const Enzyme& e : table) chosen.push_back(&e);
  } else {
    return usage_error("name the enzymes with --enzymes (see --list-enzymes) or give --enzyme-file");
  }
  if (chosen.empty()) return usage_error("the set '" + s.enzymes + "' holds no enzyme of the table");
  if (!s.keep_isoschizomers) {
    // Isoschizomers find the same sites: kept, they would enter the
    // estimate and every bootstrap draw as copies of one enzyme's data.
    chosen = enzymes::one_per_site(chosen, s.fragments, isoschizomers);
    for (const enzymes::Isoschizomers& g : isoschizomers) {
      std::string names;
      for (const Enzyme* e : g.left_out) names += (names.empty() ? "" : ", ") + e->name;
      std::fprintf(stderr, "%s: isoschizomers of %s (%s%s) left out: %s (--keep-isoschizomers keeps them)\n",
                   PROGRAM, g.kept->name.c_str(), g.kept->site.c_str(), s.fragments ? ", the same cuts" : "",
                   names.c_str());
    }
  }
  if (chosen.size() > MAXIMUM_ENZYMES) return failure("more than 65535 enzymes; kelvo reads at most 65535");
  return Step::GO_ON;
}

Step read_alignment(const Settings& s, std::vector<formats::Fasta_record>& records) {
  std::string error;
  // Read and inflated a block at a time: the alignment is all that is kept.
  const bool from_stdin = s.input == "-";
  std::FILE* in = from_stdin ? stdin : std::fopen(s.input.c_str(), "rb");
  if (in == nullptr) return failure(s.input + ": cannot open: " + std::strerror(errno));
  const int read = formats::read_fasta_file(in, records, error);
  if (!from_stdin) std::fclose(in);
  if (read != 0 || formats::check_alignment(records, MAXIMUM_SAMPLES, error) != 0) {
    return failure(s.input + ": " + error);
  }
  // Positions and columns are counted in 31 bits (a site's strand takes the last).
  if (records.front().columns.size() >= (std::size_t{1} << 31)) {
    return failure(s.input + ": an alignment of 2^31 columns or more, beyond what kelvo-digest counts");
  }
  return Step::GO_ON;
}

// Each sequence without its gaps, with the columns that hold its bases; the
// coded letters are counted and reported. Each sequence's text is let go
// once it is read, so that the alignment is held about once.
Step ungapped(const Settings& s, std::vector<formats::Fasta_record>& records, std::vector<Sample>& samples) {
  samples.resize(records.size());
  bool uracil = false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    Sample& sample = samples[i];
    const std::string& text = records[i].columns;
    // At most one base per column: the room is taken once, not doubled on the way.
    const std::size_t bases = text.size() - static_cast<std::size_t>(std::count(text.begin(), text.end(), '-'));
    sample.bases.reserve(bases);
    const std::size_t block_columns = 64 * Sample::BLOCK_WORDS;
    const std::size_t blocks = (text.size() + block_columns - 1) / block_columns;
    sample.filled.assign(blocks * Sample::BLOCK_WORDS, 0);
    sample.before.reserve(blocks);
    for (std::size_t c = 0; c < text.size(); ++c) {
      if (c % block_columns == 0) sample.before.push_back(static_cast<std::uint32_t>(sample.bases.size()));
      if (text[c] == '-') continue;
      std::uint8_t base = 0;
      switch (text[c]) {
        case 'A': base = 0; break;
        case 'C': base = 1; break;
        case 'G': base = 2; break;
        case 'T': base = 3; break;
        case 'U': base = 3; uracil = true; break;
        default: {
          // An ambiguity code allows its bases; N, '?' and any other letter
          // are an unknown base, which allows them all.
          const unsigned mask = text[c] == '?' ? 15u : enzymes::letter_mask(text[c]);
          base = static_cast<std::uint8_t>(enzymes::CODED + (mask == 0 ? 15u : mask));
          ++sample.unscorable;
          break;
        }
      }
      sample.filled[c / 64] |= std::uint64_t{1} << (c % 64);
      sample.bases.push_back(base);
    }
    std::string().swap(records[i].columns);
    if (sample.bases.empty()) return failure(s.input + ": " + records[i].name + " has gaps only");
    if (sample.unscorable > 0) {
      if (s.fragments || s.unknown_absent) {
        std::fprintf(stderr, "%s: %s: %zu position%s not scored (ambiguity codes or N match no site)\n",
                     PROGRAM, records[i].name.c_str(), sample.unscorable, sample.unscorable == 1 ? "" : "s");
      } else {
        std::fprintf(stderr, "%s: %s: %zu unknown base%s (N, ambiguity codes, ?)\n", PROGRAM,
                     records[i].name.c_str(), sample.unscorable, sample.unscorable == 1 ? "" : "s");
      }
    }
  }
  if (uracil) std::fprintf(stderr, "%s: U read as T\n", PROGRAM);
  return Step::GO_ON;
}

using Per_enzyme = std::vector<std::vector<std::vector<std::uint32_t>>>;   // [enzyme][sample]: columns

// What the unknown bases did, per enzyme and sample: the alignment columns
// at which they leave a site open (site data), or whether they touch a site
// at all, which may change the fragments (fragment data).
constexpr const char* UNKNOWN_BASES = "Unknown bases (N, ambiguity codes, ?)";

struct Unknowns {
  std::vector<std::vector<std::vector<enzymes::Span>>> open;
  std::vector<std::vector<bool>> touched;
};

// Starts of windows as spans of alignment columns: a span of positions
// breaks where the sample has a gap, since no window starts in a gap.
void column_spans(const std::vector<enzymes::Span>& spans, const Sample& sample, std::vector<enzymes::Span>& out) {
  for (const enzymes::Span& x : spans) {
    std::uint32_t start = sample.column(x.first);
    std::uint32_t c = start;
    for (std::uint32_t p = x.first; p < x.last; ++p) {
      const std::uint32_t next = sample.next_column(c);
      if (next != c + 1) {
        out.push_back({start, c});
        start = next;
      }
      c = next;
    }
    out.push_back({start, c});
  }
}

// Every sequence scanned once for all enzymes; the sites found (and the
// cuts, for fragments) as alignment columns. Site data take the windows
// whose coded letters settle the site as sites, unless --unknown absent.
void digest_samples(const Settings& s, const std::vector<const Enzyme*>& chosen, const std::vector<Sample>& samples,
                    Per_enzyme& found, Per_enzyme& cuts, Unknowns& unknowns) {
  const enzymes::Site_finder finder(chosen);
  const std::size_t n = samples.size();
  const bool weigh = s.fragments || !s.unknown_absent;
  const bool settle = !s.fragments && !s.unknown_absent;
  found.assign(chosen.size(), std::vector<std::vector<std::uint32_t>>(n));
  if (s.fragments) cuts.assign(chosen.size(), std::vector<std::vector<std::uint32_t>>(n));
  if (settle) unknowns.open.assign(chosen.size(), std::vector<std::vector<enzymes::Span>>(n));
  if (s.fragments) unknowns.touched.assign(chosen.size(), std::vector<bool>(n, false));
  enzymes::Scan scan;
  std::vector<std::uint32_t> merged;
  for (std::size_t i = 0; i < n; ++i) {
    const Sample& sample = samples[i];
    finder.scan(sample.bases.data(), sample.bases.size(), s.circular, s.fragments, scan,
                weigh && sample.unscorable > 0);
    const bool coded = weigh && sample.unscorable > 0;
    for (std::size_t e = 0; e < chosen.size(); ++e) {
      const std::vector<std::uint32_t>* sites = &scan.sites[e];
      if (settle && coded && !scan.settled[e].empty()) {
        merged.clear();
        std::merge(scan.sites[e].begin(), scan.sites[e].end(), scan.settled[e].begin(), scan.settled[e].end(),
                   std::back_inserter(merged));
        sites = &merged;
      }
      std::vector<std::uint32_t>& to = found[e][i];
      to.reserve(sites->size());
      for (std::uint32_t p : *sites) to.push_back(sample.column(p));
      if (settle && coded) column_spans(scan.open[e], sample, unknowns.open[e][i]);
      if (s.fragments) {
        std::vector<std::uint32_t>& cut_to = cuts[e][i];
        cut_to.reserve(scan.cuts[e].size());
        for (std::uint32_t p : scan.cuts[e]) cut_to.push_back(sample.column(p));
        if (coded) unknowns.touched[e][i] = !scan.settled[e].empty() || !scan.open[e].empty();
      }
    }
  }
}

// Site data: the site positions that an unknown base leaves open in some
// sample are left out for every sample, each enzyme's named on the standard
// error stream. Fragment data: the samples whose fragments an unknown base
// may change, named per enzyme. The line for the file's leading comment.
std::string report_unknowns(const Settings& s, const std::vector<const Enzyme*>& chosen,
                            const std::vector<formats::Fasta_record>& records, const std::vector<Sample>& samples,
                            Per_enzyme& found, const Unknowns& unknowns) {
  bool any = false;
  for (const Sample& sample : samples) any = any || sample.unscorable > 0;
  if (!any) return {};
  if (s.fragments) {
    std::size_t enzymes = 0;
    for (std::size_t e = 0; e < chosen.size(); ++e) {
      std::string names;
      for (std::size_t i = 0; i < samples.size(); ++i) {
        if (unknowns.touched[e][i]) names += (names.empty() ? "" : ", ") + records[i].name;
      }
      if (names.empty()) continue;
      ++enzymes;
      std::fprintf(stderr, "%s: %s: an unknown base may change the fragments of %s (scored as no cut)\n",
                   PROGRAM, chosen[e]->name.c_str(), names.c_str());
    }
    return comment_lines(UNKNOWN_BASES, "scored as no cut, since a fragment's ends cannot be left out position by "
                                        "position; they may change the fragments of " + std::to_string(enzymes) +
                                        (enzymes == 1 ? " enzyme." : " enzymes."));
  }
  if (s.unknown_absent) {
    return comment_lines(UNKNOWN_BASES, "scored as no site (--unknown absent), which biases the distances of the "
                                        "samples that have them.");
  }
  std::size_t positions = 0, enzymes = 0;
  for (std::size_t e = 0; e < chosen.size(); ++e) {
    const enzymes::Left_out left = enzymes::leave_out_open(found[e], unknowns.open[e]);
    if (left.positions == 0) continue;
    positions += left.positions;
    ++enzymes;
    std::fprintf(stderr, "%s: %s: %zu site position%s left out, unknown in %zu sample%s\n", PROGRAM,
                 chosen[e]->name.c_str(), left.positions, left.positions == 1 ? "" : "s", left.samples,
                 left.samples == 1 ? "" : "s");
  }
  if (positions == 0) return comment_lines(UNKNOWN_BASES, "none leaves a site open; no site position left out.");
  return comment_lines(UNKNOWN_BASES, std::to_string(positions) + (positions == 1 ? " site position" : " site positions") +
                                          " of " + std::to_string(enzymes) + (enzymes == 1 ? " enzyme" : " enzymes") +
                                          " left out for every sample, where one leaves open whether a sample has "
                                          "the site.");
}

// The enzymes that go into the file, from the numbers of sites or fragments
// alone; the others are named on the standard error stream.
Step select_entries(const Settings& s, const std::vector<const Enzyme*>& chosen,
                    const std::vector<formats::Fasta_record>& records, const std::vector<Sample>& samples,
                    const Per_enzyme& found, Per_enzyme& cuts, std::vector<Entry>& entries) {
  const std::size_t n = samples.size();
  for (std::size_t e = 0; e < chosen.size(); ++e) {
    const Enzyme& enzyme = *chosen[e];
    bool any_site = false;
    for (const auto& f : found[e]) any_site = any_site || !f.empty();
    if (!any_site) {
      std::fprintf(stderr, "%s: %s (%s) finds no site in any sample; left out\n", PROGRAM,
                   enzyme.name.c_str(), enzyme.site.c_str());
      continue;
    }
    Entry entry{e, {}};
    if (s.fragments) {
      if (enzyme.number_cuts == 0) {
        std::fprintf(stderr, "%s: %s (%s): where it cuts is not known; left out\n", PROGRAM,
                     enzyme.name.c_str(), enzyme.site.c_str());
        continue;
      }
      bool any_cut = false;
      for (const auto& c : cuts[e]) any_cut = any_cut || !c.empty();
      if (!any_cut) {
        std::fprintf(stderr, "%s: %s (%s) cuts no sample; left out\n", PROGRAM, enzyme.name.c_str(),
                     enzyme.site.c_str());
        continue;
      }
      entry.fragments.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        entry.fragments[i] = s.circular ? enzymes::circle_fragments(cuts[e][i])
                                        : enzymes::line_fragments(cuts[e][i], samples[i].column(0),
                                                                 samples[i].column(static_cast<std::uint32_t>(samples[i].bases.size() - 1)) + 1);
      }
      cuts[e].clear();
    }
    std::size_t too_many = n;
    for (std::size_t i = 0; i < n && too_many == n; ++i) {
      const std::size_t count = s.fragments ? entry.fragments[i].size() : found[e][i].size();
      if (count > MAXIMUM_COUNT) too_many = i;
    }
    if (too_many < n) {
      std::fprintf(stderr, "%s: %s (%s) finds more than 65535 %s in %s, more than kelvo counts; left out\n",
                   PROGRAM, enzyme.name.c_str(), enzyme.site.c_str(), s.fragments ? "fragments" : "sites",
                   records[too_many].name.c_str());
      continue;
    }
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) return failure("no enzyme finds a site in any sample; nothing to write");
  return Step::GO_ON;
}

// Where the file goes: the standard output, or a temporary beside the
// output file, put in place once complete.
struct Output {
  Outfile file;
  std::FILE* stream = stdout;
  int reason = 0;  // the errno of the first write that failed
};

Step open_output(const Settings& s, Output& out) {
  if (s.output.empty()) return Step::GO_ON;
  if (open_replaced_file(s.output.c_str(), &out.file) != 0) {
    return failure(s.output + ": cannot create: " + std::strerror(errno));
  }
  out.stream = out.file.stream;
  return Step::GO_ON;
}

void put(Output& out, const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), out.stream) != text.size() && out.reason == 0) {
    out.reason = errno;
  }
}

Step close_output(const Settings& s, Output& out) {
  if (s.output.empty()) return Step::GO_ON;  // the standard output is checked at the end of the program
  if (commit_outfile(&out.file) != 0) {
    const int reason = out.file.error != 0 ? out.file.error : out.reason;
    return failure(s.output + ": cannot write" + (reason != 0 ? std::string(": ") + std::strerror(reason) : "") +
                   "; the file is left as it was");
  }
  return Step::GO_ON;
}

// The scored matrix of the enzymes that go into the file: per enzyme one
// column per alignment column where some sample has a site, in column order.
formats::Sitematrix scored_matrix(const std::vector<const Enzyme*>& chosen, const std::vector<Entry>& entries,
                         const std::vector<std::string>& names, const Per_enzyme& found) {
  formats::Sitematrix matrix;
  matrix.samples = names;
  const std::size_t n = names.size();
  for (const Entry& entry : entries) {
    formats::Matrixenzyme enzyme;
    enzyme.name = chosen[entry.e]->name;
    std::vector<std::uint32_t> positions;
    for (const auto& sample : found[entry.e]) positions.insert(positions.end(), sample.begin(), sample.end());
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    enzyme.columns.assign(positions.size(), std::string(n, '0'));
    for (std::size_t i = 0; i < n; ++i) {
      for (std::uint32_t p : found[entry.e][i]) {
        const auto at = std::lower_bound(positions.begin(), positions.end(), p) - positions.begin();
        enzyme.columns[static_cast<std::size_t>(at)][i] = '1';
      }
    }
    matrix.enzymes.push_back(std::move(enzyme));
  }
  return matrix;
}

int write_matrix(const Settings& s, const std::vector<const Enzyme*>& chosen, const std::vector<Entry>& entries,
                 const std::vector<std::string>& names, const Per_enzyme& found, const std::string& comment) {
  formats::Matrixoptions options;
  options.format = s.format;
  options.relaxed = s.relaxed;
  options.variable_only = s.variable_only;
  options.from_digest = true;
  options.made_by = std::string(PROGRAM) + " from " + (s.input == "-" ? "the standard input" : s.input);
  options.comment = comment;
  formats::Matrixfiles files;
  std::string error;
  if (formats::write_site_matrix(scored_matrix(chosen, entries, names, found), options, files, error) != 0) {
    return exit_status(failure(s.input + ": " + error));
  }
  formats::print_notes(PROGRAM, files.notes);
  if (!s.partitions.empty() && cli::write_output(PROGRAM, files.partitions, s.partitions.c_str()) != 0) return 1;
  return cli::write_output(PROGRAM, files.matrix, s.output.empty() ? nullptr : s.output.c_str());
}

int run(int argc, char** argv) {
  Settings s;
  if (const Step step = parse(argc, argv, s); step != Step::GO_ON) return exit_status(step);
  std::vector<Enzyme> own_table;
  std::string version;
  const std::vector<Enzyme>* table = nullptr;
  if (const Step step = load_table(s, own_table, version, table); step != Step::GO_ON) return exit_status(step);
  if (s.list) {
    // With -o the table goes into that file, as a result does.
    Output out;
    if (const Step step = open_output(s, out); step != Step::GO_ON) return exit_status(step);
    list_table(s, *table, version, out.stream);
    return close_output(s, out) == Step::GO_ON ? 0 : 1;
  }
  std::vector<enzymes::Isoschizomers> isoschizomers;
  std::vector<const Enzyme*> chosen;
  if (const Step step = choose_enzymes(s, *table, isoschizomers, chosen); step != Step::GO_ON) {
    return exit_status(step);
  }
  std::vector<formats::Fasta_record> records;
  if (const Step step = read_alignment(s, records); step != Step::GO_ON) return exit_status(step);
  const std::size_t columns = records.front().columns.size();
  std::vector<Sample> samples;
  if (const Step step = ungapped(s, records, samples); step != Step::GO_ON) return exit_status(step);
  Per_enzyme found, cuts;
  Unknowns unknowns;
  digest_samples(s, chosen, samples, found, cuts, unknowns);
  std::string notes = report_unknowns(s, chosen, records, samples, found, unknowns);
  Unknowns().open.swap(unknowns.open);
  std::vector<Entry> entries;
  if (const Step step = select_entries(s, chosen, records, samples, found, cuts, entries); step != Step::GO_ON) {
    return exit_status(step);
  }
  if (s.matrix) {
    std::vector<std::string> names;
    for (const formats::Fasta_record& r : records) names.push_back(r.name);
    return write_matrix(s, chosen, entries, names, found, notes + isoschizomer_notes(isoschizomers));
  }

  // Nothing can fail any more but the writing: the file goes out as its
  // tables are made, each enzyme's pairs counted as its table is written.
  std::vector<std::string> names;
  for (const formats::Fasta_record& r : records) names.push_back(r.name);
  Output output;
  if (const Step step = open_output(s, output); step != Step::GO_ON) return exit_status(step);
  std::string text = digest::file_head(formats::command_line(PROGRAM, argc, argv, 78),
                                       s.input == "-" ? "the standard input" : s.input, version, names, columns,
                                       entries.size(), s.circular, s.fragments, notes + isoschizomer_notes(isoschizomers));
  enzymes::Counter counter;
  enzymes::Counts counts;
  for (const Entry& entry : entries) {
    if (s.fragments) counter.marks(entry.fragments, columns + 1, counts);
    else counter.sites(found[entry.e], columns + 1, counts);
    std::vector<std::vector<std::uint32_t>>().swap(found[entry.e]);
    digest::append_entry(text, *chosen[entry.e], counts);
    if (text.size() >= (std::size_t{1} << 20)) {
      put(output, text);
      text.clear();
    }
  }
  put(output, text);
  if (const Step step = close_output(s, output); step != Step::GO_ON) return exit_status(step);
  return 0;
}

}  // namespace


}  // namespace digest

// The standard output is checked once more at the end: a result, a usage text
// or progress lines that a full device refused make the end a failure.
int main(int argc, char** argv) {
  std::set_new_handler(digest::out_of_storage);
  return cli::end_standard_output(digest::PROGRAM, digest::run(argc, argv));
}
