// The enzymes of a digest: named sets of the table without the enzymes that
// cannot serve (a modified base needed, a site of fewer than 4 specified
// bases), and isoschizomers told apart from distinct sites by the sets of
// bases their letters stand for, on either strand.
#include "tools/enzymes/ENZCHOICE.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "tools/enzymes/ENZYMES.hpp"

namespace enzymes {

namespace {

char complement(char letter) {
  switch (letter) {
    case 'A': return 'T';
    case 'T': return 'A';
    case 'C': return 'G';
    case 'G': return 'C';
    case 'R': return 'Y';
    case 'Y': return 'R';
    case 'K': return 'M';
    case 'M': return 'K';
    case 'B': return 'V';
    case 'V': return 'B';
    case 'D': return 'H';
    case 'H': return 'D';
    default: return letter;   // S, W and N are their own complements
  }
}

std::vector<unsigned> masks(const std::string& site) {
  std::vector<unsigned> m;
  m.reserve(site.size());
  for (char c : site) m.push_back(letter_mask(c));
  return m;
}

bool is_set_word(const std::string& word, const char* set) {
  if (word.size() != std::strlen(set)) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(word[i])) != set[i]) return false;
  }
  return true;
}

// The top-strand cuts of a site, as offsets from its first base: where the
// site reads on the top strand (forward) and where its reverse complement
// does (reverse), each ascending and once.
void cut_offsets(const Enzyme& e, std::vector<int>& forward, std::vector<int>& reverse) {
  const int length = static_cast<int>(e.site.size());
  forward.clear();
  reverse.clear();
  for (int pair = 0; pair < e.number_cuts; ++pair) {
    forward.push_back(e.cut[2 * pair]);
    reverse.push_back(length - e.cut[2 * pair + 1]);
  }
  for (std::vector<int>* v : {&forward, &reverse}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
}

}  // namespace

std::string bundled_refusal(const Enzyme& enzyme) {
  for (std::size_t k = 0; k < MODIFIED_BASE_COUNT; ++k) {
    if (enzyme.name == MODIFIED_BASE_ENZYMES[k].name) {
      return std::string("it cuts only DNA with ") + MODIFIED_BASE_ENZYMES[k].needs +
             ", never a plain sequence";
    }
  }
  const double r = r_value(enzyme.site);
  if (r < 4.0) {
    return "its site " + enzyme.site + " holds fewer than 4 specified bases (r = " + r_text(r) +
           "), too frequent and too short for restriction-site estimates";
  }
  return {};
}

bool named_set(const std::string& word, const std::vector<Enzyme>& table, bool bundled,
               std::vector<const Enzyme*>& members) {
  const bool all = is_set_word(word, "all");
  if (!all && !is_set_word(word, "sold")) return false;
  members.clear();
  for (const Enzyme& e : table) {
    if (!all && e.availability != Availability::COMMERCIAL) continue;
    if (bundled && !bundled_refusal(e).empty()) continue;
    members.push_back(&e);
  }
  return true;
}

std::string reverse_complement(const std::string& site) {
  std::string out(site.rbegin(), site.rend());
  for (char& c : out) c = complement(c);
  return out;
}

bool same_sites(const Enzyme& a, const Enzyme& b, bool fragments) {
  if (a.site.size() != b.site.size()) return false;
  const std::vector<unsigned> site_a = masks(a.site);
  const bool forward = site_a == masks(b.site);
  const bool reverse = site_a == masks(reverse_complement(b.site));
  if (!forward && !reverse) return false;
  if (!fragments) return true;
  if (a.number_cuts == 0 || b.number_cuts == 0) return false;
  std::vector<int> forward_a, reverse_a, forward_b, reverse_b;
  cut_offsets(a, forward_a, reverse_a);
  cut_offsets(b, forward_b, reverse_b);
  // A site that reads the same on both strands is found once and cut as the
  // top strand reads it.
  if (site_a == masks(reverse_complement(a.site))) return forward_a == forward_b;
  if (forward) return forward_a == forward_b && reverse_a == reverse_b;
  return forward_a == reverse_b && reverse_a == forward_b;
}

std::vector<const Enzyme*> one_per_site(const std::vector<const Enzyme*>& chosen, bool fragments,
                                        std::vector<Isoschizomers>& groups) {
  std::vector<Isoschizomers> all;
  for (const Enzyme* e : chosen) {
    auto group = std::find_if(all.begin(), all.end(),
                              [&](const Isoschizomers& g) { return same_sites(*g.kept, *e, fragments); });
    if (group == all.end()) all.push_back({e, {}});
    else group->left_out.push_back(e);
  }
  std::vector<const Enzyme*> kept;
  groups.clear();
  for (Isoschizomers& g : all) {
    kept.push_back(g.kept);
    if (!g.left_out.empty()) groups.push_back(std::move(g));
  }
  return kept;
}

}  // namespace enzymes
