// The data set-up: the run's storage, the second reading of the input file,
// equal weights for every enzyme, and the header line that starts this run's
// part of the distance file. The header is only composed here, with the time
// of the set-up: it is written together with the matrices, so that a run the
// estimators end on impossible data leaves kelvo.dst as it was.
#include "driver/SETUP.hpp"

#include <cstdio>
#include <string>

#include "input/PREPRE.hpp"
#include "records/MESSAGE.hpp"
#include "records/PREPMM.hpp"
#include "records/SETEWGT.hpp"

namespace {

constexpr const char* WEEKDAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The header names the file as it was given and, when the clock can tell,
// the time of the run's start.
std::string header_line(const std::string& infile) {
  const std::time_t time_exe = std::time(nullptr);
  const std::tm* local = time_exe == static_cast<std::time_t>(-1) ? nullptr
                                                                  : std::localtime(&time_exe);
  if (local == nullptr) return " Input file: " + infile + "\n";
  char text[64];
  format_time_text(*local, text, sizeof text);
  return " Input file: " + infile + " at " + text + "\n";
}

}  // namespace

void format_time_text(const std::tm& local, char* text, std::size_t size) {
  const int weekday = local.tm_wday >= 0 && local.tm_wday < 7 ? local.tm_wday : 0;
  const int month = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
  std::snprintf(text, size, "%s %s %02d %02d:%02d:%02d %4d\n", WEEKDAYS[weekday], MONTHS[month],
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
}

Runstorage::~Runstorage() {
  if (allocated) finmm(&brnlist1, &brnlist2, &relist, &otulist, &wgt_re, &dst, &dstmtx);
}

int allocate_storage(const Runset& run, const Runrecords& records) {
  const int status = prepmm(records.brnlist1, records.brnlist2, records.relist, records.otulist,
                            run.number_restriction_enzymes, run.number_samples,
                            run.size_sample_names, run.size_partition, records.wgt_re,
                            records.dst, records.dstmtx);
  if (status == 0 || status == RUN_ENDS) return status;  // prepmm said why it ends
  std::fputs("\r kelvo:(prepmm) fail to allocate memory\n", stderr);
  return 1;
}

int load_data(Runset* run, const Runrecords& records) {
  if (prepre(run->infile.c_str(), records.relist, records.otulist,
             run->number_restriction_enzymes, run->number_samples,
             run->size_sample_names) != 0) {
    std::fputs("\r kelvo:(prepgn) fail to register data\n", stderr);
    return 1;
  }
  if (stewgt(run->number_restriction_enzymes, records.wgt_re) != 0) {
    std::fputs("\r kelvo:(stewgt) fail to weight the restriction enzyme data equally\n", stderr);
    return 1;
  }
  run->header = header_line(run->infile);
  return 0;
}
