// The guard's state table: what a sequence of takes (T) and drops (D) does
// to the page-zero entry, and the broken contracts that stop at the
// breakpoint.
#include "PageZeroFixture.h"

#include <string>

namespace test {
namespace {

// Bits the guard must never change: a frame address, accessed, dirty,
// caching, PAT and global flags, and the ignored bits 9-11.
constexpr uint64_t kFlags = PAGE_ENTRY_A | PAGE_ENTRY_D | PAGE_ENTRY_PCD | PAGE_ENTRY_PWT;
constexpr uint64_t kAllOther = PAGE_ENTRY_FRAME_MASK | 0xFFC;
constexpr uint64_t kSome = 0x0000000123456000ULL | kFlags;
constexpr uint64_t kXd = PAGE_ENTRY_XD;

struct Sequence {
  const char *name;
  uint64_t before;
  std::string operations;
  uint64_t after;
  friend void PrintTo(const Sequence &c, std::ostream *out) { *out << c.name; }
};

// Returns whether every take reported a reference to drop.
bool RunOperations(const std::string &operations) {
  bool taken = true;
  for (char operation : operations) {
    if (operation == 'T') {
      taken = EnablePageZeroAccess() && taken;
    } else {
      DisablePageZeroAccess();
    }
  }
  return taken;
}

class PageZeroStateTable : public PageZeroFixture, public ::testing::TestWithParam<Sequence> {};

TEST_P(PageZeroStateTable, EndsInStateWithOneFlushPerUpdate) {
  const Sequence &sequence = GetParam();
  BuildWithEntry(sequence.before);

  EXPECT_TRUE(RunOperations(sequence.operations));

  EXPECT_EQ(Entry(), sequence.after) << std::hex << "entry 0x" << Entry();
  // With CR0.WP clear the guard touches neither CR0 nor the interrupt flag:
  // all it leaves on the processor is one flush of address 0 per update.
  const std::vector<sim::CpuEvent> flushes(sequence.operations.size(),
                                           {sim::CpuEventKind::Invlpg, 0});
  EXPECT_EQ(cpu_.Events(), flushes);
  EXPECT_THAT(cpu_.Breaches(), ::testing::IsEmpty());
}

const Sequence kSequences[] = {
    {"TakeOnClosed", Count(0) | kSome, "T", Count(1) | kOpen | kSome},
    {"TakeOnClosedKeepsAllOtherBits", Count(0) | kAllOther, "T", Count(1) | kOpen | kAllOther},
    {"TakeOnOpen", Count(1) | kOpen | kSome, "T", Count(2) | kOpen | kSome},
    {"TakeToFull", Count(0x7FE) | kOpen, "T", Count(0x7FF) | kOpen},
    {"TakeReopensEntryClosedBySomeoneElse", Count(3) | kSome, "T", Count(4) | kOpen | kSome},
    {"TakeSetsMissingReadWrite", Count(5) | PAGE_ENTRY_P, "T", Count(6) | kOpen},
    {"TakeSetsMissingPresent", Count(5) | PAGE_ENTRY_RW, "T", Count(6) | kOpen},
    {"TakeOnOpenWithCountZero", Count(0) | kOpen | kSome, "T", Count(1) | kOpen | kSome},
    {"DropAtTwoStaysOpen", Count(2) | kOpen | kSome, "D", Count(1) | kOpen | kSome},
    {"DropAtOneCloses", Count(1) | kOpen | kSome, "D", Count(0) | kSome},
    {"DropAtOneClosesKeepsAllOtherBits", Count(1) | kOpen | kAllOther, "D", kAllOther},
    {"DropFromFull", Count(0x7FF) | kOpen, "D", Count(0x7FE) | kOpen},
    {"DropLeavesClearedBitsAsFound", Count(3) | kSome, "D", Count(2) | kSome},
    {"DropLeavesHalfOpenAsFound", Count(3) | PAGE_ENTRY_P, "D", Count(2) | PAGE_ENTRY_P},
    {"OpenEntryEndsClosedAfterTakeAndDrop", Count(0) | kOpen | kSome, "TD", kSome},
    {"NestedTakesAndDrops", Count(0) | kSome, "TTTDTDDD", kSome},
    {"NestedInsideForeignReferences", Count(7) | kOpen, "TTDD", Count(7) | kOpen},
    // Bit 63 (execute-disable) is not part of the count and never changes.
    {"XdTakeOnClosed", kXd | kSome, "T", kXd | Count(1) | kOpen | kSome},
    {"XdLastDropCloses", kXd | Count(1) | kOpen | kSome, "D", kXd | kSome},
    {"XdTakeToFull", kXd | Count(0x7FE) | kOpen, "T", kXd | Count(0x7FF) | kOpen},
    {"XdDropFromFull", kXd | Count(0x7FF) | kOpen, "D", kXd | Count(0x7FE) | kOpen},
    {"XdOpenEntryEndsClosed", kXd | kOpen, "TTDD", kXd},
};

INSTANTIATE_TEST_SUITE_P(Guard, PageZeroStateTable, ::testing::ValuesIn(kSequences),
                         [](const auto &info) { return std::string(info.param.name); });

struct BrokenContract {
  const char *name;
  uint64_t entry;
  char operation;
  friend void PrintTo(const BrokenContract &c, std::ostream *out) { *out << c.name; }
};

class PageZeroBrokenContract : public PageZeroFixture,
                               public ::testing::TestWithParam<BrokenContract> {};

TEST_P(PageZeroBrokenContract, BreaksAndLeavesEntryUnwritten) {
  const BrokenContract &contract = GetParam();
  BuildWithEntry(contract.entry);

  // A take that counted nothing says so: its caller must not drop.
  EXPECT_EQ(RunOperations(std::string(1, contract.operation)), contract.operation != 'T');

  EXPECT_EQ(Entry(), contract.entry);
  EXPECT_EQ(cpu_.Breakpoints(), 1u);
  EXPECT_EQ(Breaches().Expect("breakpoint"), 1u);
  EXPECT_TRUE(cpu_.Flushes().empty());
  EXPECT_EQ(DriverStores(), 0u) << "the entry was written before the break";
}

const BrokenContract kBrokenContracts[] = {
    {"TakeAtFull", Count(0x7FF) | kOpen | kSome, 'T'},
    {"TakeAtFullWithXd", kXd | Count(0x7FF) | kOpen, 'T'},
    {"DropAtEmpty", Count(0) | kSome, 'D'},
    {"DropAtEmptyButOpen", Count(0) | kOpen, 'D'},
    {"DropAtEmptyWithXd", kXd | kOpen | kSome, 'D'},
};

INSTANTIATE_TEST_SUITE_P(Guard, PageZeroBrokenContract, ::testing::ValuesIn(kBrokenContracts),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace test
