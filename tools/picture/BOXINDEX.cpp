// A picture's boxes by bands down the picture, the tall ones in a tree of
// bands, so that a label's place is tried against its neighbours only and a
// tree of 10^5 samples is labelled in seconds, not in hours.
#include "tools/picture/BOXINDEX.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace picture {

Boxindex::Boxindex(double height, Resolver resolve, const void* context) : resolve_(resolve), context_(context) {
  // Two bands more than the height holds: the last one takes what lies beyond.
  const double bands = height > 0.0 ? std::floor(height / BAND) + 2.0 : 1.0;
  head_.assign(static_cast<std::size_t>(bands), NONE);
}

std::size_t Boxindex::band(double y) const {
  if (!(y > 0.0)) return 0;
  const double b = std::floor(y / BAND);
  const std::size_t last = head_.size() - 1;
  return b >= static_cast<double>(last) ? last : static_cast<std::size_t>(b);
}

namespace {

// A box with a side that is not a number meets nothing.
bool meets_nothing(const Box& box) {
  return std::isnan(box.left) || std::isnan(box.top) || std::isnan(box.right) || std::isnan(box.bottom);
}

}  // namespace

void Boxindex::add(const Box& box) {
  if (meets_nothing(box)) return;
  const auto held = static_cast<std::uint32_t>(boxes_.size());
  boxes_.push_back(box);
  const std::size_t b0 = std::min(band(box.top), band(box.bottom));
  const std::size_t b1 = std::max(band(box.top), band(box.bottom));
  if (!indexed_ && b1 - b0 + 1 > TALL_BANDS) {
    tall_.push_back(DRAWN_KEYS + held);
    tall_width_ = std::max(tall_width_, box.right - box.left);
    return;
  }
  list(DRAWN_KEYS + held, box);
}

void Boxindex::add_drawn(std::uint32_t key, const Box& box) {
  if (meets_nothing(box)) return;
  const std::size_t b0 = std::min(band(box.top), band(box.bottom));
  const std::size_t b1 = std::max(band(box.top), band(box.bottom));
  // A tall box is held, for its index to be sorted without making it again.
  if (b1 - b0 + 1 > TALL_BANDS) {
    add(box);
    return;
  }
  list(key, box);
}

void Boxindex::list(std::uint32_t key, const Box& box) {
  const std::size_t b0 = std::min(band(box.top), band(box.bottom));
  const std::size_t b1 = std::max(band(box.top), band(box.bottom));
  for (std::size_t b = b0; b <= b1; ++b) {
    links_.push_back({head_[b], key});
    head_[b] = static_cast<std::uint32_t>(links_.size() - 1);
  }
}

void Boxindex::index_tall() {
  indexed_ = true;
  if (tall_.empty()) return;
  leaves_ = 1;
  while (leaves_ < head_.size()) leaves_ *= 2;
  // The nodes that cover the bands of each tall box exactly, as few as
  // there can be: at most two a level.
  const auto cover = [this](std::uint32_t id, auto&& take) {
    const Box& box = box_of(id);
    std::size_t l = std::min(band(box.top), band(box.bottom)) + leaves_;
    std::size_t r = std::max(band(box.top), band(box.bottom)) + leaves_ + 1;
    for (; l < r; l /= 2, r /= 2) {
      if (l % 2 == 1) take(l++);
      if (r % 2 == 1) take(--r);
    }
  };
  tall_first_.assign(2 * leaves_ + 1, 0);
  for (const std::uint32_t id : tall_) cover(id, [this](std::size_t node) { ++tall_first_[node + 1]; });
  for (std::size_t k = 1; k < tall_first_.size(); ++k) tall_first_[k] += tall_first_[k - 1];
  tall_sorted_.assign(tall_first_.back(), 0);
  std::vector<std::uint32_t> filled(tall_first_.begin(), tall_first_.end() - 1);
  for (const std::uint32_t id : tall_) {
    cover(id, [this, id, &filled](std::size_t node) { tall_sorted_[filled[node]++] = id; });
  }
  for (std::size_t node = 1; node < 2 * leaves_; ++node) {
    std::sort(tall_sorted_.begin() + tall_first_[node], tall_sorted_.begin() + tall_first_[node + 1],
              [this](std::uint32_t a, std::uint32_t b) { return box_of(a).left < box_of(b).left; });
  }
  tall_.clear();
  tall_.shrink_to_fit();
}

// Hands `visit` every box that may meet `query` (some more than once),
// until it returns true.
template <class Visit>
void Boxindex::visit(const Box& query, Visit&& visit) const {
  const std::size_t b0 = std::min(band(query.top - CLEARANCE), band(query.bottom + CLEARANCE));
  const std::size_t b1 = std::max(band(query.top - CLEARANCE), band(query.bottom + CLEARANCE));
  // A tall box that meets the query starts less than its width (and a
  // pixel for the rounding) left of the query's clearance.
  const double from = query.left - CLEARANCE - tall_width_ - 1.0;
  const double to = query.right + CLEARANCE;
  for (std::size_t b = b0; b <= b1; ++b) {
    for (std::uint32_t k = head_[b]; k != NONE; k = links_[k].next) {
      if (visit(box_of(links_[k].key))) return;
    }
    if (leaves_ == 0) continue;
    for (std::size_t node = b + leaves_; node >= 1; node /= 2) {
      const auto first = tall_sorted_.begin() + tall_first_[node];
      const auto last = tall_sorted_.begin() + tall_first_[node + 1];
      auto at = std::lower_bound(first, last, from,
                                 [this](std::uint32_t key, double x) { return box_of(key).left < x; });
      for (; at != last && box_of(*at).left < to; ++at) {
        if (visit(box_of(*at))) return;
      }
    }
  }
}

bool Boxindex::meets_any(const Box& box) const {
  bool met = false;
  visit(box, [&box, &met](const Box& other) { return met = box.meets(other); });
  return met;
}

double Boxindex::furthest_right_met(const Box& box) const {
  double past = -std::numeric_limits<double>::infinity();
  visit(box, [&box, &past](const Box& other) {
    if (box.meets(other)) past = std::max(past, other.right);
    return false;
  });
  return past;
}

}  // namespace picture
