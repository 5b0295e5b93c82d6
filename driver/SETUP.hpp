// The data set-up of a run: storage, loading, equal weights and the header
// line of the distance file.
#pragma once

#include <cstddef>
#include <ctime>

#include "driver/RUNSET.hpp"

// The records of a run held by a companion program that runs kelvo's stages
// (kelvo itself holds them as locals of main): released by finmm when the
// holder goes, once they were allocated.
struct Runstorage {
  Btbrnlist brnlist1, brnlist2;
  Relist relist;
  Otulist otulist;
  Tvcdata wgt_re;
  Utmtx dst, dstmtx;
  bool allocated = false;
  Runstorage() = default;
  Runstorage(const Runstorage&) = delete;
  Runstorage& operator=(const Runstorage&) = delete;
  ~Runstorage();
  Runrecords records() { return {&brnlist1, &brnlist2, &relist, &otulist, &wgt_re, &dst, &dstmtx}; }
};

// prepmm for the confirmed numbers: 0, or 1 after the failure line, or
// RUN_ENDS after prepmm's message; with either, nothing is released.
int allocate_storage(const Runset& run, const Runrecords& records);

// The loader, the equal weights and the text of kelvo.dst's header, which the
// distance run writes with the matrices: 0, or 1 after the failure line (the
// caller releases the storage).
int load_data(Runset* run, const Runrecords& records);

// The clock text of the header, "Mon Mar 02 09:05:07 1992\n", with English
// names whatever the locale.
void format_time_text(const std::tm& local, char* text, std::size_t size);
