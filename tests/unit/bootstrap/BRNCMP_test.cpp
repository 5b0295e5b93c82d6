// The bootstrap count: branch lists are built here by hand, one side of each
// branch given as a set of OTU numbers and stored in the normal form of the
// tree conversion (bit of OTU k = 2^((k-1) mod 8) in byte (k-1) div 8, the
// side without OTU 1, no bit above OTU n).
#include "bootstrap/BRNCMP.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace {

using Side = std::vector<unsigned>;  // OTU numbers, from 1

unsigned partition_size(unsigned n) { return 1 + (n - 1) / 8; }

std::vector<unsigned char> normal_form(unsigned n, const Side& side) {
  std::vector<unsigned char> bytes(partition_size(n), 0);
  const bool holds_otu1 = std::find(side.begin(), side.end(), 1u) != side.end();
  for (unsigned k = 1; k <= n; ++k) {
    const bool in_side = std::find(side.begin(), side.end(), k) != side.end();
    if (in_side != holds_otu1) bytes[(k - 1) / 8] |= static_cast<unsigned char>(1u << ((k - 1) % 8));
  }
  return bytes;
}

Side complement(unsigned n, const Side& side) {
  Side other;
  for (unsigned k = 1; k <= n; ++k) {
    if (std::find(side.begin(), side.end(), k) == side.end()) other.push_back(k);
  }
  return other;
}

std::vector<Side> leaves(unsigned n) {
  std::vector<Side> sides;
  for (unsigned k = 1; k <= n; ++k) sides.push_back({k});
  return sides;
}

std::vector<Side> join(std::vector<Side> a, const std::vector<Side>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The same branches seen from the other side and listed backwards, as a tree
// rooted elsewhere or with its subtrees swapped would list them.
std::vector<Side> turned(unsigned n, std::vector<Side> sides) {
  for (Side& side : sides) side = complement(n, side);
  std::reverse(sides.begin(), sides.end());
  return sides;
}

// A branch list as the run's storage holds it: one table of partition blocks,
// each record pointing at its own block.
class List {
 public:
  List(unsigned n, const std::vector<Side>& sides, std::uint16_t start_count = 0)
      : brns_(sides.size()), table_(sides.size() * partition_size(n)) {
    const unsigned size_partition = partition_size(n);
    for (std::size_t i = 0; i < sides.size(); ++i) {
      const std::vector<unsigned char> bytes = normal_form(n, sides[i]);
      std::copy(bytes.begin(), bytes.end(), table_.begin() + static_cast<long>(i * size_partition));
      brns_[i].vptr_partition = table_.data() + i * size_partition;
      brns_[i].nodeid1 = static_cast<std::uint16_t>(100 + i);  // ids and lengths play no part
      brns_[i].length = 0.5 * static_cast<double>(i);
      brns_[i].bootstrap = start_count;
    }
    list.size = static_cast<std::uint16_t>(sides.size());
    list.ptr_brns = brns_.data();
  }
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  std::vector<std::uint16_t> counts() const {
    std::vector<std::uint16_t> c;
    for (const Btbrn& b : brns_) c.push_back(b.bootstrap);
    return c;
  }
  const std::vector<unsigned char>& table() const { return table_; }
  Btbrn& record(std::size_t i) { return brns_[i]; }

  Btbrnlist list;

 private:
  std::vector<Btbrn> brns_;
  std::vector<unsigned char> table_;
};

// Inner branches of one tree over ten OTUs: (((1,2),3),(4,5)) against
// ((6,7),((8,9),10)).
const std::vector<Side> TEN_A = {{1, 2}, {1, 2, 3}, {4, 5}, {1, 2, 3, 4, 5},
                                 {6, 7}, {8, 9},    {8, 9, 10}};
// The same with the cherry (8,10) instead of (8,9): the partitions differ only
// in their second byte.
const std::vector<Side> TEN_A_OTHER_CHERRY = {{1, 2}, {1, 2, 3}, {4, 5}, {1, 2, 3, 4, 5},
                                              {6, 7}, {8, 10},   {8, 9, 10}};
// ((1,6),(2,7)), ((3,8),(4,9)) and (5,10) about one centre: no inner branch of TEN_A.
const std::vector<Side> TEN_B = {{1, 6}, {2, 7}, {1, 2, 6, 7}, {3, 8},
                                 {4, 9}, {3, 4, 8, 9}, {5, 10}};

struct Case {
  const char* name;
  unsigned n;
  std::vector<Side> first;
  std::vector<Side> second;
  std::vector<std::uint16_t> gained;  // per branch of the first list
};

std::vector<std::uint16_t> ones(std::size_t count) { return std::vector<std::uint16_t>(count, 1); }

std::vector<std::uint16_t> inner_then_leaves(std::vector<std::uint16_t> inner, unsigned n) {
  for (unsigned k = 0; k < n; ++k) inner.push_back(1);
  return inner;
}

std::vector<Case> cases() {
  return {
      {"two OTUs, one branch either way round", 2, {{1}}, {{2}}, {1}},
      {"three OTUs: every branch leads to one OTU", 3, leaves(3), turned(3, leaves(3)), ones(3)},
      {"four OTUs, same inner branch", 4, join({{1, 2}}, leaves(4)),
       turned(4, join({{1, 2}}, leaves(4))), ones(5)},
      {"four OTUs, other inner branch", 4, join({{1, 2}}, leaves(4)), join({{1, 3}}, leaves(4)),
       inner_then_leaves({0}, 4)},
      {"ten OTUs, same tree rooted elsewhere and listed in another order", 10,
       join(TEN_A, leaves(10)), turned(10, join(TEN_A, leaves(10))), ones(17)},
      {"ten OTUs sharing no inner branch", 10, join(TEN_A, leaves(10)), join(TEN_B, leaves(10)),
       inner_then_leaves({0, 0, 0, 0, 0, 0, 0}, 10)},
      {"ten OTUs differing only in the second byte", 10, join(TEN_A, leaves(10)),
       turned(10, join(TEN_A_OTHER_CHERRY, leaves(10))),
       inner_then_leaves({1, 1, 1, 1, 1, 0, 1}, 10)},
      {"a partition twice in the second list gains only one", 5,
       join({{1, 2}, {4, 5}}, leaves(5)), join({{1, 2}, {2, 1}}, leaves(5)),
       inner_then_leaves({1, 0}, 5)},
  };
}

// Both searches of the second list: the table every run takes, and the walk.
constexpr Branch_search SEARCHES[] = {Branch_search::INDEX, Branch_search::LINEAR};

TEST(Brncmp, RaisesTheCountOfEveryRecurringBranchByOne) {
  constexpr std::uint16_t START = 3;
  for (const Branch_search search : SEARCHES) {
    SCOPED_TRACE(search == Branch_search::INDEX ? "index" : "linear walk");
    for (const Case& c : cases()) {
      SCOPED_TRACE(c.name);
      List first(c.n, c.first, START);
      List second(c.n, c.second, 11);
      const std::vector<unsigned char> second_table = second.table();
      const auto number_branchs = static_cast<unsigned>(c.first.size());
      ASSERT_EQ(number_branchs, 2 * c.n - 3);

      testing::internal::CaptureStderr();
      ASSERT_EQ(brncmp(&first.list, &second.list, number_branchs, partition_size(c.n), search), 0);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

      std::vector<std::uint16_t> expected;
      for (std::uint16_t g : c.gained) expected.push_back(static_cast<std::uint16_t>(START + g));
      EXPECT_EQ(first.counts(), expected);
      // The replicate's list is only read.
      EXPECT_EQ(second.table(), second_table);
      EXPECT_EQ(second.counts(), std::vector<std::uint16_t>(number_branchs, 11));
    }
  }
}

TEST(Brncmp, CountsAddUpOverReplicates) {
  for (const Branch_search search : SEARCHES) {
    List data(4, join({{1, 2}}, leaves(4)));
    List same(4, join({{3, 4}}, leaves(4)));
    List other(4, join({{1, 4}}, leaves(4)));
    for (const List* replicate : {&same, &other, &same, &same, &other}) {
      ASSERT_EQ(brncmp(&data.list, &replicate->list, 5, 1, search), 0);
    }
    EXPECT_EQ(data.counts(), (std::vector<std::uint16_t>{3, 5, 5, 5, 5}));
  }
}

TEST(Brncmp, NoBranchesWarnsAndChangesNothing) {
  // Lists of size 0 whose record arrays are present.
  List first(4, leaves(4), 2);
  List second(4, leaves(4), 2);
  first.list.size = 0;
  second.list.size = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(brncmp(&first.list, &second.list, 0, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n Run-Time Warning: \r brncmp: no branch to compare\n\n");
  EXPECT_EQ(first.counts(), (std::vector<std::uint16_t>{2, 2, 2, 2}));
}

// The guard block over two valid four-OTU lists, each case breaking something.
struct Fault {
  const char* name;
  void (*apply)(List& first, List& second, bool& first_absent, bool& second_absent,
                unsigned& size_partition);
  int status;
};

const Fault FAULTS[] = {
    {"first list missing", [](List&, List&, bool& a, bool&, unsigned&) { a = true; }, 1},
    {"first list without records",
     [](List& f, List&, bool&, bool&, unsigned&) { f.list.ptr_brns = nullptr; }, 2},
    {"a record of the first list without partition",
     [](List& f, List&, bool&, bool&, unsigned&) { f.record(4).vptr_partition = nullptr; }, 3},
    {"second list missing", [](List&, List&, bool&, bool& b, unsigned&) { b = true; }, 4},
    {"second list without records",
     [](List&, List& s, bool&, bool&, unsigned&) { s.list.ptr_brns = nullptr; }, 5},
    {"a record of the second list without partition",
     [](List&, List& s, bool&, bool&, unsigned&) { s.record(0).vptr_partition = nullptr; }, 6},
    {"the first fault decides: first list's record before the missing second list",
     [](List& f, List&, bool&, bool& b, unsigned&) {
       f.record(2).vptr_partition = nullptr;
       b = true;
     },
     3},
    {"a missing partition comes before the size check",
     [](List&, List& s, bool&, bool&, unsigned& p) {
       s.record(3).vptr_partition = nullptr;
       p = 2;
     },
     6},
};

TEST(Brncmp, GuardBlockReportsFileLineAndChangesNoCount) {
  for (const Fault& fault : FAULTS) {
    SCOPED_TRACE(fault.name);
    List first(4, join({{1, 2}}, leaves(4)));
    List second(4, join({{1, 2}}, leaves(4)));
    bool first_absent = false;
    bool second_absent = false;
    unsigned size_partition = 1;
    fault.apply(first, second, first_absent, second_absent, size_partition);

    testing::internal::CaptureStderr();
    const int status = brncmp(first_absent ? nullptr : &first.list,
                              second_absent ? nullptr : &second.list, 5, size_partition);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, fault.status);
    EXPECT_TRUE(std::regex_match(err, std::regex("\n Run-Time Error: File\\(BRNCMP\\) Line\\([0-9]+\\)\n")))
        << err;
    EXPECT_EQ(first.counts(), std::vector<std::uint16_t>(5, 0));
  }
}

TEST(BrncmpDeathTest, SizesAreAssertions) {
  List first(4, join({{1, 2}}, leaves(4)));
  List second(4, join({{1, 2}}, leaves(4)));
  const auto abort_with = [](const std::string& condition) {
    return "^Assertion failed: " + condition + ", file BRNCMP\\.cpp, line [0-9]+\n$";
  };

  // The size of the first list is checked before its record array.
  first.list.size = 4;
  first.list.ptr_brns = nullptr;
  EXPECT_EXIT(brncmp(&first.list, &second.list, 5, 1), testing::KilledBySignal(SIGABRT),
              abort_with("branchlist1->size == number_branchs"));
  first.list.size = 5;
  first.list.ptr_brns = &first.record(0);

  second.list.size = 6;
  EXPECT_EXIT(brncmp(&first.list, &second.list, 5, 1), testing::KilledBySignal(SIGABRT),
              abort_with("branchlist2->size == number_branchs"));
  second.list.size = 5;

  const std::string partition_check =
      abort_with("size_partition == \\(1\\+\\(\\(number_branchs\\+1\\)/2\\)/CHARBIT\\)");
  EXPECT_EXIT(brncmp(&first.list, &second.list, 5, 2), testing::KilledBySignal(SIGABRT),
              partition_check);

  // Seventeen branches (ten OTUs) take two bytes, not 1 + 17/8 = 3.
  List ten1(10, join(TEN_A, leaves(10)));
  List ten2(10, join(TEN_A, leaves(10)));
  EXPECT_EXIT(brncmp(&ten1.list, &ten2.list, 17, 3), testing::KilledBySignal(SIGABRT),
              partition_check);

  // Without branches the size must still be 1, and is checked before the warning.
  first.list.size = 0;
  second.list.size = 0;
  EXPECT_EXIT(brncmp(&first.list, &second.list, 0, 2), testing::KilledBySignal(SIGABRT),
              partition_check);
}

}  // namespace
