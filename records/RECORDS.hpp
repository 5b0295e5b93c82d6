// The records through which every stage of a run exchanges data: plain
// aggregates with fixed-width fields, all zero when declared. Counts, sizes and
// node numbers are unsigned 16-bit; lengths, distances and r values are doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

using Pointer = void*;   // untyped; the reserved trailing fields stay empty
using String = char*;    // zero-terminated text

enum Datatype : std::uint16_t { RESTRICTION_FRAGMENT = 0, RESTRICTION_SITE = 1 };
enum Boolean : std::uint16_t { FALSE = 0, TRUE = 1 };

// OTUs per byte of an OTU partition.
constexpr unsigned CHARBIT = 8;

// Stored for a distance or standard error that cannot be computed.
constexpr double SATURATED = std::numeric_limits<double>::max();

// Position of pair (i, j), i < j < n, in every per-pair block. The pairs are
// stored row by row without diagonal:
//
//          j=1  j=2  j=3          for n = 4:
//   i=0  [  0    1    2 ]
//   i=1       [  3    4 ]         (0,1) (0,2) (0,3) (1,2) (1,3) (2,3)
//   i=2            [  5 ]
constexpr std::size_t pair_index(std::size_t i, std::size_t j, std::size_t n) {
  return i * n - i * (i + 1) / 2 + (j - i - 1);
}

struct Utmtx {                       // tag upper_triangular_matrix
  std::uint16_t size = 0;            // n(n-1)/2 entries
  double* data = nullptr;            // the entries, in pair order
  std::uint16_t size_vector = 0;     // n, the number of samples
  Pointer vptr_utmtxinf = nullptr;   // reserved, stays empty
};

struct Tvcdata {                     // tag size_t_vector_data
  std::uint16_t size = 0;
  std::uint16_t* data = nullptr;
  Pointer vptr_tvcdatainf = nullptr; // reserved, stays empty
};

struct Redata {                      // tag re_data: one restriction enzyme
  double number_bases = 0.0;         // r, bases of the recognition sequence
  std::uint16_t* fragment = nullptr; // per sample, in sample order
  std::uint16_t* shared_fragment = nullptr;  // per pair, in pair order
};

struct Relist {                      // tag re_list
  std::uint16_t size = 0;            // number of enzymes
  Redata* data = nullptr;            // in input-file order
  Pointer vptr_relistinf = nullptr;  // reserved, stays empty
};

struct Otulist {                     // tag otu_list
  std::uint16_t size = 0;            // n
  String* name = nullptr;            // name[0] owns the names block
  Pointer vptr_listinf = nullptr;    // reserved, stays empty
};

struct Btnode;
using Pbtnode = Btnode*;

struct Btbrn {                       // tag binary_tree_branch
  Pbtnode ptr_node1 = nullptr;       // valid only while the builder's nodes live
  Pbtnode ptr_node2 = nullptr;
  double length = 0.0;
  double stderror = 0.0;             // never computed, stays 0.0
  std::uint16_t nodeid1 = 0;
  std::uint16_t nodeid2 = 0;
  std::uint16_t bootstrap = 0;
  Pointer vptr_partition = nullptr;  // size_partition bytes of the list's table
  Pointer vptr_brninf = nullptr;     // reserved, stays empty
};

struct Btbrnlist {                   // tag binary_tree_branch_list
  std::uint16_t size = 0;            // 2n-3 branches
  Btbrn* ptr_brns = nullptr;
  Pointer vptr_brnlistinf = nullptr; // reserved, stays empty
};

struct Btnode {                      // tag binary_tree_node
  Pbtnode ptr_left = nullptr;
  Pbtnode ptr_right = nullptr;
  Pbtnode ptr_top = nullptr;
  double length_top = 0.0;           // edge to the parent; 0.0 for the root
  std::uint16_t nodeid = 0;          // leaves 1..n, inner n+1..2n-2, root 2n-1
  Pointer vptr_nodeinf = nullptr;    // the node's OTU set during conversion
};

static_assert(std::is_standard_layout_v<Utmtx> && std::is_trivially_copyable_v<Utmtx>);
static_assert(std::is_standard_layout_v<Tvcdata> && std::is_trivially_copyable_v<Tvcdata>);
static_assert(std::is_standard_layout_v<Redata> && std::is_trivially_copyable_v<Redata>);
static_assert(std::is_standard_layout_v<Relist> && std::is_trivially_copyable_v<Relist>);
static_assert(std::is_standard_layout_v<Otulist> && std::is_trivially_copyable_v<Otulist>);
static_assert(std::is_standard_layout_v<Btbrn> && std::is_trivially_copyable_v<Btbrn>);
static_assert(std::is_standard_layout_v<Btbrnlist> && std::is_trivially_copyable_v<Btbrnlist>);
static_assert(std::is_standard_layout_v<Btnode> && std::is_trivially_copyable_v<Btnode>);
static_assert(sizeof(Datatype) == 2 && sizeof(Boolean) == 2);
