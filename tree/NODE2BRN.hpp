// A rooted binary tree of Btnode records to the branch list of the unrooted
// tree, with the OTU partition of every branch in normal form.
#pragma once

#include "records/RECORDS.hpp"

// 0, a check's status (1 to 7, 11 after "Memory overflow"), or RUN_ENDS
// (records/MESSAGE) after the File/Line error of a fault in the conversion: a
// leaf id beyond the partitions, a branch without its partition block.
int node2brn(Btbrnlist* brnlist, Btnode* root, unsigned number_otus, unsigned size_partition);
