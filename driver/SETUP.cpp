// The data set-up: the run's storage, the second reading of the input file,
// equal weights for every enzyme, and the header line that starts this run's
// part of the distance file.
#include "driver/SETUP.hpp"

#include <cstdio>

#include "driver/OUTFILE.hpp"
#include "input/PREPRE.hpp"
#include "records/PREPMM.hpp"
#include "records/SETEWGT.hpp"

namespace {

constexpr const char* DISTANCE_FILE = "kelvo.dst";

constexpr const char* WEEKDAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The header names the file as it was given and, when the clock can tell,
// the time of the run's start.
int write_header(const Runset& run) {
  std::FILE* fileout = std::fopen(DISTANCE_FILE, run.bow == TRUE ? "w" : "a");
  if (fileout == nullptr) {
    std::fprintf(stderr, "\r kelvo: fail to open %s\n", DISTANCE_FILE);
    return 1;
  }
  const std::time_t time_exe = std::time(nullptr);
  const std::tm* local = time_exe == static_cast<std::time_t>(-1) ? nullptr
                                                                  : std::localtime(&time_exe);
  if (local == nullptr) {
    std::fprintf(fileout, " Input file: %s\n", run.infile.c_str());
  } else {
    char text[64];
    format_time_text(*local, text, sizeof text);
    std::fprintf(fileout, " Input file: %s at %s\n", run.infile.c_str(), text);
  }
  if (close_output(fileout) != 0) {
    std::fprintf(stderr, "\r kelvo: fail to write %s\n", DISTANCE_FILE);
    return 1;
  }
  return 0;
}

}  // namespace

void format_time_text(const std::tm& local, char* text, std::size_t size) {
  const int weekday = local.tm_wday >= 0 && local.tm_wday < 7 ? local.tm_wday : 0;
  const int month = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
  std::snprintf(text, size, "%s %s %02d %02d:%02d:%02d %4d\n", WEEKDAYS[weekday], MONTHS[month],
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
}

int allocate_storage(const Runset& run, const Runrecords& records) {
  if (prepmm(records.brnlist1, records.brnlist2, records.relist, records.otulist,
             run.number_restriction_enzymes, run.number_samples, run.size_sample_names,
             run.size_partition, records.wgt_re, records.dst, records.dstmtx) != 0) {
    std::fputs("\r kelvo:(prepmm) fail to allocate memory\n", stderr);
    return 1;
  }
  return 0;
}

int load_data(const Runset& run, const Runrecords& records) {
  if (prepre(run.infile.c_str(), records.relist, records.otulist, run.number_restriction_enzymes,
             run.number_samples, run.size_sample_names) != 0) {
    std::fputs("\r kelvo:(prepgn) fail to register data\n", stderr);
    return 1;
  }
  if (stewgt(run.number_restriction_enzymes, records.wgt_re) != 0) {
    std::fputs("\r kelvo:(stewgt) fail to weight the restriction enzyme data equally\n", stderr);
    return 1;
  }
  return write_header(run);
}
