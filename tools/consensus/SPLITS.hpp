// Two trees on the same samples compared by their splits: the
// Robinson-Foulds distance (Robinson and Foulds 1981), the number of splits
// both trees have, and the branch-score distance (Kuhner and Felsenstein
// 1994) over the lengths of every branch, the branches to the leaves too.
#pragma once

#include <string>
#include <vector>

#include "tools/consensus/LEAFSETS.hpp"
#include "tools/formats/NWKREAD.hpp"

namespace consensus {

struct Splitcomparison {
  std::vector<std::string> names;   // the samples by rank: their names in byte order
  unsigned splits_a = 0;            // the splits of each tree, those of its inner branches
  unsigned splits_b = 0;
  unsigned shared = 0;
  unsigned distance = 0;            // splits_a + splits_b - 2 shared
  bool lengths = false;             // both trees give every branch a finite length
  std::string no_lengths;           // otherwise why: "tree B has no length on 3 branches"
  double branch_score = 0.0;
  // The splits of one tree alone, as sets of `sets`: a cluster, or a
  // division by its side without the first sample. listed_splits names them.
  bool rooted = false;
  Leafsets sets;
  std::vector<unsigned> only_a;
  std::vector<unsigned> only_b;
};

// Compares the trees. Unrooted, a split is a division of the samples, written
// as the side without the first sample; rooted, it is the cluster below a
// node, and both trees must have a root of two children. A node of one child
// is passed through, its edge joining the one below; an unrooted root of two
// children makes one branch of its two edges. Samples are matched by name, a
// "_" the same as a blank (a tree file keeps the blank that Newick writers
// give as "_"), and named as tree A names them. 0, or 1 with a one-line
// refusal in `error`: a sample twice in a tree, the samples of the trees not
// the same (named), fewer than 3 samples, a rooted tree whose root has more
// than two children.
int compare_splits(const formats::Nwktree& a, const formats::Nwktree& b, bool rooted, Splitcomparison& result,
                   std::string& error);

// The splits of one tree alone (result.only_a or result.only_b) as the reader
// sees them: a cluster, or a division by its smaller side (of two equal ones,
// the side without the first sample), each as its samples' names in rank
// order separated by ", "; the smaller first, then the one holding the
// lowest-ranked sample where two differ.
std::vector<std::string> listed_splits(const Splitcomparison& result, const std::vector<unsigned>& only);

}  // namespace consensus
