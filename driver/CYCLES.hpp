// The bootstrap test of one tree over the restriction enzymes.
#pragma once

#include "driver/RUNSET.hpp"

enum Treemethod { UPGMA_TREE, NJ_TREE };

// Receives every counted replicate, for a program that keeps the replicates
// (kelvo keeps none and passes no consumer): called on the thread that runs
// the cycles, in cycle order, once the cycle has printed its messages and
// succeeded. The list holds the node ids, lengths and partitions of the
// replicate's branch list; its node references are not valid. The matrix holds
// the replicate's distances, in pair order.
struct Replicate_consumer {
  void (*take)(void* context, unsigned cycle, const Btbrnlist& tree,
               const Utmtx& distances) = nullptr;
  void* context = nullptr;
};

// Runs the cycles for the data's tree in brnlist1, built by method, when
// replications are requested and there are at least 10 enzymes; otherwise sets
// number_replications to 0. A replicate is counted only when its enzymes give
// every distance that the data give and its tree has finite lengths; the
// others add nothing to the counts, and one warning after the cycles says how
// many were left out. number_counted receives the number counted (0 without
// cycles). Returns 0, 1 after the failure line, or RUN_ENDS (records/MESSAGE)
// after the message of the function that ended the run in a cycle.
int bootstrap_cycles(Treemethod method, Runset* run, const Runrecords& records,
                     const Replicate_consumer* consumer = nullptr);

// Whether every branch of the list has a finite length.
bool finite_lengths(const Btbrnlist& tree);
