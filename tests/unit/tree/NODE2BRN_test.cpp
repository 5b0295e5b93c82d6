/*
 * Checks node2brn, which turns a rooted binary tree into the branch list of the unrooted tree.
 * Tests build the nodes by hand, convert them into a BranchList and compare ids, lengths and
 * partition bytes with worked values. The root's two edges become record 0 with their lengths
 * summed; the other edges follow depth first, left subtree before right. A partition holds the
 * side of a branch without OTU 1, OTU k being bit (k-1)%8 of byte (k-1)/8. Bad input ends in a
 * status from the opening checks, in RUN_ENDS from a later fault, or in a failed assertion.
 */
#include "tree/NODE2BRN.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "records/MESSAGE.hpp"
#include "tree_support.hpp"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using tree_test::BranchList;
using tree_test::Tree;

// Root 7 over node 5 (leaves 1, 2) and node 6 (leaves 3, 4); l(k) = k / 10.
TEST(Node2brn, FourOtuExample) {
  Tree t;
  Btnode* l1 = t.leaf(1, 0.1);
  Btnode* l2 = t.leaf(2, 0.2);
  Btnode* l3 = t.leaf(3, 0.3);
  Btnode* l4 = t.leaf(4, 0.4);
  Btnode* n5 = t.join(l1, l2, 5, 0.5);
  Btnode* n6 = t.join(l3, l4, 6, 0.6);
  Btnode* root = t.join(n5, n6, 7);
  BranchList list(4);
  ASSERT_EQ(node2brn(&list.list, root, 4, 1), 0);
  // The right side of the root branch, OTUs 3 and 4, is bits 2 and 3, so 0x0C. The edge to leaf 1
  // would give 0x01, but that side holds OTU 1, so its complement 0x0E is stored.
  tree_test::expect_branches(list, {{5, 6, 0.5 + 0.6, {0x0C}},
                                    {5, 1, 0.1, {0x0E}},
                                    {5, 2, 0.2, {0x02}},
                                    {6, 3, 0.3, {0x04}},
                                    {6, 4, 0.4, {0x08}}});
  const std::vector<std::pair<Btnode*, Btnode*>> ends = {
      {n5, n6}, {n5, l1}, {n5, l2}, {n6, l3}, {n6, l4}};
  // In record 0 both ends are children of the root, left one first; in the others ptr_node1 is the
  // parent and ptr_node2 the child.
  for (std::size_t b = 0; b < ends.size(); ++b) {
    SCOPED_TRACE("record " + std::to_string(b));
    EXPECT_EQ(list.brns[b].ptr_node1, ends[b].first);
    EXPECT_EQ(list.brns[b].ptr_node2, ends[b].second);
  }
  // The conversion borrows vptr_nodeinf for its working data and has to hand every node back with
  // it null.
  for (const Btnode& node : t.nodes) EXPECT_EQ(node.vptr_nodeinf, nullptr);
}

// root(leaf 1, (leaf 2, (leaf 3, ... (leaf n-1, leaf n)))): OTU 1's edge is the
// root branch, stored as every other OTU; the last record is the edge to OTU n.
Btnode* right_caterpillar(Tree& t, unsigned n) {
  Btnode* below = t.leaf(n, 1.0);
  unsigned id = 2 * n - 2;
  // Inner ids count down from 2n-2 at the deepest join to n+1, leaving 2n-1 for the root. With n =
  // 4, leaves 3 and 4 make node 6, leaf 2 joins it as node 5, and the root is 7. With n = 2 the
  // loop does not run and leaf 2 hangs directly on the root.
  for (unsigned k = n - 1; k >= 2; --k) below = t.join(t.leaf(k, 1.0), below, id--, 1.0);
  return t.join(t.leaf(1, 0.25), below, 2 * n - 1);
}

TEST(Node2brn, PartitionLayoutAndFillMasks) {
  struct Case {
    unsigned n;
    std::vector<unsigned char> otu1_edge;  // all OTUs but OTU 1
    std::vector<unsigned char> otun_edge;  // OTU n alone
  };
  // The sizes lie around the byte boundary: 8 OTUs fill one byte exactly, while OTU 9 is bit 0 of
  // a second byte, which gives {0x00, 0x01} for it alone.
  const std::vector<Case> cases = {
      {2, {0x02}, {0x02}},
      {4, {0x0E}, {0x08}},  // not 0xFE: the bits above OTU 4 stay clear
      {8, {0xFE}, {0x80}},
      {9, {0xFE, 0x01}, {0x00, 0x01}},
      {16, {0xFE, 0xFF}, {0x00, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("n = " + std::to_string(c.n));
    Tree t;
    Btnode* root = right_caterpillar(t, c.n);
    BranchList list(c.n);
    ASSERT_EQ(node2brn(&list.list, root, c.n, tree_test::size_partition_of(c.n)), 0);
    EXPECT_EQ(list.brns[0].nodeid1, 1);
    EXPECT_EQ(list.brns[0].length, 1.25);  // the two root edges summed
    EXPECT_EQ(list.partition(0), c.otu1_edge);
    // With two OTUs there is a single record, so the first and the last are the same one and both
    // expectations must hold for it.
    EXPECT_EQ(list.brns.back().nodeid2, c.n);
    EXPECT_EQ(list.partition(list.brns.size() - 1), c.otun_edge);
    tree_test::expect_normal_form(list, c.n);
  }
}

// Swapping the leaves swaps the ids of the record but not its partition: OTU 1's side is the one
// left out either way, which leaves 0x02. The length is 0.5 + 0.75 = 1.25.
TEST(Node2brn, TwoOtusGiveOneBranchWhicheverLeafIsLeft) {
  for (bool one_left : {true, false}) {
    SCOPED_TRACE(one_left ? "leaf 1 on the left" : "leaf 2 on the left");
    Tree t;
    Btnode* a = t.leaf(1, 0.5);
    Btnode* b = t.leaf(2, 0.75);
    Btnode* root = one_left ? t.join(a, b, 3) : t.join(b, a, 3);
    BranchList list(2);
    ASSERT_EQ(node2brn(&list.list, root, 2, 1), 0);
    tree_test::expect_branches(list, {{one_left ? 1u : 2u, one_left ? 2u : 1u, 1.25, {0x02}}});
  }
}

// ((1,2),(3,(4,5))) on one side of the root and (6,(7,(8,9))) on the other.
Btnode* nine_otus(Tree& t, bool swapped) {
  // The edges below the root have the distinct lengths 1 to 16, so a length stored with the wrong
  // branch cannot pass unnoticed. The root branch is 9 + 16 = 25.
  Btnode* a = t.join(t.join(t.leaf(1, 1), t.leaf(2, 2), 10, 3),
                     t.join(t.leaf(3, 4), t.join(t.leaf(4, 5), t.leaf(5, 6), 11, 7), 12, 8), 13, 9);
  Btnode* b =
      t.join(t.leaf(6, 10),
             t.join(t.leaf(7, 11), t.join(t.leaf(8, 12), t.leaf(9, 13), 14, 14), 15, 15), 16, 16);
  return swapped ? t.join(b, a, 17) : t.join(a, b, 17);
}

// Sorting removes the record order, which depends on the root's left and right, while repeated
// partitions stay and still count. The strings are built from iterator ranges because a partition
// may contain zero bytes, which would end a C string early.
std::vector<std::string> sorted_partitions(const BranchList& list) {
  std::vector<std::string> all;
  for (std::size_t b = 0; b < list.brns.size(); ++b) {
    const std::vector<unsigned char> p = list.partition(b);
    all.emplace_back(p.begin(), p.end());
  }
  std::sort(all.begin(), all.end());
  return all;
}

TEST(Node2brn, SameDivisionsWhateverTheConversionOrRootOrder) {
  Tree t;
  Btnode* root = nine_otus(t, false);
  BranchList first(9);
  BranchList second(9);
  ASSERT_EQ(node2brn(&first.list, root, 9, 2), 0);
  second.brns[3].bootstrap = 12;  // a count from an earlier use is cleared
  ASSERT_EQ(node2brn(&second.list, root, 9, 2), 0);
  EXPECT_EQ(first.fingerprint(), second.fingerprint());
  tree_test::expect_normal_form(first, 9);

  Tree u;
  BranchList swapped(9);
  ASSERT_EQ(node2brn(&swapped.list, nine_otus(u, true), 9, 2), 0);
  EXPECT_EQ(swapped.brns[0].nodeid1, first.brns[0].nodeid2);
  EXPECT_EQ(swapped.brns[0].nodeid2, first.brns[0].nodeid1);
  EXPECT_EQ(swapped.brns[0].length, first.brns[0].length);
  // Nodes 13 and 16 trade places as ends, yet OTU 1 lies below 13 in both trees, so the stored
  // side stays OTUs 6 to 9: {0xE0, 0x01}.
  EXPECT_EQ(swapped.partition(0), first.partition(0));
  EXPECT_EQ(swapped.brns[1].nodeid1, 16);  // the other subtree now comes first
  EXPECT_EQ(sorted_partitions(swapped), sorted_partitions(first));
}

TEST(Node2brn, ChecksLeaveTheListUntouched) {
  Tree t;
  Btnode* good =
      t.join(t.join(t.leaf(1, 1), t.leaf(2, 1), 5, 1), t.join(t.leaf(3, 1), t.leaf(4, 1), 6, 1), 7);
  Btnode* one_child =
      t.join(t.join(t.leaf(1, 1), nullptr, 5, 1), t.join(t.leaf(3, 1), t.leaf(4, 1), 6, 1), 7);
  Btnode* only_right =
      t.join(t.join(nullptr, t.leaf(2, 1), 5, 1), t.join(t.leaf(3, 1), t.leaf(4, 1), 6, 1), 7);
  Btnode* leaf_zero =
      t.join(t.join(t.leaf(1, 1), t.leaf(0, 1), 5, 1), t.join(t.leaf(3, 1), t.leaf(4, 1), 6, 1), 7);
  BranchList list(4);
  // It needs its own list: the four-OTU list has 5 records where five OTUs need 7, and the size
  // assertion would abort before the leaves are counted.
  BranchList five(5);  // a list for five OTUs, handed a tree of four
  // A shallow copy, so clearing its record pointer leaves the original list intact for the other
  // cases.
  Btbrnlist no_records = list.list;
  no_records.ptr_brns = nullptr;
  struct Case {
    const char* name;
    Btbrnlist* brnlist;
    Btnode* root;
    unsigned n;
    int status;
  };
  const std::vector<Case> cases = {
      {"no list", nullptr, good, 4, 1},
      {"no records", &no_records, good, 4, 2},
      {"no root", &list.list, nullptr, 4, 3},
      {"a node with only a left child", &list.list, one_child, 4, 4},
      {"a node with only a right child", &list.list, only_right, 4, 4},
      {"a leaf with id 0", &list.list, leaf_zero, 4, 4},
      {"four leaves for five OTUs", &five.list, good, 5, 5},
  };
  const std::string before = list.fingerprint();
  const std::string before_five = five.fingerprint();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureStderr();
    EXPECT_EQ(node2brn(c.brnlist, c.root, c.n, 1), c.status);
    EXPECT_TRUE(tree_test::is_file_line(GetCapturedStderr(), "NODE2BRN"));
    EXPECT_EQ(list.fingerprint(), before);
    EXPECT_EQ(five.fingerprint(), before_five);
    for (const Btnode& node : t.nodes) EXPECT_EQ(node.vptr_nodeinf, nullptr);
  }
}

TEST(Node2brnDeathTest, SizeMismatchesAreAssertions) {
  Tree t;
  Btnode* root = right_caterpillar(t, 4);
  BranchList list(4);
  // Each EXPECT_EXIT statement runs in a child process, so the abort does not stop the test and
  // the list can be used again for the second one.
  EXPECT_EXIT(node2brn(&list.list, root, 5, 1), testing::KilledBySignal(SIGABRT),
              "Assertion failed: brnlist->size == number_branchs, file NODE2BRN.cpp, line [0-9]+");
  // Four OTUs fit in 1+(4-1)/8 = 1 byte, so a partition size of 2 contradicts the OTU count.
  EXPECT_EXIT(node2brn(&list.list, root, 4, 2), testing::KilledBySignal(SIGABRT),
              "Assertion failed: size_partition == \\(1\\+\\(number_otus-1\\)/CHARBIT\\), file "
              "NODE2BRN.cpp");
}

TEST(Node2brn, FaultsDuringTheConversionEndTheRun) {
  Tree t;
  // A leaf id beyond the partition's bytes: OTU 9 needs a second byte.
  Btnode* far_leaf =
      t.join(t.join(t.leaf(1, 1), t.leaf(2, 1), 5, 1), t.join(t.leaf(3, 1), t.leaf(9, 1), 6, 1), 7);
  Btnode* good = right_caterpillar(t, 4);
  BranchList list(4);
  BranchList holed(4);
  holed.brns[2].vptr_partition = nullptr;  // a record without its partition block
  struct Row {
    const char* name;
    Btbrnlist* list;
    Btnode* root;
  };
  const Row rows[] = {{"a leaf id beyond the partition", &list.list, far_leaf},
                      {"a branch without its partition block", &holed.list, good}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(node2brn(row.list, row.root, 4, 1), RUN_ENDS);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(tree_test::is_file_line(text, "NODE2BRN")) << text;
    // The working table is gone: no node still refers to it.
    std::vector<const Btnode*> nodes{row.root};
    // Walks only the tree that was handed over, with a stack of nodes still to visit; leaves add
    // nothing to it.
    while (!nodes.empty()) {
      const Btnode* node = nodes.back();
      nodes.pop_back();
      EXPECT_EQ(node->vptr_nodeinf, nullptr);
      if (node->ptr_left != nullptr) nodes.push_back(node->ptr_left);
      if (node->ptr_right != nullptr) nodes.push_back(node->ptr_right);
    }
  }
}

// Two leaves with id 3 still make four leaves, so the count check passes. Their sets are both
// 0x04, and the assertion that siblings share no OTU fails where they are merged.
TEST(Node2brnDeathTest, ALeafIdTwiceIsAnAssertion) {
  Tree t;
  // The sibling sets overlap.
  Btnode* twice =
      t.join(t.join(t.leaf(1, 1), t.leaf(2, 1), 5, 1), t.join(t.leaf(3, 1), t.leaf(3, 1), 6, 1), 7);
  BranchList list(4);
  EXPECT_EXIT(node2brn(&list.list, twice, 4, 1), testing::KilledBySignal(SIGABRT),
              "Assertion failed: \\(\\*y & \\*z\\) == 0, file NODE2BRN.cpp");
}

}  // namespace
