// A rooted binary tree of Btnode records to the branch list of the unrooted
// tree, with the OTU partition of every branch in normal form.
#pragma once

#include "records/RECORDS.hpp"

int node2brn(Btbrnlist* brnlist, Btnode* root, unsigned number_otus, unsigned size_partition);
