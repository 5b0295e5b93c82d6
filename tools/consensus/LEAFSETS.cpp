// The shared store of leaf sets: a binary partition of the leaf ranks whose
// equal subsets are one node, found by their halves in a hash table.
#include "tools/consensus/LEAFSETS.hpp"

namespace consensus {

namespace {

// The mask has to be a power of two less one. The low 32 bits of the product depend on right
// alone, so the shift is what brings left into the slot.
std::size_t slot_of(unsigned left, unsigned right, std::size_t mask) {
  const std::uint64_t key = (std::uint64_t{left} << 32) | right;
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
}

}  // namespace

// Node 0 is made first so that the number 0 means the empty set. Restarting voids all set numbers
// handed out before.
void Leafsets::start(unsigned n) {
  leaves_ = n;
  nodes.assign(1, Leafnode{});
  joined_.assign(1024, 0);
  single.assign(n, 0);
  build_singles(0, n);
}

// Nodes keep their numbers, so sets already given out stay valid; only the table slots are worked
// out again from the halves.
void Leafsets::grow() {
  std::vector<unsigned> old(joined_.size() * 2, 0);
  old.swap(joined_);
  const std::size_t mask = joined_.size() - 1;
  for (unsigned node : old) {
    if (node == 0) continue;
    std::size_t at = slot_of(nodes[node].left, nodes[node].right, mask);
    while (joined_[at] != 0) at = (at + 1) & mask;
    joined_[at] = node;
  }
}

// Looking the pair up before adding it is what makes equal sets one number. At least one half must
// be nonempty: (0, 0) would become a second empty set.
unsigned Leafsets::make(unsigned left, unsigned right) {
  const std::size_t mask = joined_.size() - 1;
  std::size_t at = slot_of(left, right, mask);
  for (; joined_[at] != 0; at = (at + 1) & mask) {
    const Leafnode& found = nodes[joined_[at]];
    if (found.left == left && found.right == right) return joined_[at];
  }
  const auto node = static_cast<unsigned>(nodes.size());
  const Leafnode& a = nodes[left];
  const Leafnode& b = nodes[right];
  // Pushing may move the array, so a and b must not be read after this line.
  nodes.push_back({left, right, a.size + b.size, left != 0 ? a.first : b.first});
  joined_[at] = node;
  // The count includes node 0 and the one-rank nodes, which are not in the table, so it stays at
  // most half full and a probe always meets a free slot. With 1024 slots the 513th node triggers
  // the growth.
  if (2 * nodes.size() > joined_.size()) grow();
  return node;
}

// The sets of one leaf, built once for every rank of the range: a rank's
// set below a node of the partition joins it with the empty set.
std::vector<unsigned> Leafsets::build_singles(unsigned lo, unsigned hi) {
  std::vector<unsigned> out;
  if (hi - lo == 1) {
    single[lo] = static_cast<unsigned>(nodes.size());
    nodes.push_back({0, 0, 1, lo});
    out.push_back(single[lo]);
    return out;
  }
  const unsigned mid = lo + (hi - lo) / 2;
  for (unsigned s : build_singles(lo, mid)) out.push_back(make(s, 0));
  for (unsigned s : build_singles(mid, hi)) out.push_back(make(0, s));
  // Each enclosing call overwrites these with sets one level higher, so the outermost call leaves
  // sets over the whole range. With n = 3, rank 1 is node 3, then 4, and finally 7.
  for (unsigned r = lo; r < hi; ++r) single[r] = out[r - lo];
  return out;
}

// Both sets must cover the same range of the partition. Being disjoint, they cannot both be
// nonempty at a one-rank range, so the recursion ends there at the latest.
unsigned Leafsets::join(unsigned a, unsigned b) {
  if (a == 0) return b;
  if (b == 0) return a;
  const unsigned left = join(nodes[a].left, nodes[b].left);
  const unsigned right = join(nodes[a].right, nodes[b].right);
  return make(left, right);
}

bool Leafsets::holds_first_difference(unsigned a, unsigned b) const {
  while (a != b) {
    if (a == 0) return false;
    if (b == 0) return true;
    // Unequal numbers mean unequal sets, so one comparison tells whether the lower half already
    // differs.
    if (nodes[a].left != nodes[b].left) {
      a = nodes[a].left;
      b = nodes[b].left;
    } else {
      a = nodes[a].right;
      b = nodes[b].right;
    }
  }
  return false;
}

unsigned Leafsets::first_difference(unsigned a, unsigned b) const {
  unsigned lo = 0;
  unsigned hi = leaves_;
  while (a != 0 && b != 0 && hi - lo > 1) {
    const unsigned mid = lo + (hi - lo) / 2;
    if (nodes[a].left != nodes[b].left) {
      a = nodes[a].left;
      b = nodes[b].left;
      hi = mid;
    } else {
      a = nodes[a].right;
      b = nodes[b].right;
      lo = mid;
    }
  }
  // Once one set runs empty, the other's lowest rank is the answer. With n = 4, {0, 2} and {0, 3}
  // agree on the left, then {2} meets the empty set, giving 2.
  if (a == 0) return nodes[b].first;
  if (b == 0) return nodes[a].first;
  return lo;
}

bool Leafsets::holds(unsigned set, unsigned rank) const {
  unsigned lo = 0;
  unsigned hi = leaves_;
  while (set != 0 && hi - lo > 1) {
    const unsigned mid = lo + (hi - lo) / 2;
    if (rank < mid) {
      set = nodes[set].left;
      hi = mid;
    } else {
      set = nodes[set].right;
      lo = mid;
    }
  }
  return set != 0;
}

std::uint32_t Leafsets::bits(unsigned set, unsigned lo, unsigned count) const {
  struct Range {
    unsigned set, lo, hi;
  };
  std::uint32_t out = 0;
  // Depth first, at most one sibling waits per level, and halving a 32-bit range takes at most 32
  // levels, so 64 entries suffice.
  Range stack[64];
  unsigned depth = 0;
  if (set != 0) stack[depth++] = {set, 0, leaves_};
  while (depth > 0) {
    const Range range = stack[--depth];
    if (range.hi <= lo || range.lo >= lo + count) continue;
    if (range.hi - range.lo == 1) {
      out |= std::uint32_t{1} << (range.lo - lo);
      continue;
    }
    const unsigned mid = range.lo + (range.hi - range.lo) / 2;
    const Leafnode& node = nodes[range.set];
    if (node.right != 0) stack[depth++] = {node.right, mid, range.hi};
    if (node.left != 0) stack[depth++] = {node.left, range.lo, mid};
  }
  return out;
}

std::vector<unsigned> Leafsets::ranks(unsigned set) const {
  std::vector<unsigned> out;
  struct Range {
    unsigned set, lo, hi;
  };
  std::vector<Range> stack;
  if (set != 0) stack.push_back({set, 0, leaves_});
  while (!stack.empty()) {
    const Range range = stack.back();
    stack.pop_back();
    if (range.hi - range.lo == 1) {
      out.push_back(range.lo);
      continue;
    }
    const unsigned mid = range.lo + (range.hi - range.lo) / 2;
    const Leafnode& node = nodes[range.set];
    // The right half goes on the stack first so that the left is popped first, which yields the
    // ranks in ascending order.
    if (node.right != 0) stack.push_back({node.right, mid, range.hi});
    if (node.left != 0) stack.push_back({node.left, range.lo, mid});
  }
  return out;
}

}  // namespace consensus
