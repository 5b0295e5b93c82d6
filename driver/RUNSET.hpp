// What the stages of a run share: the settings that the command line and the
// dialogue fix, and the addresses of the run's records, which main owns.
#pragma once

#include <cstdint>
#include <string>

#include "records/RECORDS.hpp"

struct Runset {                                   // the run settings
  std::string infile;                             // input file name, as given or typed
  Boolean binfile = FALSE;                        // a file name is known
  Boolean bow = FALSE;                            // "-o": kelvo.dst is started afresh
  Boolean bnjt = FALSE;                           // "-tn": build an NJ tree
  Boolean bupgma = FALSE;                         // "-tu": build a UPGMA tree
  std::uint16_t number_replications = 0;          // bootstrap cycles per tree; 0 once they cannot run
  std::uint16_t number_counted = 0;               // of the last tree's cycles, the replicates counted
  std::string refused_replications;               // the first "-r" argument that is no number 0 to 65535
  std::string plain_word;                         // the plain word that ends the options, when more follow
  std::string ignored;                            // the arguments after it, which the run would drop
  bool help = false;                              // "-h" or "--help"
  bool version = false;                           // "--version"
  std::int16_t idum = 0;                          // seed; negative until the first draw
  Datatype type_data = RESTRICTION_FRAGMENT;      // meaningful only when type_registered
  bool type_registered = false;                   // a pre-scan of this run found a valid "?T"
  std::uint16_t number_restriction_enzymes = 0;   // from the pre-scan
  std::uint16_t number_samples = 0;
  std::uint16_t size_sample_names = 0;
  std::uint16_t number_branchs = 0;               // 2n - 3
  std::uint16_t size_partition = 0;               // bytes of one OTU partition, 1 + (n - 1)/8
  std::string header;                             // kelvo.dst's header line, timed at the set-up
};

struct Runrecords {                               // the records of main, by address
  Btbrnlist* brnlist1;                            // the data's tree, with its bootstrap counts
  Btbrnlist* brnlist2;                            // the tree of the current replicate
  Relist* relist;
  Otulist* otulist;
  Tvcdata* wgt_re;
  Utmtx* dst;                                     // the data's distances
  Utmtx* dstmtx;                                  // standard errors, then each replicate's distances
};
