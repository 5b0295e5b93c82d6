// kelvo-sites: turns a table of scored restriction sites (or fragments), a
// PHYLIP restriction-site file or a NEXUS file of DATATYPE=RESTRICTION into
// a kelvo input file with per-sample and per-pair counts.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tools/sites/ENZYMEMAP.hpp"
#include "tools/sites/INFILE.hpp"
#include "tools/sites/NEXUSSITES.hpp"
#include "tools/sites/PHYLIPSITES.hpp"
#include "tools/cli/OPTIONS.hpp"
#include "tools/cli/READINPUT.hpp"
#include "tools/sites/SITETABLE.hpp"
#include "tools/cli/WRITEOUT.hpp"
#include "tools/formats/ENCODING.hpp"
#include "tools/formats/SITEMATRIX.hpp"

namespace sites {

namespace {

// Handed to the command line parser, and printed by run() when there are no arguments at all. An
// option added to OPTIONS has to be described here by hand, as nothing derives one from the other.
const char* const USAGE =
    "usage: kelvo-sites [--fragments] [--delimiter D] [--drop-missing] [--encoding E]\n"
    "                   [-o FILE.dat] TABLE\n"
    "       kelvo-sites --phylip [--sequential | --interleaved] [--site-length R | --enzymes MAP]\n"
    "                   [--fragments] [--drop-missing] [-o FILE.dat] FILE\n"
    "       kelvo-sites --nexus [--site-length R] [--one-enzyme | --enzymes MAP]\n"
    "                   [--fragments] [--drop-missing] [-o FILE.dat] FILE\n"
    "  TABLE           separated by commas, tabs or semicolons: a header row enzyme, r,\n"
    "                  sample names, then one row per site: enzyme name, r value, 1 or 0\n"
    "                  per sample; - reads the standard input\n"
    "  --fragments     the sites are restriction fragments, not restriction sites\n"
    "  --delimiter D   the cells are separated by D: , or ; or tab (default: the first\n"
    "                  of them in the header row)\n"
    "  --drop-missing  leave out every site with a missing score (?, empty, NA, -)\n"
    "  --encoding E    the input was saved as latin1, cp1252 or utf-16, not UTF-8\n"
    "                  (a UTF-16 file with its byte-order mark is read as such)\n"
    "  -o, --output FILE.dat\n"
    "                  write FILE.dat, replaced only when complete (default: the\n"
    "                  standard output)\n"
    "  --phylip        FILE is a PHYLIP restriction-site file\n"
    "  --nexus         FILE is a NEXUS file of DATATYPE=RESTRICTION, or of\n"
    "                  DATATYPE=mixed with a restriction part\n"
    "  --sequential    the PHYLIP file is sequential (default: the layout that fits)\n"
    "  --interleaved   the PHYLIP file is interleaved\n"
    "  --site-length R every site is R bases long (default 6): in PHYLIP all one\n"
    "                  enzyme, in NEXUS each CHARSET one enzyme\n"
    "  --enzymes MAP   lines \"NAME R COUNT\" give the next COUNT sites to an enzyme;\n"
    "                  with NEXUS CHARSETs, lines \"NAME R\" give each its r value\n"
    "  --one-enzyme    NEXUS without CHARSETs: all its sites one enzyme\n"
    "  --matrix FORMAT write the scored 0/1 matrix instead of the kelvo input file, for\n"
    "                  model-based programs: nexus (MrBayes) or phylip (IQ-TREE -st BIN)\n"
    "  --variable-only the matrix without the columns alike in every sample\n"
    "  --relaxed       phylip names whole, not in 10 characters\n"
    "  --partitions FILE  with --matrix phylip: a CHARSET per enzyme in FILE (IQ-TREE -p)\n"
    "  -h, --help      print this text\n"
    "  --version       print the version of kelvo-sites\n";

// TABLE is also the state before --phylip or --nexus has been seen, which parse_options() uses to
// find the two given together.
enum class Format { TABLE, PHYLIP, NEXUS };

// What the command line asks for. A null pointer means that the option was not given, and the
// checks at the end of parse_options() rest on that. The text of --site-length is kept as typed
// here and becomes a number only in read_scored_file().
struct Options {
  Format format = Format::TABLE;
  Datatype type_data = RESTRICTION_SITE;
  Tableoptions table;
  Layout layout = Layout::EITHER;
  const char* site_length = nullptr;
  const char* enzymes = nullptr;
  bool one_enzyme = false;
  formats::Encoding encoding = formats::Encoding::UTF8;
  bool encoding_told = false;
  const char* output = nullptr;
  const char* path = nullptr;
  bool matrix = false;           // --matrix: the scored matrix instead of the kelvo file
  formats::Matrixformat matrix_format = formats::Matrixformat::NEXUS;
  bool variable_only = false;
  bool relaxed = false;
  const char* partitions = nullptr;
};

// operator new calls this when it cannot get memory. It must not return, because new would then
// try again and call it again without end.
void out_of_storage() {
  std::fputs("kelvo-sites: out of memory\n", stderr);
  std::exit(1);
}

// A usage error: exit status 2, apart from the failures of a run.
int usage_error(const std::string& text) { return cli::usage_error("kelvo-sites", text); }

// The keys by which parse_options() tells the options apart. They are plain names in the
// namespace, while Format and Layout are written with their scope, so PHYLIP and Format::PHYLIP
// can stand side by side.
enum Key { FRAGMENTS, DROP_MISSING, PHYLIP, NEXUS, SEQUENTIAL, INTERLEAVED, DELIMITER, SITE_LENGTH,
           ENZYMES, ONE_ENZYME, ENCODING, OUTPUT, MATRIX, VARIABLE_ONLY, RELAXED, PARTITIONS };

// One row per key. '\0' stands for an option without a short letter, and only the rows with
// Value::REQUIRED have a value that parse_options() may read.
const cli::Option OPTIONS[] = {
    {FRAGMENTS, '\0', "fragments"},
    {DROP_MISSING, '\0', "drop-missing"},
    {PHYLIP, '\0', "phylip"},
    {NEXUS, '\0', "nexus"},
    {SEQUENTIAL, '\0', "sequential"},
    {INTERLEAVED, '\0', "interleaved"},
    {DELIMITER, '\0', "delimiter", cli::Value::REQUIRED, ", or ; or tab"},
    {SITE_LENGTH, '\0', "site-length", cli::Value::REQUIRED, "an r value"},
    {ENZYMES, '\0', "enzymes", cli::Value::REQUIRED, "a map file"},
    {ONE_ENZYME, '\0', "one-enzyme"},
    {ENCODING, '\0', "encoding", cli::Value::REQUIRED, "latin1, cp1252 or utf-16"},
    {OUTPUT, 'o', "output", cli::Value::REQUIRED, "a file name"},
    {MATRIX, '\0', "matrix", cli::Value::REQUIRED, "nexus or phylip"},
    {VARIABLE_ONLY, '\0', "variable-only"},
    {RELAXED, '\0', "relaxed"},
    {PARTITIONS, '\0', "partitions", cli::Value::REQUIRED, "a file name"},
};

// Options: -1 for the run to go on, otherwise the exit status once --help,
// --version or a usage error has been printed.
int parse_options(int argc, char** argv, Options& options) {
  cli::Command_line line;
  if (const cli::Parse parse = cli::parse_command_line({"kelvo-sites", USAGE}, OPTIONS, argc, argv, line);
      parse != cli::Parse::RUN) {
    return cli::exit_status(parse);
  }
  // The options are taken in the order given, so a repeated option with a value, such as --output,
  // keeps the last one. Most rules between options wait until after the loop, when all of them are
  // known.
  for (const cli::Given& given : line.options) {
    switch (given.key) {
      case FRAGMENTS:
        options.type_data = RESTRICTION_FRAGMENT;
        break;
      case DROP_MISSING:
        options.table.drop_missing = true;
        break;
      case PHYLIP:
      case NEXUS:
        if (options.format != Format::TABLE) return usage_error("--phylip and --nexus exclude each other");
        options.format = given.key == PHYLIP ? Format::PHYLIP : Format::NEXUS;
        break;
      case SEQUENTIAL:
      case INTERLEAVED:
        if (options.layout != Layout::EITHER) return usage_error("--sequential and --interleaved exclude each other");
        options.layout = given.key == SEQUENTIAL ? Layout::SEQUENTIAL : Layout::INTERLEAVED;
        break;
      case DELIMITER: {
        // Copied into a string so that == compares the characters; on the bare pointer it would
        // compare addresses.
        const std::string d = given.value;
        if (d == ",") options.table.delimiter = ',';
        else if (d == ";") options.table.delimiter = ';';
        else if (d == "tab" || d == "\t") options.table.delimiter = '\t';
        else return usage_error("--delimiter needs , or ; or tab, not \"" + d + "\"");
        break;
      }
      case SITE_LENGTH:
        options.site_length = given.value;
        break;
      case ENZYMES:
        options.enzymes = given.value;
        break;
      case ONE_ENZYME:
        options.one_enzyme = true;
        break;
      case ENCODING:
        if (!formats::encoding_named(given.value, options.encoding)) {
          return usage_error("--encoding needs latin1, cp1252 or utf-16 (or utf-8), not \"" +
                             std::string(given.value) + "\"");
        }
        // UTF8 is also the default encoding, so `encoding` alone cannot show whether the user
        // named it. The conversion is told the difference through this flag.
        options.encoding_told = true;
        break;
      case OUTPUT:
        options.output = given.value;
        break;
      case MATRIX:
        if (!formats::matrix_format_from_name(given.value, options.matrix_format)) {
          return usage_error("--matrix needs nexus or phylip, not \"" + std::string(given.value) + "\"");
        }
        options.matrix = true;
        break;
      case VARIABLE_ONLY:
        options.variable_only = true;
        break;
      case RELAXED:
        options.relaxed = true;
        break;
      case PARTITIONS:
        options.partitions = given.value;
        break;
    }
  }
  if (line.operands.size() > 1) return usage_error("more than one input file");
  if (line.operands.empty()) return usage_error("no table");
  options.path = line.operands.front();
  // From here on the options are judged against each other. This cannot be done in the loop,
  // because --site-length may stand before the --phylip that it needs.
  if (options.format == Format::TABLE &&
      (options.site_length != nullptr || options.enzymes != nullptr || options.layout != Layout::EITHER)) {
    return usage_error("--site-length, --enzymes, --sequential and --interleaved need --phylip or --nexus");
  }
  if (options.format != Format::TABLE && options.table.delimiter != '\0') {
    return usage_error("--delimiter is for tables, not for --phylip or --nexus");
  }
  if (options.format == Format::NEXUS && options.layout != Layout::EITHER) {
    return usage_error("--sequential and --interleaved are for --phylip; NEXUS says its layout itself");
  }
  if (options.site_length != nullptr && options.enzymes != nullptr) {
    return usage_error("--site-length and --enzymes exclude each other");
  }
  if (options.one_enzyme && options.format != Format::NEXUS) {
    return usage_error("--one-enzyme is for --nexus");
  }
  if (options.one_enzyme && options.enzymes != nullptr) {
    return usage_error("--one-enzyme and --enzymes exclude each other");
  }
  if (options.matrix && options.type_data == RESTRICTION_FRAGMENT) {
    return usage_error("--fragments and --matrix exclude each other: fragments are not independent characters");
  }
  // This check comes before the one on the format. matrix_format is NEXUS by default, so --relaxed
  // without --matrix would otherwise get a message about NEXUS.
  if (!options.matrix && (options.variable_only || options.relaxed || options.partitions != nullptr)) {
    return usage_error("--variable-only, --relaxed and --partitions need --matrix");
  }
  if (options.matrix_format != formats::Matrixformat::PHYLIP && (options.relaxed || options.partitions != nullptr)) {
    return usage_error("--relaxed and --partitions are for --matrix phylip; NEXUS carries whole names and CHARSETs");
  }
  // write_matrix() takes its columns from the scores in the table, so the table reader is told to
  // keep them. For PHYLIP and NEXUS, tally_sites() is told the same through an argument.
  options.table.keep_scores = options.matrix;
  // 0 cannot mean "go on", since it is an exit status that ends the run as a success.
  return -1;
}

// The bytes read ahead of a stream, then the rest of it, as one stream.
struct Readahead {
  // `bytes` is served first, from `at` on, and `rest` after it. The struct is the cookie of an
  // open stream, so it must stay in place until that stream is closed.
  std::string bytes;
  std::size_t at = 0;
  std::FILE* rest = nullptr;
};

// The read function of fopencookie: it returns the number of bytes, 0 at the end and -1 on an
// error. It may give fewer bytes than asked for.
ssize_t read_ahead(void* cookie, char* to, std::size_t size) {
  auto& ahead = *static_cast<Readahead*>(cookie);
  // One call serves from memory or from the file, not from both. With 65536 bytes read ahead and
  // requests of 4096, the first 16 calls are served from memory and the 17th reads the file.
  if (ahead.at < ahead.bytes.size()) {
    const std::size_t got = std::min(size, ahead.bytes.size() - ahead.at);
    std::memcpy(to, ahead.bytes.data() + ahead.at, got);
    ahead.at += got;
    return static_cast<ssize_t>(got);
  }
  const std::size_t got = std::fread(to, 1, size, ahead.rest);
  // Bytes that arrived before an error are still handed over; -1 is returned only when there are
  // none. The error flag of `rest` thus reaches the wrapping stream, where the reader's own
  // ferror() finds it.
  return got == 0 && std::ferror(ahead.rest) ? -1 : static_cast<ssize_t>(got);
}

// A reader of the input file that first turns its whole text into UTF-8
// from the encoding it was saved in, so that every reader sees UTF-8. A
// file in UTF-8 is read as it comes, after a look at its first bytes, so
// that no copy of it is held.
template <class Record, class Reader>
auto in_utf8(const Options& options, Reader read) {
  // These two values are copied into the returned function, which then holds no reference to
  // `options`.
  const formats::Encoding encoding = options.encoding;
  const bool told = options.encoding_told;
  return [encoding, told, read](std::FILE* in, Record& record, std::string& error) {
    std::string bytes;
    char block[1 << 16];
    std::size_t got = std::fread(block, 1, sizeof block, in);
    bytes.append(block, got);
    // The UTF-16 byte-order marks, low byte first and high byte first. A text shorter than two
    // bytes simply compares as unequal.
    const bool utf16_mark = bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0;
    // A UTF-16 mark overrides the default of UTF-8, because such a file has to be converted whole.
    // Otherwise `bytes` holds only the first block, and the rest stays in `in`.
    const bool as_read = encoding == formats::Encoding::UTF8 && !utf16_mark;
    while (!as_read && (got = std::fread(block, 1, sizeof block, in)) > 0) bytes.append(block, got);
    // A failed read also ends the loop above, so without this check a file cut short by an error
    // would be converted and counted as if it were whole.
    if (std::ferror(in)) {
      error = "the file cannot be read";
      return 1;
    }
    // In UTF-8 only the first bytes are looked at, and they are left as they are.
    if (formats::text_as_utf8(bytes, encoding, told, error) != 0) return 1;
    if (bytes.empty()) return read(in, record, error);  // at its end, as an empty text is
    // Declared outside the choice of stream because both streams read from ahead.bytes without a
    // copy; it must outlive the fclose() below.
    Readahead ahead;
    ahead.bytes = std::move(bytes);
    ahead.rest = in;
    // Text left as it is still has its remainder in `in`, so a stream over both is needed.
    // Converted text is complete in memory and is read from there.
    std::FILE* text = as_read ? fopencookie(&ahead, "r", {read_ahead, nullptr, nullptr, nullptr})
                              : fmemopen(ahead.bytes.data(), ahead.bytes.size(), "r");
    if (text == nullptr) {
      error = "no memory to read the file";
      return 1;
    }
    const int status = read(text, record, error);
    // This closes only the wrapping stream. No close function was given to fopencookie, so `in`
    // stays open for the caller that owns it.
    std::fclose(text);
    return status;
  };
}

// The sites of a PHYLIP or NEXUS file given to their enzymes and counted.
int read_scored_file(const Options& options, Sitetable& table) {
  const char* program = "kelvo-sites";
  // The text and the number must say the same: the text goes into the messages beside the number
  // that is used. --site-length replaces both, and r_value_fault() fills `r`.
  std::string r_text = "6";
  double r = 6.0;
  if (options.site_length != nullptr) {
    r_text = options.site_length;
    const std::string fault = r_value_fault(r_text, r);
    if (!fault.empty()) {
      // A bad r value on the command line ends with the status of a usage error, before the map or
      // the input file is opened.
      return usage_error("--site-length " + quote(r_text) + " " + fault);
    }
  }
  std::vector<Mapline> map;
  if (options.enzymes != nullptr &&
      cli::read_input(program, options.enzymes, read_enzyme_map, map) != 0) {
    return 1;
  }
  // A PHYLIP file fills only the matrix of this record. Its notes and CHARSETs stay empty, so the
  // code after the reading serves both formats.
  Nexusfile file;
  if (options.format == Format::PHYLIP) {
    const Layout layout = options.layout;
    auto reader = [layout](std::FILE* in, Scorematrix& matrix, std::string& error) {
      return read_phylip_sites(in, layout, matrix, error);
    };
    if (cli::read_input(program, options.path, in_utf8<Scorematrix>(options, reader), file.matrix) != 0) {
      return 1;
    }
  } else if (cli::read_input(program, options.path, in_utf8<Nexusfile>(options, read_nexus_sites), file) != 0) {
    return 1;
  }
  for (const std::string& note : file.notes) {
    std::fprintf(stderr, "%s: %s: note: %s\n", program, options.path, note.c_str());
  }
  std::vector<Sitegroup> groups;
  std::string error;
  // A fault in giving sites to enzymes is reported against the map if there is one, otherwise
  // against the input file.
  const std::string source = options.enzymes != nullptr ? options.enzymes : options.path;
  const std::string r_said = "r = " + r_text + (options.site_length != nullptr
                                                     ? ", from --site-length"
                                                     : ", the default of --site-length");
  const std::string all_sites = std::to_string(file.matrix.number_sites) + " sites";
  int status = 0;
  // The order of the cases decides. --one-enzyme goes before CHARSETs; CHARSETs go before the
  // map's counts, so that a map then only supplies their r values; a NEXUS file with neither is
  // refused; and a PHYLIP file falls to one enzyme.
  if (options.one_enzyme) {
    // Asked for: the CHARSETs, if any, are not used.
    std::fprintf(stderr, "%s: %s: --one-enzyme: all %s are one enzyme \"all sites\", %s%s\n",
                 program, options.path, all_sites.c_str(), r_said.c_str(),
                 file.charsets.empty() ? "" : "; the file's CHARSETs are not used");
    groups = one_enzyme(r_text, r, file.matrix.number_sites);
  } else if (!file.charsets.empty()) {
    // A null map tells groups_from_charsets() to give `r_text` and `r` to each CHARSET; with a map
    // they are only placeholders until its lines are read.
    status = groups_from_charsets(file.charsets, file.matrix.number_sites,
                                  options.enzymes != nullptr ? &map : nullptr, r_text, r, groups, error);
  } else if (options.enzymes != nullptr) {
    status = groups_from_map(map, file.matrix.number_sites, groups, error);
  } else if (options.format == Format::NEXUS) {
    // A NEXUS file says which sites belong to which enzyme only through its
    // CHARSETs; one enzyme of every site is a guess the user must make.
    std::fprintf(stderr,
                 "%s: %s: no CHARSET says which sites belong to which enzyme; give --enzymes MAP, "
                 "or --one-enzyme to count all %s as one enzyme (%s)\n",
                 program, options.path, all_sites.c_str(), r_said.c_str());
    return 1;
  } else {
    groups = one_enzyme(r_text, r, file.matrix.number_sites);
  }
  if (status == 0) {
    // The last argument keeps the scores for write_matrix(). A failure here is reported against
    // the input file even when a map was given, unlike a failure of the grouping above.
    status = tally_sites(file.matrix, groups, options.table.drop_missing, table, error, options.matrix);
    if (status != 0) {
      std::fprintf(stderr, "%s: %s: %s\n", program, options.path, error.c_str());
      return 1;
    }
    return 0;
  }
  // Reached only when the sites could not be given to the enzymes.
  std::fprintf(stderr, "%s: %s: %s\n", program, source.c_str(), error.c_str());
  return 1;
}

// What --drop-missing left out, enzyme by enzyme.
void report_dropped(const Sitetable& table, const char* unit) {
  for (const Enzymetally& enzyme : table.enzymes) {
    // The sites counted and those dropped make up the total: with 7 kept and 3 dropped it says "3
    // of 10". An enzyme that lost nothing is reported too, with 0.
    std::fprintf(stderr, "kelvo-sites: --drop-missing: enzyme \"%s\": %lu of %lu %s dropped%s\n",
                 enzyme.name.c_str(), enzyme.dropped, enzyme.dropped + enzyme.sites, unit,
                 enzyme.sites == 0 ? "; the enzyme is left out" : "");
  }
}

// The scored matrix of the sites that the kelvo file counts: the same
// enzymes in its order, each with its counted sites in their order.
int write_matrix(const Options& options, Sitetable& table) {
  formats::Sitematrix matrix;
  matrix.samples = table.samples;
  // The scores are moved out of the table, so it no longer holds them afterwards; run() ends with
  // this call and does not use the table again.
  for (Enzymetally& enzyme : table.enzymes) matrix.enzymes.push_back({enzyme.name, std::move(enzyme.scores)});
  formats::Matrixoptions settings;
  settings.format = options.matrix_format;
  settings.relaxed = options.relaxed;
  settings.variable_only = options.variable_only;
  settings.from_digest = false;
  settings.made_by = std::string("kelvo-sites from ") +
                     (cli::is_standard_input(options.path) ? "the standard input" : options.path);
  formats::Matrixfiles files;
  std::string error;
  // Both texts, the matrix and its partitions, are made in memory before either is written, so a
  // refusal here leaves no output.
  if (formats::write_site_matrix(matrix, settings, files, error) != 0) {
    std::fprintf(stderr, "kelvo-sites: %s: %s\n", options.path, error.c_str());
    return 1;
  }
  formats::print_notes("kelvo-sites", files.notes);
  // The partitions are written first. If that fails the matrix is not written, so no matrix
  // appears without the partition file asked for with it.
  if (options.partitions != nullptr && cli::write_output("kelvo-sites", files.partitions, options.partitions) != 0) {
    return 1;
  }
  return cli::write_output("kelvo-sites", files.matrix, options.output);
}

}  // namespace

namespace {

int run(int argc, char** argv) {
  // Set before anything is read, so that running out of memory in any reader ends with a message
  // and status 1.
  std::set_new_handler(out_of_storage);
  if (argc < 2) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  Options options;
  // Any status from 0 up ends the run here; only -1 goes on.
  if (const int status = parse_options(argc, argv, options); status >= 0) return status;
  Sitetable table;
  if (options.format == Format::TABLE) {
    const Tableoptions table_options = options.table;
    auto reader = [table_options](std::FILE* in, Sitetable& record, std::string& error) {
      return read_site_table(in, table_options, record, error);
    };
    // The reader is wrapped so that read_site_table() gets UTF-8 whatever the file was saved in,
    // as the readers of the other two formats do.
    if (cli::read_input("kelvo-sites", options.path, in_utf8<Sitetable>(options, reader), table) != 0) return 1;
  } else if (const int status = read_scored_file(options, table); status != 0) {
    return status;
  }
  if (options.table.drop_missing) {
    // The report has to come before the empty enzymes are taken out, since it is what tells the
    // user that they are left out.
    report_dropped(table, options.format == Format::TABLE ? "rows" : "sites");
    drop_empty_enzymes(table);
    // Dropping can take the last site of the last enzyme. The run then stops instead of writing a
    // file without a single count.
    if (table.enzymes.empty()) {
      std::fprintf(stderr, "kelvo-sites: %s: every site holds a missing score; nothing is left to count\n",
                   options.path);
      return 1;
    }
  }
  // Nothing is written before the whole input has been accepted.
  if (options.matrix) return write_matrix(options, table);
  return cli::write_output("kelvo-sites", write_input_file(table, options.type_data), options.output);
}

}  // namespace

// The standard output is checked once more at the end: a result, a usage text
// or progress lines that a full device refused make the end a failure.

}  // namespace sites

// The exit status of the run passes through the check of the standard output, which is why run()
// returns its status instead of calling exit().
int main(int argc, char** argv) { return cli::end_standard_output("kelvo-sites", sites::run(argc, argv)); }
