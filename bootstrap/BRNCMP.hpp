// Counts the branches of the data's tree that recur in a replicate tree.
#pragma once

#include "records/RECORDS.hpp"

int brncmp(Btbrnlist* branchlist1, const Btbrnlist* branchlist2, unsigned number_branchs,
           unsigned size_partition);
