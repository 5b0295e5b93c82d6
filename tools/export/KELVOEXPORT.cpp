// kelvo-export: the distances (or standard errors) of a kelvo input file, as
// kelvo estimates them, with the samples' names and in full precision, in the
// formats of other programs: PHYLIP, NEXUS, MEGA, labelled square matrices, a
// long table of pairs, and an SVG heat map.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tools/export/DISTDATA.hpp"
#include "tools/export/EXPORT.hpp"
#include "tools/cli/OPTIONS.hpp"
#include "tools/cli/READINPUT.hpp"
#include "tools/cli/WRITEOUT.hpp"

namespace exporting {

namespace {

// parse_command_line gets this text for --help. It is kept by hand, so a change to OPTIONS or to
// the checks in parse_command needs one here too.
const char* const USAGE =
    "usage: kelvo-export FORMAT [options] FILE.dat\n"
    "  FORMAT            phylip          PHYLIP square matrix, names of at most 10 characters\n"
    "                    phylip-relaxed  the same with whole names, blanks written as _\n"
    "                    nexus           TAXA and DISTANCES blocks\n"
    "                    mega            MEGA distance file, lower triangle\n"
    "                    lsmat           labelled square matrix, tab-separated\n"
    "                    long            one line per pair: numbers, names, distance, stderror\n"
    "                    svg             heat map in the leaf order of the UPGMA tree\n"
    "  --se              the standard errors instead of the distances (site data)\n"
    "  --numbers         the sample numbers 1, 2, ... as names\n"
    "  --saturated VALUE write VALUE for a distance that cannot be estimated\n"
    "                    (refused by default); nexus also takes --saturated missing\n"
    "  --triangle lower  nexus: the lower triangle instead of the whole matrix\n"
    "  --csv             lsmat: separated by commas instead of tabs\n"
    "  --input-order     svg: rows and columns in the order of the file\n"
    "  -o, --output FILE write FILE, replaced only once it is complete,\n"
    "                    instead of the standard output\n"
    "  FILE.dat          a kelvo input file; - reads the standard input\n"
    "  -h, --help        print this text\n"
    "  --version         print the version of kelvo-export\n";

// A new-handler that returned would be called again by operator new, without end, so this one
// leaves through exit. The message is a fixed literal and needs no string built on the heap.
void out_of_storage() {
  std::fputs("kelvo-export: out of memory\n", stderr);
  std::exit(1);
}

int usage_error(const std::string& text) { return cli::usage_error("kelvo-export", text); }

// Each key ties a row of OPTIONS to a case in parse_command; a new option needs all three.
enum Key { SE, NUMBERS, SATURATION, TRIANGLE, CSV, INPUT_ORDER, OUTPUT };

const cli::Option OPTIONS[] = {
    {SE, '\0', "se"},
    {NUMBERS, '\0', "numbers"},
    {SATURATION, '\0', "saturated", cli::Value::REQUIRED},
    {TRIANGLE, '\0', "triangle", cli::Value::REQUIRED},
    {CSV, '\0', "csv"},
    {INPUT_ORDER, '\0', "input-order"},
    {OUTPUT, 'o', "output", cli::Value::REQUIRED, "a file name"},
};

// A number as the whole text, finite.
bool parse_number(const char* text, double& value) {
  // strtod consumes nothing of an empty text and leaves `end` on its terminator, so the test below
  // would take it for a 0.
  if (*text == '\0') return false;
  char* end = nullptr;
  // strtod does not reset errno on success, so a stale error would refuse a good number.
  errno = 0;
  value = std::strtod(text, &end);
  // "0.5x" fails because `end` stops at the x, and "1e999" because errno reports the overflow. The
  // last comparison is false for nan as well, so nan is refused too. `value` has been overwritten
  // even when the answer is false.
  return *end == '\0' && errno == 0 && !formats::is_saturated(value) && -value < SATURATED;
}

// `infile` is a borrowed pointer and stays null until parse_command has returned -1; `outfile` is
// a copy.
struct Command {
  Exportoptions options;
  const char* infile = nullptr;
  std::string outfile;  // empty: the standard output
};

// The options: -1 for the run to go on, otherwise the exit status once
// --help, --version or a usage error has been printed.
int parse_command(int argc, char** argv, Command& command) {
  cli::Command_line line;
  if (const cli::Parse parse = cli::parse_command_line({"kelvo-export", USAGE}, OPTIONS, argc, argv, line);
      parse != cli::Parse::RUN) {
    return cli::exit_status(parse);
  }
  // The format is settled before the options are walked, because several cases below accept an
  // option for certain formats only.
  if (line.operands.empty()) return usage_error("no format");
  if (!format_from_name(line.operands[0], command.options.format)) {
    return usage_error(std::string("unknown format ") + line.operands[0]);
  }
  Exportoptions& options = command.options;
  const Format format = options.format;
  for (const cli::Given& given : line.options) {
    // An option without a value has a null pointer here, from which a std::string must not be
    // built.
    const std::string value = given.value != nullptr ? given.value : "";
    switch (given.key) {
      case SE:
        if (format == Format::LONG)
          return usage_error("--se: long writes the standard errors beside the distances");
        options.stderrors = true;
        break;
      case NUMBERS:
        options.numbers = true;
        break;
      case SATURATION:
        if (format == Format::SVG)
          return usage_error("--saturated: svg shows saturated cells apart from the scale");
        if (value == "missing") {
          if (format != Format::NEXUS) return usage_error("--saturated missing is for nexus only");
          options.saturation = formats::Saturation::MISSING;
        } else if (parse_number(value.c_str(), options.saturated_value)) {
          options.saturation = formats::Saturation::VALUE;
        } else {
          return usage_error("--saturated " + value + ": not a finite number");
        }
        break;
      case TRIANGLE:
        if (format != Format::NEXUS) return usage_error("--triangle is for nexus only");
        if (value != "lower" && value != "both")
          return usage_error("--triangle " + value + ": lower or both");
        // "both" restates the default, and it also undoes a --triangle lower given earlier, since
        // the last one counts.
        options.lower_triangle = value == "lower";
        break;
      case CSV:
        if (format != Format::LSMAT) return usage_error("--csv is for lsmat only");
        options.csv = true;
        break;
      case INPUT_ORDER:
        if (format != Format::SVG) return usage_error("--input-order is for svg only");
        options.input_order = true;
        break;
      case OUTPUT:
        // An empty `outfile` stands for the standard output, so an empty name let through would
        // silently send the result there.
        if (value.empty()) return usage_error(given.spelled + " needs a file name");
        command.outfile = value;
        break;
    }
  }
  // The operands are the format and then the file. They are counted after the options, so a wrong
  // option is reported before a missing file.
  if (line.operands.size() > 2) return usage_error("more than one input file");
  if (line.operands.size() < 2) return usage_error("no input file");
  command.infile = line.operands[1];
  return -1;
}

}  // namespace

namespace {

// Each stage returns its own failure before the next begins, so no output is started until the
// distances have been estimated.
int run(int argc, char** argv) {
  // Installed before anything else, so that the allocations of the parsing are covered too.
  std::set_new_handler(out_of_storage);
  Command command;
  if (const int status = parse_command(argc, argv, command); status >= 0) return status;
  const Exportoptions& options = command.options;
  Distrequest request;
  // The long table asks for standard errors without --se; for fragment data estimate_file drops
  // the request and the column is left out.
  request.stderrors = options.stderrors || options.format == Format::LONG;
  // The tree is built only when its leaf order will be drawn.
  request.upgma_order = options.format == Format::SVG && !options.input_order;
  Distdata data;
  if (cli::hold_kelvo_input("kelvo-export", command.infile) != 0) return 1;
  if (estimate_file(command.infile, request, data) != 0) return 1;
  // The type of the data is known only after the estimate, so --se cannot be refused earlier. It
  // must be refused before the writing, since the vector of standard errors is empty for fragment
  // data.
  if (options.stderrors && data.type_data != RESTRICTION_SITE) {
    std::fprintf(stderr,
                 "kelvo-export: %s: fragment data have no standard errors; --se is for site data\n",
                 command.infile);
    return 1;
  }
  // Null selects the standard output. Otherwise the pointer belongs to command.outfile, which must
  // stay unchanged until the output is written.
  const char* outfile = command.outfile.empty() ? nullptr : command.outfile.c_str();
  // The heat map goes out as it is made: it grows with the square of the samples.
  if (options.format == Format::SVG) {
    // A thousand samples make a million cells, each an element with its own tooltip, so this
    // format leaves before write_export would gather them in one string.
    return cli::stream_output(
        "kelvo-export", [&](std::FILE* out) { write_export_heatmap(options, data, out); }, outfile);
  }
  // The text is complete before any of it goes out, so a refused name or value leaves no partial
  // result behind.
  std::string text, error;
  if (write_export(options, data, text, error) != 0) {
    std::fprintf(stderr, "kelvo-export: %s: %s\n", command.infile, error.c_str());
    return 1;
  }
  return cli::write_output("kelvo-export", text, outfile);
}

}  // namespace

// The standard output is checked once more at the end: a result, a usage text
// or progress lines that a full device refused make the end a failure.

}  // namespace exporting

// All returns of run pass through this check; out_of_storage does not, but it already exits with
// status 1.
int main(int argc, char** argv) { return cli::end_standard_output("kelvo-export", exporting::run(argc, argv)); }
