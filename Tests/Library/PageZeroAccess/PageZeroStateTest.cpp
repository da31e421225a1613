// The guard's state table: what a sequence of takes (T) and drops (D) does
// to the page-zero entry, and the broken contracts that stop at the
// breakpoint.
#include "PageZeroFixture.h"

#include <Platform/Platform.h>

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
      taken = TryEnablePageZeroAccess() && taken;
    } else {
      DisablePageZeroAccess();
    }
  }
  return taken;
}

class PageZeroFixtureTest : public PageZeroFixture, public ::testing::Test {};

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
  EXPECT_THAT(Breaches().Unexpected(), ::testing::IsEmpty());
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

// With protection keys on, bits 59-62 are page 0's key: the count keeps to
// bits 52-58, leaves the key as it is and is full at 0x7F.
struct KeyedSequence {
  const char *name;
  uint64_t before;
  char operation;
  uint64_t after;
  bool breaks;
  friend void PrintTo(const KeyedSequence &c, std::ostream *out) { *out << c.name; }
};

class PageZeroProtectionKeys
    : public PageZeroFixture,
      public ::testing::TestWithParam<std::tuple<uint64_t, KeyedSequence>> {};

constexpr uint64_t kKey = uint64_t{0xA} << 59;

TEST_P(PageZeroProtectionKeys, CountStaysBelowTheKey) {
  const auto [keysBit, sequence] = GetParam();
  BuildWithEntry(sequence.before);
  cpu_.SetCr4(cpu_.Cr4() | keysBit);

  RunOperations(std::string(1, sequence.operation));

  EXPECT_EQ(Entry(), sequence.after) << std::hex << "entry 0x" << Entry();
  EXPECT_EQ(cpu_.Breakpoints(), sequence.breaks ? 1u : 0u);
  EXPECT_EQ(Breaches().Expect("breakpoint"), sequence.breaks ? 1u : 0u);
}

const KeyedSequence kKeyedSequences[] = {
    {"TakeToFull", kKey | Count(0x7E) | kOpen, 'T', kKey | Count(0x7F) | kOpen, false},
    {"TakeAtFullBreaks", kKey | Count(0x7F) | kOpen, 'T', kKey | Count(0x7F) | kOpen, true},
    {"TakeAtFullWithoutKeyBreaks", Count(0x7F) | kOpen, 'T', Count(0x7F) | kOpen, true},
    {"TakeOnClosedKeyedEntry", kKey | kSome, 'T', kKey | Count(1) | kOpen | kSome, false},
    {"LastDropClosesKeyedEntry", kKey | Count(1) | kOpen, 'D', kKey, false},
    {"DropAtEmptyKeyedEntryBreaks", kKey | kOpen, 'D', kKey | kOpen, true},
};

INSTANTIATE_TEST_SUITE_P(Guard, PageZeroProtectionKeys,
                         ::testing::Combine(::testing::Values(CR4_PKS, CR4_PKE),
                                            ::testing::ValuesIn(kKeyedSequences)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param) == CR4_PKS ? "Pks" : "Pke") +
                                  std::get<1>(info.param).name;
                         });

// The processor model sees a count carried into the key as the breach it
// is; the guard keeps it from happening (above), a plain store shows it.
TEST_F(PageZeroFixtureTest, ModelSeesAKeyChangedUnderKeys) {
  BuildWithEntry(Count(0x7F) | kOpen);
  cpu_.SetCr4(cpu_.Cr4() | CR4_PKS);
  const uint64_t before = Entry();
  PlatformCompareExchange64(*tables_.pageZeroEntry, before, before + PAGE_ZERO_COUNT_ONE);
  EXPECT_EQ(Breaches().Expect("protection key of the page at 0x0 changed from 0 to 1"), 1u);
}

} // namespace
} // namespace test
