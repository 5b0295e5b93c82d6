// kelvo-digest: the restriction sites (or fragments) of named enzymes in
// aligned DNA sequences, written as a kelvo input file: per enzyme the
// count of each sample and the count each pair shares.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "driver/OUTFILE.hpp"
#include "records/MESSAGE.hpp"
#include "tools/DIGEST.hpp"
#include "tools/ENZTABLE.hpp"
#include "tools/ENZYMES.hpp"
#include "tools/FASTA.hpp"

namespace {

using digest::Enzyme;

constexpr const char* PROGRAM = "kelvo-digest";
constexpr std::size_t MAXIMUM_SAMPLES = 256;
// getnum hands the number of enzymes back in 16 bits, so 65535 is the most a kelvo run can be told
// of.
constexpr std::size_t MAXIMUM_ENZYMES = 65535;
constexpr std::uint32_t MAXIMUM_COUNT = 65535;

const char* const USAGE =
    "usage: kelvo-digest [options] ALIGNMENT.fasta\n"
    "Writes a kelvo input file of the restriction sites (or fragments) that the named\n"
    "enzymes find in aligned DNA sequences (FASTA, plain or gzip; - reads the standard input).\n"
    "  -e, --enzymes A,B,...  the enzymes, case-insensitive (see --list-enzymes); all those\n"
    "                         of --enzyme-file when it is given without --enzymes\n"
    "      --enzyme-file FILE the enzymes of FILE instead of the bundled table: the format\n"
    "                         of --list-enzymes, or REBASE's emboss_e format\n"
    "      --list-enzymes     print the enzyme table (name, site, cuts, sold, r) and end\n"
    "      --circular         the sequences are circular (mitochondrial, plastid genomes)\n"
    "      --fragments        fragment data: the enzymes' cuts on both strands cut each\n"
    "                         sequence into fragments, shared when both ends coincide\n"
    "  -o, --output FILE      write FILE, replaced only when complete, not the standard output\n"
    "  -h, --help             print this text\n";

// Ends with status 2, which keeps a wrong command line apart from the status 1 of failure() and
// out_of_storage().
[[noreturn]] void usage_error(const std::string& text) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", PROGRAM, text.c_str(), PROGRAM);
  std::exit(2);
}

[[noreturn]] void failure(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, text.c_str());
  std::exit(1);
}

// Installed as the new-handler. It must not simply return, because operator new would then try
// again and call it in a loop; the message is a fixed string, so reporting needs no allocation by
// this code.
void out_of_storage() {
  std::fputs("kelvo-digest: out of memory\n", stderr);
  std::exit(1);
}

// have_enzymes and have_input tell an option or argument given as an empty string from one not
// given. For enzyme_file and output an empty string itself means "not given", which is why parse
// refuses empty values for them.
struct Settings {
  std::string enzymes;        // the --enzymes list as given
  bool have_enzymes = false;
  std::string enzyme_file;
  bool list = false;
  bool circular = false;
  bool fragments = false;
  std::string output;
  std::string input;
  bool have_input = false;
};

// Reads the arguments in one pass, so options may stand before or after the alignment, and a
// repeated option with a value keeps the last one. Errors and --help end the program here; a
// returned Settings has an alignment unless the enzyme table is to be listed.
Settings parse(int argc, char** argv) {
  Settings s;
  bool options_end = false;
  for (int a = 1; a < argc; ++a) {
    std::string arg = argv[a];
    // A lone "-" is the standard input, not an option, and after "--" everything is an alignment
    // name. The empty test comes before arg[0] is looked at.
    if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
      if (s.have_input) usage_error("more than one alignment: '" + s.input + "' and '" + arg + "'");
      s.input = arg;
      s.have_input = true;
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    std::string value;
    bool inline_value = false;
    // Only long options are split, at the first "=": "--output=a=b" becomes "--output" with the
    // value "a=b". inline_value records that a value was attached even if it is empty, so
    // "--output=" does not swallow the next argument.
    if (arg.rfind("--", 0) == 0) {
      const std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.erase(eq);
        inline_value = true;
      }
    }
    // Advances the loop's own index when it uses the next argument, so that argument is not parsed
    // again. It is taken as it stands, even if it begins with "-".
    auto take = [&]() -> std::string {
      if (inline_value) return value;
      if (a + 1 >= argc) usage_error(arg + " needs a value");
      return argv[++a];
    };
    auto flag = [&]() {
      if (inline_value) usage_error(arg + " takes no value");
    };
    if (arg == "-h" || arg == "--help") {
      flag();
      std::fputs(USAGE, stdout);
      std::exit(0);
    } else if (arg == "-e" || arg == "--enzymes") {
      s.enzymes = take();
      s.have_enzymes = true;
    } else if (arg == "--enzyme-file") {
      s.enzyme_file = take();
      if (s.enzyme_file.empty()) usage_error("--enzyme-file needs a file name");
    } else if (arg == "--list-enzymes") {
      flag();
      s.list = true;
    } else if (arg == "--circular") {
      flag();
      s.circular = true;
    } else if (arg == "--fragments") {
      flag();
      s.fragments = true;
    } else if (arg == "-o" || arg == "--output") {
      s.output = take();
      if (s.output.empty()) usage_error("-o needs a file name");
    } else {
      usage_error("unknown option '" + arg + "'");
    }
  }
  if (!s.list && !s.have_input) usage_error("no alignment");
  return s;
}

// The whole content of a file, or of the standard input for "-".
bool slurp(const std::string& path, std::string& data, std::string& error) {
  const bool from_stdin = path == "-";
  std::FILE* in = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  // fread returns 0 at the end of the input and on an error alike, so the stream's error flag
  // decides afterwards.
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) data.append(buffer, got);
  const bool failed = std::ferror(in) != 0;
  // Kept before fclose, which may change errno.
  const int saved = errno;
  if (!from_stdin) std::fclose(in);
  if (failed) {
    error = std::string("cannot read: ") + std::strerror(saved);
    return false;
  }
  return true;
}

// One shell word of the command as it can be typed again; "*/" is broken up
// ("*''/" is still "*/" to the shell) so that it cannot close the header.
std::string shell_word(const std::string& arg) {
  // An empty argument needs quotes, or it would vanish when the command is typed again; it comes
  // out as ''.
  bool plain = !arg.empty();
  for (char c : arg) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_=.,+:/", c) != nullptr)) plain = false;
  }
  if (plain) return arg;
  std::string word = "'";
  for (char c : arg) {
    // A single quote cannot stand inside single quotes: the quoting is closed, an escaped quote
    // added and the quoting reopened, so it's becomes 'it'\''s'.
    if (c == '\'') word += "'\\''";
    else word += c;
    if (c == '*') word += "''";
  }
  return word + "'";
}

std::string command_line(int argc, char** argv) {
  std::string line = PROGRAM;
  // Counts the columns already used, 12 + 12 = 24 before the first argument, so that lines break
  // near column 78. A first word of 53 characters still fits (24 + 1 + 53 = 78).
  std::size_t column = 12 + line.size();   // after "   Made by: "
  for (int a = 1; a < argc; ++a) {
    const std::string word = shell_word(argv[a]);
    if (column + 1 + word.size() > 78) {
      // The backslash continues the shell command over the line break. A word too long for any
      // line still gets one to itself, unbroken.
      line += " \\\n       ";
      column = 7;
    } else {
      line += ' ';
      ++column;
    }
    line += word;
    column += word.size();
  }
  return line;
}

// Text inside the header comment: no "*/", no line breaks.
std::string in_comment(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r') out += ' ';
    else if (c == '/' && !out.empty() && out.back() == '*') out += " /";
    else out += c;
  }
  return out;
}

// bases and column run in parallel: base p of the ungapped sequence stands in alignment column
// column[p], and the columns rise strictly.
struct Sample {
  std::vector<std::uint8_t> bases;       // the ungapped sequence as base codes
  std::vector<std::uint32_t> column;     // the alignment column of each base
  std::size_t unscorable = 0;
};

}  // namespace

// Chooses the enzymes, loads the alignment, scans each sequence without its gaps and maps the
// positions back to alignment columns, which makes them comparable between samples. Enzymes that
// cannot be used are dropped with a message; for the rest the counts are appended to one string,
// and output starts only when that string is complete. The stages depend on their order: chosen
// points into the table, and entries index chosen, found and cuts.
int main(int argc, char** argv) {
  std::set_new_handler(out_of_storage);
  const Settings s = parse(argc, argv);

  // The enzyme table: the bundled one, or the user's.
  std::vector<Enzyme> own_table;
  std::string table_version = digest::bundled_version();
  // Points at the bundled table or at own_table, which lives to the end of main, so the Enzyme
  // pointers taken from either stay usable.
  const std::vector<Enzyme>* table = &digest::bundled_table();
  if (!s.enzyme_file.empty()) {
    std::FILE* in = std::fopen(s.enzyme_file.c_str(), "r");
    if (in == nullptr) failure(s.enzyme_file + ": cannot open: " + std::strerror(errno));
    std::string error;
    const int status = digest::read_enzyme_table(in, own_table, error);
    std::fclose(in);
    if (status != 0) failure(s.enzyme_file + ": " + error);
    table = &own_table;
    table_version = "the table " + s.enzyme_file;
  }
  if (s.list) {
    std::vector<std::string> title;
    if (s.enzyme_file.empty()) {
      title = {std::string("kelvo-digest's enzymes: ") + digest::BUNDLED_VERSION,
               std::string("REBASE: ") + digest::BUNDLED_CITATION, digest::BUNDLED_NOTICE,
               "cuts c1/c2: the top strand is cut after base c1 of the site, the bottom strand",
               "after base c2 (the site's first base is 1); a second pair for two-sided cutters"};
    } else {
      title = {"kelvo-digest's enzymes: " + table_version};
    }
    digest::write_enzyme_table(stdout, *table, title);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) failure("cannot write the standard output");
    return 0;
  }

  std::vector<const Enzyme*> chosen;
  if (s.have_enzymes) {
    std::size_t k = 0;
    // The "<=" gives a trailing comma its empty name: in "A," the second round starts at k = 2,
    // the size of the list, and is refused. For "A" k is 2 after the first name, past the size of
    // 1, and the loop ends.
    while (k <= s.enzymes.size()) {
      std::size_t comma = s.enzymes.find(',', k);
      if (comma == std::string::npos) comma = s.enzymes.size();
      const std::string name = s.enzymes.substr(k, comma - k);
      k = comma + 1;
      if (name.empty()) usage_error("an empty name in --enzymes");
      const Enzyme* e = digest::find_enzyme(*table, name);
      if (e == nullptr) usage_error("unknown enzyme '" + name + "' (see --list-enzymes)");
      // Compares table entries rather than spellings, so two names that lead to the same entry
      // count as a repeat.
      for (const Enzyme* other : chosen) {
        if (other == e) usage_error("enzyme " + e->name + " is named twice");
      }
      chosen.push_back(e);
    }
  } else if (!s.enzyme_file.empty()) {
    for (const Enzyme& e : *table) chosen.push_back(&e);
  } else {
    usage_error("name the enzymes with --enzymes (see --list-enzymes) or give --enzyme-file");
  }
  if (chosen.size() > MAXIMUM_ENZYMES) failure("more than 65535 enzymes; kelvo reads at most 65535");

  // The alignment.
  std::vector<digest::Fasta_record> records;
  {
    // Each step runs only if the one before succeeded, so error tells of the first failure. The
    // raw and unpacked texts are released at the end of the block, before the scan.
    std::string data, text, error;
    if (!slurp(s.input, data, error) || digest::gunzip(data, text, error) != 0 ||
        digest::read_fasta(text, records, error) != 0 ||
        digest::check_alignment(records, MAXIMUM_SAMPLES, error) != 0) {
      failure(s.input + ": " + error);
    }
  }
  const std::size_t n = records.size();
  // The width of the first record is used for all of them, which relies on check_alignment having
  // accepted the records.
  const std::size_t columns = records.front().columns.size();
  std::vector<Sample> samples(n);
  for (std::size_t i = 0; i < n; ++i) {
    Sample& sample = samples[i];
    const std::string& text = records[i].columns;
    for (std::size_t c = 0; c < columns; ++c) {
      // Gaps are left out so that a site interrupted by them is still found: GA--ATTC is scanned
      // as GAATTC with columns 0 1 4 5 6 7.
      if (text[c] == '-') continue;
      // An unscorable letter keeps its place as a code of its own. Dropping it would make its
      // neighbours adjacent and could create a site the sequence does not have.
      std::uint8_t base = digest::UNSCORABLE;
      switch (text[c]) {
        case 'A': base = 0; break;
        case 'C': base = 1; break;
        case 'G': base = 2; break;
        case 'T': base = 3; break;
        default: ++sample.unscorable; break;
      }
      sample.bases.push_back(base);
      sample.column.push_back(static_cast<std::uint32_t>(c));
    }
    // Besides reporting a useless sample, this ensures that column.front() and column.back() exist
    // when the line fragments are made.
    if (sample.bases.empty()) failure(s.input + ": " + records[i].name + " has gaps only");
    if (sample.unscorable > 0) {
      std::fprintf(stderr, "%s: %s: %zu position%s not scored (ambiguity codes or N match no site)\n",
                   PROGRAM, records[i].name.c_str(), sample.unscorable, sample.unscorable == 1 ? "" : "s");
    }
  }

  // Every sequence scanned once for all enzymes; the positions found turned
  // into alignment columns.
  const digest::Site_finder finder(chosen);
  const std::size_t k_enzymes = chosen.size();
  // Indexed by enzyme, then sample; each inner list holds the alignment columns of that enzyme's
  // sites. cuts has the same shape but stays empty without --fragments.
  std::vector<std::vector<std::vector<std::uint32_t>>> found(k_enzymes, std::vector<std::vector<std::uint32_t>>(n));
  std::vector<std::vector<std::vector<std::uint32_t>>> cuts;
  if (s.fragments) cuts.assign(k_enzymes, std::vector<std::vector<std::uint32_t>>(n));
  {
    // One Scan is reused for every sample, so its results are copied out before the next sequence
    // is scanned.
    digest::Scan scan;
    for (std::size_t i = 0; i < n; ++i) {
      const Sample& sample = samples[i];
      finder.scan(sample.bases.data(), sample.bases.size(), s.circular, s.fragments, scan);
      for (std::size_t e = 0; e < k_enzymes; ++e) {
        std::vector<std::uint32_t>& to = found[e][i];
        to.reserve(scan.sites[e].size());
        // p counts bases without gaps, so the same site can have different p in two samples; its
        // alignment column is what they have in common.
        for (std::uint32_t p : scan.sites[e]) to.push_back(sample.column[p]);
        if (s.fragments) {
          std::vector<std::uint32_t>& cut_to = cuts[e][i];
          cut_to.reserve(scan.cuts[e].size());
          for (std::uint32_t p : scan.cuts[e]) cut_to.push_back(sample.column[p]);
        }
      }
    }
  }

  // The enzymes that go into the file, from the numbers of sites or
  // fragments alone; the pairs are counted as each table is written.
  struct Entry {
    // Enzymes left out make an entry's position differ from its enzyme's index, so the index into
    // chosen, found and cuts is kept here.
    std::size_t e;
    std::vector<std::vector<digest::Mark>> fragments;   // per sample, --fragments only
  };
  std::vector<Entry> entries;
  for (std::size_t e = 0; e < k_enzymes; ++e) {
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
      // Having sites does not settle this: sites and cuts are separate results of the scan, and
      // fragment data needs a cut in at least one sample.
      bool any_cut = false;
      for (const auto& c : cuts[e]) any_cut = any_cut || !c.empty();
      if (!any_cut) {
        std::fprintf(stderr, "%s: %s (%s) cuts no sample; left out\n", PROGRAM, enzyme.name.c_str(),
                     enzyme.site.c_str());
        continue;
      }
      entry.fragments.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        // A linear sequence also ends where its own bases end, not at the edges of the alignment:
        // --ACGT- runs from column 2 to 6, one past its last base. A circle has no ends, so its
        // cuts suffice.
        entry.fragments[i] = s.circular ? digest::circle_fragments(cuts[e][i])
                                        : digest::line_fragments(cuts[e][i], samples[i].column.front(),
                                                                 samples[i].column.back() + 1);
      }
      cuts[e].clear();
    }
    // n stands for "no sample is over the limit". The loop stops at the first one that is, whose
    // name goes into the message; a count of exactly 65535 is still accepted.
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
  // A kelvo run refuses a file without enzymes, so none is written.
  if (entries.empty()) failure("no enzyme finds a site in any sample; nothing to write");

  // The file, whole, before anything is written.
  const char* kind = s.fragments ? "fragment" : "site";
  std::string out;
  out += "/* kelvo input: restriction-" + std::string(kind) + " data of " + std::to_string(entries.size()) +
         " enzyme" + (entries.size() == 1 ? "" : "s") + " in " + std::to_string(n) + " aligned sequences.\n";
  out += "   Made by: " + command_line(argc, argv) + "\n";
  out += "   Input: " + in_comment(s.input == "-" ? std::string("the standard input") : s.input) + ", " +
         std::to_string(n) + " sequences of " + std::to_string(columns) + " columns, " +
         (s.circular ? "circular" : "linear") + ".\n";
  out += "   Enzymes: " + in_comment(table_version) + ".\n";
  if (s.fragments) {
    out += "   Fragments: the cuts on both strands cut each sequence into fragments; two samples\n"
           "         share a fragment when both of its ends are at the same alignment columns.\n";
  } else {
    out += "   Sites: the recognition sequence on either strand, placed at the alignment column\n"
           "         of its leftmost base; two samples share a site at the same column.\n";
  }
  out += "   r: bases of the recognition sequence; a two-fold letter (R Y S W K M) counts 1/2,\n"
         "         a three-fold letter (B D H V) log4(4/3), N nothing. */\n";
  // A kelvo run takes the type of its data from this entry and stops without a valid one.
  out += s.fragments ? "?T = (F)\n" : "?T = (S)\n";
  out += "#S = (";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    out += records[i].name;
  }
  out += ")\n";

  // The exact length of a table: its digits, a space before each number
  // and one more at the start of each line, and the line ends.
  auto digits = [](std::uint32_t v) {
    // Starts at 1 so that 0 counts as one digit; 65535 is divided four times and gives 5.
    std::size_t d = 1;
    for (; v >= 10; v /= 10) ++d;
    return d;
  };
  // Room for the largest tables; what they leave unused is never touched.
  out.reserve(out.size() + entries.size() * (128 + 7 * (n + n * (n - 1) / 2)));
  // Both are reused, so the counts of one enzyme must be written out before the next is counted.
  digest::Counter counter;
  digest::Counts counts;
  for (const Entry& entry : entries) {
    const Enzyme& enzyme = *chosen[entry.e];
    // A fragment can end at the value columns itself, one past a base in the last column, so
    // positions from 0 to columns occur: columns + 1 values.
    if (s.fragments) counter.marks(entry.fragments, columns + 1, counts);
    else counter.sites(found[entry.e], columns + 1, counts);
    // Each entry has its own enzyme, so these columns are not needed again, and giving them up now
    // makes room while the text grows.
    found[entry.e].clear();
    found[entry.e].shrink_to_fit();
    out += "@R " + enzyme.name + " " + enzyme.site + "\n";
    out += "#R = " + digest::r_text(digest::r_value(enzyme.site)) + "\n";
    // The first line takes n + 2 characters besides digits: a space per number, an extra space and
    // the line end. Each pair adds a space and each of the n - 1 rows an extra space and a line
    // end. For n = 3 with single digits that is 5 + 3 + 4 = 12, plus 6 digits, 18 in all.
    std::size_t size = (n + 2) + counts.shared.size() + 2 * (n - 1);
    for (std::uint32_t v : counts.per_sample) size += digits(v);
    for (std::uint32_t v : counts.shared) size += digits(v);
    // Doubling keeps the number of times the whole text is copied small when the room reserved at
    // first runs out.
    if (out.capacity() < out.size() + size) out.reserve(2 * (out.size() + size));
    // An offset, since resize may move the text; the pointers are taken only after it.
    const std::size_t at = out.size();
    out.resize(at + size);
    char* p = out.data() + at;
    char* const limit = out.data() + out.size();
    for (std::size_t i = 0; i < n; ++i) {
      *p++ = ' ';
      if (i == 0) *p++ = ' ';
      p = std::to_chars(p, limit, counts.per_sample[i]).ptr;
    }
    *p++ = '\n';
    // Row i holds the pairs (i, i+1) ... (i, n-1), which follow each other
    // in pair order.
    const std::uint32_t* shared = counts.shared.data();
    // The last sample starts no row: for n = 3 the rows are (0,1) (0,2) and then (1,2). Writing i
    // + 1 < n avoids subtracting from an unsigned n.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        *p++ = ' ';
        if (j == i + 1) *p++ = ' ';
        p = std::to_chars(p, limit, *shared++).ptr;
      }
      *p++ = '\n';
    }
    // Confirms that the computed size matches what was written; falling short would leave null
    // bytes from resize in the file.
    kassert(p == limit, "p == limit");
  }

  if (s.output.empty()) {
    // Buffered output may fail only when it is flushed, so the flush is checked as well as the
    // write.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0 ||
        std::ferror(stdout)) {
      failure("cannot write the standard output");
    }
    return 0;
  }
  Outfile file;
  // Opened only after counting and formatting are finished, so a failure in those stages never
  // touches the named file.
  if (open_replaced_file(s.output.c_str(), &file) != 0) {
    failure(s.output + ": cannot create: " + std::strerror(errno));
  }
  std::fwrite(out.data(), 1, out.size(), file.stream);
  if (commit_outfile(&file) != 0) failure(s.output + ": cannot write; left as it was");
  return 0;
}
