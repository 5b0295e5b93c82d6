// Turns a rooted binary tree of Btnode records into the branch list of the
// unrooted tree: the root's two edges become one branch, every other edge one
// branch, each with the OTU partition of one side stored in normal form (the
// side without OTU 1, bits above OTU n clear), so that equal divisions of the
// OTUs are equal byte for byte whatever the root and the order of children.
#include "tree/NODE2BRN.hpp"

#include <cstddef>
#include <cstring>

#include "records/BLOCK.hpp"
#include "records/MESSAGE.hpp"

namespace {

constexpr const char* MODULE = "NODE2BRN";

bool is_leaf(const Btnode* node) { return node->ptr_left == nullptr && node->ptr_right == nullptr; }

unsigned char* set_of(const Btnode* node) {
  return static_cast<unsigned char*>(node->vptr_nodeinf);
}

// 0 for a valid subtree, 1 for a node with one child or a leaf with id 0. The
// counts are partial once a fault is found.
int checktree(const Btnode* node, unsigned* count_nodes, unsigned* count_otus) {
  ++*count_nodes;
  if (is_leaf(node)) {
    ++*count_otus;
    return node->nodeid == 0 ? 1 : 0;
  }
  if (node->ptr_left == nullptr || node->ptr_right == nullptr) return 1;
  if (checktree(node->ptr_left, count_nodes, count_otus) != 0) return 1;
  return checktree(node->ptr_right, count_nodes, count_otus);
}

// The single bit of OTU nodeid (from 1) in its still all-zero set: 0, or
// RUN_ENDS after the File/Line error for an id beyond the set.
int markotu(unsigned length, unsigned nodeid, Pointer vptr) {
  const unsigned byte = (nodeid - 1) / CHARBIT;
  if (byte >= length) {
    file_line_error(MODULE);
    return RUN_ENDS;
  }
  static_cast<unsigned char*>(vptr)[byte] =
      static_cast<unsigned char>(1u << ((nodeid - 1) % CHARBIT));
  return 0;
}

// The union of two sibling sets; an OTU on both sides means a leaf id occurs
// twice in the tree.
void addotus(Btnode* node, const Btnode* node_left, const Btnode* node_right, unsigned length) {
  unsigned char* x = set_of(node);
  const unsigned char* y = set_of(node_left);
  const unsigned char* z = set_of(node_right);
  for (unsigned b = 0; b < length; ++b, ++x, ++y, ++z) {
    kassert((*y & *z) == 0, "(*y & *z) == 0");
    *x = static_cast<unsigned char>(*y | *z);
  }
}

// After a conversion that ended the run: the table is released on return, and
// no node keeps a reference to it.
void clear_slots(Btnode* node) {
  node->vptr_nodeinf = nullptr;
  if (is_leaf(node)) return;
  clear_slots(node->ptr_left);
  clear_slots(node->ptr_right);
}

// Hands out the slots of the working table in pre-order and fills each set
// after the sets of both children are complete: 0, or RUN_ENDS from markotu,
// with nothing more done.
int assigntree(Btnode* node, unsigned char** ptr, unsigned length) {
  node->vptr_nodeinf = *ptr;
  *ptr += length;
  if (is_leaf(node)) return markotu(length, node->nodeid, node->vptr_nodeinf);
  if (const int status = assigntree(node->ptr_left, ptr, length); status != 0) return status;
  if (const int status = assigntree(node->ptr_right, ptr, length); status != 0) return status;
  addotus(node, node->ptr_left, node->ptr_right, length);
  return 0;
}

// Copies the set of the branch's lower node into the branch's partition block;
// the node's slot is then no longer referred to. 0, or RUN_ENDS after the
// File/Line error for a branch without its block.
int store_partition(Btbrn* brn, Btnode* node, unsigned length) {
  if (brn->vptr_partition == nullptr) {
    file_line_error(MODULE);
    return RUN_ENDS;
  }
  std::memcpy(brn->vptr_partition, node->vptr_nodeinf, length);
  node->vptr_nodeinf = nullptr;
  return 0;
}

// Registers the edges below an inner node, depth first: the edge to the left
// child, everything below it, then the same for the right child.
int register_edge(Btnode* node, Btnode* child, Btbrn** ptr, unsigned length) {
  Btbrn* brn = *ptr;
  brn->ptr_node1 = node;
  brn->ptr_node2 = child;
  if (const int status = store_partition(brn, child, length); status != 0) return status;
  ++*ptr;
  return 0;
}

int rgsbrn(Btnode* node, Btbrn** ptr, unsigned length) {
  if (is_leaf(node)) return 0;
  if (const int status = register_edge(node, node->ptr_left, ptr, length); status != 0) return status;
  if (const int status = rgsbrn(node->ptr_left, ptr, length); status != 0) return status;
  if (const int status = register_edge(node, node->ptr_right, ptr, length); status != 0) return status;
  return rgsbrn(node->ptr_right, ptr, length);
}

}  // namespace

int node2brn(Btbrnlist* brnlist, Btnode* root, unsigned number_otus, unsigned size_partition) {
  const unsigned number_branchs = 2 * number_otus - 3;
  const unsigned number_nodes = 2 * number_otus - 1;
  if (brnlist == nullptr) {
    file_line_error(MODULE);
    return 1;
  }
  kassert(brnlist->size == number_branchs, "brnlist->size == number_branchs");
  if (brnlist->ptr_brns == nullptr) {
    file_line_error(MODULE);
    return 2;
  }
  if (root == nullptr) {
    file_line_error(MODULE);
    return 3;
  }
  unsigned count_nodes = 0;
  unsigned count_otus = 0;
  if (checktree(root, &count_nodes, &count_otus) != 0) {
    file_line_error(MODULE);
    return 4;
  }
  if (count_otus != number_otus) {
    file_line_error(MODULE);
    return 5;
  }
  if (count_nodes != number_nodes) {
    file_line_error(MODULE);
    return 6;
  }
  if (number_otus < 2) {
    file_line_error(MODULE);
    return 7;
  }
  kassert(size_partition == (1 + (number_otus - 1) / CHARBIT),
          "size_partition == (1+(number_otus-1)/CHARBIT)");
  Block<unsigned char> partition_table(static_cast<std::size_t>(number_nodes) * size_partition);
  if (!partition_table) {
    memory_overflow();
    return 11;
  }

  brnlist->size = static_cast<std::uint16_t>(number_branchs);
  unsigned char* cursor = partition_table.get();
  if (const int status = assigntree(root, &cursor, size_partition); status != 0) {
    clear_slots(root);
    return status;
  }

  Btbrn* brns = brnlist->ptr_brns;
  Btnode* left = root->ptr_left;
  Btnode* right = root->ptr_right;
  brns[0].ptr_node1 = left;
  brns[0].ptr_node2 = right;
  brns[0].length = left->length_top + right->length_top;
  brns[0].nodeid1 = left->nodeid;
  brns[0].nodeid2 = right->nodeid;
  brns[0].bootstrap = 0;
  Btbrn* next = &brns[1];
  int status = store_partition(&brns[0], left, size_partition);
  if (status == 0) status = rgsbrn(left, &next, size_partition);
  if (status == 0) status = rgsbrn(right, &next, size_partition);
  // The table is released on return; no node may keep a reference to it.
  if (status != 0) {
    clear_slots(root);
    return status;
  }
  right->vptr_nodeinf = nullptr;
  root->vptr_nodeinf = nullptr;

  for (unsigned b = 1; b < number_branchs; ++b) {
    brns[b].length = brns[b].ptr_node2->length_top;
    brns[b].nodeid1 = brns[b].ptr_node1->nodeid;
    brns[b].nodeid2 = brns[b].ptr_node2->nodeid;
    brns[b].bootstrap = 0;
  }

  // Normal form: the side without OTU 1, with the bits above OTU n clear.
  const unsigned rest = number_otus % CHARBIT;
  const auto fill = static_cast<unsigned char>(rest == 0 ? 0xFFu : (1u << rest) - 1u);
  const unsigned last = size_partition - 1;
  for (unsigned b = 0; b < number_branchs; ++b) {
    auto* partition = static_cast<unsigned char*>(brns[b].vptr_partition);
    if ((partition[0] & 0x01u) != 0) {
      for (unsigned k = 0; k < size_partition; ++k) {
        partition[k] = static_cast<unsigned char>(~partition[k]);
      }
    }
    partition[last] = static_cast<unsigned char>(partition[last] & fill);
  }
  return 0;
}
