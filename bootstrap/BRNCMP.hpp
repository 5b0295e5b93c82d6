// Counts the branches of the data's tree that recur in a replicate tree.
#pragma once

#include "records/RECORDS.hpp"

int brncmp(Btbrnlist* branchlist1, const Btbrnlist* branchlist2, unsigned number_branchs,
           unsigned size_partition);

// How the second list is searched: through a hash table of its partitions
// (what brncmp above does whenever the table can be had) or by the plain
// linear walk that the table must answer exactly as. Both raise the same counts.
enum class Branch_search { INDEX, LINEAR };

int brncmp(Btbrnlist* branchlist1, const Btbrnlist* branchlist2, unsigned number_branchs,
           unsigned size_partition, Branch_search search);
