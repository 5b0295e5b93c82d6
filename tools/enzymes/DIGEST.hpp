// In-silico digests: the sites of many enzymes found in one pass over a
// sequence, their cuts, the fragments between the cuts, and the counts per
// sample and shared per pair that kelvo's input file holds. kelvo-digest and
// kelvo-gendata both digest with these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/enzymes/ENZTABLE.hpp"

namespace enzymes {

// Bases 0..3 are A, C, G, T. A letter that stands for several bases (an
// ambiguity code, N, '?') is CODED plus the letter mask of the bases it
// allows (ENZTABLE's letter_mask: N is CODED + 15). UNSCORABLE, CODED + 0,
// allows none. The scan finds sites where every base is one of A, C, G, T;
// only a scan that weighs the coded letters looks at the others.
constexpr std::uint8_t CODED = 4;
constexpr std::uint8_t UNSCORABLE = CODED;

// Starts first..last (0-based, both included) of a run of site positions.
struct Span {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool operator==(const Span&) const = default;
};

// What one scan found, per enzyme in the finder's order.
struct Scan {
  // Start of each site (0-based, ascending, each once): the leftmost base of
  // the recognition sequence on the top strand, on whichever strand it stands.
  std::vector<std::vector<std::uint32_t>> sites;
  // The top-strand cuts, each as the 0-based position of the first base after
  // it (ascending, each once); filled only when the scan asks for them.
  std::vector<std::vector<std::uint32_t>> cuts;
  // Filled only by a scan that weighs coded letters, per enzyme: the starts
  // of the windows that hold a coded letter and match the site whatever base
  // it stands for (an N where the site has N, an R where it has R or N), and
  // the starts whose coded letters leave the site open: no known base
  // mismatches, and some coded letter allows a base the site does not. Both
  // ascending; the settled starts are not among the sites above.
  std::vector<std::vector<std::uint32_t>> settled;
  std::vector<std::vector<Span>> open;
  // Working storage of the scan, kept from one sequence to the next.
  std::vector<std::vector<std::uint32_t>> hits;
  std::vector<std::uint8_t> extended;
  std::vector<std::uint32_t> next_bad;
  std::vector<Span> coded_runs;
  std::vector<std::uint32_t> unknown_end;
  std::vector<std::uint32_t> pattern_settled;
  std::vector<Span> pattern_open;
};

// The sites of every enzyme given, found in one pass over a sequence. Every
// position is looked up once in a table of the 8-base words that begin a
// site (a shorter word where fewer scorable bases remain), and the few
// candidates longer than the word are checked base by base.
class Site_finder {
 public:
  explicit Site_finder(const std::vector<const Enzyme*>& enzymes);
  // A circular sequence also has the sites that span its end (no site longer
  // than the sequence); a linear one keeps only the cuts between two bases.
  // With `weigh_codes`, the windows that hold a coded letter are weighed as
  // well, into the scan's `settled` and `open`; its sites and cuts stay those
  // of A, C, G and T alone.
  void scan(const std::uint8_t* bases, std::size_t length, bool circular, bool with_cuts,
            Scan& result, bool weigh_codes = false) const;

 private:
  void weigh(const std::vector<std::uint8_t>& ext, std::size_t length, bool circular, Scan& result) const;
  // One recognition sequence as read on one strand, shared by every enzyme
  // that recognises it (isoschizomers), so that it is checked once.
  struct Pattern {
    std::vector<std::uint32_t> owners;   // enzyme * 2 + 1 for a site's reverse complement
    std::uint32_t length;
    std::uint32_t anchor;         // offset of the word looked up, for sites over 8 bases
    std::vector<std::uint8_t> mask;
  };
  // What a table holds of a pattern: all that a site within the word needs.
  struct Candidate {
    std::uint32_t hit;            // the one owner, or SEVERAL
    std::uint32_t length;
    std::uint32_t pattern;
  };
  static constexpr std::uint32_t SEVERAL = 0xFFFFFFFFu;
  static constexpr unsigned WORD = 8;
  std::vector<const Enzyme*> enzymes_;
  std::vector<Pattern> patterns_;
  // table r (1..8): for each r-base word, its candidate patterns
  std::vector<std::uint32_t> start_[WORD + 1];
  std::vector<Candidate> items_[WORD + 1];
  std::size_t longest_ = 0;
  std::size_t widest_anchor_ = 0;
};

// Per sample, and per pair in the order (0,1), (0,2), ..., (n-2,n-1).
struct Counts {
  std::vector<std::uint32_t> per_sample;
  std::vector<std::uint32_t> shared;
};

// One site or fragment: a site has its column in `a`; a fragment runs from
// the cut (or molecule's start) at column `a` to the one at column `b`.
struct Mark {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  bool operator==(const Mark&) const = default;
};

// Site positions that an unknown base leaves open, left out for every
// sample: the columns at which some sample has a site (`columns`, each
// sample's ascending) and some sample's coded letters leave the site open
// (`open`, each sample's ascending, disjoint). They are taken out of every
// sample's columns; `positions` counts them, `samples` the samples whose
// open windows stand at one of them.
struct Left_out {
  std::size_t positions = 0;
  std::size_t samples = 0;
};
Left_out leave_out_open(std::vector<std::vector<std::uint32_t>>& columns, const std::vector<std::vector<Span>>& open);

// The sites of one sample as marks.
std::vector<Mark> site_marks(const std::vector<std::uint32_t>& columns);

// Fragments of a circle cut at the ascending columns: m cuts give m
// fragments, each from one cut to the next round the circle; no cut, none.
std::vector<Mark> circle_fragments(const std::vector<std::uint32_t>& cuts);

// Fragments of a line from column `first` to `end` (one past its last base)
// cut at the ascending columns between them: m cuts give m + 1 fragments.
std::vector<Mark> line_fragments(const std::vector<std::uint32_t>& cuts, std::uint32_t first,
                                 std::uint32_t end);

// Counts of marks: each sample's number, and per pair the number that both
// have (the same site column, or a fragment with both ends at the same
// columns). Every `a` must be below `range`; a sample's marks are distinct.
Counts count_marks(const std::vector<std::vector<Mark>>& marks, std::size_t range);

// The same for sites given as each sample's ascending columns, all below
// `range`, without forming their marks.
Counts count_sites(const std::vector<std::vector<std::uint32_t>>& columns, std::size_t range);

// The two counts above with working storage kept from one call to the next,
// for the many enzymes of one digest.
class Counter {
 public:
  void marks(const std::vector<std::vector<Mark>>& marks, std::size_t range, Counts& counts);
  void sites(const std::vector<std::vector<std::uint32_t>>& columns, std::size_t range, Counts& counts);

 private:
  void share(std::size_t n, std::size_t distinct, Counts& counts);
  struct Node {
    std::uint32_t b;
    std::int32_t next;
  };
  std::vector<std::int32_t> head_;       // per column: a chain of nodes (marks) or a number (sites); -1 none
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> numbers_;   // each sample's marks by number, one after the other
  std::vector<std::size_t> offset_;      // where each sample's numbers begin
  std::vector<std::uint64_t> bits_;
};

}  // namespace enzymes
