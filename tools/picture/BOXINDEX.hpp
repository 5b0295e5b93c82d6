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
class Boxindex {
 public:
  static constexpr double BAND = 16.0;

  // `height`: the picture's; a box beyond it is listed in the last band.
  explicit Boxindex(double height);

  void add(const Box& box);
  // The tall boxes added so far get their index; later ones go to the bands.
  void index_tall();

  // Whether `box` meets any box added.
  bool meets_any(const Box& box) const;
  // The right side furthest right of the boxes that `box` meets; minus
  // infinity when it meets none.
  double furthest_right_met(const Box& box) const;

 private:
  struct Link {
    std::uint32_t next, box;
  };
  static constexpr std::uint32_t NONE = 0xFFFFFFFFu;
  static constexpr std::size_t TALL_BANDS = 4;

  std::size_t band(double y) const;
  template <class Visit>
  void visit(const Box& query, Visit&& visit) const;

  std::vector<Box> boxes_;
  std::vector<std::uint32_t> head_;   // by band, the first link or NONE
  std::vector<Link> links_;
  std::vector<std::uint32_t> tall_;   // tall boxes waiting for index_tall
  // The tree of bands: node k covers what its children 2k and 2k + 1 cover,
  // leaf `leaves + b` the band b; the boxes of node k are
  // tall_sorted_[tall_first_[k], tall_first_[k + 1]).
  std::size_t leaves_ = 0;
  std::vector<std::uint32_t> tall_first_, tall_sorted_;
  double tall_width_ = 0.0;           // the widest tall box
  bool indexed_ = false;
};

}  // namespace picture
