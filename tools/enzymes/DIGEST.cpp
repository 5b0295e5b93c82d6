// In-silico digests with many enzymes at once: a table of the 8-base words
// that begin each site (or its most specific 8 bases, for longer sites) on
// either strand, looked up once per position of the sequence; the cuts on
// the top strand; fragments; and the counts shared by pairs of samples.
#include "tools/enzymes/DIGEST.hpp"

#include <algorithm>
#include <bit>
#include <iterator>
#include <map>
#include <string>

#include "records/LANES.hpp"

namespace enzymes {

namespace {

// The mask of the complementary strand's letter: A<->T, C<->G.
std::uint8_t complement_mask(unsigned mask) {
  return static_cast<std::uint8_t>(((mask & 1u) << 3) | ((mask & 8u) >> 3) | ((mask & 2u) << 1) |
                                   ((mask & 4u) >> 1));
}

// Every 2-bit code of an r-base word that the masks allow, first base in the
// highest bits.
void expand(const std::uint8_t* mask, unsigned r, std::uint32_t code, unsigned j,
            std::vector<std::uint32_t>& codes) {
  if (j == r) {
    codes.push_back(code);
    return;
  }
  for (std::uint32_t b = 0; b < 4; ++b) {
    if ((mask[j] >> b) & 1u) expand(mask, r, (code << 2) | b, j + 1, codes);
  }
}

// shared[k] for each pair (i, j), i < j, in pair order: the bits that rows i
// and j of the n rows of `words` words both have. Built also for processors
// with a population count instruction, which most of the time here needs.
KELVO_CLONES void count_pairs(const std::uint64_t* bits, std::size_t n, std::size_t words,
                              std::uint32_t* shared) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t* row_i = bits + i * words;
    for (std::size_t j = i + 1; j < n; ++j) {
      const std::uint64_t* row_j = bits + j * words;
      std::uint32_t both = 0;
      for (std::size_t w = 0; w < words; ++w) both += static_cast<std::uint32_t>(std::popcount(row_i[w] & row_j[w]));
      *shared++ = both;
    }
  }
}

// The bases a letter of the sequence allows, as a letter mask.
unsigned data_mask(std::uint8_t letter) {
  return letter < CODED ? 1u << letter : static_cast<unsigned>(letter - CODED);
}

enum class Weight { ABSENT, SETTLED, OPEN };

// One window of the sequence against one reading of the site: absent at the
// first letter that allows no base the site has there; else settled when
// every letter allows only bases the site has there, open when not.
Weight weigh_window(const std::uint8_t* window, const std::vector<std::uint8_t>& mask) {
  bool open = false;
  for (std::size_t j = 0; j < mask.size(); ++j) {
    const unsigned data = data_mask(window[j]);
    const unsigned site = mask[j];
    if ((data & site) == 0) return Weight::ABSENT;
    if ((data & ~site) != 0) open = true;
  }
  return open ? Weight::OPEN : Weight::SETTLED;
}

// Adds starts first..last to ascending spans, joining those that touch.
void add_span(std::vector<Span>& spans, std::uint32_t first, std::uint32_t last) {
  if (!spans.empty() && first <= spans.back().last + 1) {
    spans.back().last = std::max(spans.back().last, last);
  } else {
    spans.push_back({first, last});
  }
}

// The spans of both readings of a site as one ascending list without the
// settled starts, where the other reading finds the site.
void finish_open(std::vector<Span>& open, const std::vector<std::uint32_t>& settled) {
  if (!std::is_sorted(open.begin(), open.end(), [](const Span& a, const Span& b) { return a.first < b.first; })) {
    std::sort(open.begin(), open.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
  }
  std::vector<Span> joined;
  for (const Span& x : open) add_span(joined, x.first, x.last);
  open.clear();
  std::size_t k = 0;
  for (const Span& x : joined) {
    std::uint32_t from = x.first;
    while (k < settled.size() && settled[k] < from) ++k;
    for (; k < settled.size() && settled[k] <= x.last; ++k) {
      if (settled[k] > from) open.push_back({from, settled[k] - 1});
      from = settled[k] + 1;
    }
    if (from <= x.last) open.push_back({from, x.last});
  }
}

}  // namespace

Site_finder::Site_finder(const std::vector<const Enzyme*>& enzymes) : enzymes_(enzymes) {
  std::map<std::string, std::uint32_t> known;
  auto add = [&](const std::vector<std::uint8_t>& mask, std::uint32_t owner) {
    const auto [it, fresh] = known.try_emplace(std::string(mask.begin(), mask.end()),
                                               static_cast<std::uint32_t>(patterns_.size()));
    if (fresh) patterns_.push_back({{}, static_cast<std::uint32_t>(mask.size()), 0, mask});
    patterns_[it->second].owners.push_back(owner);
  };
  for (std::uint32_t e = 0; e < enzymes_.size(); ++e) {
    const std::string& site = enzymes_[e]->site;
    std::vector<std::uint8_t> forward, reverse;
    for (char c : site) forward.push_back(static_cast<std::uint8_t>(letter_mask(c)));
    for (auto it = forward.rbegin(); it != forward.rend(); ++it) reverse.push_back(complement_mask(*it));
    const auto length = static_cast<std::uint32_t>(forward.size());
    add(forward, e * 2);
    // A site that reads the same on both strands is one site, found once.
    if (reverse != forward) add(reverse, e * 2 + 1);
    longest_ = std::max<std::size_t>(longest_, length);
  }

  std::vector<std::vector<std::uint32_t>> buckets[WORD + 1];
  for (unsigned r = 1; r <= WORD; ++r) buckets[r].resize(std::size_t{1} << (2 * r));
  std::vector<std::uint32_t> codes;
  for (std::uint32_t k = 0; k < patterns_.size(); ++k) {
    Pattern& p = patterns_[k];
    if (p.length <= WORD) {
      // Found through every word at least as long as the site: the bases
      // after it in the word may be any.
      for (unsigned r = p.length; r <= WORD; ++r) {
        std::vector<std::uint8_t> mask(r, 15);
        std::copy(p.mask.begin(), p.mask.end(), mask.begin());
        codes.clear();
        expand(mask.data(), r, 0, 0, codes);
        for (std::uint32_t c : codes) buckets[r][c].push_back(k);
      }
    } else {
      // The 8 bases that fewest words match, so that few positions need a check.
      double best = 0.0;
      for (std::uint32_t o = 0; o + WORD <= p.length; ++o) {
        double words = 1.0;
        for (unsigned j = 0; j < WORD; ++j) words *= std::popcount(static_cast<unsigned>(p.mask[o + j]));
        if (o == 0 || words < best) {
          best = words;
          p.anchor = o;
        }
      }
      widest_anchor_ = std::max<std::size_t>(widest_anchor_, p.anchor);
      codes.clear();
      expand(p.mask.data() + p.anchor, WORD, 0, 0, codes);
      for (std::uint32_t c : codes) buckets[WORD][c].push_back(k);
    }
  }
  for (unsigned r = 1; r <= WORD; ++r) {
    start_[r].assign(buckets[r].size() + 1, 0);
    for (std::size_t c = 0; c < buckets[r].size(); ++c) {
      start_[r][c + 1] = start_[r][c] + static_cast<std::uint32_t>(buckets[r][c].size());
    }
    items_[r].reserve(start_[r].back());
    for (const auto& b : buckets[r]) {
      for (std::uint32_t k : b) {
        const Pattern& p = patterns_[k];
        items_[r].push_back({p.owners.size() == 1 ? p.owners[0] : SEVERAL, p.length, k});
      }
    }
  }
}

void Site_finder::scan(const std::uint8_t* bases, std::size_t length, bool circular, bool with_cuts,
                       Scan& result, bool weigh_codes) const {
  const std::size_t number = enzymes_.size();
  result.sites.resize(number);
  result.cuts.resize(number);
  for (auto& s : result.sites) s.clear();
  for (auto& c : result.cuts) c.clear();
  result.settled.resize(weigh_codes ? number : 0);
  result.open.resize(weigh_codes ? number : 0);
  for (auto& s : result.settled) s.clear();
  for (auto& o : result.open) o.clear();
  if (length == 0) return;
  // A circle runs on past its end with its first bases again, so that the
  // sites across the end are found like any other.
  const std::size_t extended = circular ? length + longest_ - 1 : length;
  std::vector<std::uint8_t>& ext = result.extended;
  ext.resize(extended);
  for (std::size_t i = 0; i < extended; ++i) ext[i] = bases[i % length];
  // next_bad[q]: the first unscorable position from q on (or the end).
  std::vector<std::uint32_t>& next_bad = result.next_bad;
  next_bad.resize(extended + 1);
  next_bad[extended] = static_cast<std::uint32_t>(extended);
  for (std::size_t i = extended; i-- > 0;) {
    next_bad[i] = ext[i] < 4 ? next_bad[i + 1] : static_cast<std::uint32_t>(i);
  }
  auto code = [&](std::size_t i) -> std::uint32_t { return i < extended && ext[i] < 4 ? ext[i] : 0u; };

  // Hits per enzyme as start * 2 + strand, the top strand first.
  std::vector<std::vector<std::uint32_t>>& hits = result.hits;
  hits.resize(number);
  for (auto& h : hits) h.clear();
  const std::size_t last = circular ? std::min(extended, length + widest_anchor_) : length;
  std::uint32_t key = 0;
  for (unsigned i = 0; i < WORD; ++i) key = (key << 2) | code(i);
  for (std::size_t q = 0; q < last; ++q) {
    const std::size_t run = next_bad[q] - q;
    if (run > 0) {
      const unsigned r = run < WORD ? static_cast<unsigned>(run) : WORD;
      const std::uint32_t word = key >> (2 * (WORD - r));
      const Candidate* items = items_[r].data();
      for (std::uint32_t k = start_[r][word]; k < start_[r][word + 1]; ++k) {
        const Candidate& candidate = items[k];
        if (circular && candidate.length > length) continue;
        std::size_t s = q;
        if (candidate.length > WORD) {
          const Pattern& p = patterns_[candidate.pattern];
          if (q < p.anchor) continue;
          s = q - p.anchor;
          if (next_bad[s] - s < p.length) continue;
          bool match = true;
          for (std::uint32_t j = 0; j < p.length && match; ++j) {
            if (j == p.anchor) j += WORD - 1;
            else match = ((static_cast<unsigned>(p.mask[j]) >> ext[s + j]) & 1u) != 0;
          }
          if (!match) continue;
        }
        if (s >= length) continue;
        if (candidate.hit != SEVERAL) {
          hits[candidate.hit / 2].push_back(static_cast<std::uint32_t>(s * 2 + (candidate.hit & 1u)));
        } else {
          for (std::uint32_t owner : patterns_[candidate.pattern].owners) {
            hits[owner / 2].push_back(static_cast<std::uint32_t>(s * 2 + (owner & 1u)));
          }
        }
      }
    }
    key = ((key << 2) | code(q + WORD)) & 0xFFFFu;
  }
  if (weigh_codes) weigh(ext, length, circular, result);

  for (std::size_t e = 0; e < number; ++e) {
    std::vector<std::uint32_t>& h = hits[e];
    if (h.empty()) continue;
    if (!std::is_sorted(h.begin(), h.end())) std::sort(h.begin(), h.end());
    std::vector<std::uint32_t>& sites = result.sites[e];
    std::vector<std::uint32_t>& cuts = result.cuts[e];
    const Enzyme& enzyme = *enzymes_[e];
    const auto site_length = static_cast<long long>(enzyme.site.size());
    const auto n = static_cast<long long>(length);
    for (std::uint32_t v : h) {
      const std::uint32_t start = v / 2;
      // Both strands at one position: one site, cut as the top strand reads it.
      if (!sites.empty() && sites.back() == start) continue;
      sites.push_back(start);
      if (!with_cuts) continue;
      const bool reverse = (v & 1u) != 0;
      for (int pair = 0; pair < enzyme.number_cuts; ++pair) {
        // On the top strand the cut falls after base c1 of a site read there;
        // a site on the bottom strand reads from the right, and its bottom
        // strand, cut after its base c2, is the top strand.
        const auto at = static_cast<long long>(start);
        long long cut = reverse ? at + site_length - enzyme.cut[2 * pair + 1] : at + enzyme.cut[2 * pair];
        if (circular) {
          cut %= n;
          if (cut < 0) cut += n;
        } else if (cut < 1 || cut > n - 1) {
          continue;   // beyond an end of the line: nothing is cut there
        }
        cuts.push_back(static_cast<std::uint32_t>(cut));
      }
    }
    if (with_cuts) {
      if (!std::is_sorted(cuts.begin(), cuts.end())) std::sort(cuts.begin(), cuts.end());
      cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    }
  }
}

void Site_finder::weigh(const std::vector<std::uint8_t>& ext, std::size_t length, bool circular,
                        Scan& result) const {
  // The runs of coded letters, and for each letter that allows every base
  // (N, '?') where its run of such letters ends: a window inside one is open
  // for every site, so the starts of a long run of N are taken at once.
  const std::size_t extended = ext.size();
  std::vector<Span>& runs = result.coded_runs;
  runs.clear();
  for (std::size_t i = 0; i < extended; ++i) {
    if (ext[i] >= CODED) add_span(runs, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i));
  }
  if (runs.empty()) return;
  std::vector<std::uint32_t>& unknown_end = result.unknown_end;
  unknown_end.resize(extended + 1);
  unknown_end[extended] = static_cast<std::uint32_t>(extended);
  for (std::size_t i = extended; i-- > 0;) {
    unknown_end[i] = ext[i] == CODED + 15 ? unknown_end[i + 1] : static_cast<std::uint32_t>(i);
  }
  std::vector<std::uint32_t>& settled = result.pattern_settled;
  std::vector<Span>& open = result.pattern_open;
  for (const Pattern& p : patterns_) {
    const std::size_t site_length = p.length;
    if (site_length > length) continue;
    // A line has no site that runs past its end; a circle's run on round it.
    const std::size_t last_start = circular ? length - 1 : length - site_length;
    settled.clear();
    open.clear();
    std::size_t next = 0;   // the first start not yet weighed
    for (const Span& run : runs) {
      std::size_t from = run.first + 1 >= site_length ? run.first + 1 - site_length : 0;
      from = std::max(from, next);
      const std::size_t to = std::min<std::size_t>(run.last, last_start);
      for (std::size_t s = from; s <= to;) {
        if (unknown_end[s] >= s + site_length) {
          const std::size_t inside = std::min<std::size_t>(unknown_end[s] - site_length, to);
          add_span(open, static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(inside));
          s = inside + 1;
          continue;
        }
        const Weight w = weigh_window(ext.data() + s, p.mask);
        if (w == Weight::SETTLED) settled.push_back(static_cast<std::uint32_t>(s));
        else if (w == Weight::OPEN) add_span(open, static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(s));
        ++s;
      }
      next = std::max(next, to + 1);
    }
    for (std::uint32_t owner : p.owners) {
      std::vector<std::uint32_t>& to_settled = result.settled[owner / 2];
      to_settled.insert(to_settled.end(), settled.begin(), settled.end());
      std::vector<Span>& to_open = result.open[owner / 2];
      to_open.insert(to_open.end(), open.begin(), open.end());
    }
  }
  for (std::size_t e = 0; e < enzymes_.size(); ++e) {
    std::vector<std::uint32_t>& s = result.settled[e];
    if (!std::is_sorted(s.begin(), s.end())) std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
    if (!result.open[e].empty()) finish_open(result.open[e], s);
  }
}

Left_out leave_out_open(std::vector<std::vector<std::uint32_t>>& columns, const std::vector<std::vector<Span>>& open) {
  Left_out result;
  std::vector<std::uint32_t> positions;
  for (const auto& c : columns) positions.insert(positions.end(), c.begin(), c.end());
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  std::vector<std::uint32_t> left;
  for (const std::vector<Span>& spans : open) {
    // The site positions within this sample's open spans, both ascending.
    bool any = false;
    std::size_t k = 0;
    for (const Span& x : spans) {
      k = static_cast<std::size_t>(std::lower_bound(positions.begin() + static_cast<std::ptrdiff_t>(k),
                                                    positions.end(), x.first) - positions.begin());
      for (; k < positions.size() && positions[k] <= x.last; ++k) {
        left.push_back(positions[k]);
        any = true;
      }
    }
    if (any) ++result.samples;
  }
  if (left.empty()) return result;
  std::sort(left.begin(), left.end());
  left.erase(std::unique(left.begin(), left.end()), left.end());
  result.positions = left.size();
  std::vector<std::uint32_t> kept;
  for (auto& c : columns) {
    kept.clear();
    std::set_difference(c.begin(), c.end(), left.begin(), left.end(), std::back_inserter(kept));
    c.swap(kept);
  }
  return result;
}

std::vector<Mark> site_marks(const std::vector<std::uint32_t>& columns) {
  std::vector<Mark> marks;
  marks.reserve(columns.size());
  for (std::uint32_t c : columns) marks.push_back({c, 0});
  return marks;
}

std::vector<Mark> circle_fragments(const std::vector<std::uint32_t>& cuts) {
  std::vector<Mark> marks;
  marks.reserve(cuts.size());
  for (std::size_t k = 0; k < cuts.size(); ++k) marks.push_back({cuts[k], cuts[(k + 1) % cuts.size()]});
  return marks;
}

std::vector<Mark> line_fragments(const std::vector<std::uint32_t>& cuts, std::uint32_t first,
                                 std::uint32_t end) {
  std::vector<Mark> marks;
  marks.reserve(cuts.size() + 1);
  std::uint32_t from = first;
  for (std::uint32_t c : cuts) {
    marks.push_back({from, c});
    from = c;
  }
  marks.push_back({from, end});
  return marks;
}

void Counter::share(std::size_t n, std::size_t distinct, Counts& counts) {
  // One bit per distinct mark and sample: a pair shares the marks whose bits
  // both have.
  const std::size_t words = (distinct + 63) / 64;
  bits_.assign(n * words, 0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = offset_[i]; k < offset_[i + 1]; ++k) {
      const std::uint32_t number = numbers_[k];
      bits_[i * words + number / 64] |= std::uint64_t{1} << (number % 64);
    }
  }
  counts.shared.assign(n * (n - 1) / 2, 0);
  count_pairs(bits_.data(), n, words, counts.shared.data());
}

void Counter::marks(const std::vector<std::vector<Mark>>& marks, std::size_t range, Counts& counts) {
  const std::size_t n = marks.size();
  counts.per_sample.clear();
  for (const auto& m : marks) counts.per_sample.push_back(static_cast<std::uint32_t>(m.size()));
  // Every distinct mark gets a number: a chain of the marks that start at
  // each column, most of them one long.
  if (head_.size() < range) head_.resize(range, -1);
  nodes_.clear();
  numbers_.clear();
  offset_.assign(1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    for (const Mark& m : marks[i]) {
      std::int32_t k = head_[m.a];
      while (k >= 0 && nodes_[static_cast<std::size_t>(k)].b != m.b) k = nodes_[static_cast<std::size_t>(k)].next;
      if (k < 0) {
        nodes_.push_back({m.b, head_[m.a]});
        k = static_cast<std::int32_t>(nodes_.size() - 1);
        head_[m.a] = k;
      }
      numbers_.push_back(static_cast<std::uint32_t>(k));
    }
    offset_.push_back(numbers_.size());
  }
  for (const auto& sample : marks) {
    for (const Mark& m : sample) head_[m.a] = -1;
  }
  share(n, nodes_.size(), counts);
}

void Counter::sites(const std::vector<std::vector<std::uint32_t>>& columns, std::size_t range, Counts& counts) {
  const std::size_t n = columns.size();
  counts.per_sample.clear();
  for (const auto& c : columns) counts.per_sample.push_back(static_cast<std::uint32_t>(c.size()));
  // Each column with a site in some sample gets a number, in the order met.
  if (head_.size() < range) head_.resize(range, -1);
  numbers_.clear();
  offset_.assign(1, 0);
  std::int32_t distinct = 0;
  for (const auto& c : columns) {
    for (std::uint32_t column : c) {
      if (head_[column] < 0) head_[column] = distinct++;
      numbers_.push_back(static_cast<std::uint32_t>(head_[column]));
    }
    offset_.push_back(numbers_.size());
  }
  for (const auto& c : columns) {
    for (std::uint32_t column : c) head_[column] = -1;
  }
  share(n, static_cast<std::size_t>(distinct), counts);
}

Counts count_marks(const std::vector<std::vector<Mark>>& marks, std::size_t range) {
  Counter counter;
  Counts counts;
  counter.marks(marks, range, counts);
  return counts;
}

Counts count_sites(const std::vector<std::vector<std::uint32_t>>& columns, std::size_t range) {
  Counter counter;
  Counts counts;
  counter.sites(columns, range, counts);
  return counts;
}

}  // namespace enzymes
