// The boxes a tree picture has drawn, indexed by where they stand, so that a
// label finds a free place among a hundred thousand lines and names by
// looking at its neighbours only.
#pragma once

#include <cstdint>
#include <vector>

namespace picture {

// Where a label may not stand: around every line, name and label, with this
// much space kept free.
constexpr double CLEARANCE = 1.0;

// An axis-aligned box of the picture, for the labels that must stand clear
// of the lines, the names and each other.
struct Box {
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
  bool meets(const Box& other) const {
    return left < other.right + CLEARANCE && other.left < right + CLEARANCE &&
           top < other.bottom + CLEARANCE && other.top < bottom + CLEARANCE;
  }
};

// The boxes by bands of BAND pixels down the picture: a box is listed in
// every band it reaches. A box that reaches across many bands (the line
// joining the two halves of a large subtree) would be listed too often; the
// boxes of that kind added before `index_tall` are kept once each in a
// tree of bands instead, sorted by their left side. A query looks at the
// bands its box reaches, and answers as a look at every box would.
//
// The lines and names of a large tree are most of its boxes: they can be
// listed by a key of the caller's, below DRAWN_KEYS, and their boxes made
// again from it by `resolve` when a query looks at them, so that a picture
// of 10^6 samples does not hold 4 million boxes beside its tree.
class Boxindex {
 public:
  static constexpr double BAND = 16.0;
  static constexpr std::uint32_t DRAWN_KEYS = 0x80000000u;
  using Resolver = Box (*)(const void* context, std::uint32_t key);

  // `height`: the picture's; a box beyond it is listed in the last band.
  explicit Boxindex(double height, Resolver resolve = nullptr, const void* context = nullptr);

  void add(const Box& box);
  // `box`, that resolve(context, key) gives again whenever asked.
  void add_drawn(std::uint32_t key, const Box& box);
  // The tall boxes added so far get their index; later ones go to the bands.
  void index_tall();

  // Whether `box` meets any box added.
  bool meets_any(const Box& box) const;
  // The right side furthest right of the boxes that `box` meets; minus
  // infinity when it meets none.
  double furthest_right_met(const Box& box) const;

 private:
  struct Link {
    std::uint32_t next, key;
  };
  static constexpr std::uint32_t NONE = 0xFFFFFFFFu;
  static constexpr std::size_t TALL_BANDS = 4;

  std::size_t band(double y) const;
  void list(std::uint32_t key, const Box& box);
  Box box_of(std::uint32_t key) const {
    return key >= DRAWN_KEYS ? boxes_[key - DRAWN_KEYS] : resolve_(context_, key);
  }
  template <class Visit>
  void visit(const Box& query, Visit&& visit) const;

  Resolver resolve_;
  const void* context_;
  std::vector<Box> boxes_;            // the boxes held, key DRAWN_KEYS + k
  std::vector<std::uint32_t> head_;   // by band, the first link or NONE
  std::vector<Link> links_;           // a key and the next link of its band
  std::vector<std::uint32_t> tall_;   // held tall boxes waiting for index_tall
  // The tree of bands: node k covers what its children 2k and 2k + 1 cover,
  // leaf `leaves + b` the band b; the boxes of node k are
  // tall_sorted_[tall_first_[k], tall_first_[k + 1]).
  std::size_t leaves_ = 0;
  std::vector<std::uint32_t> tall_first_, tall_sorted_;
  double tall_width_ = 0.0;           // the widest tall box
  bool indexed_ = false;
};

}  // namespace picture
