// The enzymes a digest uses: the bundled table's named sets, the enzymes
// they leave out and why, and one enzyme per recognition site, since
// isoschizomers find the same sites and would enter an estimate (and every
// bootstrap draw) as copies of the same data.
#pragma once

#include <string>
#include <vector>

#include "tools/enzymes/ENZTABLE.hpp"

namespace enzymes {

// Why an enzyme of the bundled table is no enzyme to digest with: it cuts
// only DNA with a modified base, or its site holds fewer than 4 specified
// bases (r below 4); empty when it is one.
std::string bundled_refusal(const Enzyme& enzyme);

// The enzymes of a named set of `table`, in the table's order: "all", or
// "sold" (those sold by some supplier). For the bundled table the enzymes
// that bundled_refusal names are not in them. False for another word.
bool named_set(const std::string& word, const std::vector<Enzyme>& table, bool bundled,
               std::vector<const Enzyme*>& members);

// The reverse complement of a recognition sequence in IUPAC letters.
std::string reverse_complement(const std::string& site);

// Isoschizomers: the same recognition sequence on either strand, the
// letters read as the sets of bases they stand for; for fragments also the
// same cuts on the top strand wherever the site stands (enzymes whose cuts
// are not known are nobody's isoschizomers there).
bool same_sites(const Enzyme& a, const Enzyme& b, bool fragments);

// One kept enzyme and the isoschizomers left out for it.
struct Isoschizomers {
  const Enzyme* kept = nullptr;
  std::vector<const Enzyme*> left_out;
};

// The first of each group of isoschizomers in the order of `chosen`; the
// groups with more than one enzyme go to `groups`, in the order of their
// kept enzymes.
std::vector<const Enzyme*> one_per_site(const std::vector<const Enzyme*>& chosen, bool fragments,
                                        std::vector<Isoschizomers>& groups);

}  // namespace enzymes
