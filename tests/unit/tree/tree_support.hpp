// Records and checks shared by the tree tests: branch lists and matrices laid
// out as the run's storage lays them out, hand-made trees, and the comparison
// of a branch list with an expected table.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "records/RECORDS.hpp"
#include "tree/JOINS.hpp"
#include "tree/NJT.hpp"
#include "tree/UPGMA.hpp"

namespace tree_test {

inline unsigned size_partition_of(unsigned n) { return 1 + (n - 1) / CHARBIT; }

// Both routes of the joins; every run takes the first when it can.
constexpr clusters::Joins ROUTES[] = {clusters::Joins::SQUARE, clusters::Joins::TRIANGLE};

inline const char* route_name(clusters::Joins joins) {
  return joins == clusters::Joins::SQUARE ? "square matrix" : "compacted triangle";
}

// One of the two builders, by the name its messages carry.
struct Builder {
  const char* name;    // "upgma", "njt"
  const char* module;  // "UPGMA", "NJT"
  int (*build)(Btbrnlist*, std::uint16_t, const Utmtx*, clusters::Joins);
};

constexpr Builder BUILDERS[] = {{"upgma", "UPGMA", upgma}, {"njt", "NJT", njt}};

inline std::string warning(const std::string& text) {
  return "\n Run-Time Warning: " + text + "\n";
}

// True when text is exactly one File/Line error of the module.
inline bool is_file_line(const std::string& text, const std::string& module) {
  return std::regex_match(
      text, std::regex("\n Run-Time Error: File\\(" + module + "\\) Line\\([0-9]+\\)\n"));
}

// A branch list with its own partition table, as the run's storage holds it;
// the records start with junk so that every field the conversion must write is
// seen to be written.
struct BranchList {
  std::vector<Btbrn> brns;
  std::vector<unsigned char> table;
  Btbrnlist list;
  unsigned size_partition;

  explicit BranchList(unsigned n)
      : brns(2 * n - 3),
        table(brns.size() * size_partition_of(n), 0xA5),
        size_partition(size_partition_of(n)) {
    for (std::size_t b = 0; b < brns.size(); ++b) {
      brns[b].length = -99.0;
      brns[b].nodeid1 = 999;
      brns[b].nodeid2 = 999;
      brns[b].bootstrap = 77;
      brns[b].vptr_partition = table.data() + b * size_partition;
    }
    list.size = static_cast<std::uint16_t>(brns.size());
    list.ptr_brns = brns.data();
  }
  BranchList(const BranchList&) = delete;
  BranchList& operator=(const BranchList&) = delete;

  // Every field the conversion writes, and the partition table, as text.
  std::string fingerprint() const {
    std::string text;
    for (const Btbrn& brn : brns) {
      text += std::to_string(brn.nodeid1) + " " + std::to_string(brn.nodeid2) + " " +
              std::to_string(brn.length) + " " + std::to_string(brn.bootstrap) + " " +
              std::to_string(reinterpret_cast<std::uintptr_t>(brn.ptr_node1)) + " " +
              std::to_string(reinterpret_cast<std::uintptr_t>(brn.ptr_node2)) + "\n";
    }
    text.append(table.begin(), table.end());
    return text + std::to_string(list.size);
  }

  std::vector<unsigned char> partition(std::size_t b) const {
    const auto* p = static_cast<const unsigned char*>(brns[b].vptr_partition);
    return {p, p + size_partition};
  }
};

// A distance matrix over n samples in pair order.
struct Matrix {
  std::vector<double> values;
  Utmtx utmtx;

  Matrix(unsigned n, std::vector<double> entries) : values(std::move(entries)) {
    utmtx.size = static_cast<std::uint16_t>(values.size());
    utmtx.size_vector = static_cast<std::uint16_t>(n);
    utmtx.data = values.data();
  }
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;
};

// One expected branch: node numbers, length and stored partition bytes.
struct Branch {
  unsigned nodeid1;
  unsigned nodeid2;
  double length;
  std::vector<unsigned char> partition;
};

// Lengths are compared exactly; an expected NaN matches any NaN.
inline void expect_branches(const BranchList& got, const std::vector<Branch>& expected) {
  ASSERT_EQ(got.list.size, expected.size());
  for (std::size_t b = 0; b < expected.size(); ++b) {
    SCOPED_TRACE("branch record " + std::to_string(b));
    const Btbrn& brn = got.brns[b];
    EXPECT_EQ(brn.nodeid1, expected[b].nodeid1);
    EXPECT_EQ(brn.nodeid2, expected[b].nodeid2);
    if (std::isnan(expected[b].length)) {
      EXPECT_TRUE(std::isnan(brn.length)) << brn.length;
    } else {
      EXPECT_EQ(brn.length, expected[b].length);
    }
    EXPECT_EQ(brn.bootstrap, 0);
    EXPECT_EQ(brn.stderror, 0.0);
    EXPECT_EQ(got.partition(b), expected[b].partition);
  }
}

// Every stored partition is in normal form: OTU 1 absent, no bit above OTU n,
// not empty; and no two branches divide the OTUs alike.
inline void expect_normal_form(const BranchList& got, unsigned n) {
  const unsigned rest = n % CHARBIT;
  const unsigned fill = rest == 0 ? 0xFFu : (1u << rest) - 1u;
  for (std::size_t b = 0; b < got.brns.size(); ++b) {
    SCOPED_TRACE("branch record " + std::to_string(b));
    const std::vector<unsigned char> p = got.partition(b);
    EXPECT_EQ(p[0] & 0x01u, 0u);
    EXPECT_EQ(p.back() & ~fill & 0xFFu, 0u);
    bool empty = true;
    for (unsigned char byte : p) empty = empty && byte == 0;
    EXPECT_FALSE(empty);
    for (std::size_t c = 0; c < b; ++c) EXPECT_NE(got.partition(c), p) << "same as record " << c;
  }
}

// Hand-made rooted trees: leaf(id, length), join(left, right, id, length).
// The nodes keep their addresses for the life of the tree.
struct Tree {
  std::deque<Btnode> nodes;

  Btnode* leaf(unsigned id, double length_top) {
    Btnode& node = nodes.emplace_back();
    node.nodeid = static_cast<std::uint16_t>(id);
    node.length_top = length_top;
    return &node;
  }
  Btnode* join(Btnode* left, Btnode* right, unsigned id, double length_top = 0.0) {
    Btnode& node = nodes.emplace_back();
    node.nodeid = static_cast<std::uint16_t>(id);
    node.length_top = length_top;
    node.ptr_left = left;
    node.ptr_right = right;
    if (left != nullptr) left->ptr_top = &node;
    if (right != nullptr) right->ptr_top = &node;
    return &node;
  }
};

}  // namespace tree_test

#ifndef KELVO_SANITIZE
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace tree_test {

// Caps the address space at what the process uses now, so that the next
// request of a few hundred kilobytes is refused. For death-test children only.
inline void refuse_further_memory() {
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  const rlimit cap{limit, limit};
  setrlimit(RLIMIT_AS, &cap);
}

}  // namespace tree_test
#endif
